// Qarnsdk's own mappings onto Korvanet, seen from the device side.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <thread>

#include <unistd.h>

#include "CAdapterLibrary.h"
#include "tests/support/TestWait.h"
#include "tools/devsim/core/CDeviceSimulator.h"
#include "tools/devsim/core/CPlaceholderMediaSource.h"

#ifdef QARNSDK_LIBRARY

namespace {

// Runs the adapter against a simulated four-channel DVR and compares what a caller passes or
// receives with what the device logged or sent. PTZ and configuration calls are checked directly
// after they return. Live data, alarms, playback and downloads arrive through callbacks, so those
// tests collect them in a sink guarded by a mutex and wait for a condition before they check. A
// sink is a local of its test, which means the stream or callback has to be stopped or removed
// before the sink goes out of scope. SetUp and TearDown keep the simulator alive for as long as
// the SDK is initialised.
class QarnsdkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(m_lib.Load(QARNSDK_LIBRARY, error)) << error;
        m_simulator = std::make_unique<devsim::CDeviceSimulator>(
            std::make_shared<devsim::CPlaceholderMediaSource>());
        devsim::DeviceSpec spec;
        spec.name = "dev";
        spec.channels = 4;
        ASSERT_TRUE(m_simulator->AddDevice(spec, error)) << error;
        ASSERT_TRUE(m_lib.Qarn_InitSDK(0));
        LOGIN_RESULT_INFO info{};
        m_login = m_lib.Qarn_LoginDevice("127.0.0.1", m_simulator->Port("dev"), "admin", "admin", &info, 0);
        ASSERT_NE(m_login, 0);
    }
    void TearDown() override
    {
        // The SDK goes down first, while the device its login refers to still exists.
        m_lib.Qarn_UnInitSDK();
        m_simulator.reset();
    }

    CAdapterLibrary m_lib;
    std::unique_ptr<devsim::CDeviceSimulator> m_simulator;
    int32_t m_login = 0;
};

TEST_F(QarnsdkTest, PtzCodesMapToKorvanetCommandsAndValueOrder)
{
    struct Case {
        int32_t code;
        int32_t extended;
        uint8_t stop;
        // False means the adapter itself refuses the code: the call returns false and nothing
        // reaches the device.
        bool sent;
        int command;
        // Selects the order in which the first two parameters reach the device; the third and the
        // stop flag do not change place.
        bool cruiseOrder;  // param1 first
    } cases[] = {
        {PTZ_CODE_UP, 0, 0, true, 0, false},        {PTZ_CODE_DOWN, 0, 0, true, 1, false},
        {PTZ_CODE_LEFT, 0, 0, true, 2, false},      {PTZ_CODE_RIGHT, 0, 0, true, 3, false},
        {PTZ_CODE_ZOOM_A, 0, 0, true, 9, false},    {PTZ_CODE_ZOOM_B, 0, 0, true, 8, false},
        {PTZ_CODE_FOCUS_A, 0, 0, true, 11, false},  {PTZ_CODE_FOCUS_B, 0, 0, true, 10, false},
        {PTZ_CODE_IRIS_A, 0, 0, true, 12, false},   {PTZ_CODE_IRIS_B, 0, 0, true, 13, false},
        {PTZ_CODE_LEFT_UP, 0, 0, true, 4, false},   {PTZ_CODE_RIGHT_UP, 0, 0, true, 6, false},
        {PTZ_CODE_LEFT_DOWN, 0, 0, true, 5, false}, {PTZ_CODE_RIGHT_DOWN, 0, 0, true, 7, false},
        {PTZ_CODE_CRUISE, 0, 0, true, 28, true},    {PTZ_CODE_CRUISE, 0, 1, true, 29, true},
        {39, 0, 0, true, 20, false},                {44, 0, 0, true, 25, false},
        {PTZ_CODE_CRUISE, 2, 0, true, 28, true},    // extended 2 is the ordinary family
        {14, 0, 0, false, 0, false},                {45, 0, 0, false, 0, false},
        {52, 0, 0, false, 0, false},                {11, 0, 0, false, 0, false},
        {PTZ_EXT_ADD_PRESET, 1, 0, true, 17, false}, {PTZ_EXT_DELETE_PRESET, 1, 0, true, 18, false},
        {PTZ_EXT_ADD_CRUISE_POINT, 1, 0, true, 26, true}, {PTZ_EXT_CLEAR_CRUISE, 1, 0, true, 30, true},
        {5, 1, 0, false, 0, false},                 {PTZ_EXT_READ_PRESETS, 1, 0, false, 0, false},
    };
    auto device = m_simulator->Device("dev");
    for (const Case& c : cases) {
        // The device's log keeps growing over the cases, so each is judged by how much it added.
        const size_t before = device->PtzLog().size();
        PTZ_PARAM param{};
        // Three different values, so that a swapped parameter shows.
        param.param1 = 3;
        param.param2 = 7;
        param.param3 = 9;
        param.stop = c.stop;
        // Preset number 7 (param2) exists before the go-to is tried.
        EXPECT_EQ(m_lib.Qarn_SendPtzCtrl(m_login, 2, c.code, &param, nullptr, c.extended, false), c.sent)
            << c.code << "/" << c.extended;
        const auto log = device->PtzLog();
        if (!c.sent) {
            EXPECT_EQ(log.size(), before) << c.code;
            continue;
        }
        // ASSERT, because log.back() needs an entry to look at.
        ASSERT_EQ(log.size(), before + 1) << c.code;
        EXPECT_EQ(log.back().command, c.command) << c.code;
        // With 3 and 7 as the first two parameters, a cruise command sends 3 then 7, while an
        // ordinary one such as PTZ_CODE_UP sends 7 then 3.
        EXPECT_EQ(log.back().value1, c.cruiseOrder ? 3 : 7) << c.code;
        EXPECT_EQ(log.back().value2, c.cruiseOrder ? 7 : 3) << c.code;
        EXPECT_EQ(log.back().value3, 9) << c.code;
        EXPECT_EQ(log.back().stop, c.stop != 0) << c.code;
    }
}

