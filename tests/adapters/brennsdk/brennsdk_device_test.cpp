// The Brennsdk adapter object against a devsim device of the dravonet family: configuration,
// PTZ, record query, downloads (framing, progress, watchdog), pictures and the LAN search.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "adapters/brennsdk/CSdkAdapter.h"
#include "core/util/CClock.h"
#include "platform/dravonet/dravonet.h"
#include "platform/dravonet/wire/DravonetWire.h"
#include "tools/devsim/core/CDeviceSimulator.h"
#include "tools/devsim/core/CPlaceholderMediaSource.h"

namespace {

// Drives the CSdkAdapter singleton directly, without loading it as a library, against a simulated
// recorder that is set up anew for each test. The fixture starts the simulator, initialises the
// SDK and logs in; the tests then work with that login handle. Results come back through callbacks
// whose user pointer is a struct owned by the test, holding a mutex and a condition variable on
// which the test thread waits for at most kPatience. Such a struct must outlive the operation that
// reports into it, so the operation has to be finished or stopped before the struct leaves scope.
constexpr auto kPatience = std::chrono::seconds(10);

// count starts at -2 so that an untouched result differs from a failed query, which reports -1,
// and from an empty one, which reports 0. calls is what waiters test, because a count alone cannot
// show that the callback ran twice.
struct QueryResult {
    std::mutex mutex;
    std::condition_variable done;
    int calls = 0;
    int32_t count = -2;
    std::vector<RECORD_FILE_INFO> items;
};

// Copies the entries so that the test does not depend on the adapter's array after the callback
// returns; with a count of 0 or -1 the array is not read. Notifying with the mutex held keeps the
// waiting test from returning and destroying the result while it is still in use here.
void OnQuery(RECORD_FILE_INFO* items, int32_t count, void* user)
{
    auto* result = static_cast<QueryResult*>(user);
    std::lock_guard lock(result->mutex);
    ++result->calls;
    result->count = count;
    if (count > 0) {
        result->items.assign(items, items + count);
    }
    result->done.notify_all();
}

// Used both for the simulated device and for the frames ExpectedPayloads generates; if the two
// differed, the downloaded payloads would not compare equal.
constexpr int kRecordWidth = 352;
constexpr int kRecordHeight = 288;

// Keeps the whole sequence and not just the latest report, because the download test also looks at
// the report before the closing -1 and counts the negative ones.
struct Progress {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<int32_t, int32_t>> reports;  // total, position

    // pred runs with the mutex held, so it must not lock it again. The result is false if pred
    // still fails after kPatience.
    template <class Pred>
    bool WaitUntil(Pred pred)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, kPatience, [&] { return pred(reports); });
    }
};

void OnProgress(int32_t, int32_t total, int32_t position, void* user)
{
    auto* progress = static_cast<Progress*>(user);
    std::lock_guard lock(progress->mutex);
    progress->reports.emplace_back(total, position);
    progress->changed.notify_all();
}

