// The built Yuttosdk library loaded as the engine loads it (by path, every function by name),
// against the simulator's RTSP camera and a loopback discovery responder.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "adapters/contract/QarnContract.h"
#include "platform/dads/Dads.h"
#include "platform/dads/DadsAnswer.h"
#include "platform/loader/CDynamicLibrary.h"
#include "tools/devsim/rtsp/CRtspServer.h"
#include "tools/devsim/rtsp/RtspMediaLoops.h"

namespace {

using namespace std::chrono_literals;

// Without the environment variable the path is relative to the working directory:
// ./bin/SDK/libYuttosdk.so.
std::string LibraryPath()
{
    const char* run = std::getenv("ORVANE_RUN_DIR");
    return std::string(run ? run : ".") + "/bin/SDK/libYuttosdk.so";
}

// Answers the discovery probe on a loopback UDP port, as the simulator does.
class DiscoveryResponder {
public:
    // Binds to port 0, so the system picks a free one, and reads it back into port before the
    // thread starts. The port can therefore be used as soon as the object exists.
    explicit DiscoveryResponder(int devices)
    {
        m_fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
        socklen_t len = sizeof(addr);
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len);
        port = ntohs(addr.sin_port);
        m_thread = std::thread([this, devices] {
            while (!m_stop) {
                pollfd p{m_fd, POLLIN, 0};
                // The timeout of 20 ms lets the loop look at m_stop regularly; without it the
                // destructor could wait in join for a probe that never comes.
                if (::poll(&p, 1, 20) <= 0)
                    continue;
                char buffer[256];
                sockaddr_in from{};
                socklen_t fromLen = sizeof(from);
                const ssize_t n = ::recvfrom(m_fd, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
                // Only the exact probe text is counted and answered.
                if (n <= 0 || std::string(buffer, static_cast<size_t>(n)) != kDadsProbe)
                    continue;
                ++probes;
                for (int i = 0; i < devices; ++i) {
                    DadsAnswer a;
                    // Each device differs in its last MAC part, 10, 11, 12 and so on, and in its
                    // port, while the address is the same for all of them.
                    a.mac = "02:00:00:00:00:" + std::to_string(10 + i);
                    a.ip = "127.0.0.1";
                    a.port = 5540 + i;
                    const std::string text = BuildDadsAnswer(a);
                    ::sendto(m_fd, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&from), fromLen);
                }
                // A hostile answer: no address, must be ignored.
                const std::string bad = std::string(kDadsAnswer) + "\nmac=" + std::string(500, 'x') + "\nport=1\n";
                ::sendto(m_fd, bad.data(), bad.size(), 0, reinterpret_cast<sockaddr*>(&from), fromLen);
            }
        });
    }
    // The socket is closed only after join, because the thread uses it until then.
    ~DiscoveryResponder()
    {
        m_stop = true;
        m_thread.join();
        ::close(m_fd);
    }
    uint16_t port = 0;
    // Atomic because the responder's thread counts while the test reads.
    std::atomic<int> probes{0};

private:
    int m_fd = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Gathers the blocks the library delivers and lets the test wait for them. The mutex guards all
// fields, as the callback may run on another thread than the test.
struct Frames {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::vector<uint8_t>> blocks;
    std::vector<int32_t> types;
    int keyFrames = 0;
    int predicted = 0;

    static void OnData(int32_t, int32_t type, char* data, int32_t length, void* user)
    {
        auto* self = static_cast<Frames*>(user);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->types.push_back(type);
        self->blocks.emplace_back(reinterpret_cast<uint8_t*>(data), reinterpret_cast<uint8_t*>(data) + length);
        // A frame header begins with 0, 0, 1 and then 0xFD for a key frame or 0xFC for a predicted
        // one. Other blocks are stored but not counted.
        if (length >= 8 && data[0] == 0 && data[1] == 0 && data[2] == 1) {
            if (static_cast<uint8_t>(data[3]) == 0xFD)
                ++self->keyFrames;
            else if (static_cast<uint8_t>(data[3]) == 0xFC)
                ++self->predicted;
        }
        self->changed.notify_all();
    }
    // The condition is checked before waiting too, so frames that came earlier count. Returns
    // false when fewer than count have arrived after 10 seconds.
    bool WaitFrames(int count)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, 10s, [&] { return keyFrames + predicted >= count; });
    }
};

