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
    if (m_instance->HandOver(arguments) == CSingleInstance::Outcome::HandedOver)
        std::exit(CSingleInstance::kHandOverExitCode);
    m_instance->Listen();
    connect(m_instance, &CSingleInstance::resetApp, this, &CMyApplication::resetApp);
}

CMyApplication::~CMyApplication() = default;
