#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QTcpServer>

#include <functional>

class QTcpSocket;

// The backup program's control server: one text line per command on 127.0.0.1, one answer
// line per command. A start (or resume) switches timed recording on and is answered with the
// start line, a pause switches it off and is answered with the pause line; a restart is
// answered with its own line (the state stays as it was) and then asks the program to start
// again, reading the plan anew; a quit line is answered and ends the program, unless it was
// told to ignore quits (tests of the client's watchdog).
class CVaultryServer : public QObject {
    Q_OBJECT
public:
    static constexpr quint16 kDefaultPort = 9800;

    // How answers go on the wire: each whole at once, each split in two writes, or the answer
    // to a start merged with a second line (tests of the client's line reading).
    enum class AnswerMode { Whole, Split, Merged };

    CVaultryServer(bool ignoreQuit, AnswerMode mode = AnswerMode::Whole, QObject* parent = nullptr);
    // Connections still open are closed first: their end must not reach the members.
    ~CVaultryServer() override;
    bool Listen(quint16 port, QString* error);
    // Stops taking connections (the program is ending).
    void Close();

    // Called on a start or resume line and on a pause line, before the answer goes out.
    void SetTimeRecordHooks(std::function<void()> start, std::function<void()> pause);

signals:
    // Emitted after the answer to a quit or restart line has been written.
    void sig_quit();
    void sig_restart();

private:
    void OnNewConnection();
    void OnReadyRead(QTcpSocket* socket);
    // The answer line of one command line, or empty for a line that is no command.
    QByteArray Answer(const QByteArray& line, bool* quit, bool* restart) const;

    QTcpServer m_server;
    QHash<QTcpSocket*, QByteArray> m_pending;  // bytes of a line not yet complete, per connection
    bool m_ignoreQuit = false;
    AnswerMode m_mode = AnswerMode::Whole;
    std::function<void()> m_start;
    std::function<void()> m_pause;
};