// Gives each test the library opened by path and a simulated camera of its own.
class YuttosdkLibrary : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_library.Open(LibraryPath())) << m_library.LastError();
        devsim::RtspServerConfig config;
        // Only admin is known, with the password pw; the live test relies on another password
        // being turned down.
        config.passwordOf = [](const std::string& user, std::string& password) {
            password = "pw";
            return user == "admin";
        };
        // The login reports these counts back to the engine, which is where the live test looks
        // for them.
        config.channels = 2;
        config.alarmInputs = 1;
        config.alarmOutputs = 1;
        config.loop = [](int channel, bool sub) {
            // 160 and 96 are the size of the sub stream, which the live test reads back from the
            // frame header.
            return devsim::MediaLoopFor(channel, sub, devsim::RtspLoopShape{176, 144, 128, 160, 96, 96, 25});
        };
        config.onPtz = [this](const devsim::RtspPtzRequest& r) {
            m_ptzCommands.push_back(r.command);
            return true;
        };
        m_server = std::make_unique<devsim::CRtspServer>(config);
        std::string error;
        // Port 0 asks for a free port; the tests get the real one from Port().
        ASSERT_TRUE(m_server->Start(0, error)) << error;
    }
    void TearDown() override
    {
        // The library is shut down while the camera is still there, and the server stops after it.
        // The check covers a library in which the name cannot be resolved.
        if (auto uninit = Fn<decltype(&Qarn_UnInitSDK)>("Qarn_UnInitSDK"))
            uninit();
        m_server->Stop();
    }
    // The tests name the type with decltype, which reads only the declaration, so nothing is
    // linked against the contract function; its address comes from the opened library.
    template <typename F>
    F Fn(const char* name)
    {
        return m_library.Resolve<F>(name);
    }

    CDynamicLibrary m_library;
    std::unique_ptr<devsim::CRtspServer> m_server;
    std::vector<int> m_ptzCommands;
};

