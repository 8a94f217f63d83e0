#pragma once

#include <QIODevice>

#include <cstdint>
#include <mutex>

// The sink of the QtMultimedia microphone capture: every block the audio source writes goes to
// the callback (data, length, user) on the thread that writes it. Nothing can be read back.
class QMyIODevice : public QIODevice {
    Q_OBJECT
public:
    using Callback = void (*)(const char* data, int32_t length, void* user);

    explicit QMyIODevice(QObject* parent = nullptr);

    // Null callback: blocks are dropped.
    void SetCallback(Callback callback, void* user);

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 size) override;

private:
    std::mutex m_mutex;  // callback and user change together
    Callback m_callback = nullptr;
    void* m_user = nullptr;
};