TEST_F(QarnsdkTest, ExtendedListReadLeavesTheAnswerUntouched)
{
    std::vector<uint8_t> answer(PTZ_PRESET_ANSWER_SIZE, 0x5C);
    PTZ_PARAM param{};
    EXPECT_FALSE(m_lib.Qarn_SendPtzCtrl(m_login, 0, PTZ_EXT_READ_PRESETS, &param, answer.data(), 1, false));
    // The refused call must leave the whole buffer at its fill value, so the count equals its
    // size.
    EXPECT_EQ(std::count(answer.begin(), answer.end(), 0x5C), PTZ_PRESET_ANSWER_SIZE);
}

// The first block of a stream, kept by the SDK's callback thread and read by the test's.
struct FirstBlock {
    std::mutex mutex;
    std::vector<uint8_t> data;

    std::vector<uint8_t> Get()
    {
        // Returns a copy made under the lock, so the test can look at it while the stream goes on.
        std::lock_guard lock(mutex);
        return data;
    }
};

void CountBlock(int32_t, int32_t, char* data, int32_t length, void* user)
{
    auto* first = static_cast<FirstBlock*>(user);
    std::lock_guard lock(first->mutex);
    // Later blocks are ignored. A block of length zero would leave data empty, and the next one
    // would be taken instead.
    if (first->data.empty()) {
        first->data.assign(data, data + length);
    }
}

TEST_F(QarnsdkTest, StreamTypesPickMainOrSub)
{
    struct Case {
        int32_t streamType;
        int width;
    } cases[] = {{0, 704}, {1, 704}, {2, 352}, {3, 352}, {4, 352}, {9, 704}};
    // Types 2, 3 and 4 give the 352-wide sub stream; 0, 1 and the unlisted 9 give the 704-wide
    // main stream.
    for (const Case& c : cases) {
        FirstBlock block;
        const int32_t handle = m_lib.Qarn_StartRealPlay(m_login, 0, c.streamType, 0, &CountBlock, &block);
        ASSERT_NE(handle, 0);
        // The first block arrives within a frame time; stop waits for it if it is in flight.
        testwait::PollUntil([&] { return !block.Get().empty(); }, 5000);
        // The stop has to come before the end of the loop body, because the callback writes into
        // this round's block.
        EXPECT_TRUE(m_lib.Qarn_StopRealPlay(handle, m_login, 0));
        const std::vector<uint8_t> first = block.Get();
        // If the wait above ran out, the block is still empty and the case fails here, before
        // first[6] is read.
        ASSERT_GE(first.size(), 16u) << c.streamType;
        // Byte 6 holds the width in units of 8 pixels: 88 for 704 and 44 for 352.
        EXPECT_EQ(first[6], c.width / 8) << c.streamType;
    }
}

