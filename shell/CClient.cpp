#include "shell/CClient.h"

#include "core/hub/CRuntimeState.h"
#include "core/lang/CInitLanguage.h"
#include "core/store/CDataManager.h"
#include "core/util/BackupCommand.h"
#include "core/util/CClock.h"
#include "shell/CSingleInstance.h"
#include "shell/widgets/CMessageDialog.h"
#include "shell/widgets/CPromptService.h"

#include <QCoreApplication>
#include <QFile>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QPointer>
#include <QProcessEnvironment>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcBackup, "orvane.shell.backup")

namespace {

QString Tr(const char* key)
{
    return CInitLanguage::Instance()->Translate(QString::fromLatin1(key));
}

void Warn(const char* key, const QString& detail = QString())
{
    QString text = Tr(key);
    if (!detail.isEmpty())
        text += QLatin1Char('\n') + detail;
    CPromptService::Instance().Message(nullptr, QMessageBox::Warning, Tr("System.Prompt"), text, QMessageBox::Ok);
}

// A line longer than any answer is no answer.
constexpr int kMaxAnswer = 256;
// Error output kept beyond the last lines is of no use; a chatty program must not grow it.
constexpr int kMaxErrorOutput = 4096;
// How often the destructor's wait looks whether the watchdog has called the time up.
constexpr int kEndPollMs = 100;

// Signals that a program gets from its own fault, not from whoever ends it.
bool IsCrashSignal(int signalNumber)
{
    switch (signalNumber) {
    case SIGSEGV:
    case SIGBUS:
    case SIGILL:
    case SIGFPE:
    case SIGABRT:
    case SIGSYS:
    case SIGTRAP:
        return true;
    default:
        return false;
    }
}

QString SignalName(int signalNumber)
{
    const char* name = ::sigabbrev_np(signalNumber);
    return name ? QStringLiteral("SIG") + QString::fromLatin1(name) : QString::number(signalNumber);
}

// How an ended backup program ended, for the log: by a signal named as people name it, or with
// its exit code.
QString EndedHow(int exitCode, QProcess::ExitStatus status)
{
    return status == QProcess::CrashExit ? QStringLiteral("by signal %1").arg(SignalName(exitCode))
                                         : QStringLiteral("with exit code %1").arg(exitCode);
}

// A backup program that was killed, or crashed, had no chance to remove its socket file, and
// the next one of a later run has another name: left, one more would gather in the runtime
// folder at every such end. Called once the program has ended; the file goes only while it is a
// socket that nothing serves, so a socket that a live program listens on stays.
void RemoveLeftEndpoint(const QString& endpoint)
{
    if (endpoint.isEmpty())
        return;
    const QByteArray path = QFile::encodeName(endpoint);
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0 || !S_ISSOCK(st.st_mode))
        return;
    QLocalSocket probe;
    probe.connectToServer(endpoint);
    const bool served = probe.waitForConnected(CClient::kConnectWaitMs);
    const bool refused = !served && probe.error() == QLocalSocket::ConnectionRefusedError;
    probe.abort();
    if (!refused)
        return;
    if (::unlink(path.constData()) == 0)
        qCInfo(lcBackup).noquote() << "removed the socket the ended backup program left:" << endpoint;
    else
        qCWarning(lcBackup).noquote() << "the socket the ended backup program left stays:" << endpoint
                                      << std::strerror(errno);
}

}  // namespace

CClient::CClient(QObject* parent) : QObject(parent)
{
    m_program = QCoreApplication::applicationDirPath() + QStringLiteral("/Vaultry3");
}

CClient::~CClient()
{
    StopWatchdog();
    QMutexLocker lock(&m_lock);
    if (!m_process)
        return;
    // A backup program still running ends with the client. Every close of the window asks it to
    // quit first (its files closed and listed) while the window stands; this is the last resort,
    // reached when the windows are gone, and still SIGTERM first: it ends on that as a quit ends
    // it, its socket removed. A busy one takes its time over its last file, so it is killed only
    // when it has not ended well after its own bound. No event loop runs here: the client may
    // go on the way out of a program whose display is gone.
    m_process->disconnect(this);
    m_endOverdue.store(false);
    m_guiWaits.store(true);
    m_quitLimitMs.store(kEndWaitMs);
    m_quitTimeMs.store(CClock::Current().SteadyMs());
    StartWatchdog();
    m_process->terminate();
    while (!m_process->waitForFinished(kEndPollMs)) {
        if (m_endOverdue.load()) {
            qCWarning(lcBackup) << "the backup program did not end within" << kEndWaitMs / 1000
                                << "s of its SIGTERM; it is killed";
            m_process->kill();
            m_process->waitForFinished(kConnectWaitMs);
            break;
        }
    }
    StopWatchdog();
    if (m_process->state() == QProcess::NotRunning)
        RemoveLeftEndpoint(m_endpoint);
}

