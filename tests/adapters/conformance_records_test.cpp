// The contract's recorded media, as every adapter must keep it: record search in batches up to
// the end, picture search, playback by time and by file with pause, seek and speed, and
// downloads that arrive whole. Runs against the devsim device of the shared fixture.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ConformanceFixture.h"
#include "tools/devsim/core/FrameHeader.h"

namespace {

using namespace conformance;

constexpr int32_t kKbPerSecond = 64;  // devsim's unit of playback totals and positions

// One search's single answer.
struct SearchResult {
    CEventLog calls;
    int32_t count = -2;
    std::vector<RECORD_FILE_INFO> items;
};

void OnSearch(RECORD_FILE_INFO* items, int32_t count, void* user)
{
    auto* result = static_cast<SearchResult*>(user);
    result->calls.Add([&] {
        result->count = count;
        result->items.assign(items, items + std::max(count, 0));
    });
}

// Playback and download callbacks: the first bytes of every block, and every position.
struct MediaSink {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::vector<uint8_t>> heads;
    std::vector<int32_t> positions;
    int32_t total = 0;

    bool WaitUntil(const std::function<bool()>& done)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, kPatience, done);
    }
    bool Ended()
    {
        return !positions.empty() && positions.back() < 0;
    }
    // The video frames that came, each by its first bytes: an adapter may hand a frame's header
    // and payload over in one call or in two, and audio frames in between.
    std::vector<std::vector<uint8_t>> VideoFrames() const
    {
        std::vector<std::vector<uint8_t>> frames;
        for (const auto& head : heads) {
            if (head.size() >= 4 && head[0] == 0 && head[1] == 0 && head[2] == 1 && (head[3] == 0xFD || head[3] == 0xFC)) {
                frames.push_back(head);
            }
        }
        return frames;
    }
};

int32_t OnPlayData(int32_t, int32_t, char* data, int32_t length, void* user)
{
    auto* sink = static_cast<MediaSink*>(user);
    std::lock_guard lock(sink->mutex);
    sink->heads.emplace_back(data, data + std::min(length, 16));
    sink->changed.notify_all();
    return length;
}

void OnPosition(int32_t, int32_t total, int32_t position, void* user)
{
    auto* sink = static_cast<MediaSink*>(user);
    std::lock_guard lock(sink->mutex);
    sink->total = total;
    sink->positions.push_back(position);
    sink->changed.notify_all();
}

bool IsKeyFrame(const std::vector<uint8_t>& head)
{
    return head.size() >= 16 && head[0] == 0 && head[1] == 0 && head[2] == 1 && head[3] == 0xFD;
}

// The local time a key frame header carries.
uint32_t FrameTime(const std::vector<uint8_t>& head)
{
    uint32_t packed = 0;
    std::memcpy(&packed, head.data() + 8, sizeof packed);
    return packed;
}

class AdapterRecords : public AdapterConformance {
protected:
    void SetUp() override
    {
        AdapterConformance::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        if (!GetParam().searchesRecords) {
            GTEST_SKIP() << "this adapter does not search records";
        }
        m_login = Login();
        ASSERT_NE(m_login, 0);
    }

    RECORD_QUERY_PARAM Condition(int32_t channel, int32_t type, std::time_t begin, std::time_t end,
                                 int32_t limit) const
    {
        RECORD_QUERY_PARAM cond{};
        cond.loginHandle = m_login;
        cond.deviceId = 42;
        cond.channel = channel;
        cond.recordType = type;
        cond.beginTime = static_cast<int32_t>(begin);
        cond.endTime = static_cast<int32_t>(end);
        cond.limit = limit;
        return cond;
    }

    // Runs one search to its answer; the last search ended when its answer came, so this one
    // is accepted at once.
    void Search(const RECORD_QUERY_PARAM& cond, SearchResult& result)
    {
        ASSERT_EQ(m_lib.Qarn_QueryRecrodFile(&cond, &OnSearch, &result), 0);
        ASSERT_TRUE(result.calls.WaitFor(1));
    }

