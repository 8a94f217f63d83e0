// The configuration handle: its requests, the signals its replies become, the decoder screen
// division, and configuration buffers that stay the handle's until their reply.

#include "HandleFixture.h"

#include <QSignalSpy>

#include <cstring>

namespace {

// Plays the engine's part for the configuration handle. Requests the handle sends land in m_sink;
// a test takes one or builds its own, turns it into a reply with ReplyTo and passes both to
// OnResult. The outcome is then read from the emitted signals, from the decoder screen number in
// the store, or from the buffers in CIdRegistry. The handle and the registry are shared instances,
// so the buffer test compares counts with a starting value.
class ConfigureHandleTest : public HandleFixture {
protected:
    static PROCESS_MSG ReplyTo(const PROCESS_MSG& request, int result)
    {
        // Copying the request keeps its id and fields, so a test sets just the fields in which a
        // reply should differ.
        PROCESS_MSG r = request;
        r.kind = MSG_KIND_REPLY;
        r.result = result;
        return r;
    }
    CConfigureHandle* Cfg() { return CConfigureHandle::Instance(); }
};

TEST_F(ConfigureHandleTest, DecoderCommandsCarryTheirFields)
{
    // Four different values, so a swapped argument shows: camera device 5, its channel 2, decoder
    // 9, its output 3.
    Cfg()->LinkDecoderChannel(5, 2, 9, 3);
    Cfg()->SetDecoderScreenDiv(9, 1, 6);
    Cfg()->RefreshChannelName(5);
    const auto sent = m_sink.Take();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].type, CMD_DEC_LINK_CAMERA);
    EXPECT_EQ(sent[0].Get(MsgDecoderLink::DecoderId), 9);
    EXPECT_EQ(sent[0].Get(MsgDecoderLink::OutputChannel), 3);
    EXPECT_EQ(sent[0].Get(MsgDecoderLink::CameraDeviceId), 5);
    EXPECT_EQ(sent[0].Get(MsgDecoderLink::CameraChannel), 2);
    EXPECT_EQ(sent[1].type, CMD_DEC_SET_DIVISION);
    EXPECT_EQ(sent[1].Get(MsgDecoderDivision::DecoderId), 9);
    EXPECT_EQ(sent[1].Get(MsgDecoderDivision::Mode), 1);
    EXPECT_EQ(sent[1].Get(MsgDecoderDivision::Window), 6);
    EXPECT_EQ(sent[2].type, CMD_REFRESH_CHANNEL_NAMES);
    EXPECT_EQ(sent[2].Get(MsgDevice::DeviceId), 5);
    for (const PROCESS_MSG& m : sent)
        EXPECT_EQ(m.kind, MSG_KIND_REQUEST);
}