TEST_F(QarnsdkTest, ChannelNamesAndTalkFormatsAfterLogin)
{
    CHANNEL_NAME_LIST names{};
    ASSERT_TRUE(m_lib.Qarn_GetDevConfig(m_login, DEV_CONFIG_CHANNEL_NAME, -1, &names, 0, 0, false));
    EXPECT_EQ(names.channels[3].channel, 3);
    // Channels count from 0 and the default names from 1, so index 3 is "CH04".
    EXPECT_STREQ(names.channels[3].name, "CH04");

    TALK_FORMAT_LIST formats{};
    // A marker in a field the adapter does not fill; it must still be 77 after the call.
    formats.formats[0].reserved = 77;
    ASSERT_TRUE(m_lib.Qarn_GetDevConfig(0, DEV_CONFIG_TALK_FORMAT, -1, &formats, 0, 0, false));
    EXPECT_EQ(formats.count, 1);
    EXPECT_EQ(formats.formats[0].format, 2);
    EXPECT_EQ(formats.formats[0].bitsPerSample, 16);
    EXPECT_EQ(formats.formats[0].sampleRate, 8000);
    EXPECT_EQ(formats.formats[0].reserved, 77);
}

TEST_F(QarnsdkTest, LogoutForgetsTheLoginsAlarmStates)
{
    struct Sink {
        std::mutex mutex;
        std::vector<std::vector<uint8_t>> arrays;
    } sink;
    auto onMessage = [](int32_t, int32_t, char* data, int32_t length, void* user) {
        auto* s = static_cast<Sink*>(user);
        std::lock_guard lock(s->mutex);
        s->arrays.emplace_back(data, data + length);
    };
    // The unary plus turns the captureless lambda into a plain function pointer, which can then be
    // cast to the void* the call takes.
    m_lib.Qarn_SetMessageCallback(CALLBACK_DEV_MESSAGE, reinterpret_cast<void*>(+onMessage), &sink);
    auto count = [&] {
        std::lock_guard lock(sink.mutex);
        return sink.arrays.size();
    };
    ASSERT_TRUE(m_simulator->RaiseAlarm("dev", devsim::kSimAlarmInput, 0, true));
    // Waiting for the first message before raising the second alarm keeps the two deliveries
    // apart, so that arrays[1] belongs to the second.
    testwait::PollUntil([&] { return count() >= 1; }, 5000);
    ASSERT_TRUE(m_simulator->RaiseAlarm("dev", devsim::kSimAlarmInput, 1, true));
    testwait::PollUntil([&] { return count() >= 2; }, 5000);
    ASSERT_EQ(count(), 2u);
    {
        std::lock_guard lock(sink.mutex);
        // A message carries the state of the inputs so far, not just the change: after input 1 is
        // raised, input 0 still reads 1.
        EXPECT_EQ(sink.arrays[1][0], 1);  // the array carries both inputs
        EXPECT_EQ(sink.arrays[1][1], 1);
    }
    // The callback holds a pointer to the local sink, so it is removed before the sink is
    // destroyed.
    m_lib.Qarn_SetMessageCallback(CALLBACK_DEV_MESSAGE, nullptr, nullptr);
}

TEST_F(QarnsdkTest, LanSearchMapsTheDeviceKinds)
{
    struct Case {
        const char* name;
        devsim::DeviceKind kind;
        int32_t deviceType;
    } cases[] = {
        {"nvr", devsim::DeviceKind::Nvr, 1},  // the fixture's DVR answers too
        {"decoder", devsim::DeviceKind::Decoder, 3},
        {"ipc", devsim::DeviceKind::Ipc, 2},
        {"hvr", devsim::DeviceKind::Hvr, 4},
    };
    // Maps port to expected device type. The ports tell the devices apart because they share one
    // address.
    std::map<int32_t, int32_t> expected{{m_simulator->Port("dev"), 1}};
    std::string error;
    for (const Case& c : cases) {
        devsim::DeviceSpec spec;
        spec.name = c.name;
        spec.kind = c.kind;
        spec.channels = 4;
        ASSERT_TRUE(m_simulator->AddDevice(spec, error)) << error;
        expected[m_simulator->Port(c.name)] = c.deviceType;
    }
    // No fixed port is asked for; the one in use is read back and handed to Korvanet through the
    // environment variable.
    ASSERT_TRUE(m_simulator->StartDiscovery(0, error)) << error;
    ::setenv("KORVANET_DISCOVERY_PORT", std::to_string(m_simulator->DiscoveryPort()).c_str(), 1);
    std::vector<SEARCH_DEVICE_INFO> found(QARN_SEARCH_DEVICE_MAX);
    int32_t count = 0;
    const bool searched = m_lib.Qarn_SearchDevice(found.data(), &count, 0);  // the wait is Korvanet's own
    ::unsetenv("KORVANET_DISCOVERY_PORT");
    // Checked after the variable is unset, so that a failure here does not leave it set for later
    // tests.
    ASSERT_TRUE(searched);
    ASSERT_EQ(count, static_cast<int32_t>(expected.size()));
    std::map<int32_t, int32_t> reported;
    for (int i = 0; i < count; ++i) {
        reported[found[static_cast<size_t>(i)].port] = found[static_cast<size_t>(i)].deviceType;
    }
    // Comparing maps makes the order in which the devices answered irrelevant.
    EXPECT_EQ(reported, expected);
}

