// Stand-ins for the playback module's surroundings: a decode channel that keeps what a
// playback feeds it (and reads the frame times of the stream, so positions follow what the
// device sent), and an adapter whose playback calls are scripted by the test.
#pragma once

#include "FakeDeviceSdk.h"
#include "engine/playback/IPlaybackChannel.h"
#include "platform/framing/frame_header.h"
#include "platform/playapi/playapi.h"

#include <condition_variable>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

// Records calls and fed data under a mutex so a test can steer playback code and check what
// reached the decoder and the adapter. A FakePlaybackChannels map hands out one channel per port.
// FakePlaybackSdk hands out stream handles and keeps the callbacks, which the test then fires
// itself through CompleteQuery, Progress and Data. Data arriving at a channel goes through
// InputData, which also collects key frame times for QueryInfo to report. Each class has its own
// lock, and waiting tests are woken through its condition variable.
class FakePlaybackChannel : public IPlaybackChannel {
public:
    void AddWindow(int32_t window, int32_t partner) override
    {
        std::lock_guard lock(m_mutex);
        windows.push_back({window, partner});
    }
    int RemoveWindow(int32_t window, int32_t partner) override
    {
        std::lock_guard lock(m_mutex);
        removed.push_back({window, partner});
        return 0;
    }
    bool OpenStream(int factory, int) override
    {
        std::lock_guard lock(m_mutex);
        openedWith = factory;
        // A failing open also clears an earlier open state, because the flag is overwritten rather
        // than only set.
        open = openSucceeds;
        return open;
    }
    bool IsOpen() const override
    {
        std::lock_guard lock(m_mutex);
        return open;
    }
    bool CloseStream() override
    {
        std::lock_guard lock(m_mutex);
        open = false;
        ++closes;
        return true;
    }
    bool Play() override { return true; }
    bool Stop() override
    {
        std::lock_guard lock(m_mutex);
        ++stops;
        // Stopping forgets the windows but leaves the open flag, the received bytes and the
        // removal list, so a test can still check them afterwards.
        windows.clear();
        return true;
    }
    bool Pause(bool pause) override
    {
        std::lock_guard lock(m_mutex);
        paused = pause;
        return true;
    }
    // Each block the adapters deliver starts with a frame header; key frames carry the time.
    bool InputData(const char* data, int32_t length) override
    {
        std::lock_guard lock(m_mutex);
        // A refused block leaves no trace in bytes, blocks, received or keyTimes. With refuse = 2
        // the first two offers return false, the third is kept and refusals ends at 2; a negative
        // value is never counted down.
        if (refuse != 0) {
            // A full port: the offer is refused (refuse < 0: until the test says otherwise).
            if (refuse > 0)
                --refuse;
            ++refusals;
            m_changed.notify_all();
            return false;
        }
        bytes += static_cast<size_t>(length);
        // Bytes are appended across blocks and never cleared here, so after a reopen the vector
        // still starts with the earlier stream's data.
        received.insert(received.end(), data, data + length);
        ++blocks;
        const auto* b = reinterpret_cast<const uint8_t*>(data);
        // The length check comes first, so the four marker bytes and the packed time at offsets 8
        // to 11 are read only from a block long enough to hold them. Shorter blocks and other
        // frame types still count as received.
        if (length >= 16 && b[0] == 0 && b[1] == 0 && b[2] == 1 && b[3] == framing::kKeyFrame) {
            uint32_t packed;
            // Copied rather than cast, since the offset in a char buffer need not be aligned for a
            // uint32_t. The value is taken in the host's byte order.
            std::memcpy(&packed, b + 8, sizeof packed);
            keyTimes.push_back(packed);
        }
        m_changed.notify_all();
        return true;
    }
    // Ids other than the two below are accepted and ignored. For those two, param must point to
    // the matching struct, as it is read without a null check.
    bool SetParam(int32_t id, const void* param) override
    {
        std::lock_guard lock(m_mutex);
        if (id == PLAYAPI_PARAM_DISPLAY_MODE)
            displayModes.push_back(static_cast<const PlayApi_DisplayModeParam*>(param)->mode);
        else if (id == PLAYAPI_PARAM_DECODE)
            decode = *static_cast<const PlayApi_DecodeParam*>(param);
        return true;
    }
    // The time of the last key frame fed, or the time the test set.
    bool QueryInfo(int32_t type, char* buffer, int32_t size, int32_t* written) override
    {
        std::lock_guard lock(m_mutex);
        // The answer is six int32_t values (year, month, day, hour, minute, second), which is 24
        // bytes; a smaller buffer is refused before anything is written.
        if (type != PLAYAPI_QUERY_FRAME_TIME || size < 24)
            return false;
        int32_t t[6];
        // A time set by the test wins over the stream's own. Zero means not set, so the epoch
        // itself cannot be shown this way.
        if (shownTime != 0) {
            std::tm local{};
            const std::time_t when = shownTime;
            localtime_r(&when, &local);
            // std::tm counts years from 1900 and months from 0, so a stored 124 and 0 become 2024
            // and 1, matching the unpacked frame time in the other branch.
            const int32_t v[6] = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                                  local.tm_sec};
            std::memcpy(t, v, sizeof t);
        } else if (!keyTimes.empty()) {
            const framing::FrameTime f = framing::UnpackFrameTime(keyTimes.back());
            const int32_t v[6] = {f.year, f.month, f.day, f.hour, f.minute, f.second};
            std::memcpy(t, v, sizeof t);
        } else {
            // With no set time and no key frame yet there is no position to report, and buffer and
            // written stay untouched.
            return false;
        }
        std::memcpy(buffer, t, sizeof t);
        if (written)
            *written = 24;
        return true;
    }

    bool IsDrained() override
    {
        std::lock_guard lock(m_mutex);
        return drained;
    }

    // The local time of a packed frame time.
    static std::time_t TimeOf(uint32_t packed)
    {
        const framing::FrameTime f = framing::UnpackFrameTime(packed);
        std::tm local{};
        local.tm_year = f.year - 1900;
        local.tm_mon = f.month - 1;
        local.tm_mday = f.day;
        local.tm_hour = f.hour;
        local.tm_min = f.minute;
        local.tm_sec = f.second;
        // A negative value makes mktime work out whether daylight saving applies on that date; a
        // fixed 0 would shift summer times by an hour in zones that use it.
        local.tm_isdst = -1;
        return std::mktime(&local);
    }
    // The predicate runs with the mutex held, so it must read the fields directly; calling a
    // locking method such as IsOpen would deadlock. InputData is what wakes the wait, so a change
    // made elsewhere is noticed at the next block or at the timeout.
    template <class Pred>
    bool WaitFor(Pred pred, int ms = 20000)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return pred(*this); });
    }
    // The plain auto return type yields a value, copied before the lock is released, so a vector
    // returned from fn can be examined without racing the feeding thread. As in WaitFor, fn must
    // not call a locking method.
    template <class Fn>
    auto With(Fn fn)
    {
        std::lock_guard lock(m_mutex);
        return fn(*this);
    }
    void SetShownTime(std::time_t t)
    {
        std::lock_guard lock(m_mutex);
        shownTime = t;
    }

    // Guarded by the mutex (read through With / WaitFor).
    bool openSucceeds = true;
    bool open = false;
    bool paused = false;
    int openedWith = -1;
    int stops = 0;
    int closes = 0;
    size_t bytes = 0;
    size_t blocks = 0;
    std::vector<char> received;
    int refuse = 0;
    int refusals = 0;
    std::vector<uint32_t> keyTimes;
    std::vector<std::pair<int32_t, int32_t>> windows;
    std::vector<std::pair<int32_t, int32_t>> removed;
    std::vector<int32_t> displayModes;
    PlayApi_DecodeParam decode{};
    std::time_t shownTime = 0;
    bool drained = true;  // false: pictures received still wait to be shown

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
};

