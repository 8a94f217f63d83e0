#include "platform/vaultry3/CVaultryServer.h"

#include "core/util/BackupCommand.h"
#include "core/util/PrivateFiles.h"

#include <QFileInfo>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>

#include <sys/socket.h>
#include <unistd.h>

namespace {
// A line longer than any command is no command; its bytes are dropped, not kept forever.
constexpr int kMaxLine = 256;

// Whether the process at the other end runs as this user.
bool SameUser(const QLocalSocket* socket)
{
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
           peer.uid == ::getuid();
}

}  // namespace

CVaultryServer::CVaultryServer(bool ignoreQuit, AnswerMode mode, QObject* parent)
    : QObject(parent), m_ignoreQuit(ignoreQuit), m_mode(mode)
{
    connect(&m_server, &QLocalServer::newConnection, this, &CVaultryServer::OnNewConnection);
}

CVaultryServer::~CVaultryServer()
{
    m_server.close();
    const QList<QLocalSocket*> sockets = m_pending.keys();
    m_pending.clear();
    for (QLocalSocket* socket : sockets) {
        socket->disconnect(this);
        delete socket;
    }
}

void CVaultryServer::SetTimeRecordHooks(std::function<bool()> start, std::function<void()> pause)
{
    m_start = std::move(start);
    m_pause = std::move(pause);
}

void CVaultryServer::Close()
{
    m_server.close();
}

bool CVaultryServer::Listen(const QString& endpoint, QString* error)
{
    const QFileInfo where(endpoint);
    if (!where.isAbsolute() || !IsPrivateFolder(where.absolutePath())) {
        *error = QStringLiteral("%1 is not in a folder private to this user").arg(endpoint);
        return false;
    }
    // Asked first: a listen may replace the socket file of a live server rather than fail.
    QLocalSocket probe;
    probe.connectToServer(endpoint);
    if (probe.waitForConnected(1000)) {
        *error = QStringLiteral("another backup program already serves %1").arg(endpoint);
        return false;
    }
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    if (m_server.listen(endpoint))
        return true;
    if (m_server.serverError() == QAbstractSocket::AddressInUseError) {
        // Nobody answered: a backup program that was killed left its socket file.
        QLocalServer::removeServer(endpoint);
        if (m_server.listen(endpoint))
            return true;
    }
    *error = m_server.errorString();
    return false;
}

void CVaultryServer::OnNewConnection()
{
    while (QLocalSocket* socket = m_server.nextPendingConnection()) {
        if (!SameUser(socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { OnReadyRead(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            m_pending.remove(socket);
            socket->deleteLater();
        });
        m_pending.insert(socket, QByteArray());
    }
}

void CVaultryServer::OnReadyRead(QLocalSocket* socket)
{
    QByteArray& pending = m_pending[socket];
    pending += socket->readAll();
    bool quit = false;
    bool restart = false;
    for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
        const QByteArray line = pending.left(end + 1);
        pending.remove(0, end + 1);
        QByteArray answer = Answer(line, &quit, &restart);
        if (answer.isEmpty())
            continue;
        if (m_mode == AnswerMode::Merged && !quit && !restart) {
            // Two lines in one segment: the client must take both, the last one last.
            QString start;
            BackupCommandText(BACKUP_CMD_START, &start);
            answer = start.toLatin1() + answer;
        }
        if (m_mode == AnswerMode::Split && answer.size() > 4) {
            socket->write(answer.left(answer.size() / 2));
            socket->flush();
            socket->waitForBytesWritten(1000);
            const QByteArray rest = answer.mid(answer.size() / 2);
            QPointer<QLocalSocket> guard(socket);
            QTimer::singleShot(50, this, [guard, rest] {
                if (guard)
                    guard->write(rest);
            });
        } else {
            socket->write(answer);
        }
    }
    if (pending.size() > kMaxLine)
        pending.clear();
    socket->flush();
    if (quit || restart) {
        socket->waitForBytesWritten(1000);
        if (quit)
            emit sig_quit();
        else
            emit sig_restart();
    }
}

QByteArray CVaultryServer::Answer(const QByteArray& line, bool* quit, bool* restart) const
{
    int code = -1;
    ParseBackupCommand(QString::fromLatin1(line), &code);
    QString answer;
    switch (code) {
    case BACKUP_CMD_START:
    case BACKUP_CMD_RESUME:
        // The client sends the start line to resume; both switch timed recording on.
        if (m_start && m_start())
            *restart = true;
        BackupCommandText(BACKUP_CMD_START, &answer);
        break;
    case BACKUP_CMD_PAUSE:
        if (m_pause)
            m_pause();
        BackupCommandText(BACKUP_CMD_PAUSE, &answer);
        break;
    case BACKUP_CMD_RESTART:
        // Answered with its own line, which leaves the client's state as it is: the program
        // starts again in the state it had.
        BackupCommandText(BACKUP_CMD_RESTART, &answer);
        *restart = true;
        break;
    case BACKUP_CMD_QUIT:
        BackupCommandText(BACKUP_CMD_QUIT, &answer);
        *quit = *quit || !m_ignoreQuit;
        break;
    default:
        return QByteArray();
    }
    return answer.toLatin1();
}
