#include "shell/CSingleInstance.h"

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QDeadlineTimer>
#include <QPointer>
#include <QTimer>

#include <unistd.h>

namespace {
const QString kAutoArgument = QStringLiteral("-Auto");
constexpr int kConnectWaitMs = 500;
constexpr int kReadWaitMs = 1000;
// How often a start running without the server looks whether the name came free.
constexpr int kRetryMs = 1000;
}

QString CSingleInstance::ServerName()
{
    const QString forced = qEnvironmentVariable("ORVANE_INSTANCE_NAME");
    if (!forced.isEmpty())
        return forced;
    return QStringLiteral("Orvane3.0-%1").arg(::getuid());
}

CSingleInstance::CSingleInstance(const QString& name, QObject* parent) : QObject(parent), m_name(name) {}

CSingleInstance::Outcome CSingleInstance::HandOver(const QStringList& arguments)
{
    QLocalSocket socket;
    socket.connectToServer(m_name, QIODevice::ReadWrite);
    if (!socket.waitForConnected(kConnectWaitMs))
        return Outcome::Run;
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
    if (TryListen(&held))
        return true;
    if (held && !m_retry) {
        m_retry = new QTimer(this);
        connect(m_retry, &QTimer::timeout, this, [this] {
            bool stillHeld = false;
            if (TryListen(&stillHeld) || !stillHeld)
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
