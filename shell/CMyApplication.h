#pragma once

#include <QApplication>
#include <QDeadlineTimer>
#include <QStringList>

class CSingleInstance;

// The application object: a QApplication that keeps the program to one instance per user.
// Construction hands over to a running instance when started without arguments (the process
// then ends with 123 before any window shows) and opens the local server otherwise. While an
// earlier instance is ending, construction waits a moment for its end; one that lasts longer is
// waited for in sight (WaitForEarlierInstance), up to CSingleInstance::kEndWaitMs from the start.
class CMyApplication : public QApplication {
    Q_OBJECT
public:
    static constexpr int RESTART_EXIT_CODE = 773;
    // What construction waits for an earlier instance's end before it shows that it waits: a start
    // that came just after another one's first moments sees that one listen by then.
    static constexpr int kQuietEndWaitMs = 250;

    CMyApplication(int& argc, char** argv);
    ~CMyApplication() override;

    CSingleInstance* Instance() const { return m_instance; }
    // An earlier instance of this user was still ending when construction was done: this start
    // waits for it (WaitForEarlierInstance) before it goes on.
    bool EarlierInstanceEnding() const { return m_earlierEnding; }

    enum class EarlierEnd {
        Ended,       // this start goes on, with the server once the name is free
        HandedOver,  // another start came up meanwhile and shows itself: end with 123
        StillEnding, // the wait ran out: say so and end, without a server of its own
        Cancelled,   // the person cancelled this start (or a termination signal ended it)
    };
    // Waits for the earlier instance's end, in a window that says so and can be cancelled. A
    // start with arguments (a restart) goes on after the wait all the same.
    EarlierEnd WaitForEarlierInstance();
    // Closes the single-instance server of the running application object, if it is one: the
    // program's end has begun.
    static void CloseInstanceServer();

signals:
    // Another start asked this instance to show itself.
    void resetApp(QString word);

private:
    CSingleInstance* m_instance = nullptr;
    QStringList m_arguments;      // the command line without the program path
    QDeadlineTimer m_endDeadline; // how long this start waits for an earlier instance's end
    bool m_earlierEnding = false;
};