    // The oldest record file of a channel in the last hours.
    RECORD_FILE_INFO OneFile(int32_t channel)
    {
        const std::time_t now = Device().Now();
        SearchResult result;
        Search(Condition(channel, RECORD_TYPE_ALL, now - 6 * 3600, now, 1), result);
        std::lock_guard lock(result.calls.Mutex());
        EXPECT_EQ(result.count, 1);
        return result.items.empty() ? RECORD_FILE_INFO{} : result.items.front();
    }

    // The device's playback events of its newest playback.
    std::vector<devsim::SimPlaybackEvent> NewestPlayback()
    {
        auto log = Device().PlaybackLog();
        std::vector<devsim::SimPlaybackEvent> newest;
        for (const auto& event : log) {
            if (event.session == log.back().session) {
                newest.push_back(event);
            }
        }
        return newest;
    }

    // Waits until the newest playback has logged this many controls after its start.
    bool WaitForControls(size_t count)
    {
        return EventuallyTrue([&] {
            auto log = Device().PlaybackLog();
            return !log.empty() && NewestPlayback().size() >= count + 1;
        });
    }

    int32_t m_login = 0;
    // The streams' callbacks write here until the fixture's end stops the adapter, also when an
    // assertion ends a test while its playback still runs.
    MediaSink m_sink;
};

TEST_P(AdapterRecords, SearchesInBatchesUntilNothingIsLeft)
{
    const std::time_t now = Device().Now();
    const std::time_t begin = now - 6 * 3600;

    SearchResult whole;
    Search(Condition(1, RECORD_TYPE_ALL, begin, now, 100), whole);
    std::vector<RECORD_FILE_INFO> all;
    {
        std::lock_guard lock(whole.calls.Mutex());
        ASSERT_GE(whole.count, 5);
        all = whole.items;
    }

    // The pages fetch a long list in batches: each search starts where the last batch ended,
    // and a search past the last file finds nothing (0, not -1).
    std::vector<RECORD_FILE_INFO> batched;
    std::time_t from = begin;
    for (int round = 0; round < 20; ++round) {
        SearchResult batch;
        Search(Condition(1, RECORD_TYPE_ALL, from, now, 2), batch);
        EXPECT_EQ(batch.calls.Count(), 1);
        std::lock_guard lock(batch.calls.Mutex());
        ASSERT_GE(batch.count, 0);
        ASSERT_LE(batch.count, 2);
        if (batch.count == 0) {
            break;
        }
        batched.insert(batched.end(), batch.items.begin(), batch.items.end());
        from = batch.items.back().endTime;
    }
    ASSERT_EQ(batched.size(), all.size());
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_STREQ(batched[i].filePath, all[i].filePath) << i;
        EXPECT_EQ(batched[i].beginTime, all[i].beginTime) << i;
        EXPECT_EQ(batched[i].endTime, all[i].endTime) << i;
        EXPECT_EQ(batched[i].fileSize, all[i].fileSize) << i;
        EXPECT_EQ(batched[i].deviceId, 42) << i;
        EXPECT_EQ(batched[i].channel, 1) << i;
        EXPECT_EQ(batched[i].picture, 0) << i;
        if (i > 0) {
            EXPECT_LE(all[i - 1].endTime, all[i].beginTime) << "oldest first";
        }
    }

    // A search the device cannot run (a login it does not know) answers -1, once.
    RECORD_QUERY_PARAM broken = Condition(1, RECORD_TYPE_ALL, begin, now, 10);
    broken.loginHandle = 0x5EED;
    SearchResult failed;
    Search(broken, failed);
    EXPECT_EQ(failed.calls.Count(), 1);
    std::lock_guard lock(failed.calls.Mutex());
    EXPECT_EQ(failed.count, -1);
}