bool CClient::IsRunning() const
{
    return m_process != nullptr;
}

qint64 CClient::ProcessId() const
{
    return m_process ? m_process->processId() : 0;
}

bool CClient::StartBackup(bool timeRecord)
{
    bool started = false;
    {
        QMutexLocker lock(&m_lock);
        m_stopping = false;
        if (m_process)
            return true;
        const QStringList arguments{CDataManager::Instance()->GetCurrentUserName(),
                                    timeRecord ? QStringLiteral("TimeRecord") : QStringLiteral("NoTimeRecord")};
        QString why;
        if (m_endpoint.isEmpty())
            m_endpoint = BackupEndpoint(CSingleInstance::ServerName(), QCoreApplication::applicationPid(), &why);
        if (m_endpoint.isEmpty()) {
            qCWarning(lcBackup) << "the backup program cannot be started:" << why;
            lock.unlock();
            TellStartFailed();
            return true;
        }
        m_process = new QProcess(this);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VAULTRY3_ENDPOINT"), m_endpoint);
        env.insert(QStringLiteral("VAULTRY3_OWNER_PID"), QString::number(QCoreApplication::applicationPid()));
        m_process->setProcessEnvironment(env);
        // Its output is not ours to show; its error output says why it ended, should it end.
        m_process->setStandardOutputFile(QProcess::nullDevice());
        m_errorOutput.clear();
        connect(m_process, &QProcess::readyReadStandardError, this, &CClient::slot_ErrorOutput);
        connect(m_process, &QProcess::finished, this, &CClient::slot_Finished);
        m_process->start(m_program, arguments, QIODevice::ReadWrite);
        started = m_process->waitForStarted(kStartWaitMs);
        if (started) {
            CRuntimeState::Instance()->SetBackupState(timeRecord ? BACKUP_STATE_RUNNING : BACKUP_STATE_PAUSED);
        } else {
            qCWarning(lcBackup) << "the backup program did not start:" << m_program << m_process->errorString();
            KillProcess();
        }
    }
    if (started)
        CreateSocket();
    else
        TellStartFailed();
    return true;
}

void CClient::TellStartFailed()
{
    // Said beside the window, never waited for: the program starts the backup program while its
    // main window is being built, and an unattended station goes on to its devices and live
    // windows whether or not someone reads this.
    const auto tell = [parent = QPointer<QWidget>(m_dialogParent)] {
        CPromptService::Instance().Notice(parent, QMessageBox::Warning, Tr("System.Prompt"), Tr("Tip.Start backup error!"));
    };
    // A window still being built says it once it shows.
    if (m_dialogParent && !m_dialogParent->isVisible())
        QTimer::singleShot(0, m_dialogParent, tell);
    else
        tell();
}

void CClient::KillProcess()
{
    QMutexLocker lock(&m_lock);
    if (!m_process)
        return;
    QProcess* process = m_process;
    m_process = nullptr;
    process->disconnect(this);
    process->kill();
    if (process->waitForFinished(kConnectWaitMs) || process->state() == QProcess::NotRunning)
        RemoveLeftEndpoint(m_endpoint);
    process->deleteLater();
}

void CClient::CreateSocket()
{
    if (m_socket)
        return;
    m_socket = new QLocalSocket(this);
    connect(m_socket, &QLocalSocket::readyRead, this, &CClient::slot_OnDataReceive);
    connect(m_socket, &QLocalSocket::disconnected, this, &CClient::slot_OnDisconnect);
}

bool CClient::IsConnected() const
{
    return m_socket && m_socket->state() == QLocalSocket::ConnectedState && m_connected;
}

bool CClient::Connect()
{
    if (!m_socket)
        return false;
    if (m_socket->state() != QLocalSocket::UnconnectedState)
        m_socket->abort();
    m_answer.clear();
    m_socket->connectToServer(m_endpoint, QIODevice::ReadWrite);
    if (!m_socket->waitForConnected(kConnectWaitMs))
        return false;
    m_connected = true;
    return true;
}

bool CClient::SendCommand(int code)
{
    QString line;
    BackupCommandText(code, &line);
    if (line.isEmpty())
        return false;
    if (!IsConnected() && !Connect())
        return false;
    if (m_socket->write(line.toLatin1()) < 0)
        qCWarning(lcBackup) << "writing a control line failed:" << m_socket->errorString();
    m_socket->flush();
    return true;
}

bool CClient::ResumeBackup()
{
    return SendCommand(BACKUP_CMD_START);
}

bool CClient::PauseBackup()
{
    return SendCommand(BACKUP_CMD_PAUSE);
}

