// Live video of an IP camera through the adapter and MurkSDK that comes back by itself: after
// the camera drops the connection (again and again, each new session with other sequence
// numbers), and after the camera hangs with its connection open (devsim stopped with SIGSTOP).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "adapters/yuttosdk/CSdkAdapter.h"
#include "platform/murksdk/MurkSdk.h"
#include "tools/devsim/rtsp/CRtspServer.h"
#include "tools/devsim/rtsp/RtspMediaLoops.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Frames the adapter hands out, counted by kind.
struct Frames {
    std::mutex mutex;
    std::condition_variable changed;
    int key = 0;
    int predicted = 0;

    static void OnData(int32_t, int32_t, char* data, int32_t length, void* user)
    {
        auto* self = static_cast<Frames*>(user);
        if (length < 8 || data[0] != 0 || data[1] != 0 || data[2] != 1)
            return;  // a later block of a frame
        std::lock_guard<std::mutex> lock(self->mutex);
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
    // Video is back: a key frame and a few frames behind it since `since`.
    bool WaitVideo(std::pair<int, int> since, std::chrono::milliseconds limit = 20s)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, limit, [&] {
            return key > since.first && key + predicted >= since.first + since.second + 5;
        });
    }
};

// Waits (bounded generously) for a condition that other threads bring about.
template <typename Pred>
bool Eventually(Pred pred, std::chrono::milliseconds limit = 20s)
{
    const auto deadline = Clock::now() + limit;
    while (!pred()) {
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

class LiveRecovery : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_adapter.InitSDK(6));
        // Reopen at once rather than after the adapter's 30 s, so twenty drops fit in a test.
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
        LOGIN_RESULT_INFO info{};
        const int32_t login = m_adapter.LoginDevice("127.0.0.1", port, "admin", password, &info);
        ASSERT_NE(login, 0);
        m_real = m_adapter.StartRealPlay(login, 0, 0, &Frames::OnData, &m_frames);
        ASSERT_NE(m_real, 0);
        ASSERT_TRUE(m_frames.WaitVideo({0, 0}));
    }
    int32_t MurkHandle() const { return m_real - 1; }

    CSdkAdapter m_adapter{YuttoVendorApi::Linked()};
    Frames m_frames;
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
        ASSERT_TRUE(Eventually([&] { return Murk_GetReconnectCount(MurkHandle()) >= drop; })) << "drop " << drop;
        // Every session starts at sequence numbers of its own; the video of each must show.
        ASSERT_TRUE(m_frames.WaitVideo(before)) << "no video after drop " << drop;
        backAfter.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - dropped).count());
        EXPECT_LE(backAfter.back(), 2000) << "video came back late after drop " << drop;
    }
    RecordProperty("back_after_ms", ::testing::PrintToString(backAfter));
    EXPECT_GE(server.Stats().plays, 21u);
    m_adapter.StopRealPlay(m_real);
    m_real = 0;
    server.Stop();
}

// devsim as a process of its own, so that it can be stopped and continued like a hung camera.
class DevsimProcess {
public:
    bool Start(const std::string& deviceSpec, std::string& error)
    {
        const char* run = std::getenv("ORVANE_RUN_DIR");
        const std::string program = std::string(run ? run : ".") + "/bin/devsim";
        int out[2];
        if (::pipe(out) != 0) {
            error = "no pipe";
            return false;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addclose(&actions, out[1]);
        std::vector<std::string> args{program, "--device", deviceSpec};
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const int spawned = posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        if (spawned != 0) {
            ::close(out[0]);
            m_pid = -1;
            error = "cannot start " + program;
            return false;
        }
        // "device cam1 rtsp ipc 127.0.0.1:PORT channels=1"; encoding the loops may take a while.
        std::string text;
        const auto deadline = Clock::now() + 60s;
        while (Clock::now() < deadline && text.find("control ") == std::string::npos) {
            pollfd p{out[0], POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0)
                continue;
            char buffer[512];
            const ssize_t n = ::read(out[0], buffer, sizeof(buffer));
            if (n <= 0)
                break;
            text.append(buffer, static_cast<size_t>(n));
        }
        ::close(out[0]);
        const size_t at = text.find("127.0.0.1:");
        if (at == std::string::npos) {
            error = "devsim said: " + text;
            return false;
        }
        port = static_cast<uint16_t>(std::atoi(text.c_str() + at + 10));
        return port != 0;
    }
    void Signal(int signal) const
    {
        if (m_pid > 0)
            ::kill(m_pid, signal);
    }
    ~DevsimProcess()
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGCONT);
        ::kill(m_pid, SIGTERM);
        for (int i = 0; i < 1000; ++i) {
            if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid)
                return;
            std::this_thread::sleep_for(10ms);
        }
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }

    uint16_t port = 0;

private:
    pid_t m_pid = -1;
};

TEST_F(LiveRecovery, HungCameraIsTakenAsLostAfterTheSilenceLimitAndReopened)
{
    constexpr auto kSilence = 1500ms;
    Murk_SetSilenceLimit(static_cast<uint32_t>(kSilence.count()));
    DevsimProcess devsim;
    std::string error;
    ASSERT_TRUE(devsim.Start("name=cam1 family=rtsp kind=ipc user=admin:pw channels=1 main=176x144 sub=176x144",
                             error))
        << error;
    Play(devsim.port, "pw");
    EXPECT_EQ(Murk_GetDropCount(MurkHandle()), 0);

    devsim.Signal(SIGSTOP);  // the connection stays open, nothing more comes
    const auto stopped = Clock::now();
    ASSERT_TRUE(Eventually([&] { return Murk_GetDropCount(MurkHandle()) >= 1; }, 30s));
    // Not before the limit (less what may have been on its way when the camera stopped).
    EXPECT_GE(Clock::now() - stopped, kSilence - 300ms);
    EXPECT_EQ(Murk_GetReconnectCount(MurkHandle()), 0);  // a stopped camera cannot answer

    devsim.Signal(SIGCONT);
    const auto before = m_frames.Counts();
    ASSERT_TRUE(Eventually([&] { return Murk_GetReconnectCount(MurkHandle()) >= 1; }, 30s));
    EXPECT_TRUE(m_frames.WaitVideo(before));
}

}  // namespace