TEST_P(AdapterRecords, SearchByTypeAndForPictures)
{
    const std::time_t now = Device().Now();
    const std::time_t begin = (now / 3600 - 12) * 3600;  // whole hours: a snapshot for each recording
    SearchResult motion;
    Search(Condition(2, RECORD_TYPE_MOTION, begin, now, 100), motion);
    {
        std::lock_guard lock(motion.calls.Mutex());
        ASSERT_GE(motion.count, 2);
        for (const auto& item : motion.items) {
            EXPECT_EQ(item.recordType, RECORD_TYPE_MOTION);
            EXPECT_EQ(item.picture, 0);
            EXPECT_EQ(item.channel, 2);
        }
    }
    if (!GetParam().searchesPictures) {
        GTEST_SKIP() << "this adapter's devices keep no pictures";
    }
    // Pictures of motion: the type goes to the device as it is and marks every entry.
    SearchResult pictures;
    const int32_t pictureType = RECORD_TYPE_PICTURE_OFFSET + RECORD_TYPE_MOTION;
    Search(Condition(2, pictureType, begin, now, 100), pictures);
    std::lock_guard lock(pictures.calls.Mutex());
    ASSERT_GE(pictures.count, 2);
    {
        std::lock_guard motionLock(motion.calls.Mutex());
        EXPECT_EQ(pictures.count, motion.count);  // one snapshot per motion recording
    }
    for (const auto& item : pictures.items) {
        EXPECT_EQ(item.picture, 1);
        EXPECT_EQ(item.recordType, GetParam().picturesKeepAskedType ? pictureType : 0);
        EXPECT_EQ(item.channel, 2);
        EXPECT_EQ(item.deviceId, 42);
        EXPECT_EQ(item.beginTime, item.endTime);
        EXPECT_NE(std::strstr(item.filePath, ".jpg"), nullptr) << item.filePath;
    }
}

