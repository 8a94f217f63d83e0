// The state of one simulated device, shared by every front end connection that serves it.
//
// Thread-safe: protocol sessions, the control socket and tests call it from their own threads.
// Listeners are called without the device's lock held, on the thread that caused the event.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "tools/devsim/core/CSimDecoder.h"
#include "tools/devsim/core/CSimPtz.h"
#include "tools/devsim/core/DeviceSpec.h"

namespace devsim {

// Alarm kinds in the client's numbering (0 input ... 5 disk error).
enum SimAlarmKind : int {
    kSimAlarmInput = 0,
    kSimAlarmMotion = 1,
    kSimAlarmVideoBlind = 2,
    kSimAlarmVideoLoss = 3,
    kSimAlarmDiskFull = 4,
    kSimAlarmDiskError = 5,
    kSimAlarmKindCount = 6,
};

// Parses "input", "motion", "blind", "loss", "diskfull", "diskerror" or a number 0-5.
bool ParseAlarmKind(const std::string& text, int& kind);

struct SimPtzCommand {
    int channel = 0;
    int command = 0;
    int value1 = 0;
    int value2 = 0;
    int value3 = 0;
    bool stop = false;
    // When the device took the command (set by RecordPtz), for tests of when and how far apart
    // a client's commands arrive.
    std::chrono::steady_clock::time_point received{};
};

struct SimRecord {
    int channel = 0;
    int type = 0;          // 1 alarm, 2 motion, 3 timed
    std::time_t begin = 0;
    std::time_t end = 0;
    std::string name;
    int sizeKb = 0;
};

// One thing that happened to a playback the device served: its start, or a control it obeyed,
// with the state the playback was in afterwards.
struct SimPlaybackEvent {
    int session = 0;        // the device's playbacks count from 1
    int control = -1;       // -1 opened; 0 pause, 1 resume, 2 seek, 3 faster, 4 slower
    int value = 0;          // the control's value
    int channel = 0;
    std::time_t begin = 0;  // the time range played
    std::time_t end = 0;
    bool paused = false;
    double speed = 1.0;
    int64_t nextFrame = 0;  // index of the next frame the device sends (frames sent so far, unless sought)
};

class CSimDevice {
public:
    struct Listener {
        std::function<void(int kind, int channel, bool active)> onAlarm;
        std::function<void()> onDrop;
    };
    using ListenerId = uint64_t;
    using WallClock = std::function<std::time_t()>;

    explicit CSimDevice(DeviceSpec spec, WallClock clock = {});

    const DeviceSpec& Spec() const { return m_spec; }
    bool CheckAccount(const std::string& user, const std::string& password) const;
    bool ValidChannel(int channel) const { return channel >= 0 && channel < m_spec.channels; }

    // Alarms: false when kind or channel is out of range (the channel must be below 32, or below
    // the alarm input count for input alarms). A repeated state is not announced again.
    bool SetAlarm(int kind, int channel, bool active);
    // Tells the listeners of an alarm message as a faulty device might send it: any kind and
    // channel number, nothing kept. For tests of clients that must not trust the numbers.
    void AnnounceAlarm(int kind, int channel, bool active);
    std::array<uint8_t, 32> AlarmStates(int kind) const;

    ListenerId AddListener(Listener listener);
    void RemoveListener(ListenerId id);
    // Drops every connection of the device: each listener's onDrop runs.
    void DropConnections();

    // Login sessions and their tokens.
    std::string NewSessionToken();
    void EndSession(const std::string& token);
    bool ValidSession(const std::string& token) const;
    int SessionCount() const;

    // PTZ commands are remembered in order; the camera of each channel (position, presets,
    // cruises, pattern, what it runs) in Ptz(), which `status` reports.
    void RecordPtz(const SimPtzCommand& command);
    std::vector<SimPtzCommand> PtzLog() const;
    void SetPreset(int channel, int preset, bool present);
    bool HasPreset(int channel, int preset) const;
    CSimPtz& Ptz() { return m_ptz; }
    const CSimPtz& Ptz() const { return m_ptz; }
    // A decoder's outputs and screen (no outputs unless the device is a decoder); `status`
    // reports what each output shows.
    CSimDecoder& Decoder() { return m_decoder; }
    const CSimDecoder& Decoder() const { return m_decoder; }

