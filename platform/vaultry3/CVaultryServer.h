#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QTcpServer>

class QTcpSocket;

// The backup program's control server: one text line per command on 127.0.0.1, one answer
// line per command. Timed recording by the backup plans is not built yet, so every start,
// resume or restart is answered honestly with the pause line (timed recording is not running).
// A quit line is answered and ends the program, unless it was told to ignore quits (tests of
// the client's watchdog).
class CVaultryServer : public QObject {
    Q_OBJECT
public:
    static constexpr quint16 kDefaultPort = 9800;

    // How answers go on the wire: each whole at once, each split in two writes, or the answer
    // to a start merged with a second line (tests of the client's line reading).
    enum class AnswerMode { Whole, Split, Merged };

    CVaultryServer(bool ignoreQuit, AnswerMode mode = AnswerMode::Whole, QObject* parent = nullptr);
    bool Listen(quint16 port, QString* error);

signals:
    void sig_quit();

private:
    void OnNewConnection();
    void OnReadyRead(QTcpSocket* socket);
    // The answer line of one command line, or empty for a line that is no command.
    QByteArray Answer(const QByteArray& line, bool* quit) const;

    QTcpServer m_server;
    QHash<QTcpSocket*, QByteArray> m_pending;  // bytes of a line not yet complete, per connection
    bool m_ignoreQuit = false;
    AnswerMode m_mode = AnswerMode::Whole;
};
