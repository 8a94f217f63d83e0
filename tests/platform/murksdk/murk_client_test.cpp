// MurkSDK against the simulator's RTSP server on loopback: login, live streams, keep-alive,
// reconnect and PTZ, through the exported Murk_ functions.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "adapters/yuttosdk/CPacketManagerImp.h"
#include "adapters/yuttosdk/CRtpStreamHolder.h"
#include "adapters/yuttosdk/RTPTransListener.h"
#include "platform/murksdk/MurkSdk.h"
#include "platform/murksdk/RtspMessage.h"
#include "tools/devsim/rtsp/CRtspServer.h"
#include "tools/devsim/rtsp/RtspMediaLoops.h"

namespace {

using namespace std::chrono_literals;

// How long the client waits for each answer of the camera. No test here measures it; it only has
// to outlast a simulator slowed by a loaded machine (2 s was not always enough for a sanitizer
// build among many tests), so a fault still ends in a refused call, just later.
constexpr uint32_t kAnswerWaitMs = 10000;

// The tests count on 176 x 144 for the main stream and 160 x 96 for the sub stream, so a frame's
// size shows which of the two it came from.
const devsim::RtspLoopShape kShape{176, 144, 128, 160, 96, 96, 25};

// Collects what a stream delivers and rebuilds its frames.
class Receiver : public RTPTransListener {
public:
    // The static entry point the library calls; user carries the Receiver. Everything is recorded
    // under m_mutex, and each block wakes WaitFor, whatever its type.
    static void OnData(int32_t handle, uint32_t type, uint8_t* buffer, uint32_t length, void* user)
    {
        auto* self = static_cast<Receiver*>(user);
        std::lock_guard<std::mutex> lock(self->m_mutex);
        self->handle = handle;
        self->types.push_back(type);
        if (type == MURK_DATA_SESSION) {
            self->sessions.emplace_back(buffer, buffer + length);
            // A new session has its own packet sequence, so the reassembly starts afresh instead
            // of joining packets from both sides of a reconnect.
            self->m_holder.Restart();
        } else if (type == MURK_DATA_LOST) {
            self->lostLength += length;
        } else {
            ++self->packets;
            self->m_holder.InputPacket(static_cast<int>(type), buffer, static_cast<int>(length));
        }
        self->m_changed.notify_all();
    }
    // Takes no lock of its own, so it has to run inside InputPacket while OnData holds m_mutex.
    // Locking the same mutex here again on that thread would deadlock.
    void OnFrame(int, uint8_t* buffer, int length) override
    {
        // The length is checked first because bytes 6 and 7 are read below. Blocks that begin
        // otherwise are ignored, and only 0xFD counts as a key frame.
        if (length >= 8 && buffer[0] == 0 && buffer[1] == 0 && buffer[2] == 1 && (buffer[3] == 0xFD || buffer[3] == 0xFC)) {
            frames.push_back(buffer[3] == 0xFD);
            if (buffer[3] == 0xFD) {
                // The size is stored in units of 8 pixels: 22 gives a width of 176 and 18 a height
                // of 144. Only key frames carry it, so both stay 0 until one arrives.
                width = buffer[6] * 8;
                height = buffer[7] * 8;
            }
        }
    }
    // Waits for a condition on what arrived or on the server; re-checked on every packet and
    // every few milliseconds, and given up after `limit`.
    template <typename Pred>
    bool WaitFor(Pred pred, std::chrono::milliseconds limit = 10s)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        std::unique_lock<std::mutex> lock(m_mutex);
        // The condition runs with m_mutex held, so it must read the fields directly: calling
        // Packets() from it would lock the mutex twice. It is tested before the deadline, so even
        // a zero limit checks once.
        while (!pred(*this)) {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            // The short timeout is needed for conditions on the server's counters, which change
            // without any notification here.
            m_changed.wait_for(lock, 5ms);
        }
        return true;
    }
    size_t Packets()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return packets;
    }

    // These fields are public for the conditions given to WaitFor. Outside one, the tests read
    // them only after the stream was stopped, when no callback can change them.
    int32_t handle = -1;
    std::vector<uint32_t> types;
    std::vector<std::string> sessions;  // the description each session began with
    uint32_t lostLength = 0;  // bytes the loss blocks carried
    size_t packets = 0;
    std::vector<bool> frames;  // key flags of delivered frames
    int width = 0;
    int height = 0;

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    CPacketManagerImp m_pool;
    // Declared after m_pool because it is built with a reference to it; the reverse order of
    // destruction also lets the holder go first.
    CRtpStreamHolder m_holder{this, m_pool};
};