class BrennsdkDevice : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Kept as a member besides being handed to the simulator, so that the download test can
        // generate the expected frames from the same source.
        m_media = std::make_shared<devsim::CPlaceholderMediaSource>();
        m_simulator = std::make_unique<devsim::CDeviceSimulator>(m_media);
        devsim::DeviceSpec spec;
        spec.name = "dev";
        spec.family = "dravonet";
        spec.kind = devsim::DeviceKind::Nvr;
        spec.channels = 4;
        spec.alarmInputs = 3;
        spec.alarmOutputs = 2;
        spec.accounts = {{"admin", "right"}};
        spec.recordDays = 1;
        // CIF keeps a 48 KB record file many frames long (a D1 key frame alone would fill it).
        spec.mainWidth = kRecordWidth;
        spec.mainHeight = kRecordHeight;
        std::string error;
        ASSERT_TRUE(m_simulator->AddDevice(spec, error)) << error;
        // The checked results do not depend on this number: the LAN search still reports SDK type
        // 3 after a start with 99.
        ASSERT_TRUE(Adapter()->InitSDK(99));
        LOGIN_RESULT_INFO info{};
        info.deviceType = 7;
        m_login = Adapter()->LoginDevice("127.0.0.1", m_simulator->Port("dev"), "admin", "right", &info);
        ASSERT_NE(m_login, 0);
        EXPECT_EQ(info.channelCount, 4);
        EXPECT_EQ(info.alarmInCount, 3);
        EXPECT_EQ(info.alarmOutCount, 2);
        EXPECT_EQ(info.deviceType, 7);  // kept: the vendor does not report it
    }

    // The simulator goes last, so the device can still answer while the adapter logs out and shuts
    // down. GoogleTest also runs this after a failed SetUp, when m_login may still be 0.
    void TearDown() override
    {
        Adapter()->Logout(m_login);
        Adapter()->UnInitSDK();
        CSdkAdapter::DeleteInstance();
        m_simulator.reset();
    }

    static CSdkAdapter* Adapter() { return CSdkAdapter::Instance(); }
    devsim::CSimDevice& Device() { return *m_simulator->Device("dev"); }

    // Turns the callback query into a blocking call over the last 12 hours of the device's own
    // time. The result is an empty vector when nothing is found, when the query fails or when the
    // adapter stays busy; countOut separates the first two.
    std::vector<RECORD_FILE_INFO> Query(int channel, int type, int32_t* countOut = nullptr)
    {
        RECORD_QUERY_PARAM cond{};
        cond.loginHandle = m_login;
        cond.deviceId = 5;
        cond.channel = channel;
        const std::time_t now = Device().Now();
        cond.beginTime = static_cast<int32_t>(now - 12 * 3600);
        cond.endTime = static_cast<int32_t>(now);
        cond.recordType = type;
        cond.limit = 50;
        QueryResult result;
        // Read straight from steady_clock, so the limit runs in real time even when a test has put
        // a manual clock in place of the adapter's.
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        // A non-zero return means the query was not accepted and OnQuery will not be called for
        // it, so the same call can simply be repeated.
        while (Adapter()->QueryRecrodFile(&cond, &OnQuery, &result) != 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "the adapter stays busy";
                return {};
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::unique_lock lock(result.mutex);
        // The callback may already have run by now; testing calls instead of waiting for a bare
        // notification covers that case.
        EXPECT_TRUE(result.done.wait_for(lock, kPatience, [&] { return result.calls > 0; }));
        if (countOut != nullptr) {
            *countOut = result.count;
        }
        return result.items;
    }

    std::shared_ptr<devsim::CPlaceholderMediaSource> m_media;
    std::unique_ptr<devsim::CDeviceSimulator> m_simulator;
    int32_t m_login = 0;
};

TEST_F(BrennsdkDevice, ChannelNamesAndTalkFormats)
{
    CHANNEL_NAME_LIST names;
    // Filling with a non-zero pattern makes the later checks for zero and for empty names prove
    // that the adapter wrote those fields itself.
    std::memset(&names, 0xEE, sizeof names);
    ASSERT_TRUE(Adapter()->GetDevConfig(m_login, DEV_CONFIG_CHANNEL_NAME, -1, &names));
    // All 32 entries are numbered although the device has 4 channels; those beyond the device's
    // channels keep an empty name.
    for (int j = 0; j < 32; ++j) {
        EXPECT_EQ(names.channels[j].channel, j);
    }
    EXPECT_STREQ(names.channels[0].name, "Camera 1");
    EXPECT_STREQ(names.channels[3].name, "Camera 4");
    EXPECT_STREQ(names.channels[4].name, "");

    TALK_FORMAT_LIST formats;
    std::memset(&formats, 0xEE, sizeof formats);
    ASSERT_TRUE(Adapter()->GetDevConfig(m_login, DEV_CONFIG_TALK_FORMAT, -1, &formats));
    EXPECT_EQ(formats.count, 2);
    EXPECT_EQ(formats.formats[0].format, 14);
    EXPECT_EQ(formats.formats[0].bitsPerSample, 8);
    EXPECT_EQ(formats.formats[0].sampleRate, 8000);
    EXPECT_EQ(formats.formats[0].reserved, 0);
    // Index 2 lies just past the count of 2: unused entries must be cleared, not left with the
    // fill pattern.
    EXPECT_EQ(formats.formats[2].format, 0);

    // An unsupported request must fail without touching the caller's buffer, hence the comparison
    // of the whole record with its fill value.
    std::vector<uint8_t> untouched(DECODER_OUTPUT_RECORD_SIZE, 0x5A);
    EXPECT_FALSE(Adapter()->GetDevConfig(m_login, DEV_CONFIG_DECODER_OUTPUT, -1, untouched.data()));
    EXPECT_EQ(untouched, std::vector<uint8_t>(DECODER_OUTPUT_RECORD_SIZE, 0x5A));
    EXPECT_FALSE(Adapter()->GetDevConfig(0, DEV_CONFIG_CHANNEL_NAME, -1, &names));
}

