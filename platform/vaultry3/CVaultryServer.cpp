#include "platform/vaultry3/CVaultryServer.h"

#include "core/util/BackupCommand.h"

#include <QHostAddress>
#include <QPointer>
#include <QTimer>
#include <QTcpSocket>

namespace {
// A line longer than any command is no command; its bytes are dropped, not kept forever.
constexpr int kMaxLine = 256;
}

CVaultryServer::CVaultryServer(bool ignoreQuit, AnswerMode mode, QObject* parent)
    : QObject(parent), m_ignoreQuit(ignoreQuit), m_mode(mode)
{
    connect(&m_server, &QTcpServer::newConnection, this, &CVaultryServer::OnNewConnection);
}

bool CVaultryServer::Listen(quint16 port, QString* error)
{
    if (m_server.listen(QHostAddress::LocalHost, port))
        return true;
    *error = m_server.errorString();
    return false;
}

void CVaultryServer::OnNewConnection()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { OnReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_pending.remove(socket);
            socket->deleteLater();
        });
        m_pending.insert(socket, QByteArray());
    }
}

void CVaultryServer::OnReadyRead(QTcpSocket* socket)
{
    QByteArray& pending = m_pending[socket];
    pending += socket->readAll();
    bool quit = false;
    for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
        const QByteArray line = pending.left(end + 1);
        pending.remove(0, end + 1);
        QByteArray answer = Answer(line, &quit);
        if (answer.isEmpty())
            continue;
        if (m_mode == AnswerMode::Merged && !quit) {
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
            QPointer<QTcpSocket> guard(socket);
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
    if (quit) {
        socket->waitForBytesWritten(1000);
        emit sig_quit();
    }
}

QByteArray CVaultryServer::Answer(const QByteArray& line, bool* quit) const
{
    int code = -1;
    ParseBackupCommand(QString::fromLatin1(line), &code);
    QString answer;
    switch (code) {
    case BACKUP_CMD_START:
    case BACKUP_CMD_RESUME:
    case BACKUP_CMD_RESTART:
    case BACKUP_CMD_PAUSE:
        // Timed recording does not run here: whatever was asked, it is paused.
        BackupCommandText(BACKUP_CMD_PAUSE, &answer);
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