TEST_P(AdapterRecords, PlaybackByTimeObeysPauseSeekAndSpeed)
{
    if (!GetParam().controlsPlayback) {
        GTEST_SKIP() << "devsim does not log this adapter's playback controls";
    }
    // Two seconds follow the sought one: an adapter that cannot speed up plays them at the
    // recorded pace, and the wait for them must stay well inside the patience.
    constexpr int kSeconds = 12;
    constexpr int kSeekSecond = 10;
    const int units = GetParam().seekUnitsPerSecond;
    const int fps = Device().Spec().fps;
    const std::time_t begin = (Device().Now() / 3600 - 3) * 3600 + 120;
    MediaSink& sink = m_sink;
    const int32_t handle = m_lib.Qarn_PlaybackByTime(m_login, 1, static_cast<int32_t>(begin),
                                                     static_cast<int32_t>(begin + kSeconds),
                                                     &OnPosition, &OnPlayData, &sink);
    ASSERT_NE(handle, 0);
    ASSERT_TRUE(sink.WaitUntil([&] { return sink.VideoFrames().size() >= 3; }));

    // Paused, the device sends nothing more: every frame it sent before is counted.
    ASSERT_TRUE(m_lib.Qarn_PausePlayback(handle, 0, 0, true));
    ASSERT_TRUE(WaitForControls(1));
    const auto paused = NewestPlayback().back();
    ASSERT_EQ(paused.control, 0);
    EXPECT_TRUE(paused.paused);
    const int64_t sentBeforePause = paused.nextFrame;

    // Seek while paused; the engine passes -1 first and the scaled position second.
    if (GetParam().seekNeedsMinusOne) {
        EXPECT_FALSE(m_lib.Qarn_SeekPlayBack(handle, 5, 7, 0, 0));  // neither is -1: nothing is sent
    }
    ASSERT_TRUE(m_lib.Qarn_SeekPlayBack(handle, -1, kSeekSecond * units, 0, 0));
    size_t controls = 2;
    if (GetParam().controlsSpeed) {
        // Faster five times (the device stops at 16x), slower once, faster again.
        for (int i = 0; i < 5; ++i) {
            ASSERT_TRUE(m_lib.Qarn_PlaybackControl(handle, 1, 1));
        }
        ASSERT_TRUE(m_lib.Qarn_PlaybackControl(handle, 2, 2));
        ASSERT_TRUE(m_lib.Qarn_PlaybackControl(handle, 1, 1));
        controls += 7;
    } else {
        // Refused, not reported as done: the device plays on at its own pace.
        EXPECT_FALSE(m_lib.Qarn_PlaybackControl(handle, 1, 1));
    }
    ASSERT_TRUE(WaitForControls(controls));
    {
        const auto events = NewestPlayback();
        const auto& seek = events[2];
        EXPECT_EQ(seek.control, 2);
        EXPECT_EQ(seek.value, kSeekSecond * units);
        EXPECT_EQ(seek.nextFrame, static_cast<int64_t>(kSeekSecond) * fps);
        EXPECT_TRUE(seek.paused);
        if (GetParam().controlsSpeed) {
            const double speeds[] = {2, 4, 8, 16, 16, 8, 16};
            for (size_t i = 0; i < std::size(speeds); ++i) {
                EXPECT_EQ(events[3 + i].speed, speeds[i]) << i;
            }
            EXPECT_EQ(events[8].control, 4);  // command 2 of the contract is slower
            EXPECT_EQ(events[9].control, 3);
        }
        EXPECT_EQ(events.size(), controls + 1);
        EXPECT_EQ(events.front().channel, 1);
        EXPECT_EQ(events.front().begin, begin);
        EXPECT_EQ(events.front().end, begin + kSeconds);
    }

    ASSERT_TRUE(m_lib.Qarn_PausePlayback(handle, 0, 0, false));
    // What arrives: the frames before the pause, then the rest from the sought second on.
    const int64_t afterSeek = static_cast<int64_t>(kSeconds - kSeekSecond) * fps;
    if (GetParam().reportsPlaybackProgress) {
        ASSERT_TRUE(sink.WaitUntil([&] { return sink.Ended(); }));
    } else {
        ASSERT_TRUE(sink.WaitUntil([&] {
            return static_cast<int64_t>(sink.VideoFrames().size()) >= sentBeforePause + afterSeek;
        }));
    }
    {
        std::lock_guard lock(sink.mutex);
        const auto frames = sink.VideoFrames();
        ASSERT_EQ(static_cast<int64_t>(frames.size()), sentBeforePause + afterSeek);
        for (int64_t i = 0; i < sentBeforePause; ++i) {
            EXPECT_EQ(IsKeyFrame(frames[static_cast<size_t>(i)]), i % fps == 0) << i;
        }
        EXPECT_EQ(FrameTime(frames[0]), devsim::PackFrameTime(begin));
        const auto& resumed = frames[static_cast<size_t>(sentBeforePause)];
        ASSERT_TRUE(IsKeyFrame(resumed));
        EXPECT_EQ(FrameTime(resumed), devsim::PackFrameTime(begin + kSeekSecond));
        if (GetParam().reportsPlaybackProgress) {
            // Positions in the device's unit; the last before the end is the whole.
            EXPECT_EQ(sink.total, kSeconds * kKbPerSecond);
            ASSERT_GE(sink.positions.size(), 2u);
            EXPECT_EQ(sink.positions.back(), -1);
            EXPECT_EQ(sink.positions[sink.positions.size() - 2], kSeconds * kKbPerSecond);
        } else {
            EXPECT_TRUE(sink.positions.empty());
        }
    }
    EXPECT_TRUE(m_lib.Qarn_StopPlayback(handle, 0, 0));
    EXPECT_FALSE(m_lib.Qarn_StopPlayback(handle, 0, 0));
    EXPECT_FALSE(m_lib.Qarn_PausePlayback(handle, 0, 0, true));
}