// Runs a simulated camera and the client library in one process. Some tests call StartServer again
// with a changed Config() to face a different camera.
class MurkClient : public ::testing::Test {
protected:
    void SetUp() override { StartServer(Config()); }

    devsim::RtspServerConfig Config()
    {
        devsim::RtspServerConfig config;
        // Only "admin" exists. Returning false for another user makes the server refuse the login
        // instead of comparing with an empty password.
        config.passwordOf = [](const std::string& user, std::string& password) {
            if (user != "admin")
                return false;
            password = "cam-pass";
            return true;
        };
        config.channels = 4;
        config.alarmInputs = 2;
        config.loop = [](int channel, bool sub) { return devsim::MediaLoopFor(channel, sub, kShape); };
        // Runs for requests the server receives, so m_ptz is written under m_ptzMutex and tests
        // lock it to read. Returning true accepts the request.
        config.onPtz = [this](const devsim::RtspPtzRequest& r) {
            std::lock_guard<std::mutex> lock(m_ptzMutex);
            m_ptz.push_back(r);
            return true;
        };
        return config;
    }
    void StartServer(devsim::RtspServerConfig config)
    {
        // On a second call the running camera is stopped before it is replaced. The new one gets a
        // new port, so logins have to ask Port() again.
        if (m_server)
            m_server->Stop();
        m_server = std::make_unique<devsim::CRtspServer>(std::move(config));
        std::string error;
        ASSERT_TRUE(m_server->Start(0, error)) << error;
        // A test that restarts the camera gets here with the library already initialised;
        // Murk_Init has to report success then too.
        ASSERT_NE(Murk_Init(), 0);
        Murk_SetConnectTime(kAnswerWaitMs, 1);
        // Reconnecting is on, with a 20 ms interval to keep the tests short. Tests that need other
        // behaviour override this and the keep-alive setting before they log in.
        Murk_SetReconnect(20, 1);
        Murk_SetKeepAlive(0);
    }
    void TearDown() override
    {
        // The client goes first, while its camera still answers, so that no stream sees the server
        // vanish and starts to reconnect.
        Murk_Cleanup();
        m_server->Stop();
    }
    int32_t Login(const char* password = "cam-pass", MURK_DEVICE_INFO* info = nullptr)
    {
        // Stands in for callers that want no facts; it only has to live until the call returns.
        MURK_DEVICE_INFO facts{};
        return Murk_Login("127.0.0.1", m_server->Port(), "admin", password, info ? info : &facts);
    }
    // The Receiver is handed over as a raw pointer, so the stream must be stopped, or the library
    // cleaned up, before the Receiver goes out of scope.
    int32_t Play(int32_t login, Receiver& receiver, int channel = 0, bool sub = false)
    {
        MURK_CLIENT_INFO client{channel, sub ? MURK_STREAM_SUB : 0u, {0, 0}};
        const int32_t handle = Murk_RealPlay(login, &client, nullptr, nullptr, 0);
        // The callback can be set only once the handle is known. The session description must
        // nevertheless be the first block it gets, as the stream tests check.
        if (handle >= 0)
            Murk_SetStandardDataCallBack(handle, &Receiver::OnData, &receiver);
        return handle;
    }

    std::unique_ptr<devsim::CRtspServer> m_server;
    std::mutex m_ptzMutex;
    std::vector<devsim::RtspPtzRequest> m_ptz;
};