TEST_F(QarnsdkTest, RemovingTheMessageCallbackWaitsForADeliveryInFlight)
{
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        bool entered = false;
        bool open = false;
        std::atomic<bool> removed{false};
        // Written by the callback as its last step: whether the removal had already returned while
        // it was still running.
        bool removedWhileRunning = false;
        int calls = 0;
    } gate;
    auto onMessage = [](int32_t, int32_t, char*, int32_t, void* user) {
        auto* g = static_cast<Gate*>(user);
        std::unique_lock lock(g->mutex);
        ++g->calls;
        g->entered = true;
        g->changed.notify_all();
        // Waiting releases the mutex, so the test can set open. The 10-second limit keeps a broken
        // run from hanging.
        g->changed.wait_for(lock, std::chrono::seconds(10), [&] { return g->open; });
        g->removedWhileRunning = g->removed;
    };
    m_lib.Qarn_SetMessageCallback(CALLBACK_DEV_MESSAGE, reinterpret_cast<void*>(+onMessage), &gate);
    ASSERT_TRUE(m_simulator->RaiseAlarm("dev", devsim::kSimAlarmMotion, 0, true));
    {
        std::unique_lock lock(gate.mutex);
        // The removal must not start before the callback is known to be inside, or there would be
        // no delivery in flight to wait for.
        ASSERT_TRUE(gate.changed.wait_for(lock, std::chrono::seconds(10), [&] { return gate.entered; }));
    }
    // The engine frees the callback's user value once removing returns: it must not return while
    // the callback still runs.
    std::thread remover([&] {
        // Runs on its own thread because the call is expected to block until the gate opens.
        m_lib.Qarn_SetMessageCallback(CALLBACK_DEV_MESSAGE, nullptr, nullptr);
        gate.removed = true;
    });
    // Gives the removal up to 100 * 2 ms = 200 ms to return wrongly; the loop ends early if it
    // does.
    for (int i = 0; i < 100 && !gate.removed; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));  // a chance to return too early
    }
    EXPECT_FALSE(gate.removed);
    {
        std::lock_guard lock(gate.mutex);
        // Set under the mutex, so the change cannot fall between the callback's check and its wait
        // and be missed.
        gate.open = true;
    }
    gate.changed.notify_all();
    remover.join();
    EXPECT_TRUE(gate.removed);
    std::lock_guard lock(gate.mutex);
    // False proves the order: the callback read removed before the remover thread could set it.
    EXPECT_FALSE(gate.removedWhileRunning);
    EXPECT_EQ(gate.calls, 1);
}

}  // namespace

#endif

