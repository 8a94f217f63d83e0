// The Korvanet front end spoken to over the wire, the way the Korvanet client speaks.
#include "platform/korvanet/wire/KorvanetConfig.h"
#include "platform/korvanet/wire/KorvanetSocket.h"
#include "tools/devsim/core/CDeviceSimulator.h"
#include "tools/devsim/core/CPlaceholderMediaSource.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <tuple>

namespace {

using namespace korvanet::wire;

// GoogleTest builds a new fixture object for each test, so sessions, alarms and written
// configuration on dvr1 cannot carry over from one test to the next. The simulator is a member
// while the tests' sockets are locals, so the sockets close before the simulator is destroyed.
class KorvanetFrontEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        devsim::DeviceSpec spec;
        spec.name = "dvr1";
        spec.channels = 4;
        spec.alarmInputs = 2;
        spec.alarmOutputs = 1;
        spec.accounts = {{"admin", "good"}};
        std::string error;
        ASSERT_TRUE(m_simulator.AddDevice(spec, error)) << error;
        m_port = m_simulator.Port("dvr1");
    }

    // ASSERT macros work only in functions returning void, so a failed connection is recorded with
    // EXPECT and the invalid descriptor still goes back to the caller.
    CSocketFd Connect()
    {
        std::string error;
        CSocketFd fd = ConnectLoopback("127.0.0.1", m_port, 2000, &error);
        EXPECT_TRUE(fd.Valid()) << error;
        // A broken server must fail the test, not hang it.
        timeval timeout{5, 0};
        setsockopt(fd.Get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        return fd;
    }

    // Logs in; returns the control connection and fills the token and device information.
    CSocketFd Login(const char* password, uint16_t& status, LoginReply& reply)
    {
        CSocketFd fd = Connect();
        LoginRequest request{};
        CopyText(request.user, sizeof request.user, "admin");
        CopyText(request.password, sizeof request.password, password);
        EXPECT_TRUE(SendMessage(fd.Get(), kLogin, 0, 1, &request, sizeof request));
        FrameHeader header{};
        std::vector<uint8_t> payload;
        EXPECT_TRUE(RecvMessage(fd.Get(), header, payload));
        status = header.status;
        // A payload of any other size leaves the caller's reply as it was passed in, so check the
        // status before using the token or the device information.
        if (payload.size() == sizeof reply) {
            std::memcpy(&reply, payload.data(), sizeof reply);
        }
        return fd;
    }

    // Takes the very next message on the connection as the answer. Once alarms are subscribed, a
    // notice that arrives first would be taken for the reply, so read expected notices before
    // calling this again.
    std::vector<uint8_t> Request(int fd, uint16_t type, const std::vector<uint8_t>& body, uint16_t& status)
    {
        // Shared by all calls in the process and counted up before sending, so the first request
        // carries 101 and no number repeats the 1 used by the login.
        static uint32_t sequence = 100;
        EXPECT_TRUE(SendMessage(fd, type, 0, ++sequence, body.data(), static_cast<uint32_t>(body.size())));
        FrameHeader header{};
        std::vector<uint8_t> payload;
        EXPECT_TRUE(RecvMessage(fd, header, payload));
        EXPECT_EQ(header.sequence, sequence);
        status = header.status;
        return payload;
    }

    devsim::CDeviceSimulator m_simulator{std::make_shared<devsim::CPlaceholderMediaSource>()};
    uint16_t m_port = 0;
};

// Copies the bytes instead of casting the pointer, because the offsets need not be aligned for an
// int32_t. The value is taken in host byte order, and the caller must make sure that four bytes
// exist at the offset.
int32_t IntAt(const uint8_t* bytes, size_t offset)
{
    int32_t value;
    std::memcpy(&value, bytes + offset, sizeof value);
    return value;
}

