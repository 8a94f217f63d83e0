#pragma once

#include <QApplication>

class CSingleInstance;

// The application object: a QApplication that keeps the program to one instance per user.
// Construction hands over to a running instance when started without arguments (the process
// then ends with 123 before any window shows) and opens the local server otherwise. While an
// earlier instance is ending, construction waits for its end (CSingleInstance::kEndWaitMs at
// most); a start without arguments that it outlasts says so (EarlierInstanceStillEnding).
class CMyApplication : public QApplication {
    Q_OBJECT
public:
    static constexpr int RESTART_EXIT_CODE = 773;

    CMyApplication(int& argc, char** argv);
    ~CMyApplication() override;

    CSingleInstance* Instance() const { return m_instance; }
    // An earlier instance of this user was still ending when the wait for it ran out: this start
    // should say so and end, without a server of its own.
    bool EarlierInstanceStillEnding() const { return m_earlierStillEnding; }
    // Closes the single-instance server of the running application object, if it is one: the
    // program's end has begun.
    static void CloseInstanceServer();

signals:
    // Another start asked this instance to show itself.
    void resetApp(QString word);

private:
    CSingleInstance* m_instance = nullptr;
    bool m_earlierStillEnding = false;
};
