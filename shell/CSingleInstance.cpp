#include "shell/CSingleInstance.h"

#include <algorithm>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const QString kAutoArgument = QStringLiteral("-Auto");
constexpr int kConnectWaitMs = 500;
constexpr int kReadWaitMs = 1000;
// How often a start running without the server looks whether the name came free.
constexpr int kRetryMs = 1000;
// How often a start looks whether an earlier instance that is ending has ended.
constexpr int kEndPollMs = 50;
Q_LOGGING_CATEGORY(lcInstance, "orvane.shell.instance")
}

QString CSingleInstance::ServerName()
{
    const QString forced = qEnvironmentVariable("ORVANE_INSTANCE_NAME");
    if (!forced.isEmpty())
        return forced;
    return QStringLiteral("Orvane3.0-%1").arg(::getuid());
}

CSingleInstance::CSingleInstance(const QString& name, QObject* parent) : QObject(parent), m_name(name) {}

CSingleInstance::~CSingleInstance()
{
    if (m_lock >= 0)
        ::close(m_lock);
}

QString CSingleInstance::LockPath(const QString& name)
{
    if (QFileInfo(name).isAbsolute())
        return name + QStringLiteral(".lock");
    // The user's own runtime folder where there is one: a lock file in the shared temporary
    // folder could be made first by someone else.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString folder = !runtime.isEmpty() && QFileInfo(runtime).isDir() ? runtime : QDir::tempPath();
    return folder + QLatin1Char('/') + name + QStringLiteral(".lock");
}

bool CSingleInstance::TakeLock()
{
    if (m_lock < 0) {
        // Closed on exec: a program this one starts (a restart among them) must not hold it on.
        const int fd = ::open(QFile::encodeName(LockPath(m_name)).constData(),
                              O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
        struct stat st {};
        if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) {
            if (fd >= 0)
                ::close(fd);
            qCWarning(lcInstance) << "cannot use the lock file" << LockPath(m_name) << "; an instance that is ending is not waited for";
            return true;
        }
        m_lock = fd;
    }
    return ::flock(m_lock, LOCK_EX | LOCK_NB) == 0;
}

CSingleInstance::Outcome CSingleInstance::HandOver(const QStringList& arguments, int endWaitMs)
{
    const QDeadlineTimer deadline(std::max(0, endWaitMs));
    bool waiting = false;
    QLocalSocket socket;
    for (;;) {
        socket.connectToServer(m_name, QIODevice::ReadWrite);
        if (socket.waitForConnected(kConnectWaitMs))
            break;
        socket.abort();
        if (TakeLock())
            return Outcome::Run;
        // The lock is held and nobody serves the name: an instance is ending (or is starting
        // and listens in a moment).
        if (!waiting) {
            qCInfo(lcInstance) << "an earlier instance is still ending; this start waits for it";
            waiting = true;
        }
        if (deadline.hasExpired()) {
            qCWarning(lcInstance) << "the earlier instance did not end within" << endWaitMs << "ms";
            return arguments.isEmpty() ? Outcome::StillEnding : Outcome::Run;
        }
        QThread::msleep(kEndPollMs);
    }
    if (arguments.isEmpty()) {
        // An empty word: the running instance shows itself.
        socket.write("\n");
        socket.flush();
        socket.waitForBytesWritten(kConnectWaitMs);
        socket.disconnectFromServer();
        return Outcome::HandedOver;
    }
    if (arguments.contains(kAutoArgument)) {
        socket.write((kAutoArgument + QLatin1Char('\n')).toUtf8());
        socket.flush();
        socket.waitForBytesWritten(kConnectWaitMs);
    }
    socket.disconnectFromServer();
    return Outcome::Run;
}

bool CSingleInstance::Listen()
{
    if (!m_server) {
        m_server = new QLocalServer(this);
        // Only this user may connect.
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        connect(m_server, &QLocalServer::newConnection, this, &CSingleInstance::newLocalSocketConnection);
    }
    bool held = false;
    if (TryListen(&held)) {
        TakeLock();
        return true;
    }
    if (held && !m_retry) {
        m_retry = new QTimer(this);
        connect(m_retry, &QTimer::timeout, this, [this] {
            bool stillHeld = false;
            const bool listening = TryListen(&stillHeld);
            if (listening)
                TakeLock();
            if (listening || !stillHeld)
                m_retry->stop();
        });
        m_retry->start(kRetryMs);
    }
    return false;
}

bool CSingleInstance::Answered() const
{
    QLocalSocket probe;
    probe.connectToServer(m_name, QIODevice::ReadWrite);
    const bool answered = probe.waitForConnected(kConnectWaitMs);
    probe.abort();
    return answered;
}

bool CSingleInstance::TryListen(bool* held)
{
    // Asked first: a listen may replace the socket file of a live server rather than fail.
    if (Answered()) {
        *held = true;
        return false;
    }
    if (m_server->listen(m_name))
        return true;
    if (m_server->serverError() != QAbstractSocket::AddressInUseError)
        return false;
    // Nobody answered: the socket file is a crashed instance's leftover.
    QLocalServer::removeServer(m_name);
    return m_server->listen(m_name);
}

bool CSingleInstance::IsListening() const
{
    return m_server && m_server->isListening();
}

void CSingleInstance::Close()
{
    if (m_retry)
        m_retry->stop();
    if (m_server)
        m_server->close();
}

void CSingleInstance::newLocalSocketConnection()
{
    QLocalSocket* socket = m_server->nextPendingConnection();
    if (!socket)
        return;
    QPointer<QLocalSocket> guard(socket);
    // A start that has something to say sends one line at once; a start with other arguments
    // sends nothing and is not taken as a request to show the window.
    QDeadlineTimer deadline(kReadWaitMs);
    while (guard && !socket->canReadLine() && socket->state() == QLocalSocket::ConnectedState &&
           !deadline.hasExpired())
        socket->waitForReadyRead(static_cast<int>(deadline.remainingTime()));
    if (!guard)
        return;
    if (socket->canReadLine()) {
        const QString word = QString::fromUtf8(socket->readLine()).trimmed().section(QLatin1Char(' '), 0, 0);
        if (word != kAutoArgument)
            emit resetApp(word);
    }
    socket->close();
    socket->deleteLater();
}