TEST_F(KorvanetFrontEndTest, LoginChecksTheAccountAndReportsTheDevice)
{
    uint16_t status = 0;
    LoginReply reply{};
    CSocketFd refused = Login("bad", status, reply);
    EXPECT_EQ(status, kAuthFailed);
    FrameHeader header{};
    std::vector<uint8_t> payload;
    EXPECT_FALSE(RecvMessage(refused.Get(), header, payload));  // closed after the refusal

    CSocketFd control = Login("good", status, reply);
    ASSERT_EQ(status, kOk);
    EXPECT_EQ(IntAt(reply.deviceInfo, kInfoAnalogChannels), 4);
    EXPECT_EQ(IntAt(reply.deviceInfo, kInfoAlarmInputs), 2);
    EXPECT_EQ(IntAt(reply.deviceInfo, kInfoAlarmOutputs), 1);
    EXPECT_EQ(IntAt(reply.deviceInfo, kInfoDeviceKind), 0);
    // Two logins were tried, but only the accepted one may count as a session.
    EXPECT_EQ(m_simulator.Device("dvr1")->SessionCount(), 1);
}

TEST_F(KorvanetFrontEndTest, StreamNeedsALoginAndStartsWithAKeyFrame)
{
    uint16_t status = 0;
    LoginReply reply{};
    CSocketFd control = Login("good", status, reply);
    ASSERT_EQ(status, kOk);

    // The device has channels 0 to 3, so 4 and -1 lie just outside either end and 3 is the last
    // that works. The first case names a channel that exists but does not carry the login's token,
    // so only the missing login can explain its refusal.
    struct Case {
        bool goodToken;
        int32_t channel;
        uint16_t expected;
    } cases[] = {{false, 0, kNotLoggedIn}, {true, 4, kNoSuchChannel}, {true, -1, kNoSuchChannel}, {true, 3, kOk}};
    for (const Case& c : cases) {
        // Each case opens a connection of its own; the control connection that earned the token
        // stays open beside it for the whole loop.
        CSocketFd stream = Connect();
        StreamOpenRequest open{};
        if (c.goodToken) {
            std::memcpy(open.token, reply.token, kTokenSize);
        }
        open.channel = c.channel;
        ASSERT_TRUE(SendMessage(stream.Get(), kStreamOpen, 0, 0, &open, sizeof open));
        FrameHeader header{};
        std::vector<uint8_t> payload;
        ASSERT_TRUE(RecvMessage(stream.Get(), header, payload));
        EXPECT_EQ(header.status, c.expected) << c.channel;
        if (c.expected != kOk) {
            continue;
        }
        ASSERT_TRUE(RecvMessage(stream.Get(), header, payload));
        EXPECT_EQ(header.type, kMediaFrame);
        // Four bytes of data type come first, then a 16-byte picture header. The strict comparison
        // asks for at least one byte of picture data after them and keeps the reads below inside
        // the payload.
        ASSERT_GT(payload.size(), 4u + 16u);
        EXPECT_EQ(IntAt(payload.data(), 0), kDataStream);
        const uint8_t keyStart[] = {0, 0, 1, 0xFD};
        EXPECT_EQ(std::memcmp(payload.data() + 4, keyStart, 4), 0);
        // Width and height are stored in units of eight pixels so that each fits in one byte: 704
        // becomes 88 and 576 becomes 72.
        EXPECT_EQ(payload[4 + 6], 704 / 8);
        EXPECT_EQ(payload[4 + 7], 576 / 8);
        // The length at header offset 12 counts only what follows the header: a payload of 1020
        // bytes must say 1000.
        EXPECT_EQ(static_cast<uint32_t>(IntAt(payload.data(), 4 + 12)), payload.size() - 4 - 16);
    }
}