TEST_F(MurkClient, LoginChecksTheAccountAndReadsTheFacts)
{
    MURK_DEVICE_INFO info{};
    // Filled with 0xEE, so that a field the login leaves untouched shows up as a wrong value
    // instead of a plausible zero.
    std::memset(&info, 0xEE, sizeof(info));
    const int32_t first = Login("cam-pass", &info);
    ASSERT_GE(first, 0);
    EXPECT_EQ(info.channelCount, 4);
    EXPECT_EQ(info.alarmInCount, 2);
    EXPECT_EQ(info.alarmOutCount, 255);  // not announced
    // Handles count upwards: a second login while the first is open gets the next number.
    EXPECT_EQ(Login(), first + 1);
    EXPECT_EQ(Login("wrong"), -1);
    EXPECT_GE(m_server->Stats().authFailures, 1u);
    EXPECT_EQ(Murk_Login("127.0.0.1", m_server->Port(), "nobody", "cam-pass", &info), -1);
    EXPECT_EQ(Murk_Logout(first), 1);
    // A handle is good for one logout; the second finds nothing and returns 0.
    EXPECT_EQ(Murk_Logout(first), 0);
}

TEST_F(MurkClient, LoginFailsWithoutACameraOrWithHostileTexts)
{
    MURK_DEVICE_INFO info{};
    // The port is kept from before the stop, so the attempt goes to a place where a camera was
    // listening a moment ago.
    const uint16_t port = m_server->Port();
    m_server->Stop();
    EXPECT_EQ(Murk_Login("127.0.0.1", port, "admin", "cam-pass", &info), -1);
    // With a camera running again, the refusals below can come only from the argument each call
    // gets wrong.
    StartServer(Config());
    // The line break in the user name would smuggle an extra header line into the request if it
    // were passed on.
    EXPECT_EQ(Murk_Login("127.0.0.1", m_server->Port(), "admin\r\nX: y", "cam-pass", &info), -1);
    EXPECT_EQ(Murk_Login("camera.example", m_server->Port(), "admin", "cam-pass", &info), -1);
    // Beyond the loopback network only when the installation allows it.
    EXPECT_EQ(Murk_Login("192.0.2.1", m_server->Port(), "admin", "cam-pass", &info), -1);
    EXPECT_EQ(Murk_Login(nullptr, m_server->Port(), "admin", "cam-pass", &info), -1);
}

TEST_F(MurkClient, BasicOnlyCameraAndOpenCamera)
{
    devsim::RtspServerConfig basic = Config();
    // With Digest no longer offered, the client has to fall back to Basic, and a wrong password
    // must still be refused.
    basic.offerDigest = false;
    basic.offerBasic = true;
    StartServer(basic);
    EXPECT_GE(Login(), 0);
    EXPECT_EQ(Login("wrong"), -1);

    devsim::RtspServerConfig open = Config();
    // Without a password lookup the camera asks for no account, so any password succeeds.
    open.passwordOf = nullptr;
    open.channels = 1;
    // -1 means the camera does not announce its alarm inputs, and the client reports that as 255
    // rather than as 0 inputs.
    open.alarmInputs = -1;
    StartServer(open);
    MURK_DEVICE_INFO info{};
    EXPECT_GE(Login("anything", &info), 0);
    EXPECT_EQ(info.channelCount, 1);
    EXPECT_EQ(info.alarmInCount, 255);
}