// Channels by port, made on first use.
class FakePlaybackChannels : public CPlaybackChannels::Source {
public:
    IPlaybackChannel* Get(int port) override { return &Channel(port); }
    FakePlaybackChannel& Channel(int port)
    {
        // The lock covers the lookup and creation. The returned reference stays valid after it,
        // because entries are held by pointer and never erased while this object lives.
        std::lock_guard lock(m_mutex);
        auto& c = m_channels[port];
        if (!c)
            c = std::make_unique<FakePlaybackChannel>();
        return *c;
    }

private:
    std::mutex m_mutex;
    std::map<int, std::unique_ptr<FakePlaybackChannel>> m_channels;
};

// An adapter whose record queries and playback calls the test answers: the callbacks it is
// given are kept so the test can play the adapter's threads.
class FakePlaybackSdk : public FakeDeviceSdk {
public:
    using FakeDeviceSdk::FakeDeviceSdk;

    // The playback and download calls fill this by position in braces, so reordering the fields
    // would break them. The handle starts at 0 and is assigned by Open.
    struct Stream {
        int32_t handle = 0;
        bool download = false;
        bool byFile = false;
        int32_t login = 0, channel = 0, begin = 0, end = 0;
        std::string path;
        PosCallback pos = nullptr;
        DataCallback data = nullptr;
        void* user = nullptr;
        bool stopped = false;
    };

