#pragma once

#include <QByteArray>
#include <QHash>
#include <QLocalServer>
#include <QObject>

#include <functional>

class QLocalSocket;

// The backup program's control server: one text line per command on a local socket in the
// user's private runtime folder, one answer line per command. Only this user's processes reach
// the folder, and a connection from any other user is closed unread. A start (or resume)
// switches timed recording on and is answered with the start line, a pause switches it off
// and is answered with the pause line; a restart is answered with its own line (the state
// stays as it was) and then asks the program to start again, reading the plan anew; a quit
// line is answered and ends the program, unless it was told to ignore quits (tests of the
// client's watchdog).
class CVaultryServer : public QObject {
    Q_OBJECT
public:
    // How answers go on the wire: each whole at once, each split in two writes, or the answer
    // to a start merged with a second line (tests of the client's line reading).
    enum class AnswerMode { Whole, Split, Merged };

    CVaultryServer(bool ignoreQuit, AnswerMode mode = AnswerMode::Whole, QObject* parent = nullptr);
    // Connections still open are closed first: their end must not reach the members.
    ~CVaultryServer() override;
    // Listens at the socket `endpoint`, whose folder must be private to this user. A socket file
    // left there by a backup program that died is taken over; one that a live backup program
    // answers is not (false).
    bool Listen(const QString& endpoint, QString* error);
    // Stops taking connections (the program is ending).
    void Close();

    // Called on a start or resume line and on a pause line, before the answer goes out. A start
    // hook that answers true asks for a restart after the answer (the plan is to be read anew
    // before anything is recorded), as a restart line would.
    void SetTimeRecordHooks(std::function<bool()> start, std::function<void()> pause);

signals:
    // Emitted after the answer to a quit or restart line has been written.
    void sig_quit();
    void sig_restart();

private:
    void OnNewConnection();
    void OnReadyRead(QLocalSocket* socket);
    // The answer line of one command line, or empty for a line that is no command.
    QByteArray Answer(const QByteArray& line, bool* quit, bool* restart) const;

    QLocalServer m_server;
    QHash<QLocalSocket*, QByteArray> m_pending;  // bytes of a line not yet complete, per connection
    bool m_ignoreQuit = false;
    AnswerMode m_mode = AnswerMode::Whole;
    std::function<bool()> m_start;
    std::function<void()> m_pause;
};
