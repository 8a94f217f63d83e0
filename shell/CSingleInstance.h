#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;
class QTimer;

// Keeps the program to one running instance per user through a local server. A second start
// without arguments hands over to the running instance (which raises its window) and ends; a
// start with "-Auto" (a restart) tells the running instance so and goes on, since the old
// instance may still be shutting down.
class CSingleInstance : public QObject {
    Q_OBJECT
public:
    static constexpr int kHandOverExitCode = 123;

    // "Orvane3.0-<user id>", so two operators on one machine each have their own; the
    // environment variable ORVANE_INSTANCE_NAME replaces it (tests).
    static QString ServerName();

    enum class Outcome {
        Run,       // no other instance, or this start goes on anyway
        HandedOver // another instance runs and was told to show itself: end with 123
    };

    explicit CSingleInstance(const QString& name, QObject* parent = nullptr);

    // Looks for a running instance (at most 500 ms) and tells it about this start. `arguments`
    // are the command-line arguments without the program path.
    Outcome HandOver(const QStringList& arguments);
    // Opens the server; a file of that name left by a crashed instance is removed and the
    // listen tried once more. Another instance's live server is never removed: this start (one
    // with arguments, such as a restart whose old instance is still ending) then runs without a
    // server and takes the name over once that instance has ended. False while it runs without.
    bool Listen();
    bool IsListening() const;
    // Stops listening and removes the socket file, as the end of the object does; for an end
    // that never reaches it (exit()).
    void Close();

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

    QString m_name;
    QLocalServer* m_server = nullptr;
    QTimer* m_retry = nullptr;  // looks again while another instance holds the name
};