    int32_t QueryRecrodFile(const RECORD_QUERY_PARAM* cond, QueryCallback fn, void* user) override
    {
        std::lock_guard lock(m_pbMutex);
        // A scripted failure returns before anything is recorded: queries does not rise, WaitQuery
        // is not woken and no callback is kept.
        if (queryResult != 0)
            return queryResult;
        lastQuery = *cond;
        // One callback is held at a time, so a second query before CompleteQuery replaces the
        // first.
        m_queryFn = fn;
        m_queryUser = user;
        ++queries;
        m_pbChanged.notify_all();
        return 0;
    }
    // Answers the running query as the adapter's query thread would.
    void CompleteQuery(std::vector<RECORD_FILE_INFO> items, int count)
    {
        QueryCallback fn;
        void* user;
        {
            std::lock_guard lock(m_pbMutex);
            fn = m_queryFn;
            user = m_queryUser;
            // Cleared under the lock, so each query is answered at most once and a further
            // CompleteQuery does nothing.
            m_queryFn = nullptr;
        }
        // Called without the lock, so the callback may start another query. The count is passed as
        // given, independent of the list's size, and the item pointer is valid only during the
        // call.
        if (fn)
            fn(items.empty() ? nullptr : items.data(), count, user);
    }
    int32_t PlaybackByRecordFile(int32_t login, int32_t channel, const RECORD_FILE_INFO* file, PosCallback pos,
                                 DataCallback data, void* user) override
    {
        return Open({0, false, true, login, channel, file->beginTime, file->endTime, {}, pos, data, user});
    }
    int32_t DownLoadByRecordFile(int32_t login, int32_t channel, const RECORD_FILE_INFO* file, const char* path,
                                 PosCallback pos, void* user) override
    {
        // A download has no data callback, so Data on its handle returns 0; its progress still
        // goes through pos.
        return Open({0, true, true, login, channel, file->beginTime, file->endTime, path, pos, nullptr, user});
    }
    int32_t PlaybackByTime(int32_t login, int32_t channel, int32_t begin, int32_t end, PosCallback pos,
                           DataCallback data, void* user) override
    {
        return Open({0, false, false, login, channel, begin, end, {}, pos, data, user});
    }
    bool PlaybackControl(int32_t handle, int32_t cmd, int32_t) override
    {
        std::lock_guard lock(m_pbMutex);
        controls.push_back({handle, cmd});
        return true;
    }
    bool PausePlayback(int32_t handle, bool pause) override
    {
        std::lock_guard lock(m_pbMutex);
        pauses.push_back({handle, pause});
        return pauseSucceeds;
    }
    bool StopPlayback(int32_t handle) override { return StopStream(handle); }
    bool StopDownLoad(int32_t handle) override { return StopStream(handle); }
    bool SeekPlayBack(int32_t handle, int32_t a, int32_t b) override
    {
        std::lock_guard lock(m_pbMutex);
        // Records whichever argument carries the target: (-1, 500) is kept as 500 and (30, -1) as
        // 30. The call is recorded even when seekSucceeds makes it fail.
        seeks.push_back({handle, a == -1 ? b : a});
        return seekSucceeds;
    }