TEST_F(MurkClient, MainAndSubStreamsDeliverRawRtpThatReassemblesFromAKeyFrame)
{
    const int32_t login = Login();
    ASSERT_GE(login, 0);
    Receiver main;
    Receiver sub;
    // Both streams play the same channel over one login, so the frame sizes checked below prove
    // that the two are not mixed up.
    const int32_t mainHandle = Play(login, main, 1, false);
    const int32_t subHandle = Play(login, sub, 1, true);
    ASSERT_GE(mainHandle, 0);
    ASSERT_GE(subHandle, 0);
    EXPECT_NE(mainHandle, subHandle);
    // Three frames show that reassembly goes on past the key frame at the start.
    EXPECT_TRUE(main.WaitFor([](Receiver& r) { return r.frames.size() >= 3; }));
    EXPECT_TRUE(sub.WaitFor([](Receiver& r) { return r.frames.size() >= 3; }));
    EXPECT_EQ(Murk_StopRealPlay(mainHandle), 1);
    EXPECT_EQ(Murk_StopRealPlay(subHandle), 1);
    // A stopped handle is no longer known, so stopping it twice returns 0 and does no harm.
    EXPECT_EQ(Murk_StopRealPlay(subHandle), 0);

    EXPECT_EQ(main.handle, mainHandle);
    EXPECT_TRUE(main.frames.front());  // the stream starts at a key frame
    EXPECT_EQ(main.width, 176);
    EXPECT_EQ(main.height, 144);
    EXPECT_EQ(sub.width, 160);
    EXPECT_EQ(sub.height, 96);
    // One session block first, then only RTP packets.
    ASSERT_FALSE(main.types.empty());
    // Receivers rely on this order: the description has to be there before the first packet that
    // it explains.
    EXPECT_EQ(main.types.front(), static_cast<uint32_t>(MURK_DATA_SESSION));
    for (size_t i = 1; i < main.types.size(); ++i)
        ASSERT_EQ(main.types[i], static_cast<uint32_t>(MURK_DATA_RTP));
    ASSERT_EQ(main.sessions.size(), 1u);
    EXPECT_NE(main.sessions[0].find("m=video"), std::string::npos);
    // Nothing arrives once the stop returned.
    const size_t after = main.Packets();
    // The wait is meant to run out: for 100 ms the packet count must not rise above the one taken
    // after the stop.
    EXPECT_FALSE(main.WaitFor([after](Receiver& r) { return r.packets > after; }, 100ms));
    // The camera counts a teardown when it reads the request, perhaps after the stop has returned,
    // hence a wait instead of a direct check.
    EXPECT_TRUE(main.WaitFor([&](Receiver&) { return m_server->Stats().teardowns >= 2; }));
}

TEST_F(MurkClient, UnknownChannelOrLoginIsRefused)
{
    const int32_t login = Login();
    Receiver r;
    EXPECT_EQ(Play(login, r, 9), -1);      // the camera has 4 channels: 404
    EXPECT_EQ(Play(login + 50, r, 0), -1); // no such login
    // Without a client record there is no channel to open, and the call must refuse instead of
    // reading through the null pointer.
    EXPECT_EQ(Murk_RealPlay(login, nullptr, nullptr, nullptr, 0), -1);
}

TEST_F(MurkClient, KeepAliveIsSentWhileStreaming)
{
    // Set before the login and the stream, so the stream runs with the short interval from its
    // start.
    Murk_SetKeepAlive(30);
    const int32_t login = Login();
    Receiver r;
    const int32_t handle = Play(login, r);
    ASSERT_GE(handle, 0);
    // Two are required because a single one would not show that they repeat.
    EXPECT_TRUE(r.WaitFor([&](Receiver&) { return m_server->Stats().keepAlives >= 2; }));
    Murk_StopRealPlay(handle);
}

TEST_F(MurkClient, DroppedStreamReconnectsWhenAsked)
{
    const int32_t login = Login();
    Receiver r;
    const int32_t handle = Play(login, r);
    ASSERT_TRUE(r.WaitFor([](Receiver& x) { return x.packets > 0; }));
    m_server->DropConnections();
    // The count rises only when a stream was opened again, so this waits for success and not for a
    // mere attempt.
    EXPECT_TRUE(r.WaitFor([&](Receiver&) { return Murk_GetReconnectCount(handle) >= 1; }));
    // The total so far is noted after the reconnect; only a packet beyond it proves that the new
    // connection carries video.
    const size_t resumed = r.Packets();
    EXPECT_TRUE(r.WaitFor([resumed](Receiver& x) { return x.packets > resumed; }));
    // One play for the first opening and at least one more for the reopened stream.
    EXPECT_GE(m_server->Stats().plays, 2u);
    EXPECT_EQ(Murk_GetDropCount(handle), 1);
    // The reopened session was announced before its packets, and its video shows.
    EXPECT_TRUE(r.WaitFor([](Receiver& x) { return x.sessions.size() == 2 && x.frames.size() >= 8; }));
    // Once the stop has returned, the recorded types can be read without the lock.
    EXPECT_EQ(Murk_StopRealPlay(handle), 1);
    // The loss was told once, between the two sessions, with no data.
    const auto& types = r.types;
    const auto session = [](uint32_t t) { return t == static_cast<uint32_t>(MURK_DATA_SESSION); };
    // The inner search finds the first session block and the outer one starts just behind it. In
    // session, packet, loss, session, packet the result is the fourth entry, and the one before it
    // must be the loss.
    const auto second = std::find_if(std::find_if(types.begin(), types.end(), session) + 1, types.end(), session);
    ASSERT_NE(second, types.end());
    ASSERT_EQ(std::count(types.begin(), types.end(), static_cast<uint32_t>(MURK_DATA_LOST)), 1);
    EXPECT_EQ(*(second - 1), static_cast<uint32_t>(MURK_DATA_LOST));
    EXPECT_EQ(r.lostLength, 0u);
}

