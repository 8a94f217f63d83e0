#pragma once

#include <QApplication>

class CSingleInstance;

// The application object: a QApplication that keeps the program to one instance per user.
// Construction hands over to a running instance when started without arguments (the process
// then ends with 123 before any window shows) and opens the local server otherwise.
class CMyApplication : public QApplication {
    Q_OBJECT
public:
    static constexpr int RESTART_EXIT_CODE = 773;

    CMyApplication(int& argc, char** argv);
    ~CMyApplication() override;

    CSingleInstance* Instance() const { return m_instance; }

signals:
    // Another start asked this instance to show itself.
    void resetApp(QString word);

private:
    CSingleInstance* m_instance = nullptr;
};