    // The stream with this handle (a copy), and a callback of its adapter.
    Stream StreamOf(int32_t handle)
    {
        std::lock_guard lock(m_pbMutex);
        for (const auto& s : streams)
            if (s.handle == handle)
                return s;
        // An unknown handle gives an empty stream with null callbacks, which makes Progress a
        // no-op.
        return {};
    }
    Stream LastStream()
    {
        std::lock_guard lock(m_pbMutex);
        return streams.empty() ? Stream{} : streams.back();
    }
    void Progress(int32_t handle, int32_t total, int32_t done)
    {
        // Works on a copy so the callback runs unlocked and may call back into the adapter, even
        // to stop the stream.
        const Stream s = StreamOf(handle);
        if (s.pos)
            s.pos(handle, total, done, s.user);
    }
    // A block from the adapter's reader. As a real adapter's stop waits for its reader, a stop
    // waits for the blocks being handed over.
    int32_t Data(int32_t handle, const std::vector<char>& bytes)
    {
        Stream s;
        {
            std::lock_guard lock(m_pbMutex);
            for (const auto& each : streams)
                if (each.handle == handle)
                    s = each;
            if (s.stopped || !s.data)
                return 0;
            // Counted under the same lock as the stopped check, so a stop either sees this block
            // and waits, or has already marked the stream and the block is dropped. The data
            // callback must not stop a stream on its own thread, since the stop would wait for the
            // very block being delivered.
            ++m_dataInFlight;
        }
        std::vector<char> copy = bytes;
        const int32_t result = s.data(handle, 0, copy.data(), static_cast<int32_t>(copy.size()), s.user);
        std::lock_guard lock(m_pbMutex);
        --m_dataInFlight;
        m_pbChanged.notify_all();
        return result;
    }
    template <class Fn>
    auto WithStreams(Fn fn)
    {
        std::lock_guard lock(m_pbMutex);
        return fn(*this);
    }
    // n is the total of accepted queries since construction, not since this call, so WaitQuery(2)
    // returns at once if two were already made.
    bool WaitQuery(int n, int ms = 10000)
    {
        std::unique_lock lock(m_pbMutex);
        return m_pbChanged.wait_for(lock, std::chrono::milliseconds(ms), [&] { return queries >= n; });
    }

    // Scripted answers (set before use) and what was asked (read under WithStreams).
    int32_t queryResult = 0;
    bool openSucceeds = true;
    bool seekSucceeds = true;
    bool pauseSucceeds = true;
    int queries = 0;
    RECORD_QUERY_PARAM lastQuery{};
    std::vector<Stream> streams;
    std::vector<std::pair<int32_t, int32_t>> controls;
    std::vector<std::pair<int32_t, bool>> pauses;
    std::vector<std::pair<int32_t, int32_t>> seeks;

private:
    // Returns 0 on a scripted failure and records no stream. Handles count up from 101, so a real
    // one is never mistaken for that failure.
    int32_t Open(Stream s)
    {
        std::lock_guard lock(m_pbMutex);
        if (!openSucceeds)
            return 0;
        s.handle = ++m_nextHandle;
        streams.push_back(s);
        return s.handle;
    }
    bool StopStream(int32_t handle)
    {
        std::unique_lock lock(m_pbMutex);
        // The count covers all streams, so a block being delivered on one also delays stopping
        // another. The lock is held again once the wait ends, so no block can slip in before the
        // stream is marked.
        m_pbChanged.wait(lock, [this] { return m_dataInFlight == 0; });
        for (auto& s : streams)
            if (s.handle == handle && !s.stopped) {
                s.stopped = true;
                return true;
            }
        return false;
    }

    std::mutex m_pbMutex;
    std::condition_variable m_pbChanged;
    QueryCallback m_queryFn = nullptr;
    void* m_queryUser = nullptr;
    int32_t m_nextHandle = 100;
    int m_dataInFlight = 0;
};