TEST_F(ConfigureHandleTest, RepliesBecomeTheirSignals)
{
    // The decoder must exist in the store, where its screen number is kept.
    const int decoder = AddDevice(true, false, DEVICE_TYPE_DECODER);
    QSignalSpy names(Cfg(), &CConfigureHandle::sig_RefreshChannelName);
    QSignalSpy read(Cfg(), &CConfigureHandle::updateDigiChTourCfg);
    QSignalSpy written(Cfg(), &CConfigureHandle::digiChTourSeted);
    QSignalSpy division(Cfg(), &CConfigureHandle::refreshDecodeScreenDiv);

    PROCESS_MSG refresh = PROCESS_MSG::Make(CMD_REFRESH_CHANNEL_NAMES, MSG_KIND_REQUEST);
    refresh.Set(MsgDevice::DeviceId, 5);
    // A failed refresh emits nothing, while a failed output read or write below still emits, with
    // false.
    Cfg()->OnResult(refresh, ReplyTo(refresh, -1));
    EXPECT_EQ(names.count(), 0);
    Cfg()->OnResult(refresh, ReplyTo(refresh, 0));
    ASSERT_EQ(names.count(), 1);
    EXPECT_EQ(names.at(0).at(0).toInt(), 5);

    // For output commands 1 is success and -1 failure; the name refresh above succeeds with 0.
    for (int result : {1, -1}) {
        PROCESS_MSG get = PROCESS_MSG::Make(CMD_DEC_GET_OUTPUT, MSG_KIND_REQUEST);
        Cfg()->OnResult(get, ReplyTo(get, result));
        PROCESS_MSG set = PROCESS_MSG::Make(CMD_DEC_SET_OUTPUT, MSG_KIND_REQUEST);
        Cfg()->OnResult(set, ReplyTo(set, result));
    }
    ASSERT_EQ(read.count(), 2);
    EXPECT_TRUE(read.at(0).at(0).toBool());
    EXPECT_FALSE(read.at(1).at(0).toBool());
    ASSERT_EQ(written.count(), 2);
    EXPECT_TRUE(written.at(0).at(0).toBool());
    EXPECT_FALSE(written.at(1).at(0).toBool());

    // Screen division: a successful read records 4 or 1; a failure keeps what is known.
    PROCESS_MSG div = PROCESS_MSG::Make(CMD_DEC_GET_DIVISION, MSG_KIND_REQUEST);
    div.Set(MsgDecoderDivision::DecoderId, decoder);
    PROCESS_MSG four = ReplyTo(div, 1);
    // Window 1 is recorded as 4 screens. The last division reply below leaves Window as Make()
    // gave it and is recorded as 1.
    four.Set(MsgDecoderDivision::Window, 1);
    Cfg()->OnResult(div, four);
    EXPECT_EQ(m_store->GetDecoderScreenNum(decoder), 4);
    Cfg()->OnResult(div, ReplyTo(div, -1));
    EXPECT_EQ(m_store->GetDecoderScreenNum(decoder), 4);
    PROCESS_MSG link = PROCESS_MSG::Make(CMD_DEC_LINK_CAMERA, MSG_KIND_REQUEST);
    link.Set(MsgDecoderLink::DecoderId, decoder);
    Cfg()->OnResult(link, ReplyTo(link, 1));  // a link's reply carries no division
    EXPECT_EQ(m_store->GetDecoderScreenNum(decoder), 4);
    Cfg()->OnResult(link, ReplyTo(link, -1));
    Cfg()->OnResult(div, ReplyTo(div, 1));
    EXPECT_EQ(m_store->GetDecoderScreenNum(decoder), 1);
    // Five replies went in for this decoder, two of them failures, and three signals come out.
    ASSERT_EQ(division.count(), 3);
    for (const auto& args : division)
        EXPECT_EQ(args.at(0).toInt(), decoder);
}

TEST_F(ConfigureHandleTest, LoginOfADecoderReadsItsDivisionBeforeTheSignal)
{
    const int decoder = AddDevice(true, false, DEVICE_TYPE_DECODER);
    const int camera = AddDevice(true, false, DEVICE_TYPE_IPC);
    std::vector<std::string> order;
    // Declared after `order`, so it is destroyed first and its connection goes with it. The shared
    // handle then cannot call a lambda that refers to dead locals.
    QObject receiver;
    QObject::connect(Cfg(), &CConfigureHandle::sig_deviceLogined, &receiver, [&](int id) {
        // Runs inside the emit, so the number of sent requests shows what had left before the
        // signal.
        order.push_back("signal " + std::to_string(id) + " after " + std::to_string(m_sink.Sent().size()));
    });
    Cfg()->OnDeviceLogined(decoder);
    Cfg()->OnDeviceLogined(camera);
    // The decoder's signal sees its division request already sent. The camera's sees the same
    // count of 1, because a camera login sends none.
    EXPECT_EQ(order, (std::vector<std::string>{"signal " + std::to_string(decoder) + " after 1",
                                               "signal " + std::to_string(camera) + " after 1"}));
    ASSERT_EQ(m_sink.Types(), std::vector<int>{CMD_DEC_GET_DIVISION});
}

