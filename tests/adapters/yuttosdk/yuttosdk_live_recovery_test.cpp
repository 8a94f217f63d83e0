// Live video of an IP camera through the adapter and MurkSDK that comes back by itself: after
// the camera drops the connection (again and again, each new session with other sequence
// numbers), and after the camera hangs with its connection open (devsim stopped with SIGSTOP).
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "adapters/yuttosdk/CSdkAdapter.h"
#include "platform/murksdk/MurkSdk.h"
#include "tests/support/DevsimProcess.h"
#include "tests/support/TestWait.h"
#include "tools/devsim/rtsp/CRtspServer.h"
#include "tools/devsim/rtsp/RtspMediaLoops.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Frames the adapter hands out, counted by kind, and when it last handed out anything.
struct Frames {
    std::mutex mutex;
    std::condition_variable changed;
    int key = 0;
    int predicted = 0;
    Clock::time_point last;

    static void OnData(int32_t, int32_t, char* data, int32_t length, void* user)
    {
        auto* self = static_cast<Frames*>(user);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->last = Clock::now();
        if (length < 8 || data[0] != 0 || data[1] != 0 || data[2] != 1)
            return;  // a later block of a frame
        if (static_cast<uint8_t>(data[3]) == 0xFD)
            ++self->key;
        else if (static_cast<uint8_t>(data[3]) == 0xFC)
            ++self->predicted;
        self->changed.notify_all();
    }
    std::pair<int, int> Counts()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return {key, predicted};
    }
    Clock::time_point Last()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return last;
    }
    // Video is back: a key frame and a few frames behind it since `since`.
    bool WaitVideo(std::pair<int, int> since, std::chrono::milliseconds limit = 20s)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, limit, [&] {
            return key > since.first && key + predicted >= since.first + since.second + 5;
        });
    }
};

class LiveRecovery : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_adapter.InitSDK(6));
        // Reopen 20 ms after a drop, every time: with the adapter's own setting the first attempt
        // comes 500 ms after a loss and failed ones back off up to 30 s apart, too slow for
        // twenty drops in one test.
        Murk_SetReconnect(20, 1);
        Murk_SetConnectTime(1000, 1);
    }
    void TearDown() override
    {
        if (m_real != 0)
            m_adapter.StopRealPlay(m_real);
        m_adapter.UnInitSDK();
        Murk_SetSilenceLimit(0);
    }
    void Play(uint16_t port, const char* password)
    {
        // The login's first answer waits for the camera to encode its stream, which on a busy
        // machine takes longer than the short connect time the stream's drops are timed with.
        Murk_SetConnectTime(testwait::kWaitMs, 1);
        LOGIN_RESULT_INFO info{};
        m_login = m_adapter.LoginDevice("127.0.0.1", port, "admin", password, &info);
        Murk_SetConnectTime(1000, 1);
        ASSERT_NE(m_login, 0);
        m_real = m_adapter.StartRealPlay(m_login, 0, 0, &Frames::OnData, &m_frames);
        ASSERT_NE(m_real, 0);
        ASSERT_TRUE(m_frames.WaitVideo({0, 0}));
    }
    int32_t MurkHandle() const { return m_real - 1; }

    CSdkAdapter m_adapter{YuttoVendorApi::Linked()};
    Frames m_frames;
    int32_t m_login = 0;
    int32_t m_real = 0;
};

TEST_F(LiveRecovery, VideoComesBackWithinTwoSecondsOfEachOfTwentyDropsAtTheAdaptersInterval)
{
    devsim::RtspServerConfig config;
    config.passwordOf = [](const std::string& user, std::string& password) {
        password = "pw";
        return user == "admin";
    };
    config.loop = [](int channel, bool sub) {
        return devsim::MediaLoopFor(channel, sub, devsim::RtspLoopShape{176, 144, 128, 160, 96, 96, 25});
    };
    devsim::CRtspServer server(config);
    std::string error;
    ASSERT_TRUE(server.Start(0, error)) << error;
    // The interval the adapter sets is the longest wait between attempts, not the first one.
    Murk_SetReconnect(30000, 1);
    Play(server.Port(), "pw");
    std::vector<long long> backAfter;
    for (int drop = 1; drop <= 20; ++drop) {
        const auto before = m_frames.Counts();
        server.DropConnections();
        const auto dropped = Clock::now();
        ASSERT_TRUE(testwait::PollUntil([&] { return Murk_GetReconnectCount(MurkHandle()) >= drop; }))
            << "drop " << drop;
        // Every session starts at sequence numbers of its own; the video of each must show.
        ASSERT_TRUE(m_frames.WaitVideo(before)) << "no video after drop " << drop;
        backAfter.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - dropped).count());
        EXPECT_LE(backAfter.back(), 2000 * testwait::kSlowdown) << "video came back late after drop " << drop;
    }
    RecordProperty("back_after_ms", ::testing::PrintToString(backAfter));
    EXPECT_GE(server.Stats().plays, 21u);
    m_adapter.StopRealPlay(m_real);
    m_real = 0;
    server.Stop();
}