TEST_F(BrennsdkDevice, PtzReachesTheDeviceOnlyForItsCodes)
{
    // Three different values, so that a swapped or dropped parameter shows in the device's log.
    PTZ_PARAM param{};
    param.param1 = 11;
    param.param2 = 22;
    param.param3 = 33;
    param.stop = 1;
    EXPECT_TRUE(Adapter()->SendPtzCtrl(m_login, 1, PTZ_CODE_GOTO_PRESET, &param, 0));
    EXPECT_FALSE(Adapter()->SendPtzCtrl(m_login, 1, PTZ_CODE_RIGHT_UP, &param, 0));
    EXPECT_FALSE(Adapter()->SendPtzCtrl(m_login, 1, PTZ_CODE_AUX_ON, &param, 0));
    // Of the extended requests the vendor carries setting and clearing a preset (its 11 and 12);
    // the others (reading the preset list, cruise points) are never sent as the movements or
    // runs their numbers are to the vendor.
    EXPECT_FALSE(Adapter()->SendPtzCtrl(m_login, 1, PTZ_EXT_READ_PRESETS, &param, 1));
    EXPECT_FALSE(Adapter()->SendPtzCtrl(m_login, 1, PTZ_EXT_ADD_CRUISE_POINT, &param, 1));
    EXPECT_TRUE(Adapter()->SendPtzCtrl(m_login, 1, PTZ_EXT_ADD_PRESET, &param, 1));
    EXPECT_TRUE(Adapter()->SendPtzCtrl(m_login, 1, PTZ_EXT_DELETE_PRESET, &param, 1));
    // Extended argument 2 is the ordinary family.
    EXPECT_TRUE(Adapter()->SendPtzCtrl(m_login, 1, PTZ_CODE_UP, &param, 2));
    const auto log = Device().PtzLog();
    // Eight calls were made and four were accepted, so a size of 4 shows that the refused ones
    // sent nothing. The log is read without waiting, which relies on a command being logged by the
    // time SendPtzCtrl returns.
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0].command, PTZ_CODE_GOTO_PRESET);
    EXPECT_EQ(log[0].value1, 22);  // param2 first
    EXPECT_EQ(log[0].value2, 11);
    EXPECT_EQ(log[0].value3, 33);
    EXPECT_TRUE(log[0].stop);
    EXPECT_EQ(log[1].command, PTZ_EXT_ADD_PRESET);
    EXPECT_EQ(log[1].value1, 22);  // the preset number
    EXPECT_EQ(log[2].command, PTZ_EXT_DELETE_PRESET);
    EXPECT_EQ(log[2].value1, 22);
    EXPECT_EQ(log[3].command, PTZ_CODE_UP);
}

