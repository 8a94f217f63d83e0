#include "shell/CMyApplication.h"

#include "shell/CSingleInstance.h"

#include <cstdlib>

CMyApplication::CMyApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    QCoreApplication::setApplicationName(QStringLiteral("Orvane3.0"));
    m_instance = new CSingleInstance(CSingleInstance::ServerName(), this);
    QStringList arguments = QCoreApplication::arguments();
    if (!arguments.isEmpty())
        arguments.removeFirst();
    const CSingleInstance::Outcome outcome = m_instance->HandOver(arguments);
    if (outcome == CSingleInstance::Outcome::HandedOver)
        std::exit(CSingleInstance::kHandOverExitCode);
    m_earlierStillEnding = outcome == CSingleInstance::Outcome::StillEnding;
    // The name stays the earlier instance's while it ends.
    if (!m_earlierStillEnding)
        m_instance->Listen();
    connect(m_instance, &CSingleInstance::resetApp, this, &CMyApplication::resetApp);
}

CMyApplication::~CMyApplication() = default;

void CMyApplication::CloseInstanceServer()
{
    if (auto* app = qobject_cast<CMyApplication*>(QCoreApplication::instance()))
        app->Instance()->Close();
}