TEST_F(MurkClient, DroppedStreamStaysDownWithoutReconnect)
{
    // Overrides the fixture's setting before the login, so the drop finds reconnecting switched
    // off.
    Murk_SetReconnect(20, 0);
    const int32_t login = Login();
    Receiver r;
    const int32_t handle = Play(login, r);
    ASSERT_TRUE(r.WaitFor([](Receiver& x) { return x.packets > 0; }));
    m_server->DropConnections();
    // Only when the camera sees no open connection is the drop complete and the counters below
    // worth reading.
    EXPECT_TRUE(r.WaitFor([&](Receiver&) { return m_server->OpenConnections() == 0; }, 5s));
    EXPECT_EQ(Murk_GetReconnectCount(handle), 0);
    EXPECT_EQ(m_server->Stats().plays, 1u);
    // A stream that is down still owns its handle and has to be stopped like a running one.
    EXPECT_EQ(Murk_StopRealPlay(handle), 1);
}

TEST_F(MurkClient, PtzRequestsReachTheSimulatorAndAreRefusedElsewhere)
{
    const int32_t login = Login();
    // The arguments differ from each other, so a field that ends up in the wrong place is caught
    // by the checks below.
    EXPECT_NE(Murk_PTZControlWithSpeed_EX(login, 2, 21, 0, 5), 0);
    EXPECT_NE(Murk_PTZPreset_EX(login, 1, 8, 17), 0);
    EXPECT_NE(Murk_PTZCruise_EX(login, 1, 30, 2, 3, 40), 0);
    EXPECT_NE(Murk_PTZTrack_EX(login, 1, 34), 0);
    EXPECT_EQ(Murk_PTZTrack_EX(login, 9, 34), 0);   // no such channel
    EXPECT_EQ(Murk_PTZTrack_EX(login + 9, 1, 34), 0);  // no such login
    {
        std::lock_guard<std::mutex> lock(m_ptzMutex);
        // Four of the six calls arrive. The two refused ones must leave no entry, and the order of
        // the entries is that of the calls.
        ASSERT_EQ(m_ptz.size(), 4u);
        EXPECT_EQ(m_ptz[0].kind, "speed");
        EXPECT_EQ(m_ptz[0].channel, 2);
        EXPECT_EQ(m_ptz[0].command, 21);
        EXPECT_EQ(m_ptz[0].speed, 5);
        EXPECT_EQ(m_ptz[1].preset, 17);
        EXPECT_EQ(m_ptz[2].cruise, 2);
        EXPECT_EQ(m_ptz[2].point, 3);
        EXPECT_EQ(m_ptz[2].value, 40);
        EXPECT_EQ(m_ptz[3].kind, "track");
    }
    devsim::RtspServerConfig plain = Config();
    plain.onPtz = nullptr;  // a camera without this control
    StartServer(plain);
    EXPECT_EQ(Murk_PTZControlWithSpeed_EX(Login(), 1, 21, 0, 5), 0);
}