TEST_F(BrennsdkDevice, LiveStreamKindsAndPlaybackControl)
{
    auto onData = [](int32_t, int32_t, char*, int32_t, void*) {};
    const int32_t sub = Adapter()->StartRealPlay(m_login, 0, 1, 0, onData, nullptr);
    EXPECT_NE(sub, 0);
    // Stream 7 is outside 0 to 4 and has no vendor kind, so the start is refused with handle 0.
    EXPECT_EQ(Adapter()->StartRealPlay(m_login, 2, 7, 0, onData, nullptr), 0);
    EXPECT_TRUE(Adapter()->StopRealPlay(sub));
    // A handle from a live stream is not accepted as a playback, and 0, the value of a failed
    // start, is not accepted by either stop call.
    EXPECT_FALSE(Adapter()->PlaybackControl(sub));
    EXPECT_FALSE(Adapter()->StopPlayback(0));
    EXPECT_FALSE(Adapter()->StopDownLoad(0));
}

// Live blocks counted while a playback start is still waiting for the device's answer.
struct LiveDuringStart {
    std::mutex mutex;
    std::condition_variable changed;
    bool starting = false;
    int blocks = 0;         // all live blocks
    int duringStart = 0;    // those that came while the start waited
};

void OnLiveBlock(int32_t, int32_t, char*, int32_t, void* user)
{
    auto* live = static_cast<LiveDuringStart*>(user);
    std::lock_guard lock(live->mutex);
    ++live->blocks;
    if (live->starting) {
        ++live->duringStart;
    }
    live->changed.notify_all();
}

// Parks the device's playback answer while a second thread sits in PlaybackByTime, then counts the
// live blocks that still arrive. If the start kept hold of a lock or thread that live delivery
// needs, the count would stall below 6 and the test would fail.
TEST_F(BrennsdkDevice, LiveVideoKeepsFlowingWhileAPlaybackStartWaitsForTheDevice)
{
    // The start waits for the device as long as the test holds its answer.
    const dravonet::wire::NetParams patient{5000, 1000, 1, 0, 3000, 0, 30000, {}};
    Dravonet_SetNetParams(&patient);
    LiveDuringStart live;
    const int32_t real = Adapter()->StartRealPlay(m_login, 0, 0, 0, &OnLiveBlock, &live);
    ASSERT_NE(real, 0);
    {
        // The stream must be seen running before the hold is set, or a slow live start could be
        // mistaken for blocked delivery.
        std::unique_lock lock(live.mutex);
        ASSERT_TRUE(live.changed.wait_for(lock, kPatience, [&] { return live.blocks > 0; }));
    }

    std::mutex holdMutex;
    std::condition_variable holdChanged;
    bool held = false;
    bool released = false;
    // Setting held tells the test that the playback request has reached the device; the answer
    // then waits until release() is called.
    Device().SetPlaybackAnswerHold([&] {
        std::unique_lock lock(holdMutex);
        held = true;
        holdChanged.notify_all();
        holdChanged.wait(lock, [&] { return released; });
    });
    auto release = [&] {
        std::lock_guard lock(holdMutex);
        released = true;
        holdChanged.notify_all();
    };
    {
        // Set before the thread exists. If it were set afterwards, a start that returned quickly
        // could clear the flag first, and it would then stay true for good.
        std::lock_guard lock(live.mutex);
        live.starting = true;
    }
    // Written by the starter thread and read after join(), so it needs no lock.
    int32_t play = 0;
    std::thread starter([&] {
        auto onData = [](int32_t, int32_t, char*, int32_t, void*) -> int32_t { return 0; };
        const std::time_t now = Device().Now();
        play = Adapter()->PlaybackByTime(m_login, 1, static_cast<int32_t>(now - 600),
                                         static_cast<int32_t>(now - 540), nullptr, onData, nullptr);
        std::lock_guard lock(live.mutex);
        live.starting = false;
        live.changed.notify_all();
    });
    {
        std::unique_lock lock(holdMutex);
        // Checks from here to the join must be EXPECT, not ASSERT: an early return would destroy a
        // joinable thread, which ends the whole process, and would leave the device's answer held.
        EXPECT_TRUE(holdChanged.wait_for(lock, kPatience, [&] { return held; }));
    }
    bool flowed = false;
    {
        std::unique_lock lock(live.mutex);
        // Waking when the start ends avoids a full wait in vain, but that alone is no success.
        // With 4 blocks and starting already false the wait returns true, and the next line turns
        // it into false.
        flowed = live.changed.wait_for(lock, kPatience, [&] { return live.duringStart >= 6 || !live.starting; });
        flowed = flowed && live.duringStart >= 6;
    }
    release();
    starter.join();
    // The hold captures locals of this test by reference, so it must be removed before they go out
    // of scope.
    Device().SetPlaybackAnswerHold({});
    EXPECT_TRUE(flowed) << "live blocks arrived while the playback start waited";
    EXPECT_NE(play, 0) << "the start completes once the device answers";
    if (play != 0) {
        EXPECT_TRUE(Adapter()->StopPlayback(play));
    }
    EXPECT_TRUE(Adapter()->StopRealPlay(real));
}

