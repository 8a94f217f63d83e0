// Vaultry3: stand-in for the backup program. Started by the operator program with the operator's
// name and "TimeRecord" or "NoTimeRecord"; answers the control lines on 127.0.0.1 (port 9800, or
// VAULTRY3_PORT) and ends when told to quit.

#include "platform/vaultry3/CVaultryServer.h"

#include <QCoreApplication>
#include <QTextStream>

namespace {

QString Usage()
{
    return QStringLiteral(
        "Usage: Vaultry3 OPERATOR TimeRecord|NoTimeRecord\n"
        "The backup program stand-in: listens on 127.0.0.1, TCP port 9800, for the operator program's\n"
        "control lines (qprocess::start, pause, resum, quite, restart, each ending in a line feed)\n"
        "and answers one line per command. Timed recording by backup plans is not available, so\n"
        "every start is answered with the pause line. It ends after qprocess::quite.\n"
        "Environment: VAULTRY3_PORT another port (tests); VAULTRY3_IGNORE_QUIT=1 answers a quit\n"
        "but keeps running (tests of the client's watchdog); VAULTRY3_ANSWER_MODE=split sends each\n"
        "answer in two parts, =merged sends a start line before each answer (tests of line reading).\n");
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        QTextStream(stdout) << Usage();
        return 0;
    }
    if (args.size() != 2 ||
        (args[1] != QLatin1String("TimeRecord") && args[1] != QLatin1String("NoTimeRecord"))) {
        QTextStream(stderr) << Usage();
        return 2;
    }
    bool ok = false;
    int port = qEnvironmentVariableIntValue("VAULTRY3_PORT", &ok);
    if (!ok || port <= 0 || port > 65535)
        port = CVaultryServer::kDefaultPort;

    const QString mode = qEnvironmentVariable("VAULTRY3_ANSWER_MODE");
    const CVaultryServer::AnswerMode answerMode = mode == QLatin1String("split") ? CVaultryServer::AnswerMode::Split
        : mode == QLatin1String("merged") ? CVaultryServer::AnswerMode::Merged
                                          : CVaultryServer::AnswerMode::Whole;
    CVaultryServer server(qEnvironmentVariableIntValue("VAULTRY3_IGNORE_QUIT") != 0, answerMode);
    QString error;
    if (!server.Listen(static_cast<quint16>(port), &error)) {
        QTextStream(stderr) << "Vaultry3: cannot listen on 127.0.0.1:" << port << ": " << error << "\n";
        return 1;
    }
    QObject::connect(&server, &CVaultryServer::sig_quit, &app, [] { QCoreApplication::exit(0); },
                     Qt::QueuedConnection);
    return QCoreApplication::exec();
}