TEST_F(MurkClient, CleanupStopsEverythingOnceAndInitIsNeededAgain)
{
    const int32_t login = Login();
    Receiver r;
    ASSERT_GE(Play(login, r), 0);
    // Ends the stream before the local Receiver is destroyed, although no stop was called for it.
    EXPECT_EQ(Murk_Cleanup(), 1);
    EXPECT_EQ(Murk_Cleanup(), 0);
    // The server is still running, so this failure comes from the library's state alone.
    EXPECT_EQ(Login(), -1);
    // Initialising again makes the library fully usable; TearDown then cleans up this second
    // round.
    EXPECT_NE(Murk_Init(), 0);
    EXPECT_GE(Login(), 0);
}

// A camera that answers keep-alives as told: with 200, or with 454 once it has forgotten the
// session (as after a restart of its own) while the connection and the video stay up.
class ForgetfulCamera {
public:
    ForgetfulCamera()
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
        ::listen(m_listen, 8);
        socklen_t length = sizeof(addr);
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &length);
        // The system chose the port. It is stored before the thread starts, because Converse
        // builds its base address from it.
        port = ntohs(addr.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~ForgetfulCamera()
    {
        // The flag is set before the shutdown, so a woken thread sees it and leaves. The socket is
        // closed only after the join, since the thread uses its number until then.
        m_stop = true;
        ::shutdown(m_listen, SHUT_RDWR);
        m_thread.join();
        ::close(m_listen);
    }

    uint16_t port = 0;
    // Switched by the test while the serving thread reads it, hence atomic. It takes effect with
    // the next keep-alive.
    std::atomic<bool> forget{false};
    std::atomic<int> plays{0};

private:
    // Serves one connection to its end before it accepts another, so a reopened stream can play
    // only after the client has let go of the old connection. Later ones wait in the listen queue.
    void Serve()
    {
        while (!m_stop) {
            pollfd p{m_listen, POLLIN, 0};
            // The 20 ms timeout bounds how long a stop request can go unnoticed.
            if (::poll(&p, 1, 20) <= 0)
                continue;
            const int fd = ::accept(m_listen, nullptr, nullptr);
            if (fd < 0)
                continue;
            Converse(fd);
            ::close(fd);
        }
    }
    void Reply(int fd, const murk::RtspMessage& request, int status, const std::string& body = {},
               const std::vector<std::pair<std::string, std::string>>& headers = {})
    {
        murk::RtspMessage answer;
        answer.isResponse = true;
        answer.status = status;
        answer.reason = status == 200 ? "OK" : "Session Not Found";
        // RTSP pairs answers with requests by this number, so the request's own value is sent
        // back.
        answer.SetHeader("CSeq", request.Header("CSeq"));
        for (const auto& [name, value] : headers)
            answer.SetHeader(name, value);
        answer.body = body;
        const std::string text = answer.Serialize();
        (void)::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    }
    // Each round waits up to 10 ms for input, answers whatever requests are complete and then,
    // once playing, sends one packet. Answers and video share the connection and this one thread,
    // so they cannot cut into each other.
    void Converse(int fd)
    {
        murk::RtspStreamParser parser;
        bool playing = false;
        uint16_t seq = 1;
        while (!m_stop) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 10) > 0) {
                uint8_t buffer[4096];
                const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
                // Zero means that the client closed the connection and a negative value an error;
                // both end the conversation.
                if (n <= 0)
                    return;
                parser.Append(buffer, static_cast<size_t>(n));
            }
            murk::RtspMessage request;
            murk::InterleavedFrame frame;
            // One read may bring several requests or part of one. The parser keeps the unfinished
            // rest for the next round, and anything but a whole message ends this loop.
            while (parser.Next(request, frame) == murk::RtspStreamParser::Result::kMessage) {
                // The description names its track relatively, so the client has to join this base
                // and "trackID=1" for its SETUP.
                const std::string base = "rtsp://127.0.0.1:" + std::to_string(port) + "/ch1/main/";
                if (request.method == "OPTIONS")
                    Reply(fd, request, 200, {}, {{"Public", "OPTIONS, DESCRIBE, SETUP, PLAY, GET_PARAMETER, TEARDOWN"}});
                else if (request.method == "DESCRIBE")
                    Reply(fd, request, 200, "v=0\r\nm=video 0 RTP/AVP 96\r\na=control:trackID=1\r\n",
                          {{"Content-Base", base}, {"Content-Type", "application/sdp"}});
                else if (request.method == "SETUP")
                    Reply(fd, request, 200, {}, {{"Session", "forgetful;timeout=60"}});
                else if (request.method == "PLAY") {
                    Reply(fd, request, 200, {}, {{"Session", "forgetful"}});
                    // Set after the answer has been sent, so the first packet cannot overtake the
                    // reply to PLAY.
                    playing = true;
                    ++plays;
                } else if (request.method == "GET_PARAMETER")
                    Reply(fd, request, forget ? 454 : 200);
                else if (request.method == "TEARDOWN")
                    return;
            }
            if (playing) {  // a small predicted slice every 10 ms keeps the video going
                // An interleaved frame: '$', channel 0 and the length 15, made of a 12-byte RTP
                // header and a 3-byte payload. 0xE0 is the marker bit with payload type 96, the
                // type the description announces. Sequence number and timestamp follow seq.
                const uint8_t packet[] = {'$', 0, 0, 15, 0x80, 0xE0, static_cast<uint8_t>(seq >> 8),
                                          static_cast<uint8_t>(seq), 0, 0, 0, static_cast<uint8_t>(seq), 1, 2, 3, 4,
                                          0x41, 0x88, 0x10};
                // Unsigned 16-bit arithmetic wraps from 65535 to 0, just as RTP sequence numbers
                // do.
                ++seq;
                if (::send(fd, packet, sizeof(packet), MSG_NOSIGNAL) <= 0)
                    return;
            }
        }
    }

    int m_listen = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Video alone must not count as proof of a live session: the refused keep-alive has to make the