TEST_F(BrennsdkDevice, RecordQueryConvertsTheVendorEntries)
{
    int32_t count = 0;
    const auto items = Query(2, RECORD_TYPE_ALL, &count);
    ASSERT_GE(count, 5);
    for (const auto& item : items) {
        EXPECT_EQ(item.deviceId, 5);
        EXPECT_EQ(item.channel, 2);
        EXPECT_EQ(item.picture, 0);
        // Each entry covers exactly one hour, the length of a simulated record file.
        EXPECT_EQ(item.endTime - item.beginTime, 3600);
        EXPECT_NE(item.filePath[0], '\0');
        EXPECT_GE(item.fileSize, 48);
        EXPECT_LE(item.recordType, 2);
    }
    // A failing vendor query (unknown login) reports -1 once.
    RECORD_QUERY_PARAM cond{};
    cond.loginHandle = 424242;
    cond.limit = 10;
    QueryResult result;
    // The first query ends just after its callback returned; until then a new one is refused.
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (Adapter()->QueryRecrodFile(&cond, &OnQuery, &result) != 0) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::unique_lock lock(result.mutex);
    ASSERT_TRUE(result.done.wait_for(lock, kPatience, [&] { return result.calls > 0; }));
    EXPECT_EQ(result.count, -1);
    EXPECT_EQ(result.calls, 1);
}

// What devsim sends for a record file: video frame i of the loop, then two audio blocks.
std::vector<std::vector<uint8_t>> ExpectedPayloads(devsim::IMediaSource& media, int channel, int frames)
{
    // Made just for its default fps. The fixture leaves fps unset as well, so the loop requested
    // here matches the one the device plays.
    devsim::DeviceSpec spec;
    auto loop = media.VideoLoop({channel, kRecordWidth, kRecordHeight, spec.fps});
    std::vector<std::vector<uint8_t>> payloads;
    for (int i = 0; i < frames; ++i) {
        payloads.push_back(*loop->frames[static_cast<size_t>(i) % loop->frames.size()].data);
        // Video frame i is followed by audio blocks 2i and 2i+1 joined into one payload: after
        // frame 3 come blocks 6 and 7.
        auto audio = media.AudioBlock(static_cast<uint64_t>(i) * 2);
        const auto second = media.AudioBlock(static_cast<uint64_t>(i) * 2 + 1);
        audio.insert(audio.end(), second.begin(), second.end());
        payloads.push_back(std::move(audio));
    }
    return payloads;
}