TEST_F(ConfigureHandleTest, ConfigurationBuffersStayTheHandlesUntilTheirReply)
{
    QSignalSpy done(Cfg(), &CConfigureHandle::sig_DevConfigResult);
    // A starting value, since the registry may already hold ids from elsewhere.
    const size_t before = CIdRegistry::Instance().Count();
    // Device 4, channel 1, command 17, a 64-byte buffer and extra value 9. The returned id
    // identifies the request; the buffer has an id of its own in the message.
    const int id = Cfg()->GetDevConfig(4, 1, 17, 64, 9);
    const PROCESS_MSG get = m_sink.Take().at(0);
    EXPECT_EQ(get.type, CMD_CFG_GET);
    EXPECT_EQ(get.id, id);  // the id the reply will carry
    EXPECT_EQ(get.Get(MsgRemoteConfig::DeviceId), 4);
    EXPECT_EQ(get.Get(MsgRemoteConfig::Channel), 1);
    EXPECT_EQ(get.Get(MsgRemoteConfig::ConfigCommand), 17);
    EXPECT_EQ(get.Get(MsgRemoteConfig::ExtraValue), 9);

    // The engine fills the buffer its id names, then replies.
    size_t size = 0;
    auto* buffer = static_cast<char*>(CIdRegistry::Instance().Buffer(static_cast<uint32_t>(get.Get(MsgRemoteConfig::BufferId)), &size));
    ASSERT_NE(buffer, nullptr);
    ASSERT_EQ(size, 64u);
    std::memcpy(buffer, "page", 4);
    QByteArray bytes;
    // Refused while the engine may still be writing. A refused take must not use up the buffer, as
    // the same call succeeds after the reply.
    EXPECT_FALSE(Cfg()->TakeBuffer(id, &bytes));  // not answered yet
    Cfg()->OnResult(get, ReplyTo(get, 0));
    ASSERT_EQ(done.count(), 1);
    EXPECT_EQ(done.at(0).at(0).toInt(), id);
    EXPECT_EQ(done.at(0).at(2).toInt(), 0);
    ASSERT_TRUE(Cfg()->TakeBuffer(id, &bytes));
    // All 64 bytes come back, not just the 4 that were written.
    EXPECT_EQ(bytes.size(), 64);
    EXPECT_EQ(bytes.left(4), QByteArray("page"));
    // A buffer can be taken once; the count below shows that taking it also frees its registry
    // entry.
    EXPECT_FALSE(Cfg()->TakeBuffer(id, &bytes));
    EXPECT_EQ(CIdRegistry::Instance().Count(), before);

    // A caller that gave up: the engine still writes into live memory, nobody gets the bytes.
    const int write = Cfg()->SetDevConfig(4, 1, 17, QByteArray("data"), 0);
    const PROCESS_MSG set = m_sink.Take().at(0);
    // Gives up the caller's claim but not the memory: the lookup below still finds "data" under
    // the buffer's id.
    Cfg()->ForgetBuffer(write);
    buffer = static_cast<char*>(CIdRegistry::Instance().Buffer(static_cast<uint32_t>(set.Get(MsgRemoteConfig::BufferId)), &size));
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(QByteArray(buffer, 4), QByteArray("data"));
    PROCESS_MSG setReply = ReplyTo(set, 0);
    // With the buffer id cleared in the reply, the handle has to find the buffer without it. The
    // lookup after OnResult must give null, so a forgotten buffer is released by its reply.
    setReply.Set(MsgRemoteConfig::BufferId, 0);
    Cfg()->OnResult(set, setReply);
    EXPECT_FALSE(Cfg()->TakeBuffer(write, &bytes));
    EXPECT_EQ(CIdRegistry::Instance().Buffer(static_cast<uint32_t>(set.Get(MsgRemoteConfig::BufferId)), &size), nullptr);
    EXPECT_EQ(CIdRegistry::Instance().Count(), before);

    // A decoder output read gets a whole output record.
    const int out = Cfg()->GetDigiChTourCfg(9, 2);
    const PROCESS_MSG dec = m_sink.Take().at(0);
    EXPECT_EQ(dec.Get(MsgDecoderOutput::DecoderId), 9);
    EXPECT_EQ(dec.Get(MsgDecoderOutput::OutputChannel), 2);
    // The caller passes no size for this read; the handle picks the record size itself.
    ASSERT_NE(CIdRegistry::Instance().Buffer(static_cast<uint32_t>(dec.Get(MsgDecoderOutput::BufferId)), &size), nullptr);
    EXPECT_EQ(size, static_cast<size_t>(DECODER_OUTPUT_RECORD_SIZE));
    // Result 1 completes this read, where the configuration read above was answered with 0. Either
    // way the buffer can be taken afterwards.
    Cfg()->OnResult(dec, ReplyTo(dec, 1));
    ASSERT_TRUE(Cfg()->TakeBuffer(out, &bytes));
    EXPECT_EQ(bytes.size(), DECODER_OUTPUT_RECORD_SIZE);
}

}  // namespace
