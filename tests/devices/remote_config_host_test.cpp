// The remote-configuration host answers the device summary from the store, turns every other
// read and write into a request with a buffer of its own of the right size, waits for that
// request's own reply (bounded, never nested), and keeps a timed-out buffer alive for its reply.
#include "DevicesFixture.h"

#include "core/hub/ProcessCmd.h"
#include "core/util/CIdRegistry.h"
#include "devices/remote/CSubRemoteCfg.h"
#include "devices/remote/RemoteDeviceSummary.h"
#include "engine/router/CCommandBus.h"
#include "support/TestWait.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstring>
#include <functional>
#include <vector>

namespace {

// Plays the engine: records each request and answers it when the test says how.
class RemoteConfigHostTest : public DevicesFixture {
protected:
    void SetUp() override
    {
        DevicesFixture::SetUp();
        CCommandBus::Install([this](PROCESS_MSG& msg) {
            msg.id = ++m_lastId;
            m_requests.push_back(msg);
            if (m_answer) {
                const PROCESS_MSG request = msg;
                // Answered from the event loop, as the reply pump would be, after the send returned.
                QTimer::singleShot(0, m_host.get(), [this, request] { m_answer(request); });
            }
            return 0;
        });
        m_host = std::make_unique<CSubRemoteCfg>();
        m_host->SetReplyTimeoutMs(5000);
        // Until a test says otherwise the device refuses everything (Setrix reads on refresh).
        m_answer = [this](const PROCESS_MSG& request) { m_host->OnConfigReply(request.id, -1); };
    }
    void TearDown() override
    {
        m_host.reset();
        CCommandBus::Install(nullptr);
        DevicesFixture::TearDown();
    }
    // The engine's side: the buffer the request names.
    static std::vector<uint8_t> RequestBuffer(const PROCESS_MSG& request, uint8_t** at = nullptr)
    {
        size_t size = 0;
        auto* buffer = static_cast<uint8_t*>(CIdRegistry::Instance().Buffer(
            static_cast<uint32_t>(request.Get(MsgRemoteConfig::BufferId)), &size));
        if (at)
            *at = buffer;
        return buffer ? std::vector<uint8_t>(buffer, buffer + size) : std::vector<uint8_t>();
    }