// client drop the stream and open it again.
TEST(MurkKeepAlive, SessionTheCameraForgotIsOpenedAgainThoughVideoStillFlows)
{
    ForgetfulCamera camera;
    ASSERT_NE(Murk_Init(), 0);
    Murk_SetConnectTime(kAnswerWaitMs, 1);
    Murk_SetReconnect(20, 1);
    Murk_SetKeepAlive(30);
    MURK_DEVICE_INFO info{};
    const int32_t login = Murk_Login("127.0.0.1", camera.port, "admin", "pw", &info);
    ASSERT_GE(login, 0);
    Receiver r;
    MURK_CLIENT_INFO client{0, 0u, {0, 0}};
    const int32_t handle = Murk_RealPlay(login, &client, nullptr, nullptr, 0);
    ASSERT_GE(handle, 0);
    Murk_SetStandardDataCallBack(handle, &Receiver::OnData, &r);
    // Six packets at about one per 10 ms take longer than the 30 ms keep-alive interval, so
    // answers with 200 should already have been seen when the drop count is checked.
    ASSERT_TRUE(r.WaitFor([](Receiver& x) { return x.packets > 5; }));
    EXPECT_EQ(Murk_GetDropCount(handle), 0);
    camera.forget = true;
    EXPECT_TRUE(r.WaitFor([&](Receiver&) { return Murk_GetDropCount(handle) >= 1; }));
    // The camera remembers sessions again from here on, otherwise the reopened one would be
    // refused its keep-alives as well.
    camera.forget = false;
    EXPECT_TRUE(r.WaitFor([&](Receiver&) { return Murk_GetReconnectCount(handle) >= 1; }));
    // One play from the start and one from the reopened session.
    EXPECT_GE(camera.plays.load(), 2);
    EXPECT_EQ(Murk_StopRealPlay(handle), 1);
    // Puts the keep-alive setting back to the value the fixture uses.
    Murk_SetKeepAlive(0);
    Murk_Cleanup();
}

}  // namespace