// The camera hangs with its connection open: taken as lost at the silence limit, which the
// engine hears once as the loss of the login; it stays stopped for a while (the attempts fail)
// and its video is back within 2 s of it running again, with the adapter's own 30 s interval.
TEST_F(LiveRecovery, HungCameraIsReportedLostOnceAndIsBackWithinTwoSecondsOfAnswering)
{
    constexpr auto kSilence = 1500ms;
    constexpr auto kStoppedAfterLoss = 12s;
    Murk_SetSilenceLimit(static_cast<uint32_t>(kSilence.count()));
    Murk_SetReconnect(30000, 1);
    struct Lost {
        std::mutex mutex;
        std::vector<int32_t> logins;
        Clock::time_point first;
        static void On(int32_t login, intptr_t, intptr_t, void* user)
        {
            auto* self = static_cast<Lost*>(user);
            std::lock_guard<std::mutex> lock(self->mutex);
            if (self->logins.empty())
                self->first = Clock::now();
            self->logins.push_back(login);
        }
        std::vector<int32_t> Logins()
        {
            std::lock_guard<std::mutex> lock(mutex);
            return logins;
        }
        Clock::time_point First()
        {
            std::lock_guard<std::mutex> lock(mutex);
            return first;
        }
    } lost;
    m_adapter.SetMessageCallback(CALLBACK_DISCONNECT, reinterpret_cast<void*>(&Lost::On), &lost);
    DevsimProcess devsim;
    std::string error;
    ASSERT_TRUE(devsim.Start(
        {"--device", "name=cam1 family=rtsp kind=ipc user=admin:pw channels=1 main=176x144 sub=176x144"}, error))
        << error;
    Play(devsim.Find("cam1").port, "pw");
    EXPECT_EQ(Murk_GetDropCount(MurkHandle()), 0);

    devsim.Signal(SIGSTOP);  // the connection stays open, nothing more comes
    ASSERT_TRUE(testwait::PollUntil([&] { return !lost.Logins().empty(); }));
    // Not before the limit, counted from the last packet that came: on a busy machine that may
    // be long before the stop (a camera that falls behind skips to its next key frame), and
    // packets on their way when it stopped still come after it.
    const auto silent = lost.First() - m_frames.Last();
    RecordProperty("lost_after_last_packet_ms",
                   std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(silent).count()));
    EXPECT_GE(silent, kSilence);
    EXPECT_EQ(Murk_GetDropCount(MurkHandle()), 1);
    EXPECT_EQ(lost.Logins(), (std::vector<int32_t>{m_login}));

    // Attempts to open it again fail while it stays stopped; none is told as another loss.
    const auto lostAt = Clock::now();
    testwait::PollUntil([&] { return Clock::now() - lostAt >= kStoppedAfterLoss; }, 60000);
    EXPECT_EQ(Murk_GetReconnectCount(MurkHandle()), 0);  // a stopped camera cannot answer
    const auto before = m_frames.Counts();
    devsim.Signal(SIGCONT);
    const auto continued = Clock::now();
    ASSERT_TRUE(m_frames.WaitVideo(before));
    const auto back = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - continued);
    RecordProperty("back_after_ms", std::to_string(back.count()));
    EXPECT_LE(back.count(), 2000 * testwait::kSlowdown) << "video came back late";
    EXPECT_EQ(Murk_GetReconnectCount(MurkHandle()), 1);
    EXPECT_EQ(lost.Logins().size(), 1u);
    m_adapter.SetMessageCallback(CALLBACK_DISCONNECT, nullptr, nullptr);
}

}  // namespace
