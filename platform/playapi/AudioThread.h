// The library's one thread for Qt Multimedia: every QAudioSink and QAudioSource of the play
// library lives and is used there, so decode threads (plain std::threads without an event loop)
// never touch Qt audio objects themselves.
//
// Audio needs a Qt application in the process; without one (a command-line tool, a fuzzer) the
// thread is never started and Run reports false, which callers treat as "no sound device".
#pragma once

#include <QObject>
#include <QThread>

#include <functional>
#include <memory>
#include <mutex>

namespace playapi {

class AudioThread {
public:
    static AudioThread& Instance();
    ~AudioThread();

    // Runs fn on the audio thread without waiting. False when there is no audio thread.
    bool Post(std::function<void()> fn);
    // Runs fn on the audio thread and waits for it (directly when already on it). False when
    // there is no audio thread.
    bool Run(const std::function<void()>& fn);
    // The context object owned by the audio thread (parent for audio objects), or null.
    QObject* Context();

private:
    AudioThread() = default;
    bool Start();

    std::mutex m_mutex;
    std::unique_ptr<QThread> m_thread;
    QObject* m_context = nullptr;  // lives in m_thread; deleted there when the thread ends
};

}  // namespace playapi
