#pragma once

#include "platform/vaultry3/CTimeRecordPlan.h"

#include "adapters/contract/QarnRecords.h"
#include "core/hub/ProcessMsg.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

// Timed recording: while it runs, in every planned half hour each planned channel is opened
// through the live-video module (no window: the stream only feeds the play library), recorded
// by the same recording path as a manual local recording, and closed again when the planned
// time ends or recording is paused. Each finished file goes into the storage index as a
// recording of the normal kind (record type 3, table TimeRecord), so the local record search
// finds it.
//
// A channel counts as recording only once the engine has confirmed the started recording. A
// channel that cannot be opened or recorded is written to the log with the reason and tried
// again a minute later (a full disk: at the next half hour); it is never reported as recording.
//
// Time comes from CClock: Evaluate compares "now" with the plan, so a test drives the plan with
// a manual clock and calls Evaluate; the program calls it from a timer.
//
// Threads: every method may be called from any thread (one mutex); the hooks are called with
// the mutex held, so they must not call back into the recorder.
class CTimeRecorder {
public:
    struct Hooks {
        // Hands a command to the engine; a request (kind 0) is kept for its reply.
        std::function<void(PROCESS_MSG&)> send;
        // Adds a finished file to the storage index; false when the row was not written.
        std::function<bool(const RECORD_FILE_INFO&)> index;
        // The recording folder is short of space while overwriting is on: the oldest timed
        // recordings are to make room.
        std::function<void()> storageLow;
    };

    static constexpr int kRecordType = 3;            // a normal (timed) recording
    static constexpr int64_t kAnswerWaitMs = 30000;  // an open, start or close unanswered this long failed
    static constexpr int64_t kRetryMs = 60000;

    explicit CTimeRecorder(Hooks hooks);

    // Takes a new plan (logging what it leaves out). Channels that left the plan are closed by
    // the next Evaluate; new ones start when their time comes.
    void SetPlan(TimeRecordPlan plan);
    // On: the plan is carried out. Off (paused): the next Evaluate closes every channel.
    void SetRunning(bool running);
    bool IsRunning() const;
    // Opens, closes and retries channels as the plan and the clock say.
    void Evaluate();

    // The engine's replies to the recorder's requests, and the engine's notices.
    void OnReply(const PROCESS_MSG& reply, const PROCESS_MSG& request);
    void OnNotice(const PROCESS_MSG& notice);

    // Channels whose recording the engine has confirmed and that have not ended since.
    std::vector<PLANNED_CHANNEL> RecordingChannels() const;
    // Channels that failed last time and wait for their next try.
    std::vector<PLANNED_CHANNEL> FailedChannels() const;
    // No open, start or close is waiting for its answer.
    bool IsSettled() const;
    // Files added to the storage index so far.
    int IndexedFiles() const;

private:
    enum class Stage { Idle, Opening, Starting, Recording, Closing, Failed };
    struct Slot {
        PLANNED_CHANNEL channel;
        Stage stage = Stage::Idle;
        bool inPlan = true;
        int64_t deadlineMs = 0;  // Opening, Starting, Closing: when the answer is overdue
        int64_t retryAtMs = 0;   // Failed: the next try
    };

    Slot* FindLocked(int deviceId, int channel);
    std::vector<PLANNED_CHANNEL> ChannelsAt(Stage stage) const;
    void OpenLocked(Slot& slot, int64_t nowMs);
    void CloseLocked(Slot& slot, int64_t nowMs);
    void SendClose(int deviceId, int channel);
    void FailLocked(Slot& slot, const QString& why, int64_t retryAtMs);
    void IndexLocked(const PROCESS_MSG& notice);
    void OnDeviceStateLocked(const PROCESS_MSG& notice, int64_t nowMs);
    static QString Describe(const PLANNED_CHANNEL& channel);

    Hooks m_hooks;
    mutable std::mutex m_mutex;
    std::vector<Slot> m_slots;
    CBackupSchedule m_schedule;
    bool m_running = false;
    int m_indexed = 0;
};