TEST_F(BrennsdkDevice, DownloadWritesFramedPayloadsAndReportsItsEndOnceTheFileIsWhole)
{
    // In place before the download starts, so that the watchdog sleeps on test time. Being
    // declared first, the clock and its override are also destroyed last, after the stopper below
    // has ended the download.
    CManualClock clock;
    CClockOverride use(clock);
    const auto items = Query(1, RECORD_TYPE_ALL);
    ASSERT_FALSE(items.empty());
    const RECORD_FILE_INFO& file = items.front();
    // The process id keeps test runs in parallel processes from writing to the same file.
    const std::string path = ::testing::TempDir() + "brenn_dl_" + std::to_string(::getpid());
    Progress progress;
    const int32_t handle = Adapter()->DownLoadByRecordFile(m_login, &file, path.c_str(), &OnProgress, &progress);
    ASSERT_NE(handle, 0);
    // Stopped on every way out: nothing may report into `progress` once it is gone.
    struct StopAtExit {
        CSdkAdapter* adapter;
        int32_t handle;
        ~StopAtExit()
        {
            if (handle != 0)
                adapter->StopDownLoad(handle);
        }
    } stopper{Adapter(), handle};
    // The whole file arrives: progress reaches the vendor's byte count, and the end (-1) follows
    // at once, without any wait for a stall.
    ASSERT_TRUE(progress.WaitUntil([](const auto& reports) { return !reports.empty() && reports.back().second == -1; }));
    {
        std::lock_guard lock(progress.mutex);
        ASSERT_GE(progress.reports.size(), 2u);
        // The report just before the -1 must show the position equal to the total, so the end was
        // reported for a complete file and not for a stall.
        const auto& last = progress.reports[progress.reports.size() - 2];
        EXPECT_GT(last.second, 0);
        EXPECT_EQ(last.first, last.second);
    }

    // A device silent after the end is no stall: the watchdog says nothing more.
    ASSERT_TRUE(clock.WaitForSleepers(1));
    for (int i = 0; i < 4; ++i) {
        clock.Advance(16000);
        ASSERT_TRUE(clock.WaitForSleepers(1));
    }
    {
        std::lock_guard lock(progress.mutex);
        EXPECT_EQ(progress.reports.back().second, -1);
        EXPECT_EQ(std::count_if(progress.reports.begin(), progress.reports.end(),
                                [](const auto& r) { return r.second < 0; }),
                  1);
    }

    // The file is whole on disk before the download is stopped and its file closed.
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
    std::vector<std::vector<uint8_t>> payloads;
    size_t at = 0;
    // Walks the file record by record; 8 bytes is the shortest header. Code 0xFD has a 16-byte
    // header with the payload length at offset 12, 0xFC has 8 bytes with the length at 4, and 0xF0
    // has 8 bytes with a 16-bit length at 6, low byte first. For 0xF0 with 0x80 and 0x02 there,
    // the length is 640 and the next record starts 648 bytes further on.
    while (at + 8 <= bytes.size()) {
        ASSERT_EQ(bytes[at], 0);
        ASSERT_EQ(bytes[at + 2], 1);
        const uint8_t code = bytes[at + 3];
        size_t headerLength = code == 0xFD ? 16 : 8;
        uint32_t length = 0;
        if (code == 0xFD) {
            std::memcpy(&length, &bytes[at + 12], 4);
        } else if (code == 0xFC) {
            std::memcpy(&length, &bytes[at + 4], 4);
        } else {
            ASSERT_EQ(code, 0xF0);
            length = static_cast<uint32_t>(bytes[at + 6] | (bytes[at + 7] << 8));
        }
        ASSERT_LE(at + headerLength + length, bytes.size());
        payloads.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(at + headerLength),
                              bytes.begin() + static_cast<std::ptrdiff_t>(at + headerLength + length));
        at += headerLength + length;
    }
    // Ending exactly at the file size rules out a truncated record or stray bytes at the tail.
    EXPECT_EQ(at, bytes.size());
    ASSERT_GT(payloads.size(), 10u);
    EXPECT_EQ(bytes[3], 0xFD);  // the file starts with a key frame
    // Each video frame brings one audio payload, so half the payload count is the frame count. An
    // odd number fails the size check below: 21 payloads give 10 frames and 20 expected payloads.
    const auto expected = ExpectedPayloads(*m_media, 1, static_cast<int>(payloads.size() / 2));
    // Cleared first, so that the destructor does not stop the same handle again after the checked
    // stop on the next line.
    stopper.handle = 0;
    EXPECT_TRUE(Adapter()->StopDownLoad(handle));
    ASSERT_EQ(payloads.size(), expected.size());
    for (size_t i = 0; i < payloads.size(); ++i) {
        ASSERT_EQ(payloads[i], expected[i]) << "frame " << i;
    }
    std::remove(path.c_str());
}

