/*
 * Keeps what one simulated device remembers between calls (alarms, sessions, logs, configuration
 * blocks, clock offset) and invents its recordings by arithmetic from the clock, without storing
 * any. Most of the changing state sits behind m_mutex, which is not recursive. Listeners and holds
 * are therefore copied under the lock and run after it is released, so they may call the device
 * again. Configuration callbacks and the wall clock do run under the lock and must not call back
 * into methods that take it. Logs are bounded by dropping their oldest items.
 */
#include "tools/devsim/core/CSimDevice.h"

#include <cstdio>
#include <random>
#include <sstream>

namespace devsim {

namespace {

// Keeps a PTZ log of a long-running simulator from growing without end.
constexpr size_t kPtzLogLimit = 4096;
constexpr size_t kPlaybackLogLimit = 1024;
// Small, because each item holds the complete bytes of a download.
constexpr size_t kDownloadLogLimit = 4;
// A snapshot is taken this long after the start of each recorded hour.
constexpr std::time_t kPictureOffset = 600;
constexpr int kPictureKb = 48;

constexpr std::time_t kHour = 3600;
// Size of recorded data per second, as the device reports file sizes (KB).
constexpr int kRecordKbPerSecond = 64;

}  // namespace

bool ParseAlarmKind(const std::string& text, int& kind)
{
    static const char* const names[kSimAlarmKindCount] = {"input", "motion", "blind",
                                                          "loss", "diskfull", "diskerror"};
    for (int i = 0; i < kSimAlarmKindCount; ++i) {
        // The match is exact and case-sensitive: "motion" and "1" both give 1, while "01" fails.
        // On failure kind keeps its old value.
        if (text == names[i] || text == std::to_string(i)) {
            kind = i;
            return true;
        }
    }
    return false;
}

// The members are initialised in their declaration order, and m_recordsEnd calls m_clock, so
// m_clock must stay declared before it. An empty clock is replaced by the system time because
// calling an empty function would throw. The division rounds down to a full hour: 7500 becomes
// 7200.
CSimDevice::CSimDevice(DeviceSpec spec, WallClock clock)
    : m_spec(std::move(spec)),
      m_clock(clock ? std::move(clock) : WallClock([] { return std::time(nullptr); })),
      m_recordsEnd(m_clock() / kHour * kHour)
{
    m_ptz.SetPresetLimit(m_spec.presets);
    // A decoder's channels are its output channels.
    if (m_spec.kind == DeviceKind::Decoder) {
        m_decoder.Reset(m_spec.channels);
    }
}

bool CSimDevice::CheckAccount(const std::string& user, const std::string& password) const
{
    // The built-in pair applies only while the spec lists no accounts; with one or more listed, it
    // must be among them to be accepted.
    if (m_spec.accounts.empty()) {
        return user == "admin" && password == "admin";
    }
    for (const auto& account : m_spec.accounts) {
        if (account.user == user && account.password == password) {
            return true;
        }
    }
    return false;
}

bool CSimDevice::SetAlarm(int kind, int channel, bool active)
{
    // Each kind has a row of 32 states, so this check must come before m_alarms is indexed. The
    // disk kinds have no further limit on the channel.
    if (kind < 0 || kind >= kSimAlarmKindCount || channel < 0 || channel >= 32) {
        return false;
    }
    if (kind == kSimAlarmInput && channel >= m_spec.alarmInputs) {
        return false;
    }
    if ((kind == kSimAlarmMotion || kind == kSimAlarmVideoBlind || kind == kSimAlarmVideoLoss)
        && channel >= m_spec.channels) {
        return false;
    }
    std::vector<Listener> listeners;
    {
        std::lock_guard lock(m_mutex);
        uint8_t& state = m_alarms[kind][channel];
        // Setting a state that already holds succeeds, but returns before the listeners are
        // collected, so they hear of changes only.
        if ((state != 0) == active) {
            return true;
        }
        state = active ? 1 : 0;
        for (const auto& [id, listener] : m_listeners) {
            listeners.push_back(listener);
        }
    }
    for (const auto& listener : listeners) {
        if (listener.onAlarm) {
            listener.onAlarm(kind, channel, active);
        }
    }
    return true;
}

// Skips the range checks of SetAlarm on purpose; that is possible because m_alarms is never
// indexed with these numbers.
void CSimDevice::AnnounceAlarm(int kind, int channel, bool active)
{
    std::vector<Listener> listeners;
    {
        std::lock_guard lock(m_mutex);
        for (const auto& [id, listener] : m_listeners) {
            listeners.push_back(listener);
        }
    }
    for (const auto& listener : listeners) {
        if (listener.onAlarm) {
            listener.onAlarm(kind, channel, active);
        }
    }
}

std::array<uint8_t, 32> CSimDevice::AlarmStates(int kind) const
{
    std::lock_guard lock(m_mutex);
    // An unknown kind yields 32 zeros, the same answer as a kind with no active alarm.
    if (kind < 0 || kind >= kSimAlarmKindCount) {
        return {};
    }
    return m_alarms[kind];
}

CSimDevice::ListenerId CSimDevice::AddListener(Listener listener)
{
    std::lock_guard lock(m_mutex);
    // Ids count up and are not reused after removal, so a late RemoveListener cannot hit a newer
    // listener.
    ListenerId id = m_nextListener++;
    m_listeners.emplace(id, std::move(listener));
    return id;
}

void CSimDevice::RemoveListener(ListenerId id)
{
    std::lock_guard lock(m_mutex);
    m_listeners.erase(id);
}

void CSimDevice::DropConnections()
{
    std::vector<Listener> listeners;
    {
        std::lock_guard lock(m_mutex);
        for (const auto& [id, listener] : m_listeners) {
            listeners.push_back(listener);
        }
        // Tokens are cleared before any onDrop runs, so a listener that checks its old session
        // there finds it already ended.
        m_sessions.clear();
    }
    for (const auto& listener : listeners) {
        if (listener.onDrop) {
            listener.onDrop();
        }
    }
}

std::string CSimDevice::NewSessionToken()
{
    // One generator per thread, seeded on that thread's first call.
    static thread_local std::mt19937_64 random{std::random_device{}()};
    std::lock_guard lock(m_mutex);
    std::string token;
    // insert reports false for a token already in use, and the loop then draws another, so two
    // open sessions never share one.
    do {
        char text[24];
        std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(random()));
        token.assign(text, 16);  // 16 bytes travel on the wire
    } while (!m_sessions.insert(token).second);
    return token;
}