bool CClient::RestartBackup()
{
    return SendCommand(BACKUP_CMD_RESTART);
}

void CClient::slot_OnDataReceive()
{
    auto* socket = qobject_cast<QLocalSocket*>(sender());
    if (!socket)
        return;
    // A stream may split an answer or bring two at once: each whole line counts, nothing else.
    m_answer += socket->readAll();
    bool answered = false;
    bool changed = false;
    for (qsizetype end = m_answer.indexOf('\n'); end >= 0; end = m_answer.indexOf('\n')) {
        const QString line = QString::fromLatin1(m_answer.left(end + 1));
        m_answer.remove(0, end + 1);
        int code = -1;
        ParseBackupCommand(line, &code);
        if (code < 0) {
            qCWarning(lcBackup) << "ignored an answer that is no control line";
            continue;
        }
        answered = true;
        CRuntimeState* hub = CRuntimeState::Instance();
        switch (code) {
        case BACKUP_CMD_START:
        case BACKUP_CMD_RESUME:
            hub->SetBackupState(BACKUP_STATE_RUNNING);
            changed = true;
            break;
        case BACKUP_CMD_PAUSE:
            hub->SetBackupState(BACKUP_STATE_PAUSED);
            changed = true;
            break;
        default:  // quit and restart leave the state
            break;
        }
    }
    if (m_answer.size() > kMaxAnswer)
        m_answer.clear();
    if (changed)
        emit sig_BackStatusChange();
    if (answered) {
        m_answer.clear();
        socket->close();
    }
}

void CClient::slot_OnDisconnect()
{
    if (m_socket) {
        m_socket->close();
        m_connected = false;
    }
}

bool CClient::StopBackup()
{
    CRuntimeState* hub = CRuntimeState::Instance();
    QMutexLocker lock(&m_lock);
    m_stopping = true;
    if (!m_process) {
        lock.unlock();
        hub->SetBackupState(BACKUP_STATE_STOPPED);
        return false;
    }
    m_quitLimitMs.store(kQuitLimitMs);
    if (!SendCommand(BACKUP_CMD_QUIT)) {
        // Running but out of reach: its socket is gone (it is ending on a signal of its own, as
        // the whole session gets one at a logout or Ctrl+C) or it does not answer. A kill would
        // leave the file it writes out of the index; SIGTERM ends it as a quit does, and the
        // watchdog still kills one that has not ended within the minute.
        qCWarning(lcBackup) << "the backup program cannot be reached; it is asked to end by SIGTERM";
        m_process->terminate();
    }
    m_quitTimeMs.store(CClock::Current().SteadyMs());
    lock.unlock();
    auto* dialog = new CMessageDialog(m_dialogParent);
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->SetCloseButtonVisible(false);
    dialog->SetText(Tr("Tip.Waite for backup process to quit!"));
    m_waitDialog = dialog;
    StartWatchdog();
    // The end of the program closes the notice (slot_Finished), however the stop was asked.
    if (m_process)
        dialog->Exec();
    m_waitDialog.clear();
    dialog->deleteLater();
    hub->SetBackupState(BACKUP_STATE_STOPPED);
    return true;
}

void CClient::QuitAndWait()
{
    StopWatchdog();
    QMutexLocker lock(&m_lock);
    m_stopping = true;
    if (!m_process)
        return;
    QProcess* process = m_process;
    m_process = nullptr;
    // Its end is taken here: the finished slot would tell the waiting close and the tool bar.
    process->disconnect(this);
    if (!SendCommand(BACKUP_CMD_QUIT)) {
        qCWarning(lcBackup) << "the backup program cannot be reached; it is asked to end by SIGTERM";
        process->terminate();
    }
    if (!process->waitForFinished(static_cast<int>(kQuitLimitMs))) {
        qCWarning(lcBackup) << "the backup program did not quit within a minute; it is killed";
        process->kill();
        process->waitForFinished(kConnectWaitMs);
    }
    m_errorOutput += process->readAllStandardError();
    if (process->state() == QProcess::NotRunning) {
        qCInfo(lcBackup).noquote() << "the backup program ended" << EndedHow(process->exitCode(), process->exitStatus());
        RemoveLeftEndpoint(m_endpoint);
    } else {
        qCWarning(lcBackup) << "the backup program did not end even on a kill";
    }
    delete process;
    CRuntimeState::Instance()->SetBackupState(BACKUP_STATE_STOPPED);
}

void CClient::slot_ErrorOutput()
{
    auto* process = qobject_cast<QProcess*>(sender());
    if (!process)
        return;
    m_errorOutput += process->readAllStandardError();
    if (m_errorOutput.size() > kMaxErrorOutput)
        m_errorOutput.remove(0, m_errorOutput.size() - kMaxErrorOutput);
}

