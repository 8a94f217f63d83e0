// Vaultry3: the backup program. Started by the operator program with the operator's name and
// "TimeRecord" or "NoTimeRecord"; carries out the operator's timed recording plan and answers
// the control lines on its local control socket until told to quit or until the operator
// program that started it ends.

#include "platform/vaultry3/CBackupProgram.h"

#include "core/log/CLogHandler.h"
#include "core/log/CLogManager.h"
#include "core/util/BackupCommand.h"
#include "core/util/CUnixSignalWatcher.h"
#include "core/util/DataRoot.h"
#include "core/util/PrivateFiles.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <pthread.h>
#include <unistd.h>
#include <vector>

namespace {

QString Usage()
{
    return QStringLiteral(
        "Usage: Vaultry3 OPERATOR TimeRecord|NoTimeRecord\n"
        "The backup program: records the operator's planned channels in the planned half hours of\n"
        "each week day (backup.xml and backupPeriod.xml in the operator's folder) into the backup\n"
        "storage folder of the operator's settings, and lists each file in the storage index.\n"
        "TimeRecord starts with timed recording on, NoTimeRecord with it paused.\n"
        "It takes the operator program's control lines (qprocess::start, pause, resum, quite,\n"
        "restart, each ending in a line feed) on a local socket in the user's private runtime\n"
        "folder ($XDG_RUNTIME_DIR/Orvane3, else /tmp/orvane3-<uid>), which the operator program\n"
        "names in VAULTRY3_ENDPOINT, and answers one line per command: start and resume switch\n"
        "timed recording on (reading the plan anew first when the operator's files changed since\n"
        "it was read), pause switches it off, restart reads the plan anew, quite ends the\n"
        "program. Only processes of the same user can connect. Its owner is the operator program\n"
        "that started it, its parent: VAULTRY3_OWNER_PID, when set, must name the parent, so a start\n"
        "whose operator program has already ended is refused. When the owner ends, the program ends\n"
        "too, as a quit would end it: every recording closed and listed. SIGTERM, SIGINT and SIGHUP\n"
        "end it the same way, and its log says which signal ended it; it then ends by that signal,\n"
        "so whoever started it sees which one ended it.\n"
        "Operator data is found as the operator program finds it (../User beside the program folder,\n"
        "or ORVANE_DATA_ROOT); the log goes to log/Vaultry3_<time>.log in the data folder.\n"
        "Recordings in a folder outside the data folder follow the umask it was started with, or\n"
        "the one ORVANE_PERSON_UMASK names (octal; the operator program hands its own over).\n"
        "Its own warnings and errors also go to its error output, each line beginning \"Vaultry3: \".\n"
        "Environment: VAULTRY3_IGNORE_QUIT=1 answers a quit\n"
        "but keeps running (tests of the client's watchdog); VAULTRY3_ANSWER_MODE=split sends each\n"
        "answer in two parts, =merged sends a start line before each answer (tests of line reading);\n"
        "VAULTRY3_HOLD_END=FILE makes its end wait until FILE exists, as long as it would wait for\n"
        "its recordings (tests of the client's patience with a busy end).\n");
}

// Its warnings and errors also go to the standard error, which the operator program keeps the
// end of to say why the backup program ended, should it end on its own. The prefix tells them
// from whatever a library writes there.
class CErrorOutputHandler : public CLogHandler {
public:
    CErrorOutputHandler() : CLogHandler(LOG_WARNING, false) {}
    bool Publish(LOG_RECORD& record) override
    {
        if (record.level < Level())
            return true;
        std::fprintf(stderr, "%s%s\n", kBackupMessagePrefix, record.message.c_str());
        std::fflush(stderr);
        return true;
    }
};

// Starts the program again in this process (the operator program keeps watching the same
// process id); returns only when that failed.
void ExecAgain(const QString& program, const QStringList& arguments)
{
    std::vector<QByteArray> bytes;
    bytes.push_back(QFile::encodeName(program));
    for (const QString& a : arguments)
        bytes.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
}

// Everything is closed, listed and logged: the program now ends by the signal that ended it, as it
// would have without catching it, so the program that started it learns which signal that was
// (an exit status of 0 would read as an end of its own).
void EndByTheSameSignal(int signalNumber)
{
    std::signal(signalNumber, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signalNumber);
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    std::raise(signalNumber);
}

}  // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            QTextStream(stdout) << Usage();
            return 0;
        }
    }
    if (argc != 3 || (std::strcmp(argv[2], "TimeRecord") != 0 && std::strcmp(argv[2], "NoTimeRecord") != 0)) {
        QTextStream(stderr) << Usage();
        return 2;
    }
    // Its index and log are the operator's, for no other user, and so are recordings in the data
    // folder; recordings in a folder the operator chose elsewhere follow the umask it was
    // started with.
    KeepNewFilesPrivate();
    const QString programDir = ProgramDirectory(argv[0]);
    const DataRoot root = ResolveDataRoot(programDir);
    SetDataFolder(root.dataRoot);
    // Relative paths of the program lie in the data root, never in whatever folder it was
    // started from.
    if (::chdir(QFile::encodeName(root.dataRoot).constData()) != 0)
        std::fprintf(stderr, "Vaultry3: cannot use %s\n", QFile::encodeName(root.dataRoot).constData());
    CLogManager::SetDefaultFileBase((QFile::encodeName(root.dataRoot) + "/log/Vaultry3").toStdString());

    // Its operator program may end first and take the read ends of its output with it: a
    // write there must fail, not end the program before it has closed its recordings.
    std::signal(SIGPIPE, SIG_IGN);
    // SIGTERM, SIGINT and SIGHUP end it as a quit does, from the event loop: whatever arrives
    // before the loop runs waits for it.
    CUnixSignalWatcher::Catch();
    CErrorOutputHandler errorOutput;
    CLogManager::Instance()->AddHandler(&errorOutput);
    QCoreApplication app(argc, argv);
    CBackupProgram::Options options;
    options.operatorName = QString::fromLocal8Bit(argv[1]);
    options.timeRecord = std::strcmp(argv[2], "TimeRecord") == 0;
    options.userDir = root.userDir;
    options.storeProgramDir = root.storeProgramDir;
    bool ok = false;
    const qint64 owner = qEnvironmentVariable("VAULTRY3_OWNER_PID").toLongLong(&ok);
    options.ownerPid = ok && owner > 0 ? owner : static_cast<qint64>(::getppid());
    options.endpoint = qEnvironmentVariable("VAULTRY3_ENDPOINT");
    if (options.endpoint.isEmpty()) {
        QString why;
        options.endpoint = BackupEndpoint(QStringLiteral("Orvane3.0-%1").arg(::getuid()), options.ownerPid, &why);
        if (options.endpoint.isEmpty()) {
            CLogManager::Instance()->Log(LOG_SEVERE, __FILE__, __LINE__, "no private folder for the control socket: %s",
                                         why.toUtf8().constData());
            CLogManager::Release();
            return 1;
        }
    }
    options.ignoreQuit = qEnvironmentVariableIntValue("VAULTRY3_IGNORE_QUIT") != 0;
    options.holdEndUntil = qEnvironmentVariable("VAULTRY3_HOLD_END");
    const QString mode = qEnvironmentVariable("VAULTRY3_ANSWER_MODE");
    options.answerMode = mode == QLatin1String("split")    ? CVaultryServer::AnswerMode::Split
                         : mode == QLatin1String("merged") ? CVaultryServer::AnswerMode::Merged
                                                           : CVaultryServer::AnswerMode::Whole;

    CUnixSignalWatcher endSignals;
    CBackupProgram program(options);
    int endSignal = 0;
    QObject::connect(&endSignals, &CUnixSignalWatcher::sig_terminate, &program, [&program, &endSignal](int sig) {
        endSignal = sig;
        program.EndBySignal(sig);
    });
    QString error;
    if (!program.Start(&error)) {
        CLogManager::Instance()->Log(LOG_SEVERE, __FILE__, __LINE__, "cannot start: %s", error.toUtf8().constData());
        CLogManager::Release();
        return 1;
    }
    bool restart = false;
    QObject::connect(&program, &CBackupProgram::sig_quit, &app, [] { QCoreApplication::exit(0); });
    QObject::connect(&program, &CBackupProgram::sig_restart, &app, [&restart] {
        restart = true;
        QCoreApplication::exit(0);
    });
    const int result = QCoreApplication::exec();
    program.Shutdown();
    // A restart that a termination signal overtook is no restart.
    if (endSignal != 0) {
        CLogManager::Release();  // before the handler goes
        EndByTheSameSignal(endSignal);
        return result;
    }
    if (!restart) {
        CLogManager::Release();
        return result;
    }
    const QString self = QCoreApplication::applicationFilePath();
    const QStringList arguments = program.RestartArguments();
    CLogManager::Instance()->Log(LOG_INFO, __FILE__, __LINE__, "restarting to read the plan anew");
    CLogManager::Release();  // the log file is complete before the image goes
    ExecAgain(self, arguments);
    CLogManager::Instance()->Log(LOG_SEVERE, __FILE__, __LINE__, "cannot start again: %s", std::strerror(errno));
    return 1;
}