    // Configuration memory: one byte block per family command, created zeroed at its size on
    // first use. The function runs under the device's lock and may read or change the block.
    void WithConfigBlock(int command, size_t size, const std::function<void(std::vector<uint8_t>&)>& fn);
    // Writes of a command the device refuses (a read-only or failing page), for tests of clients
    // that must not report a half-saved page as saved.
    void SetConfigWriteRefused(int command, bool refused);
    bool ConfigWriteRefused(int command) const;
    // A hold run before a playback open is answered, on the serving thread: for tests of clients
    // whose playback start waits on the network. An empty function answers at once.
    void SetPlaybackAnswerHold(std::function<void()> hold);
    void HoldPlaybackAnswer() const;
    // The same before a record search is answered: for tests of what a client does while its
    // search is still running.
    void SetRecordSearchAnswerHold(std::function<void()> hold);
    void HoldRecordSearchAnswer() const;

    // Device clock: the wall clock plus the offset the last time sync set.
    std::time_t Now() const;
    void SetClock(std::time_t deviceNow);

    // Talk audio received, and media counters for the status command.
    void AddTalkBytes(size_t bytes) { m_talkBytes += bytes; }
    uint64_t TalkBytes() const { return m_talkBytes.load(); }
    // A whole talk block as the client sent it: counted, and the first kKeptTalkBlocks kept
    // so a test can check what a client puts on the wire.
    static constexpr size_t kKeptTalkBlocks = 64;
    void AddTalkBlock(const std::vector<uint8_t>& block)
    {
        AddTalkBytes(block.size());
        std::lock_guard lock(m_talkMutex);
        ++m_talkBlockCount;
        if (m_talkBlocks.size() < kKeptTalkBlocks)
            m_talkBlocks.push_back(block);
    }
    uint64_t TalkBlockCount() const
    {
        std::lock_guard lock(m_talkMutex);
        return m_talkBlockCount;
    }
    std::vector<std::vector<uint8_t>> TalkBlocks() const
    {
        std::lock_guard lock(m_talkMutex);
        return m_talkBlocks;
    }
    std::atomic<int>& OpenStreams() { return m_openStreams; }
    std::atomic<uint64_t>& FramesSent() { return m_framesSent; }
    // Heartbeats the device answered on its logins' control connections.
    void CountHeartbeat() { ++m_heartbeats; }
    uint64_t Heartbeats() const { return m_heartbeats.load(); }

    // Records of the past days: one file per channel and hour, types cycling alarm, motion, timed.
    // type 0 = all; a type above 10 (pictures) finds nothing. At most maxCount, oldest first.
    std::vector<SimRecord> FindRecords(int channel, int type, std::time_t begin, std::time_t end,
                                       int maxCount) const;
    // Snapshots of the same days: one per channel and hour, taken ten minutes past it, of that
    // hour's record type (begin == end). type as for FindRecords.
    std::vector<SimRecord> FindPictures(int channel, int type, std::time_t begin, std::time_t end,
                                        int maxCount) const;

    // What the device's playbacks did, oldest first (the last 1024 events).
    int NewPlaybackSession();
    void RecordPlayback(const SimPlaybackEvent& event);
    std::vector<SimPlaybackEvent> PlaybackLog() const;
    // The bytes of every download the device served to its end, oldest first (the last 4).
    void RecordDownload(std::vector<uint8_t> bytes);
    std::vector<std::vector<uint8_t>> Downloads() const;

    std::string Status() const;

private:
    void RunHold(const std::function<void()>& stored) const;

    const DeviceSpec m_spec;
    WallClock m_clock;
    const std::time_t m_recordsEnd;  // records end at the hour the device started

    mutable std::mutex m_mutex;
    std::array<std::array<uint8_t, 32>, kSimAlarmKindCount> m_alarms{};
    std::map<ListenerId, Listener> m_listeners;
    ListenerId m_nextListener = 1;
    std::set<std::string> m_sessions;
    std::vector<SimPtzCommand> m_ptzLog;
    std::map<int, std::vector<uint8_t>> m_config;
    std::set<int> m_refusedWrites;
    std::function<void()> m_playbackAnswerHold;
    std::function<void()> m_recordSearchAnswerHold;
    std::time_t m_clockOffset = 0;
    int m_lastPlayback = 0;
    std::vector<SimPlaybackEvent> m_playbackLog;
    std::vector<std::vector<uint8_t>> m_downloads;

    CSimPtz m_ptz;
    CSimDecoder m_decoder;

    std::atomic<uint64_t> m_talkBytes{0};
    mutable std::mutex m_talkMutex;
    uint64_t m_talkBlockCount = 0;                  // guarded by m_talkMutex
    std::vector<std::vector<uint8_t>> m_talkBlocks; // guarded by m_talkMutex
    std::atomic<int> m_openStreams{0};
    std::atomic<uint64_t> m_framesSent{0};
    std::atomic<uint64_t> m_heartbeats{0};
};

}  // namespace devsim