namespace {

// Where a camera was: a port that takes each connection and closes it at once, noting when, so
// every attempt to open a stream again is seen and fails.
class AttemptCounter {
public:
    explicit AttemptCounter(uint16_t port)
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The port was in use a moment ago and its old connections may linger in TIME_WAIT;
        // without this option the bind could fail.
        const int one = 1;
        ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The result is kept instead of thrown, and the test must check Bound() first: without a
        // listening socket no attempt is ever counted.
        m_bound = ::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 && ::listen(m_listen, 8) == 0;
        m_thread = std::thread([this] {
            while (!m_stop) {
                pollfd p{m_listen, POLLIN, 0};
                if (::poll(&p, 1, 20) <= 0)
                    continue;
                const int fd = ::accept(m_listen, nullptr, nullptr);
                if (fd < 0)
                    continue;
                ::close(fd);
                // The lock is taken after the close and covers only the note itself, so a waiting
                // test never delays the answer to the client.
                std::lock_guard<std::mutex> lock(m_mutex);
                m_times.push_back(std::chrono::steady_clock::now());
                m_changed.notify_all();
            }
        });
    }
    ~AttemptCounter()
    {
        m_stop = true;
        // No shutdown is needed to wake the thread, as its poll returns within 20 ms and the loop
        // then sees m_stop. The join comes before the close because the thread still uses the
        // socket.
        m_thread.join();
        ::close(m_listen);
    }
    bool Bound() const { return m_bound; }
    bool WaitFor(size_t count, std::chrono::milliseconds limit)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, limit, [&] { return m_times.size() >= count; });
    }
    // Returns a copy, which stays fixed while further attempts are being added.
    std::vector<std::chrono::steady_clock::time_point> Times()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_times;
    }

private:
    int m_listen = -1;
    bool m_bound = false;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::chrono::steady_clock::time_point> m_times;
    std::thread m_thread;
};

// A lost camera is tried again half a second after the loss, then about once a second however
// long the interval the adapter sets (30 s): its video is back soon after it answers again. The
// receiver hears of the loss once, not once per failed attempt.
TEST_F(MurkClient, LostCameraIsTriedSoonThenEverySecondWhateverTheInterval)
{
    using std::chrono::milliseconds;
    constexpr auto kInterval = 30000ms;
    constexpr auto kLongestWait = 1000ms;
    // Set before the stream opens. If the client really waited this long, five gaps would take 150
    // seconds, far beyond the limit of the wait below.
    Murk_SetReconnect(static_cast<uint32_t>(kInterval.count()), 1);
    const int32_t login = Login();
    Receiver r;
    const int32_t handle = Play(login, r);
    ASSERT_TRUE(r.WaitFor([](Receiver& x) { return x.packets > 0; }));
    // The port is read while the server still runs, because the counter has to take over exactly
    // this one.
    const uint16_t port = m_server->Port();
    m_server->Stop();  // the camera is gone, its connection closed
    const auto lost = std::chrono::steady_clock::now();
    // Has to listen before the client's first try, about half a second after the loss; a try made
    // earlier would be refused without being counted.
    AttemptCounter attempts(port);
    ASSERT_TRUE(attempts.Bound());

    ASSERT_TRUE(attempts.WaitFor(6, 30s));
    const auto times = attempts.Times();
    // Half a second is expected, and the rest of the second is slack for a busy machine.
    EXPECT_LT(times[0] - lost, 1000ms) << "the first attempt came late";
    std::vector<long long> gaps;
    // Six attempts give five gaps. The time from the loss to the first attempt is checked
    // separately above.
    for (size_t i = 1; i < 6; ++i)
        gaps.push_back(std::chrono::duration_cast<milliseconds>(times[i] - times[i - 1]).count());
    const std::string seen = ::testing::PrintToString(gaps);
    // Not hammered: each wait at least the half second of the first one.
    for (long long gap : gaps) {
        // 400 ms is the half second less some slack for uneven scheduling.
        EXPECT_GE(gap, 400) << seen;
        // The upper bound is 1000 + 900 = 1900 ms: a wait of one second plus the time a loaded
        // machine may add.
        EXPECT_LE(gap, kLongestWait.count() + 900) << seen;
    }
    // Six failed attempts leave this at 0, because it counts streams opened again and not tries.
    EXPECT_EQ(Murk_GetReconnectCount(handle), 0);
    EXPECT_EQ(Murk_StopRealPlay(handle), 1);
    // Read after the stop, when no further block can arrive. A loss block for each failed attempt
    // would give at least six more.
    EXPECT_EQ(std::count(r.types.begin(), r.types.end(), static_cast<uint32_t>(MURK_DATA_LOST)), 1) << "one loss";
}

}  // namespace