void CSimDevice::EndSession(const std::string& token)
{
    std::lock_guard lock(m_mutex);
    m_sessions.erase(token);
}

bool CSimDevice::ValidSession(const std::string& token) const
{
    std::lock_guard lock(m_mutex);
    return m_sessions.count(token) != 0;
}

int CSimDevice::SessionCount() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_sessions.size());
}

void CSimDevice::RecordPtz(const SimPtzCommand& command)
{
    std::lock_guard lock(m_mutex);
    // Dropping half at once avoids shifting the whole vector on each command once it is full: 4096
    // entries shrink to 2048, and the new one makes 2049.
    if (m_ptzLog.size() >= kPtzLogLimit) {
        m_ptzLog.erase(m_ptzLog.begin(), m_ptzLog.begin() + kPtzLogLimit / 2);
    }
    m_ptzLog.push_back(command);
    // Overwrites whatever time the caller had put into the command.
    m_ptzLog.back().received = std::chrono::steady_clock::now();
}

std::vector<SimPtzCommand> CSimDevice::PtzLog() const
{
    std::lock_guard lock(m_mutex);
    return m_ptzLog;
}

// Presets live in m_ptz, not in this class's own state, so m_mutex is not taken.
void CSimDevice::SetPreset(int channel, int preset, bool present)
{
    if (present) {
        m_ptz.SetPreset(channel, preset);
    } else {
        m_ptz.DeletePreset(channel, preset);
    }
}

