/*
 * Settles at start-up whether this process goes on or gives way to an earlier instance. The
 * constructor tries the hand-over first and opens the server only when no earlier instance is
 * still ending. In that case WaitForEarlierInstance must run later to finish the decision and open
 * the server.
 */
#include "shell/CMyApplication.h"

#include "shell/CEndingInstanceWait.h"
#include "shell/CSingleInstance.h"

#include <cstdlib>

CMyApplication::CMyApplication(int& argc, char** argv)
    : QApplication(argc, argv), m_endDeadline(CSingleInstance::kEndWaitMs)
{
    QCoreApplication::setApplicationName(QStringLiteral("Orvane3.0"));
    m_instance = new CSingleInstance(CSingleInstance::ServerName(), this);
    m_arguments = QCoreApplication::arguments();
    if (!m_arguments.isEmpty())
        m_arguments.removeFirst();
    const CSingleInstance::Outcome outcome = m_instance->HandOver(m_arguments, kQuietEndWaitMs);
    // Ends the process inside the constructor, so no event loop or window ever starts.
    if (outcome == CSingleInstance::Outcome::HandedOver)
        std::exit(CSingleInstance::kHandOverExitCode);
    m_earlierEnding = outcome == CSingleInstance::Outcome::StillEnding;
    // The name stays the earlier instance's while it ends.
    if (!m_earlierEnding)
        m_instance->Listen();
    connect(m_instance, &CSingleInstance::resetApp, this, &CMyApplication::resetApp);
}

CMyApplication::~CMyApplication() = default;

CMyApplication::EarlierEnd CMyApplication::WaitForEarlierInstance()
{
    switch (CEndingInstanceWait::Run(*m_instance, m_arguments, m_endDeadline)) {
    case CEndingInstanceWait::Result::HandedOver:
        return EarlierEnd::HandedOver;
    case CEndingInstanceWait::Result::Cancelled:
        return EarlierEnd::Cancelled;
    case CEndingInstanceWait::Result::StillEnding:
        // A start with arguments leaves the switch here and is treated like Ended. Listen then
        // tries for the name, and keeps retrying by timer while another process still answers on
        // it.
        if (m_arguments.isEmpty())
            return EarlierEnd::StillEnding;
        break;
    case CEndingInstanceWait::Result::Ended:
        break;
    }
    m_earlierEnding = false;
    m_instance->Listen();
    return EarlierEnd::Ended;
}

void CMyApplication::CloseInstanceServer()
{
    if (auto* app = qobject_cast<CMyApplication*>(QCoreApplication::instance()))
        app->Instance()->Close();
}