TEST_F(KorvanetFrontEndTest, SubscribedLoginGetsAlarmsAndDropClosesIt)
{
    uint16_t status = 0;
    LoginReply reply{};
    CSocketFd control = Login("good", status, reply);
    ASSERT_EQ(status, kOk);
    // The subscription is answered before the alarm is raised, so the next message read from this
    // connection can be the notice itself.
    Request(control.Get(), kSubscribeAlarms, {}, status);
    ASSERT_EQ(status, kOk);

    ASSERT_TRUE(m_simulator.RaiseAlarm("dvr1", devsim::kSimAlarmVideoLoss, 2, true));
    FrameHeader header{};
    std::vector<uint8_t> payload;
    ASSERT_TRUE(RecvMessage(control.Get(), header, payload));
    ASSERT_EQ(header.type, kAlarmNotice);
    AlarmNotice notice{};
    ASSERT_EQ(payload.size(), sizeof notice);
    std::memcpy(&notice, payload.data(), sizeof notice);
    EXPECT_EQ(notice.channel, 2);
    EXPECT_EQ(notice.kind, kAlarmVideoLoss);
    EXPECT_EQ(notice.state, 1);

    ASSERT_TRUE(m_simulator.DropDevice("dvr1"));
    EXPECT_FALSE(RecvMessage(control.Get(), header, payload));
}

TEST_F(KorvanetFrontEndTest, ConfigurationIsRememberedPerChannelPart)
{
    uint16_t status = 0;
    LoginReply reply{};
    CSocketFd control = Login("good", status, reply);
    ASSERT_EQ(status, kOk);

    // Builds a request body: the ConfigRequest, then the data. Reads leave the data empty and use
    // size for the number of bytes they want back; writes append exactly that many.
    auto request = [](int32_t command, int32_t channel, int32_t size, std::vector<uint8_t> data = {}) {
        ConfigRequest config{command, channel, size};
        std::vector<uint8_t> body(sizeof config);
        std::memcpy(body.data(), &config, sizeof config);
        body.insert(body.end(), data.begin(), data.end());
        return body;
    };
    std::vector<uint8_t> part(60, 0x5A);
    Request(control.Get(), kConfigSet, request(21, 3, 60, part), status);
    EXPECT_EQ(status, kOk);
    auto one = Request(control.Get(), kConfigGet, request(21, 3, 60), status);
    EXPECT_EQ(one, part);
    // Channel -1 asks for the parts of all channels in one block. The block has 32 parts of 60
    // bytes, 1920 in all, although this device has only four channels. Channel 3 starts at byte
    // 180 and holds what was written; channel 2, at byte 120, was never written and reads as zero.
    auto all = Request(control.Get(), kConfigGet, request(21, -1, 32 * 60), status);
    ASSERT_EQ(all.size(), 32u * 60u);
    EXPECT_EQ(all[3 * 60], 0x5A);
    EXPECT_EQ(all[2 * 60], 0);

    auto names = Request(control.Get(), kConfigGet, request(kCfgChannelNames, -1, 2048), status);
    ASSERT_EQ(names.size(), 2048u);
    // Names sit in slots of 64 bytes and count from one, so byte 64 starts the second channel's
    // name, CH02.
    EXPECT_STREQ(reinterpret_cast<const char*>(names.data() + 64), "CH02");

    // With 32 parts in the record, channel 32 is the first past its end. The refusal leaves the
    // connection open: the next request goes over the same socket and is answered too.
    Request(control.Get(), kConfigGet, request(21, 32, 60), status);
    EXPECT_EQ(status, kNoSuchChannel);
    Request(control.Get(), kConfigGet, request(12345, -1, 60), status);
    EXPECT_EQ(status, kNotSupported);
}