bool CSimDevice::HasPreset(int channel, int preset) const
{
    return m_ptz.HasPreset(channel, preset);
}

void CSimDevice::WithConfigBlock(int command, size_t size,
                                 const std::function<void(std::vector<uint8_t>&)>& fn)
{
    std::lock_guard lock(m_mutex);
    auto& block = m_config[command];
    // A block grows when a caller asks for more and is not cut when one asks for less; existing
    // bytes stay and new ones are zero. fn may thus see a block longer than size.
    if (block.size() < size) {
        block.resize(size, 0);
    }
    fn(block);
}

// This only records the refusal. WithConfigBlock does not look at it, so whoever serves a write
// has to ask ConfigWriteRefused first.
void CSimDevice::SetConfigWriteRefused(int command, bool refused)
{
    std::lock_guard lock(m_mutex);
    if (refused) {
        m_refusedWrites.insert(command);
    } else {
        m_refusedWrites.erase(command);
    }
}

bool CSimDevice::ConfigWriteRefused(int command) const
{
    std::lock_guard lock(m_mutex);
    return m_refusedWrites.count(command) != 0;
}

void CSimDevice::SetPlaybackAnswerHold(std::function<void()> hold)
{
    std::lock_guard lock(m_mutex);
    m_playbackAnswerHold = std::move(hold);
}

void CSimDevice::HoldPlaybackAnswer() const
{
    // The member is passed by reference and first read inside RunHold, under the lock, so a
    // concurrent setter cannot change it in the middle of the copy.
    RunHold(m_playbackAnswerHold);
}

void CSimDevice::SetRecordSearchAnswerHold(std::function<void()> hold)
{
    std::lock_guard lock(m_mutex);
    m_recordSearchAnswerHold = std::move(hold);
}

void CSimDevice::HoldRecordSearchAnswer() const
{
    RunHold(m_recordSearchAnswerHold);
}

// Runs a copy of the hold outside the device's lock: the hold may wait for the test.
void CSimDevice::RunHold(const std::function<void()>& stored) const
{
    std::function<void()> hold;
    {
        std::lock_guard lock(m_mutex);
        hold = stored;
    }
    if (hold) {
        hold();
    }
}

std::time_t CSimDevice::Now() const
{
    std::lock_guard lock(m_mutex);
    return m_clock() + m_clockOffset;
}

void CSimDevice::SetClock(std::time_t deviceNow)
{
    std::lock_guard lock(m_mutex);
    // Storing the difference keeps the device clock running: set to 4000 when the wall clock says
    // 5000, the offset is -1000, and at 5060 Now gives 4060.
    m_clockOffset = deviceNow - m_clock();
}

std::vector<SimRecord> CSimDevice::FindRecords(int channel, int type, std::time_t begin,
                                               std::time_t end, int maxCount) const
{
    std::vector<SimRecord> found;
    // Type 4 passes this check but finds nothing, since generated types run from 1 to 3.
    if (!ValidChannel(channel) || maxCount <= 0 || type < 0 || type > 4 || end <= begin) {
        return found;
    }
    const std::time_t first = m_recordsEnd - static_cast<std::time_t>(m_spec.recordDays) * 24 * kHour;
    // Rounding begin down to its hour includes the file already running at that moment: a search
    // from 10:30 returns the 10:00 file, with its full hour and not a clipped one. The end is
    // fixed at construction, so later changes of the device clock do not move the recordings.
    std::time_t hour = std::max(first, begin / kHour * kHour);
    for (; hour < m_recordsEnd && hour < end && static_cast<int>(found.size()) < maxCount; hour += kHour) {
        if (hour + kHour <= begin) {
            continue;
        }
        // Types cycle over the hours so that every search type finds something.
        const int fileType = 1 + static_cast<int>((hour / kHour) % 3);
        // Hour number 100 leaves 1 when divided by 3, so its type is 2. Skipped hours do not count
        // towards maxCount.
        if (type != 0 && type != fileType) {
            continue;
        }
        SimRecord record;
        record.channel = channel;
        record.type = fileType;
        record.begin = hour;
        record.end = hour + kHour;
        char name[64];
        // The name shows the channel from 1 and the hours since the epoch, so the same channel and
        // hour get the same name in every search.
        std::snprintf(name, sizeof name, "ch%02d_%lld.rec", channel + 1,
                      static_cast<long long>(hour / kHour));
        record.name = name;
        record.sizeKb = static_cast<int>(kHour) * kRecordKbPerSecond;
        found.push_back(std::move(record));
    }
    return found;
}