    std::unique_ptr<CSubRemoteCfg> m_host;
    std::vector<PROCESS_MSG> m_requests;
    std::function<void(const PROCESS_MSG&)> m_answer;
    int m_lastId = 0;
};

TEST_F(RemoteConfigHostTest, SummaryComesFromTheStoreWithoutAskingTheDevice)
{
    DEVICE_INFO d = Device("dvr", DEVICE_TYPE_DVR, 16, 4);
    d.AlarmOutChannel = 1;
    d.DigitChannel = 2;
    d.capabilityByte = 7;
    d.svacCapable = 0;
    const int id = m_store->AddDevice(&d);
    m_host->SetDevice(id);
    m_requests.clear();

    uint8_t buffer[32];
    std::memset(buffer, 0xAA, sizeof buffer);
    ASSERT_EQ(RemoteCfgGetCallback(0, 0, 24, buffer, m_host.get(), 0), 0);
    REMOTE_DEVICE_SUMMARY s{};
    std::memcpy(&s, buffer, sizeof s);
    EXPECT_EQ(s.videoChannels, 16);
    EXPECT_EQ(s.alarmInputs, 4);
    EXPECT_EQ(s.alarmOutputs, 1);
    EXPECT_EQ(s.digitChannels, 2);
    EXPECT_EQ(s.deviceType, 0);
    EXPECT_EQ(s.capabilityByte, 7);
    EXPECT_EQ(s.svacCapable, 0);
    EXPECT_EQ(s.reserved[0] | s.reserved[1], 0);
    EXPECT_EQ(buffer[24], 0xAA);  // nothing past the summary
    EXPECT_TRUE(m_requests.empty());

    EXPECT_EQ(RemoteCfgGetCallback(0, 0, 23, buffer, m_host.get(), 0), -1);  // too small
    EXPECT_EQ(RemoteCfgGetCallback(0, 0, 24, buffer, nullptr, 0), -1);      // no host
    EXPECT_EQ(RemoteCfgSetCallback(22, 0, buffer, nullptr, 0, 24), -1);
    m_store->DeleteDevice(id);
    EXPECT_EQ(RemoteCfgGetCallback(0, 0, 24, buffer, m_host.get(), 0), -1);
}

TEST_F(RemoteConfigHostTest, ReadsAndWritesTravelInSizedBuffersAndReturnTheirOwnResults)
{
    m_host->SetDevice(9);
    m_answer = [this](const PROCESS_MSG& request) {
        uint8_t* at = nullptr;
        const std::vector<uint8_t> bytes = RequestBuffer(request, &at);
        int result = 0;
        if (request.type == CMD_CFG_GET && request.Get(MsgRemoteConfig::Channel) == 3)
            std::memset(at, 0x5C, bytes.size());
        else if (request.type == CMD_CFG_GET)
            result = -1;
        else
            result = bytes == std::vector<uint8_t>(40, 0x11) ? 0 : -1;
        m_host->OnConfigReply(request.id, result);
    };

    std::vector<uint8_t> block(40, 0);
    ASSERT_EQ(RemoteCfgGetCallback(22, 3, 40, block.data(), m_host.get(), 7), 0);
    EXPECT_EQ(block, std::vector<uint8_t>(40, 0x5C));
    ASSERT_EQ(m_requests.size(), 1u);
    const PROCESS_MSG& get = m_requests[0];
    EXPECT_EQ(get.type, CMD_CFG_GET);
    EXPECT_EQ(get.kind, MSG_KIND_REQUEST);
    EXPECT_EQ(get.Get(MsgRemoteConfig::DeviceId), 9);
    EXPECT_EQ(get.Get(MsgRemoteConfig::ConfigCommand), 22);
    EXPECT_EQ(get.Get(MsgRemoteConfig::Channel), 3);
    EXPECT_EQ(get.Get(MsgRemoteConfig::ExtraValue), 7);

    // A failed read leaves Setrix's buffer alone; the next write returns its own success.
    std::vector<uint8_t> other(40, 0x33);
    EXPECT_EQ(RemoteCfgGetCallback(22, 1, 40, other.data(), m_host.get(), 0), -1);
    EXPECT_EQ(other, std::vector<uint8_t>(40, 0x33));
    std::vector<uint8_t> data(40, 0x11);
    EXPECT_EQ(RemoteCfgSetCallback(22, 1, data.data(), m_host.get(), 0, 40), 0);
    EXPECT_EQ(m_requests.back().type, CMD_CFG_SET);
    std::vector<uint8_t> wrong(40, 0x12);
    EXPECT_EQ(RemoteCfgSetCallback(22, 1, wrong.data(), m_host.get(), 0, 40), -1);
    EXPECT_EQ(RemoteCfgGetCallback(22, 1, 0, other.data(), m_host.get(), 0), -1);  // no size, no request
    EXPECT_EQ(m_requests.size(), 4u);
}

TEST_F(RemoteConfigHostTest, SetDataIsCopiedBeforeTheCallbackReturns)
{
    m_host->SetDevice(9);
    std::vector<uint8_t> data(16, 0x42);
    const uint8_t* seenAt = nullptr;
    std::vector<uint8_t> seen;
    m_answer = [&](const PROCESS_MSG& request) {
        uint8_t* at = nullptr;
        seen = RequestBuffer(request, &at);
        seenAt = at;
        m_host->OnConfigReply(request.id, 0);
    };
    ASSERT_EQ(RemoteCfgSetCallback(22, 0, data.data(), m_host.get(), 0, 16), 0);
    // The engine saw the host's own copy of the bytes, never Setrix's memory, and the copy is
    // released once answered.
    EXPECT_EQ(seen, data);
    EXPECT_NE(seenAt, data.data());
    size_t size = 0;
    EXPECT_EQ(CIdRegistry::Instance().Buffer(static_cast<uint32_t>(m_requests[0].Get(MsgRemoteConfig::BufferId)), &size),
              nullptr);
}

TEST_F(RemoteConfigHostTest, AWaitTimesOutIsNotReenteredAndItsBufferOutlivesIt)
{
    m_host->SetDevice(9);
    m_answer = nullptr;
    m_host->SetReplyTimeoutMs(50);
    const size_t idsBefore = CIdRegistry::Instance().Count();
    int nested = 1;
    std::vector<uint8_t> block(8, 0);
    // No answer: a request from inside the wait is refused, the wait ends by its time-out.
    QTimer::singleShot(0, m_host.get(), [&] {
        std::vector<uint8_t> inner(8, 0);
        nested = RemoteCfgGetCallback(22, 0, 8, inner.data(), m_host.get(), 0);
    });
    EXPECT_EQ(RemoteCfgGetCallback(22, 0, 8, block.data(), m_host.get(), 0), -1);
    EXPECT_EQ(nested, -1);
    ASSERT_EQ(m_requests.size(), 1u);  // the nested call sent nothing

    // The late reply lands in the host's kept buffer, which is then released.
    uint8_t* at = nullptr;
    ASSERT_EQ(RequestBuffer(m_requests[0], &at).size(), 8u);
    std::memset(at, 0x77, 8);
    EXPECT_EQ(block, std::vector<uint8_t>(8, 0));
    EXPECT_EQ(CIdRegistry::Instance().Count(), idsBefore + 1);
    m_host->OnConfigReply(m_requests[0].id, 0);
    EXPECT_EQ(CIdRegistry::Instance().Count(), idsBefore);
    m_host->OnConfigReply(12345, 0);  // an id nobody waits for
}

TEST_F(RemoteConfigHostTest, AWaitEndsWhenTheProgramQuitsAndTheWindowAnswersMeanwhile)
{
    m_host->SetDevice(9);
    m_answer = nullptr;  // the device never answers
    m_host->SetReplyTimeoutMs(20000);

    testwait::EventLoopProbe probe;
    int result = 1;
    qint64 waitedMs = -1;
    // The page reads a block from inside the program's event loop, as Setrix does on a click;
    // the operator closes the program while the read waits.
    QTimer::singleShot(0, m_host.get(), [&] {
        QElapsedTimer waited;
        waited.start();
        std::vector<uint8_t> block(40, 0);
        result = RemoteCfgGetCallback(22, 1, 40, block.data(), m_host.get(), 0);
        waitedMs = waited.elapsed();
    });
    // Three seconds of waiting to measure, so that one late tick on a loaded machine is not read
    // as a loop that stopped answering; a wait that blocked the loop would hold this quit too.
    QTimer::singleShot(3000, qApp, [] { QCoreApplication::exit(0); });
    probe.Start();
    QApplication::exec();
    probe.Stop();

    EXPECT_EQ(result, -1);
    ASSERT_GE(waitedMs, 0);
    EXPECT_LT(waitedMs, 10000) << "the wait ended with the program, not with its time-out";
    EXPECT_LT(probe.StalledShare(), testwait::EventLoopProbe::kNotAnswering)
        << "longest gap " << probe.LongestGapMs() << " ms of " << probe.MeasuredMs();
    // The abandoned request's buffer stays alive for a late reply, which is then let go.
    ASSERT_EQ(m_requests.size(), 1u);
    EXPECT_FALSE(RequestBuffer(m_requests[0]).empty());
    m_host->OnConfigReply(m_requests[0].id, 0);
    EXPECT_TRUE(RequestBuffer(m_requests[0]).empty());
}

}  // namespace