QString CClient::LastOwnMessage() const
{
    const QByteArray prefix(kBackupMessagePrefix);
    const QList<QByteArray> lines = m_errorOutput.split('\n');
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        if (!line->startsWith(prefix))
            continue;
        const QString text = QString::fromUtf8(line->mid(prefix.size())).trimmed();
        if (!text.isEmpty())
            return text;
    }
    return QString();
}

QString CClient::EndReason(int exitCode, QProcess::ExitStatus status, bool timedRecordingWasOn) const
{
    QStringList lines;
    if (status == QProcess::CrashExit) {
        lines << (IsCrashSignal(exitCode) ? Tr("Tip.The backup program crashed (%1).")
                                          : Tr("Tip.The backup program was ended from outside by the signal %1."))
                     .arg(SignalName(exitCode));
    } else if (exitCode == 0) {
        lines << Tr("Tip.The backup program ended by itself.");
    } else {
        lines << Tr("Tip.The backup program ended with the error code %1.").arg(exitCode);
    }
    const QString message = LastOwnMessage();
    if (!message.isEmpty())
        lines << Tr("Tip.The backup program's last message: %1").arg(message);
    lines << Tr(timedRecordingWasOn ? "Tip.Timed recording is off now." : "Tip.Timed recording was off already.");
    lines << Tr("Tip.To turn timed recording on again, switch on %1 under %2 > %3 on the %4 page.")
                 .arg(Tr("Tools.TimeRecord"), Tr("Right.Tools"), Tr("Tools.More"), Tr("Tab.Monitor"));
    return lines.join(QLatin1Char('\n'));
}

void CClient::slot_Finished(int exitCode, QProcess::ExitStatus status)
{
    CRuntimeState* hub = CRuntimeState::Instance();
    bool asked = false;
    if (auto* process = qobject_cast<QProcess*>(sender()))
        m_errorOutput += process->readAllStandardError();
    const bool timedRecordingWasOn = hub->GetBackupState() == BACKUP_STATE_RUNNING;
    {
        QMutexLocker lock(&m_lock);
        asked = m_stopping;
        hub->SetBackupState(BACKUP_STATE_STOPPED);
        if (m_process) {
            // Always released, so the next start finds no process object.
            m_process->deleteLater();
            m_process = nullptr;
        }
    }
    RemoveLeftEndpoint(m_endpoint);
    emit sig_BackStatusChange();
    StopWatchdog();
    if (m_waitDialog)
        m_waitDialog->accept();
    if (hub->IsClosing()) {
        emit sig_EndedWhileQuitting();
        return;
    }
    const QString how = EndedHow(exitCode, status);
    if (!asked) {
        const QString message = LastOwnMessage();
        qCWarning(lcBackup).noquote() << QStringLiteral("the backup program stopped unexpectedly, %1; its last message: %2")
                                             .arg(how, message.isEmpty() ? QStringLiteral("(none)") : message);
        Warn("Tip.The backup progress brake down!", EndReason(exitCode, status, timedRecordingWasOn));
    } else {
        qCInfo(lcBackup).noquote() << "the backup program ended" << how;
    }
}

void CClient::StartWatchdog()
{
    if (m_watchdog.isRunning())
        return;
    m_watchdogStop.store(false);
    m_watchdog.SetCallback(&CClient::WatchdogMain, this);
    m_watchdog.start(QThread::InheritPriority);
}

void CClient::StopWatchdog()
{
    m_watchdogStop.store(true);
    if (m_watchdog.isRunning()) {
        m_watchdog.RequestStop();
        m_watchdog.wait();
    }
}

int CClient::WatchdogMain(void* self)
{
    static_cast<CClient*>(self)->WatchdogLoop();
    return 0;
}

void CClient::WatchdogLoop()
{
    while (!m_watchdogStop.load() && !CMyThread::IsStopRequested()) {
        if (CClock::Current().SteadyMs() - m_quitTimeMs.load() >= m_quitLimitMs.load()) {
            if (m_guiWaits.load()) {
                // The GUI thread waits for the end in the destructor and kills on this word; a
                // kill from here could hit a process id that its wait has just freed.
                m_endOverdue.store(true);
            } else if (CRuntimeState::Instance()->GetBackupState() != BACKUP_STATE_STOPPED || m_process) {
                // The kill and the release happen on the GUI thread; its end then runs slot_Finished.
                QMetaObject::invokeMethod(this, [this] {
                    qCWarning(lcBackup) << "the backup program did not quit within a minute; it is killed";
                    QMutexLocker lock(&m_lock);
                    m_stopping = true;
                    if (m_process)
                        m_process->kill();
                }, Qt::QueuedConnection);
            }
            return;
        }
        CMyThread::MSleep(1000);
    }
}