TEST_P(AdapterRecords, PlaybackByFilePlaysTheAskedChannelForTheFilesTimes)
{
    if (!GetParam().controlsPlayback) {
        GTEST_SKIP() << "devsim does not log this adapter's playbacks";
    }
    const RECORD_FILE_INFO file = OneFile(1);
    ASSERT_NE(file.filePath[0], '\0');
    MediaSink& sink = m_sink;
    const int32_t handle = m_lib.Qarn_PlaybackByRecordFile(m_login, 2, &file, &OnPosition, &OnPlayData, &sink);
    ASSERT_NE(handle, 0);
    ASSERT_TRUE(sink.WaitUntil([&] { return !sink.VideoFrames().empty(); }));
    const auto opened = NewestPlayback().front();
    EXPECT_EQ(opened.control, -1);
    EXPECT_EQ(opened.channel, GetParam().filePlaybackTakesChannel ? 2 : 1);
    EXPECT_EQ(opened.begin, file.beginTime);
    EXPECT_EQ(opened.end, file.endTime);
    {
        std::lock_guard lock(sink.mutex);
        const auto frames = sink.VideoFrames();
        ASSERT_TRUE(IsKeyFrame(frames.front()));
        EXPECT_EQ(FrameTime(frames.front()), devsim::PackFrameTime(file.beginTime));
    }
    EXPECT_TRUE(m_lib.Qarn_StopPlayback(handle, 0, 0));

    // Nothing is played for a channel the device lacks, a login it does not know or no file.
    if (GetParam().filePlaybackTakesChannel) {
        EXPECT_EQ(m_lib.Qarn_PlaybackByRecordFile(m_login, 9, &file, &OnPosition, &OnPlayData, &sink), 0);
    }
    EXPECT_EQ(m_lib.Qarn_PlaybackByRecordFile(0x5EED, 1, &file, &OnPosition, &OnPlayData, &sink), 0);
    EXPECT_EQ(m_lib.Qarn_PlaybackByRecordFile(m_login, 1, nullptr, &OnPosition, &OnPlayData, &sink), 0);
    EXPECT_FALSE(m_lib.Qarn_PlaybackControl(0x5EED, 1, 1));
}

TEST_P(AdapterRecords, DownloadArrivesWholeWithProgressToTheEnd)
{
    if (!GetParam().downloadsWhole) {
        GTEST_SKIP() << "devsim does not keep this adapter's downloads";
    }
    const RECORD_FILE_INFO file = OneFile(1);
    ASSERT_NE(file.filePath[0], '\0');
    const std::string path = ::testing::TempDir() + "conformance_dl_" + GetParam().name + "_"
                             + std::to_string(::getpid());
    MediaSink& sink = m_sink;
    const int32_t handle = m_lib.Qarn_DownLoadByRecordFile(m_login, 1, &file, path.c_str(), &OnPosition, &sink);
    ASSERT_NE(handle, 0);
    if (GetParam().downloadEndsWithMinusOne) {
        ASSERT_TRUE(sink.WaitUntil([&] { return sink.Ended(); }));
    } else {
        ASSERT_TRUE(sink.WaitUntil([&] { return sink.total > 0 && !sink.positions.empty() && sink.positions.back() == sink.total; }));
    }
    // The device keeps what it served once the last bytes are out.
    ASSERT_TRUE(EventuallyTrue([&] { return !Device().Downloads().empty(); }));
    EXPECT_TRUE(m_lib.Qarn_StopDownLoad(handle, 0, 0));

    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
    const auto served = Device().Downloads();
    ASSERT_EQ(bytes.size(), served.back().size());
    EXPECT_TRUE(bytes == served.back()) << "the file differs from what the device sent";
    {
        std::lock_guard lock(sink.mutex);
        ASSERT_GE(sink.positions.size(), 2u);
        const size_t last = GetParam().downloadEndsWithMinusOne ? sink.positions.size() - 2 : sink.positions.size() - 1;
        if (GetParam().downloadEndsWithMinusOne) {
            EXPECT_EQ(sink.positions.back(), -1);
            // Progress counts the file's bytes.
            if (GetParam().progressCountsFileBytes) {
                EXPECT_EQ(static_cast<size_t>(sink.total), bytes.size());
            }
        }
        EXPECT_EQ(sink.positions[last], sink.total);
        for (size_t i = 1; i <= last; ++i) {
            ASSERT_LE(sink.positions[i - 1], sink.positions[i]) << "progress goes forward";
        }
    }
    std::remove(path.c_str());

    // A file that cannot be created gives no handle.
    EXPECT_EQ(m_lib.Qarn_DownLoadByRecordFile(m_login, 1, &file, "/nonexistent-folder/x.rec", &OnPosition, &sink), 0);
    EXPECT_FALSE(m_lib.Qarn_StopDownLoad(0x5EED, 0, 0));
}

INSTANTIATE_TEST_SUITE_P(Adapters, AdapterRecords, ::testing::ValuesIn(AdaptersUnderTest()), AdapterName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(AdapterRecords);

}  // namespace
