#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;
class QLocalSocket;
class QTimer;

// Keeps the program to one running instance per user through a local server. A second start
// without arguments hands over to the running instance (which raises its window) and ends; a
// start with "-Auto" (a restart) tells the running instance so and goes on, since the old
// instance may still be shutting down.
//
// An instance whose end has begun closes its server at once (Close), before anything its end
// waits for, so that nothing is handed over to a window that is going; a start that reached the
// server just before is told so rather than left to believe it handed over. The instance holds
// its lock file (beside the server's name, in the user's runtime folder) until its process is
// gone: a start meanwhile waits for that, within a bound, rather than run beside an instance
// still writing the operator's files.
class CSingleInstance : public QObject {
    Q_OBJECT
public:
    static constexpr int kHandOverExitCode = 123;
    // What a start waits at most for an earlier instance that is ending: the longest end the
    // program has, its backup program's (a minute before it is killed), and the rest of the end
    // after it.
    static constexpr int kEndWaitMs = 90000;

    // "Orvane3.0-<user id>", so two operators on one machine each have their own; the
    // environment variable ORVANE_INSTANCE_NAME replaces it (tests).
    static QString ServerName();

    enum class Outcome {
        Run,       // no other instance, or this start goes on anyway
        HandedOver, // another instance runs and was told to show itself: end with 123
        StillEnding // an earlier instance is ending, and did not end within the wait
    };

    explicit CSingleInstance(const QString& name, QObject* parent = nullptr);
    // Gives up the lock: the process's end gives it up just as well.
    ~CSingleInstance() override;

    // Looks for a running instance (at most 500 ms) and tells it about this start. While an
    // earlier instance is ending (it holds the lock, without a server, or said it ends), waits
    // for its end, at most `endWaitMs`. `arguments` are the command-line arguments without the
    // program path.
    Outcome HandOver(const QStringList& arguments, int endWaitMs = kEndWaitMs);
    // One look of HandOver, without waiting: StillEnding while an earlier instance is ending.
    Outcome TryHandOver(const QStringList& arguments);
    // Opens the server; a file of that name left by a crashed instance is removed and the
    // listen tried once more. Another instance's live server is never removed: this start (one
    // with arguments, such as a restart whose old instance is still ending) then runs without a
    // server and takes the name over once that instance has ended. False while it runs without.
    bool Listen();
    bool IsListening() const;
    // Stops listening and removes the socket file, as the end of the object does: at the
    // beginning of the program's end, and for an end that never reaches the object (exit()).
    // Starts already connected and not yet served are told that this instance ends. The lock
    // stays until the object or the process goes.
    void Close();
    // The lock file of a server name.
    static QString LockPath(const QString& name);

signals:
    // A second start sent this word (anything but "-Auto").
    void resetApp(QString word);

private slots:
    void newLocalSocketConnection();

private:
    // Whether a running instance answers under the name.
    bool Answered() const;
    // Listens once, unless a running instance answers under the name (*held set); a socket
    // file nobody answers is removed first.
    bool TryListen(bool* held);
    // Tells a start connected to the server that this instance ends, and lets it go.
    static void TellEnding(QLocalSocket* socket);
    // Takes the lock unless another process holds it. True also when no lock can be had here
    // (a file that is not the user's own, say): there is nothing to wait for then.
    bool TakeLock();

    QString m_name;
    QLocalServer* m_server = nullptr;
    QTimer* m_retry = nullptr;  // looks again while another instance holds the name
    int m_lock = -1;            // the lock file, locked while open
    bool m_ending = false;      // Close was called: no start is handed over to any more
};
