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
// What an instance whose end has begun answers a start that reached it.
constexpr char kEndingAnswer[] = "ending";
// How long a start waits for the running instance to take its hand-over: that instance reads
// the start's line (within kReadWaitMs), shows its window and lets the start go, in a moment
// even on a busy machine. Only one that hangs lets the bound run out; the start then takes its
// hand-over as given, as it always did.
constexpr int kAnswerWaitMs = 10000;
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
    for (;;) {
        const Outcome outcome = TryHandOver(arguments);
        if (outcome != Outcome::StillEnding)
            return outcome;
        if (!waiting) {
            qCInfo(lcInstance) << "an earlier instance is still ending; this start waits for it";
            waiting = true;
        }
        if (deadline.hasExpired()) {
            qCInfo(lcInstance) << "the earlier instance has not ended within" << endWaitMs << "ms";
            return Outcome::StillEnding;
        }
        QThread::msleep(kEndPollMs);
    }
}

CSingleInstance::Outcome CSingleInstance::TryHandOver(const QStringList& arguments)
{
    QLocalSocket socket;
    socket.connectToServer(m_name, QIODevice::ReadWrite);
    if (!socket.waitForConnected(kConnectWaitMs)) {
        socket.abort();
        // Without the lock and with nobody serving the name, an instance is ending (or is
        // starting and listens in a moment).
        return TakeLock() ? Outcome::Run : Outcome::StillEnding;
    }
    if (!arguments.isEmpty()) {
        if (arguments.contains(kAutoArgument)) {
            socket.write((kAutoArgument + QLatin1Char('\n')).toUtf8());
            socket.flush();
            socket.waitForBytesWritten(kConnectWaitMs);
        }
        socket.disconnectFromServer();
        return Outcome::Run;
    }
    // An empty word: the running instance shows itself and lets this start go; one whose end
    // began before it came to this start says so instead.
    socket.write("\n");
    socket.flush();
    qCInfo(lcInstance) << "asked the other instance to show itself";
    const QDeadlineTimer answer(kAnswerWaitMs);
    while (!socket.canReadLine() && socket.state() == QLocalSocket::ConnectedState && !answer.hasExpired())
        socket.waitForReadyRead(static_cast<int>(answer.remainingTime()));
    const bool ending = socket.canReadLine() && socket.readLine().trimmed() == kEndingAnswer;
    socket.abort();
    return ending ? Outcome::StillEnding : Outcome::HandedOver;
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
    if (!m_server)
        return;
    m_ending = true;
    // Starts that reached the server before the end began and were not served yet: each is told
    // (the signal's slot tells those accepted here), so that none takes its exit for a hand-over.
    while (m_server->isListening()) {
        while (QLocalSocket* socket = m_server->nextPendingConnection())
            TellEnding(socket);
        bool none = false;
        m_server->waitForNewConnection(0, &none);
        if (none)
            break;
    }
    m_server->close();
}

void CSingleInstance::TellEnding(QLocalSocket* socket)
{
    // Its line first, which it sends at once: told before, it could fail to send it and lose the
    // answer with its connection.
    const QDeadlineTimer deadline(kReadWaitMs);
    while (!socket->canReadLine() && socket->state() == QLocalSocket::ConnectedState && !deadline.hasExpired())
        socket->waitForReadyRead(static_cast<int>(deadline.remainingTime()));
    if (socket->state() == QLocalSocket::ConnectedState) {
        socket->write(QByteArray(kEndingAnswer) + '\n');
        socket->flush();
        socket->waitForBytesWritten(kConnectWaitMs);
    }
    socket->close();
    delete socket;
}

void CSingleInstance::newLocalSocketConnection()
{
    QLocalSocket* socket = m_server->nextPendingConnection();
    if (!socket)
        return;
    if (m_ending) {
        TellEnding(socket);
        return;
    }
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
