// Turns SIGINT and SIGTERM into a Qt signal on the GUI thread, so an interrupted demo shuts the
// engine down in order instead of dying mid-stream.
#pragma once

#include <QObject>

class QSocketNotifier;

class CUnixSignalWatcher : public QObject {
    Q_OBJECT

public:
    explicit CUnixSignalWatcher(QObject* parent = nullptr);
    ~CUnixSignalWatcher() override;
    bool IsWatching() const { return m_notifier != nullptr; }

signals:
    void sig_terminate(int signalNumber);

private:
    static void Handler(int signalNumber);
    void OnReadable();

    QSocketNotifier* m_notifier = nullptr;
};