TEST_F(BrennsdkDevice, DownloadToAnUncreatableFileFailsAtOnce)
{
    const auto items = Query(0, RECORD_TYPE_ALL);
    ASSERT_FALSE(items.empty());
    Progress progress;
    EXPECT_EQ(Adapter()->DownLoadByRecordFile(m_login, &items.front(), "/nonexistent-folder/x.bin",
                                              &OnProgress, &progress),
              0);
    // The failed call must leave no stream open on the device, whatever the adapter had begun
    // before it found that the file could not be created.
    EXPECT_EQ(Device().OpenStreams().load(), 0);
}

TEST_F(BrennsdkDevice, PictureDownloadHasNoSession)
{
    RECORD_FILE_INFO picture{};
    // This flag marks the entry as a picture. The entry is filled in by hand, so the test does not
    // depend on a picture search.
    picture.picture = 1;
    picture.channel = 0;
    const std::time_t now = Device().Now();
    picture.beginTime = static_cast<int32_t>(now - 60);
    picture.endTime = static_cast<int32_t>(now);
    std::snprintf(picture.filePath, sizeof picture.filePath, "snap_0001.jpg");
    const std::string path = ::testing::TempDir() + "brenn_pic_" + std::to_string(::getpid());
    Progress progress;
    const int32_t handle = Adapter()->DownLoadByRecordFile(m_login, &picture, path.c_str(), &OnProgress, &progress);
    ASSERT_NE(handle, 0);
    ASSERT_TRUE(progress.WaitUntil([](const auto& reports) { return !reports.empty() && reports.back().second == -1; }));
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
    ASSERT_GE(bytes.size(), 4u);
    // 0xFF 0xD8 is the start marker of a JPEG image, so the file holds the picture itself with no
    // frame header before it.
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0xD8);
    EXPECT_TRUE(Adapter()->StopDownLoad(handle));  // only the vendor stop
    // The first stop used up the handle, so a second one must be refused.
    EXPECT_FALSE(Adapter()->StopDownLoad(handle));
    std::remove(path.c_str());
}

TEST_F(BrennsdkDevice, LanSearchOnLoopback)
{
    std::string error;
    // Discovery is started with port 0, and the port really in use is read back and passed on
    // through the environment variable, which must be set before SearchDevice runs.
    ASSERT_TRUE(m_simulator->StartDiscovery(0, error)) << error;
    ::setenv("DRAVONET_DISCOVERY_PORT", std::to_string(m_simulator->DiscoveryPort()).c_str(), 1);
    // SearchDevice is given no capacity, so the array has to have room for the contract's maximum.
    std::vector<SEARCH_DEVICE_INFO> found(QARN_SEARCH_DEVICE_MAX);
    int32_t count = -5;
    ASSERT_TRUE(Adapter()->SearchDevice(found.data(), &count));
    ::unsetenv("DRAVONET_DISCOVERY_PORT");
    ASSERT_EQ(count, 1);
    EXPECT_STREQ(found[0].ip, "127.0.0.1");
    EXPECT_STREQ(found[0].ip2, "127.0.0.1");
    // The entry carries the port used for logins, not the discovery port that answered the search.
    EXPECT_EQ(found[0].port, m_simulator->Port("dev"));
    EXPECT_EQ(found[0].deviceType, 1);  // an NVR ("BRN-DVR1604N"), not a decoder
    EXPECT_EQ(found[0].sdkType, 3);
    EXPECT_NE(found[0].mac[0], '\0');
}

}  // namespace