TEST_F(YuttosdkLibrary, EveryContractFunctionResolvesByName)
{
    int found = 0;
// Expanded once for each function of the contract. A missing name is reported by itself, and the
// total is then compared with the contract's own count, so a list that has lost an entry fails as
// well.
#define QARN_CHECK(name)                                                  \
    EXPECT_NE(m_library.Symbol(#name), nullptr) << #name;                 \
    found += m_library.Symbol(#name) != nullptr ? 1 : 0;
    QARN_CONTRACT_FUNCTIONS(QARN_CHECK)
#undef QARN_CHECK
    EXPECT_EQ(found, QARN_CONTRACT_FUNCTION_COUNT);
}

TEST_F(YuttosdkLibrary, LiveVideoFromTheSimulatedCameraArrivesFramed)
{
    ASSERT_TRUE(Fn<decltype(&Qarn_InitSDK)>("Qarn_InitSDK")(6));
    LOGIN_RESULT_INFO info{};
    // A wrong value on purpose: the camera does report its alarm inputs, so the login has to
    // replace 9 by 1.
    info.alarmInCount = 9;
    const int32_t login = Fn<decltype(&Qarn_LoginDevice)>("Qarn_LoginDevice")("127.0.0.1", m_server->Port(), "admin",
                                                                              "pw", &info, 0);
    ASSERT_NE(login, 0);
    EXPECT_EQ(info.channelCount, 2);
    EXPECT_EQ(info.alarmInCount, 1);
    EXPECT_EQ(info.deviceType, 2);
    // A refused login gives 0 and leaves the first one usable, as the calls below go on with it.
    EXPECT_EQ(Fn<decltype(&Qarn_LoginDevice)>("Qarn_LoginDevice")("127.0.0.1", m_server->Port(), "admin", "nope",
                                                                  &info, 0),
              0);

    Frames frames;
    // Stream type 2 on channel 1 asks for the sub stream, whose size is checked below.
    const int32_t real = Fn<decltype(&Qarn_StartRealPlay)>("Qarn_StartRealPlay")(login, 1, 2, 0, &Frames::OnData, &frames);
    ASSERT_NE(real, 0);
    ASSERT_TRUE(frames.WaitFrames(5));
    EXPECT_TRUE(Fn<decltype(&Qarn_StopRealPlay)>("Qarn_StopRealPlay")(real, login, 1));
    {
        std::lock_guard<std::mutex> lock(frames.mutex);
        ASSERT_FALSE(frames.blocks.empty());
        const auto& first = frames.blocks.front();
        ASSERT_GE(first.size(), 16u);
        EXPECT_EQ(first[3], 0xFD);  // starts with a key frame
        // The header holds the size in units of 8 pixels: 160 becomes 20 and 96 becomes 12.
        EXPECT_EQ(first[6], 160 / 8);  // the sub stream's size
        EXPECT_EQ(first[7], 96 / 8);
        EXPECT_EQ(first[5] & 64, 64);
        // SPS right behind the header.
        EXPECT_EQ(std::vector<uint8_t>(first.begin() + 16, first.begin() + 21), (std::vector<uint8_t>{0, 0, 0, 1, 0x67}));
        for (int32_t t : frames.types)
            ASSERT_EQ(t, 4);
    }
    // The handle is gone after the first stop, so a second one fails.
    EXPECT_FALSE(Fn<decltype(&Qarn_StopRealPlay)>("Qarn_StopRealPlay")(real, login, 1));

    PTZ_PARAM ptz{};
    ptz.param2 = 10;
    EXPECT_TRUE(Fn<decltype(&Qarn_SendPtzCtrl)>("Qarn_SendPtzCtrl")(login, 0, 0, &ptz, nullptr, 0, false));
    // Code 41 has no vendor command and is refused before it reaches the camera, which is why the
    // server has seen just one command, 21 for up.
    EXPECT_FALSE(Fn<decltype(&Qarn_SendPtzCtrl)>("Qarn_SendPtzCtrl")(login, 0, 41, &ptz, nullptr, 0, false));
    ASSERT_EQ(m_ptzCommands.size(), 1u);
    EXPECT_EQ(m_ptzCommands[0], 21);
    EXPECT_TRUE(Fn<decltype(&Qarn_Logout)>("Qarn_Logout")(login));
}

TEST_F(YuttosdkLibrary, FixedAnswersOfWhatTheseCamerasDoNotOffer)
{
    Fn<decltype(&Qarn_InitSDK)>("Qarn_InitSDK")(6);
    // Shows that the callback is not run at all when the query answers -1.
    bool called = false;
    auto query = Fn<decltype(&Qarn_QueryRecrodFile)>("Qarn_QueryRecrodFile");
    RECORD_QUERY_PARAM cond{};
    EXPECT_EQ(query(&cond, [](RECORD_FILE_INFO*, int32_t, void* user) { *static_cast<bool*>(user) = true; }, &called), -1);
    EXPECT_FALSE(called);
    EXPECT_EQ(Fn<decltype(&Qarn_StartTalk)>("Qarn_StartTalk")(1, nullptr, nullptr, nullptr), 0);
    EXPECT_FALSE(Fn<decltype(&Qarn_SetDevConfig)>("Qarn_SetDevConfig")(1, 23, 0, nullptr, 0, false));
    EXPECT_FALSE(Fn<decltype(&Qarn_SynDeviceTime)>("Qarn_SynDeviceTime")(1));
    EXPECT_EQ(Fn<decltype(&Qarn_PlaybackByTime)>("Qarn_PlaybackByTime")(1, 0, 0, 10, nullptr, nullptr, nullptr), 0);
    // 8 + 72 * 32 = 2312 bytes, the size of the whole overlay record; channel 3 is the highest one
    // that is answered.
    std::vector<uint8_t> overlay(8 + 72 * 32, 0);
    EXPECT_TRUE(Fn<decltype(&Qarn_GetDevConfig)>("Qarn_GetDevConfig")(1, 23, 3, overlay.data(), 0, 0, false));
    EXPECT_FALSE(Fn<decltype(&Qarn_GetDevConfig)>("Qarn_GetDevConfig")(1, 1, -1, overlay.data(), 0, 0, false));
}

TEST_F(YuttosdkLibrary, SearchFindsTheDevicesThatAnswerOnLoopback)
{
    // Has to exist before the environment variable is set, since the probe must go to the port it
    // was given.
    DiscoveryResponder responder(3);
    ::setenv("DADS_PROBE_PORT", std::to_string(responder.port).c_str(), 1);
    Fn<decltype(&Qarn_InitSDK)>("Qarn_InitSDK")(8);
    std::vector<SEARCH_DEVICE_INFO> out(100);
    int32_t count = -1;
    EXPECT_TRUE(Fn<decltype(&Qarn_SearchDevice)>("Qarn_SearchDevice")(out.data(), &count, 1500));
    ::unsetenv("DADS_PROBE_PORT");
    EXPECT_GE(responder.probes.load(), 1);
    // Each probe brings three answers with an address and one without. The count must be 3 even if
    // more than one probe was sent, so repeated answers must not add devices.
    ASSERT_EQ(count, 3);
    for (int i = 0; i < count; ++i) {
        EXPECT_STREQ(out[static_cast<size_t>(i)].ip, "127.0.0.1");
        EXPECT_EQ(out[static_cast<size_t>(i)].sdkType, 8);
        EXPECT_EQ(out[static_cast<size_t>(i)].deviceType, 2);
    }
    // The devices keep the order of their answers, so the first one sent, with port 5540, is at
    // the front.
    EXPECT_EQ(out[0].port, 5540);
}

}  // namespace