#ifdef QARNSDK_LIBRARY
namespace {

// Collects what the playback and download callbacks report. Both callbacks notify under the mutex,
// and WaitUntil checks its predicate under the same mutex.
struct PlaybackSink {
    std::mutex mutex;
    std::condition_variable changed;
    int blocks = 0;
    // Positions in the order reported; a last element of -1 marks the end.
    std::vector<int32_t> positions;
    // Overwritten by each position report, the final one included, so the tests read it after the
    // end.
    int32_t total = 0;
};

int32_t OnPlayData(int32_t, int32_t, char*, int32_t length, void* user)
{
    auto* sink = static_cast<PlaybackSink*>(user);
    std::lock_guard lock(sink->mutex);
    ++sink->blocks;
    sink->changed.notify_all();
    return length;
}

void OnPosition(int32_t, int32_t total, int32_t position, void* user)
{
    auto* sink = static_cast<PlaybackSink*>(user);
    std::lock_guard lock(sink->mutex);
    sink->total = total;
    sink->positions.push_back(position);
    sink->changed.notify_all();
}

template <typename Predicate>
bool WaitUntil(PlaybackSink& sink, Predicate predicate)
{
    std::unique_lock lock(sink.mutex);
    // The predicate runs with the mutex held and must not lock it again. The result is false if it
    // does not hold within 10 seconds, and a condition that is already true returns at once.
    return sink.changed.wait_for(lock, std::chrono::seconds(10), [&] { return predicate(sink); });
}

TEST_F(QarnsdkTest, PlaybackByTimeDeliversFramesPositionsAndTheEnd)
{
    const int32_t now = static_cast<int32_t>(std::time(nullptr));
    PlaybackSink sink;
    // Two seconds of recording: 50 frames, a position each second, then the end.
    const int32_t handle = m_lib.Qarn_PlaybackByTime(m_login, 1, now - 3600, now - 3598, &OnPosition,
                                                     &OnPlayData, &sink);
    ASSERT_NE(handle, 0);
    for (int i = 0; i < 4; ++i) {
        // Four steps that each double the speed give 16x, so the two seconds of recording do not
        // have to play in real time.
        EXPECT_TRUE(m_lib.Qarn_PlaybackControl(handle, 1, 1));  // faster, up to 16x
    }
    // The emptiness test comes first because back() on an empty vector is undefined.
    ASSERT_TRUE(WaitUntil(sink, [](PlaybackSink& s) { return !s.positions.empty() && s.positions.back() == -1; }));
    {
        std::lock_guard lock(sink.mutex);
        EXPECT_EQ(sink.blocks, 50);
        // Playback counts 64 units per second: the total for two seconds is 128, and the first
        // report, after one second, is 64.
        EXPECT_EQ(sink.total, 2 * 64);
        EXPECT_EQ(sink.positions.front(), 64);
    }
    // The handle is still open after the end was reported, so the refusal is due to the positions.
    EXPECT_FALSE(m_lib.Qarn_SeekPlayBack(handle, 10, 20, 0, 0));  // neither position is -1
    EXPECT_TRUE(m_lib.Qarn_StopPlayback(handle, 0, 0));
    // The first stop used the handle up; stopping it again fails.
    EXPECT_FALSE(m_lib.Qarn_StopPlayback(handle, 0, 0));
    // The device has four channels, so a start on channel 9 returns 0 instead of a handle.
    EXPECT_EQ(m_lib.Qarn_PlaybackByTime(m_login, 9, now - 10, now, &OnPosition, &OnPlayData, &sink), 0);
}

TEST_F(QarnsdkTest, DownloadWritesTheFileAndReportsProgressToTheEnd)
{
    char path[] = "/tmp/qarnsdk-download-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // mkstemp is used for a unique name; the descriptor is closed because the adapter opens the
    // file by its path.
    close(fd);
    RECORD_FILE_INFO file{};
    file.channel = 2;
    file.beginTime = static_cast<int32_t>(std::time(nullptr)) - 7200;
    file.endTime = file.beginTime + 2;
    std::snprintf(file.filePath, sizeof file.filePath, "ch03_test.rec");
    PlaybackSink sink;
    const int32_t handle = m_lib.Qarn_DownLoadByRecordFile(m_login, 0, &file, path, &OnPosition, &sink);
    ASSERT_NE(handle, 0);
    ASSERT_TRUE(WaitUntil(sink, [](PlaybackSink& s) { return !s.positions.empty() && s.positions.back() == -1; }));
    EXPECT_TRUE(m_lib.Qarn_StopDownLoad(handle, 0, 0));
    {
        std::lock_guard lock(sink.mutex);
        // Guards the next line: size() - 2 would wrap around with fewer than two entries.
        ASSERT_GE(sink.positions.size(), 2u);
        // The last entry is the -1 end mark, so the one before it is the final progress report.
        EXPECT_EQ(sink.positions[sink.positions.size() - 2], sink.total);  // all bytes arrived
    }
    FILE* written = std::fopen(path, "rb");
    ASSERT_NE(written, nullptr);
    std::fseek(written, 0, SEEK_END);
    // In a download the total counts bytes, unlike the 64 units per second of playback, so it must
    // equal the file's length.
    EXPECT_EQ(std::ftell(written), sink.total);
    unsigned char start[4] = {};
    std::fseek(written, 0, SEEK_SET);
    ASSERT_EQ(std::fread(start, 1, 4, written), 4u);
    EXPECT_EQ(start[3], 0xFD);  // the file starts with a key frame header
    std::fclose(written);
    std::remove(path);

    // A device file name that does not fit Korvanet's entry is refused, not cut.
    std::memset(file.filePath, 'n', 200);
    // The name is a valid 200-character string in the contract record, so the refusal comes from
    // Korvanet's smaller field.
    file.filePath[200] = '\0';
    EXPECT_EQ(m_lib.Qarn_DownLoadByRecordFile(m_login, 0, &file, "/tmp/never-written", &OnPosition, &sink), 0);
}

}  // namespace
#endif