TEST_F(KorvanetFrontEndTest, ConfigurationReadsGiveTheDeviceAsItIsAndKeepWhatIsWritten)
{
    // A second device whose address, picture size and frame rate are set explicitly, so the values
    // read back can be traced to its own spec. Its address also differs from the gateway's, which
    // keeps the two fields apart in the checks.
    devsim::DeviceSpec spec;
    spec.name = "dvr2";
    spec.host = "127.0.0.7";
    spec.channels = 2;
    spec.mainWidth = 1280;
    spec.mainHeight = 720;
    spec.fps = 15;
    std::string error;
    ASSERT_TRUE(m_simulator.AddDevice(spec, error)) << error;
    // Connect() and Login() are tied to dvr1's port and address, so the connection, the receive
    // timeout and the login are done by hand here.
    CSocketFd fd = ConnectLoopback("127.0.0.7", m_simulator.Port("dvr2"), 2000, &error);
    ASSERT_TRUE(fd.Valid()) << error;
    timeval timeout{5, 0};
    setsockopt(fd.Get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    LoginRequest login{};
    CopyText(login.user, sizeof login.user, "admin");
    // The spec names no accounts, so the default admin account applies.
    CopyText(login.password, sizeof login.password, "admin");
    ASSERT_TRUE(SendMessage(fd.Get(), kLogin, 0, 1, &login, sizeof login));
    FrameHeader header{};
    std::vector<uint8_t> payload;
    ASSERT_TRUE(RecvMessage(fd.Get(), header, payload));
    ASSERT_EQ(header.status, kOk);

    uint16_t status = 0;
    auto read = [&](int32_t command, int32_t channel) {
        const int32_t size = ConfigRequestSize(command, channel);
        ConfigRequest config{command, channel, size};
        std::vector<uint8_t> body(sizeof config);
        std::memcpy(body.data(), &config, sizeof config);
        auto answer = Request(fd.Get(), kConfigGet, body, status);
        EXPECT_EQ(status, kOk) << command;
        EXPECT_EQ(answer.size(), static_cast<size_t>(size)) << command;
        // A short answer has already failed the check above; padding it to full size keeps the
        // later reads at fixed offsets inside the buffer.
        answer.resize(static_cast<size_t>(size));
        return answer;
    };
    auto address = [](const std::vector<uint8_t>& record, size_t offset) {
        in_addr value{};
        std::memcpy(&value.s_addr, record.data() + offset, sizeof value.s_addr);
        return std::string(inet_ntoa(value));
    };

    // The network: where the device really is, a loopback mask and router, the usual MTU.
    auto network = read(20, -1);
    EXPECT_EQ(address(network, kNetAddress), "127.0.0.7");
    EXPECT_EQ(address(network, kNetMask), "255.0.0.0");
    EXPECT_EQ(address(network, kNetGateway), "127.0.0.1");
    EXPECT_EQ(IntAt(network.data(), kNetPort), m_simulator.Port("dvr2"));
    EXPECT_EQ(IntAt(network.data(), kNetMtu), 1500);
    EXPECT_STREQ(reinterpret_cast<const char*>(network.data() + kNetHostName), "dvr2");

    // Each channel's streams as they are sent, in both layouts of the record; none beyond the
    // device's channels.
    struct Expected {
        int32_t resolution;
        int32_t kbps;
    };
    // Each tuple gives the command, the bytes per channel and where the second stream starts
    // within a channel's bytes. For command 68, channel 1's second stream is therefore at 88 +
    // kStreamNewPart.
    for (const auto& [command, partSize, subPart] : {std::tuple{68, 88, kStreamNewPart}, std::tuple{19, 396, kStreamOldPart}}) {
        const auto streams = read(command, -1);
        // Channels 0 and 1 exist; channel 2 is the first that does not, and its fields must all be
        // zero.
        for (int channel = 0; channel < 3; ++channel) {
            for (const auto& [offset, expected] : {std::pair{0, Expected{kResolution720p, 1024}},
                                                   std::pair{subPart, Expected{kResolutionCIF, 256}}}) {
                const uint8_t* part = streams.data() + channel * partSize + offset;
                const bool served = channel < 2;
                SCOPED_TRACE(testing::Message() << "record " << command << " channel " << channel << " part " << offset);
                EXPECT_EQ(IntAt(part, kStreamCompression), served ? 2 : 0);  // H.264
                EXPECT_EQ(IntAt(part, kStreamResolution), served ? expected.resolution : 0);
                EXPECT_EQ(IntAt(part, kStreamFrameRate), served ? 15 : 0);
                EXPECT_EQ(IntAt(part, kStreamKeyInterval), served ? 15 : 0);
                EXPECT_EQ(IntAt(part, kStreamBitRate), served ? expected.kbps : 0);
                EXPECT_EQ(part[kStreamVideo], served ? 1 : 0);
            }
        }
    }

    // The clock is the device's.
    const auto clock = read(18, -1);
    std::tm fields{};
    // std::tm counts years from 1900 and months from zero, so 2024 becomes 124 and January becomes
    // 0.
    fields.tm_year = IntAt(clock.data(), 0) - 1900;
    fields.tm_mon = IntAt(clock.data(), 4) - 1;
    fields.tm_mday = IntAt(clock.data(), 8);
    fields.tm_hour = IntAt(clock.data(), 16);
    fields.tm_min = IntAt(clock.data(), 20);
    fields.tm_sec = IntAt(clock.data(), 24);
    // Lets mktime work out whether summer time applies; a fixed 0 could put the result an hour
    // off.
    fields.tm_isdst = -1;
    // Time passes between reading the record and asking the device, so a few seconds of difference
    // are allowed.
    EXPECT_LE(std::abs(std::mktime(&fields) - m_simulator.Device("dvr2")->Now()), 5);

    // A read after a write gives what was written.
    auto write = [&](int32_t command, int32_t channel, const std::vector<uint8_t>& data) {
        ConfigRequest config{command, channel, static_cast<int32_t>(data.size())};
        std::vector<uint8_t> body(sizeof config);
        std::memcpy(body.data(), &config, sizeof config);
        body.insert(body.end(), data.begin(), data.end());
        Request(fd.Get(), kConfigSet, body, status);
        EXPECT_EQ(status, kOk) << command;
    };
    const int32_t mtu = 9000;
    // Only the MTU changes in the record read earlier, so comparing the whole record afterwards
    // also shows that the other fields survive the write.
    std::memcpy(network.data() + kNetMtu, &mtu, sizeof mtu);
    write(20, -1, network);
    EXPECT_EQ(read(20, -1), network);
    // Naming one channel returns that channel's part alone, so the bit rate offset counts from the
    // start of the answer.
    auto stream = read(68, 1);
    const int32_t kbps = 512;
    std::memcpy(stream.data() + kStreamBitRate, &kbps, sizeof kbps);
    write(68, 1, stream);
    EXPECT_EQ(IntAt(read(68, 1).data(), kStreamBitRate), 512);
    auto names = read(kCfgChannelNames, -1);
    // One slot into the block is the second channel's name; the other names go back as they were
    // read.
    CopyText(reinterpret_cast<char*>(names.data() + kChannelNameSlot), kChannelNameSlot, "Gate");
    write(kCfgChannelNames, -1, names);
    EXPECT_STREQ(reinterpret_cast<const char*>(read(kCfgChannelNames, -1).data() + kChannelNameSlot), "Gate");
}

TEST_F(KorvanetFrontEndTest, OversizedFrameClosesTheConnection)
{
    CSocketFd fd = Connect();
    // Only a header is sent, announcing a payload one above the limit. The server has to refuse on
    // the announced length, without a login and without any payload.
    FrameHeader header{kMagic, kLogin, 0, 1, kMaxPayload + 1};
    ASSERT_TRUE(SendAll(fd.Get(), &header, sizeof header));
    FrameHeader answer{};
    std::vector<uint8_t> payload;
    EXPECT_FALSE(RecvMessage(fd.Get(), answer, payload));
}

TEST_F(KorvanetFrontEndTest, ControlSocketTakesTextCommands)
{
    std::string error;
    // Port 0 lets the system choose a free port, so the real one is read back from ControlPort().
    ASSERT_TRUE(m_simulator.StartControl(0, error)) << error;
    CSocketFd fd = ConnectLoopback("127.0.0.1", m_simulator.ControlPort(), 2000, &error);
    ASSERT_TRUE(fd.Valid()) << error;
    const std::string command = "alarm dvr1 motion 1 on\n";
    ASSERT_TRUE(SendAll(fd.Get(), command.data(), command.size()));
    // Two bytes for the answer and a third that stays zero, so the buffer can be compared as a
    // string. Whatever follows OK is left unread.
    char answer[3] = {};
    ASSERT_TRUE(RecvAll(fd.Get(), answer, 2));
    EXPECT_STREQ(answer, "OK");
    // Checked only after the answer has arrived, so that the command has been handled by then.
    EXPECT_EQ(m_simulator.Device("dvr1")->AlarmStates(devsim::kSimAlarmMotion)[1], 1);
}

}  // namespace
