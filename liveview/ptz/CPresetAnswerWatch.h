#pragma once

#include <QObject>

#include <cstdint>
#include <map>
#include <memory>

class QTimer;

// The set-preset commands still waiting for the device's answer. A device that does not answer
// within kAnswerInTimeMs is said to be late once (sig_NotAnsweredInTime), and its command stays
// watched: the answer that comes afterwards, if any, is a late one, whose news the operator was
// already given. The PTZ panel watches every set-preset a setting dialog sends.
//
// Threads: GUI thread.
class CPresetAnswerWatch : public QObject {
    Q_OBJECT

public:
    static constexpr int kAnswerInTimeMs = 3000;

    enum class Answer {
        InTime,     // answered before the time ran out
        Late,       // answered after the operator was told that no answer came
        Unwatched,  // not a command this watch was given (or answered twice)
    };

    explicit CPresetAnswerWatch(QObject* parent = nullptr);
    ~CPresetAnswerWatch() override;

    // Starts the time of the request with this id.
    void Watch(int32_t requestId);
    // The request's answer came: how it stands, and the request is no longer watched.
    Answer Answered(int32_t requestId);
    size_t WatchedCount() const { return m_watched.size(); }

signals:
    void sig_NotAnsweredInTime(int32_t requestId);

private:
    struct Watched {
        std::unique_ptr<QTimer> timer;  // null once the time ran out
    };
    void TimeRanOut(int32_t requestId);

    std::map<int32_t, Watched> m_watched;
};