std::vector<SimRecord> CSimDevice::FindPictures(int channel, int type, std::time_t begin,
                                                std::time_t end, int maxCount) const
{
    std::vector<SimRecord> found;
    const std::time_t first = begin - kPictureOffset;
    // The first record may start early enough that its picture lies before begin, so one more than
    // maxCount is requested to make up for it. With begin at 10:30 the search starts at 10:20 and
    // finds the 10:00 file, whose 10:10 picture is dropped below.
    for (SimRecord& record : FindRecords(channel, type, first, end, maxCount + 1)) {
        const std::time_t taken = record.begin + kPictureOffset;
        if (taken < begin || taken >= end || static_cast<int>(found.size()) >= maxCount) {
            continue;
        }
        char name[64];
        std::snprintf(name, sizeof name, "ch%02d_%lld.jpg", channel + 1,
                      static_cast<long long>(record.begin / kHour));
        record.name = name;
        record.begin = taken;
        record.end = taken;
        record.sizeKb = kPictureKb;
        found.push_back(std::move(record));
    }
    return found;
}

int CSimDevice::NewPlaybackSession()
{
    std::lock_guard lock(m_mutex);
    // Incrementing first makes the first session 1, so 0 is not handed out.
    return ++m_lastPlayback;
}

void CSimDevice::RecordPlayback(const SimPlaybackEvent& event)
{
    std::lock_guard lock(m_mutex);
    // One event goes for each that arrives, so a full log stays at 1024.
    if (m_playbackLog.size() >= kPlaybackLogLimit) {
        m_playbackLog.erase(m_playbackLog.begin());
    }
    m_playbackLog.push_back(event);
}

std::vector<SimPlaybackEvent> CSimDevice::PlaybackLog() const
{
    std::lock_guard lock(m_mutex);
    return m_playbackLog;
}

void CSimDevice::RecordDownload(std::vector<uint8_t> bytes)
{
    std::lock_guard lock(m_mutex);
    if (m_downloads.size() >= kDownloadLogLimit) {
        m_downloads.erase(m_downloads.begin());
    }
    m_downloads.push_back(std::move(bytes));
}

std::vector<std::vector<uint8_t>> CSimDevice::Downloads() const
{
    std::lock_guard lock(m_mutex);
    return m_downloads;
}

std::string CSimDevice::Status() const
{
    std::ostringstream out;
    // SessionCount and PtzLog lock m_mutex themselves, so it must not be held here. The figures
    // are read one after another and may belong to slightly different moments. The decoder adds
    // nothing when it has no outputs.
    out << m_spec.name << " family=" << m_spec.family << " kind=" << DeviceKindName(m_spec.kind)
        << " channels=" << m_spec.channels << " sessions=" << SessionCount()
        << " streams=" << m_openStreams.load() << " frames=" << m_framesSent.load()
        << " talkbytes=" << m_talkBytes.load() << " ptz=" << PtzLog().size() << m_ptz.Status() << m_decoder.Status();
    return out.str();
}

}  // namespace devsim
