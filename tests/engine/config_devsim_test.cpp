// The configuration module end to end: PTZ commands reach devsim through Qarnsdk and the
// presets and cruises of the store stay in step; a device search finds devsim's devices.
#include "DevsimFixture.h"

#if defined(ORVANE_ENGINE_E2E)

namespace {

class ConfigDevsimTest : public DevsimFixture {
protected:
    static PROCESS_MSG Ptz(int command, int device, int channel)
    {
        PROCESS_MSG m = PROCESS_MSG::Make(command, MSG_KIND_REQUEST);
        m.Set(MsgPtzCruise::DeviceId, device);
        m.Set(MsgPtzCruise::Channel, channel);
        return m;
    }
};

TEST_F(ConfigDevsimTest, PtzReachesTheDeviceAndPresetsStayInStep)
{
    const int id = AddDevice("dvr1");
    auto device = m_simulator->Device("dvr1");
    // Not logged in: 261 logs the device in first, then turns the camera.
    PROCESS_MSG pan = Ptz(261, id, 1);
    pan.Set(MsgPtzControl::PtzCode, PTZ_CODE_CRUISE);
    pan.Set(MsgPtzControl::SpeedOrArgument, 1);
    ASSERT_EQ(Send(pan)->reply.result, 0);
    EXPECT_EQ(State(id), DEVICE_STATE_LOGGED_IN);
    ASSERT_FALSE(device->PtzLog().empty());
    EXPECT_EQ(device->PtzLog().back().channel, 1);

    PROCESS_MSG move = Ptz(259, id, 1);
    move.Set(MsgPtzControl::PtzCode, PTZ_CODE_LEFT);
    move.Set(MsgPtzControl::SpeedOrArgument, 4);
    ASSERT_EQ(Send(move)->reply.result, 0);
    EXPECT_EQ(device->PtzLog().back().command, 2);

    PROCESS_MSG add = Ptz(253, id, 1);
    add.Set(MsgPtzPreset::Preset, 6);
    add.SetText("Gate");
    ASSERT_EQ(Send(add)->reply.result, 0);
    PTZ_PRESET stored{};
    EXPECT_TRUE(device->HasPreset(1, 6));
    EXPECT_TRUE(m_store->GetPreset(MakeChannelKey(id, 1), 6, &stored));

    PROCESS_MSG point = Ptz(256, id, 1);
    point.Set(MsgPtzCruise::Cruise, 1);
    point.Set(MsgPtzCruise::Preset, 6);
    ASSERT_EQ(Send(point)->reply.result, 0);
    std::vector<PTZ_PRESET> points;
    EXPECT_EQ(m_store->GetCruisePointVector(MakeChannelKey(id, 1), 1, &points), 1);

    PROCESS_MSG del = Ptz(254, id, 1);
    del.Set(MsgPtzPreset::Preset, 6);
    ASSERT_EQ(Send(del)->reply.result, 0);
    EXPECT_FALSE(device->HasPreset(1, 6));
    EXPECT_FALSE(m_store->GetPreset(MakeChannelKey(id, 1), 6, &stored));
    EXPECT_EQ(m_store->GetCruisePointVector(MakeChannelKey(id, 1), 1, &points), 0);

    PROCESS_MSG bad = Ptz(259, id, 9);  // devsim has 4 channels
    bad.Set(MsgPtzControl::PtzCode, PTZ_CODE_UP);
    EXPECT_EQ(Send(bad)->reply.result, -1);
}

TEST_F(ConfigDevsimTest, SearchFindsTheSimulatorsDevices)
{
    PROCESS_MSG search = PROCESS_MSG::Make(CMD_SEARCH_DEVICES, MSG_KIND_NOTICE);
    m_shell->SendCommand(search);
    auto notice = m_shell->WaitForNotice(NOTICE_SEARCH_RESULT, 10000);  // the adapter listens 3 s
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->result, 1);
    EXPECT_EQ(notice->Get(MsgSearchResult::Factory), kQarnFactory);
    // The other families listen in turn; then the search ends.
    const auto end = WaitNotice(NOTICE_SEARCH_RESULT, [](const PROCESS_MSG& n) { return n.result != 0; }, 30000);
    ASSERT_TRUE(end) << "the search never ended";
    EXPECT_EQ(end->result, MsgSearchResult::kEnded);
    DEVICE_INFO found{};
    ASSERT_EQ(m_store->FirstSearchedDevice(&found, kQarnFactory), 0);
    EXPECT_STREQ(found.Adress, "127.0.0.1");
    EXPECT_EQ(found.Port, m_port);
    EXPECT_STREQ(found.UserName, "admin");
    // Only the simulator's device: nothing else on the machine was heard.
    EXPECT_NE(m_store->NextSearchedDevice(&found, kQarnFactory), 0) << found.Adress << ":" << found.Port;
    for (const int factory : {3, 6})
        EXPECT_NE(m_store->FirstSearchedDevice(&found, factory), 0) << found.Adress << ":" << found.Port;
}

}  // namespace

#endif
