// Fast playback checked from outside: devsim started from its command line with numbered
// pictures, a recording played back at sixteen times its speed through the Korvanet client into
// the play library, which decodes every picture at that speed; each picture's number is read
// back from what was decoded.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "media/CFrameCode.h"
#include "platform/korvanet/korvanet.h"
#include "platform/playapi/playapi.h"
#include "tests/support/DevsimProcess.h"

namespace {

using namespace std::chrono_literals;

constexpr int kLoopSeconds = 10;
constexpr int kFps = 25;  // devsim's default frame rate
constexpr int kSeconds = 20;
constexpr int32_t kPort = 7;

// The numbers of the pictures the play library decoded, and whether the device sent its last.
struct Pictures {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int> numbers;
    bool ended = false;

    static void OnPicture(int32_t, const char* buffer, int32_t, int32_t width, int32_t height, int32_t, int32_t,
                          void* user)
    {
        auto* self = static_cast<Pictures*>(user);
        const int number = devsim::CFrameCode::Read(reinterpret_cast<const uint8_t*>(buffer), width, width, height);
        std::lock_guard lock(self->mutex);
        self->numbers.push_back(number);
        self->changed.notify_all();
    }
    // The device's recorded stream, handed to the play library as it comes; a full buffer holds
    // the device back until the decoder has made room.
    static int32_t OnData(int32_t, int32_t dataType, char* data, int32_t length, void*)
    {
        if (dataType != 2)
            return 0;
        const auto until = std::chrono::steady_clock::now() + 20s;
        while (!PlayApi_InputData(kPort, data, length) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(1ms);
        return 0;
    }
    static void OnPosition(int32_t, int32_t, int32_t position, void* user)
    {
        if (position != -1)
            return;
        auto* self = static_cast<Pictures*>(user);
        std::lock_guard lock(self->mutex);
        self->ended = true;
        self->changed.notify_all();
    }
};

// "0-249 0-249": the numbers seen, as runs of consecutive ones.
std::string Runs(const std::vector<int>& numbers)
{
    std::ostringstream text;
    for (size_t i = 0; i < numbers.size();) {
        size_t j = i;
        while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1)
            ++j;
        text << (i > 0 ? " " : "") << numbers[i];
        if (j > i)
            text << "-" << numbers[j];
        i = j + 1;
    }
    return text.str();
}

korvanet::wire::CalendarTime Calendar(std::time_t when)
{
    std::tm local{};
    localtime_r(&when, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

TEST(NumberedPlayback, SixteenTimesPlaybackShowsEveryPictureOfTheRecordInOrder)
{
    DevsimProcess devsim;
    std::string error;
    ASSERT_TRUE(devsim.Start({"--numbered", std::to_string(kLoopSeconds), "--device", "name=dvr1 host=127.0.0.1 channels=1"},
                             error))
        << error;
    const auto where = devsim.Find("dvr1");
    ASSERT_GT(Korvanet_Start(nullptr, nullptr), 0);
    uint8_t info[396] = {};
    int32_t loginError = 0;
    const int32_t login = Korvanet_Login(where.host.c_str(), where.port, "admin", "admin", info, 0, &loginError);
    ASSERT_NE(login, 0) << loginError;

    Pictures pictures;
    ASSERT_TRUE(PlayApi_OpenStreamEx(kPort, 4 * 1024 * 1024, PLAYAPI_STREAM_FILE, &Pictures::OnPicture,
                                     PLAYAPI_PICTURE_YUV420, &pictures));
    ASSERT_TRUE(PlayApi_StartPlay(kPort, 0));
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(PlayApi_PlayFast(kPort));
    EXPECT_FALSE(PlayApi_PlayFast(kPort)) << "16x is the fastest";

    // Twenty seconds of yesterday's recording at ten o'clock.
    const std::time_t begin = (std::time(nullptr) / 86400 - 1) * 86400 + 10 * 3600;
    korvanet::wire::RecordCondition condition{};
    condition.channel = 0;
    condition.start = Calendar(begin);
    condition.end = Calendar(begin + kSeconds);
    const int32_t playback = Korvanet_PlayBackByTime(login, &condition, &Pictures::OnData, &pictures,
                                                     &Pictures::OnPosition, 0);
    ASSERT_NE(playback, 0);
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(Korvanet_PlayBackControl(playback, 3, 0));  // faster: 2, 4, 8, 16 times

    const size_t sent = static_cast<size_t>(kSeconds) * kFps;
    {
        std::unique_lock lock(pictures.mutex);
        EXPECT_TRUE(pictures.changed.wait_for(lock, 90s, [&] { return pictures.ended && pictures.numbers.size() >= sent; }))
            << "ended " << pictures.ended << ", " << pictures.numbers.size() << " of " << sent << " pictures";
    }
    Korvanet_StopPlayBack(playback);
    PlayApi_StopPlay(kPort);
    PlayApi_CloseStream(kPort);
    Korvanet_Logout(login);
    Korvanet_Stop();

    // Picture i of the record carries i modulo the loop's pictures: two whole loops, in order.
    std::vector<int> expected;
    for (size_t i = 0; i < sent; ++i)
        expected.push_back(static_cast<int>(i % (kLoopSeconds * kFps)));
    const std::string seen = Runs(pictures.numbers);
    std::cout << "pictures seen: " << seen << "\n";
    ::testing::Test::RecordProperty("pictures_seen", seen);
    EXPECT_EQ(pictures.numbers, expected) << "seen: " << seen;
}

}  // namespace
