/*
 * Keeps one single-shot timer per request id; whether that timer still exists tells an answer in
 * time from a late one.
 */
#include "liveview/ptz/CPresetAnswerWatch.h"

#include <QTimer>

CPresetAnswerWatch::CPresetAnswerWatch(QObject* parent) : QObject(parent) {}

CPresetAnswerWatch::~CPresetAnswerWatch() = default;

void CPresetAnswerWatch::Watch(int32_t requestId)
{
    auto timer = std::make_unique<QTimer>();
    timer->setSingleShot(true);
    timer->setInterval(kAnswerInTimeMs);
    connect(timer.get(), &QTimer::timeout, this, [this, requestId] { TimeRanOut(requestId); });
    timer->start();
    // Watching an id again replaces its entry, which destroys the old timer and starts the time
    // afresh.
    m_watched[requestId] = Watched{std::move(timer)};
}

CPresetAnswerWatch::Answer CPresetAnswerWatch::Answered(int32_t requestId)
{
    const auto it = m_watched.find(requestId);
    if (it == m_watched.end())
        return Answer::Unwatched;
    const bool late = !it->second.timer;
    // Erasing the entry makes a second answer to the same id Unwatched.
    m_watched.erase(it);
    return late ? Answer::Late : Answer::InTime;
}

void CPresetAnswerWatch::TimeRanOut(int32_t requestId)
{
    const auto it = m_watched.find(requestId);
    if (it == m_watched.end() || !it->second.timer)
        return;
    // The timer is deleted later: this runs inside its timeout signal.
    it->second.timer.release()->deleteLater();
    // Sent after the timer is released, so a slot that calls Answered at once already gets Late.
    emit sig_NotAnsweredInTime(requestId);
}
