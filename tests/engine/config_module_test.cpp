// The configuration module through the test shell over a fake adapter: PTZ presets and cruises
// in step with the store, run states, the parked login, device search, decoder settings, raw
// configuration pages and the SVAC check.
#include "LoginFixture.h"
#include "core/util/CIdRegistry.h"

#include <cstring>

namespace {

// Puts one device, known to both the fake adapter and the store, in front of the configuration
// module. A test sets the adapter's callbacks, sends commands through the shell, and then compares
// what the adapter was called with against what the store holds.
class ConfigModuleTest : public LoginFixture {
protected:
    // The base sets up the adapter and the store that the next two lines fill. The engine is not
    // started here, so a test can still add devices or adapters, or leave the device logged out.
    void SetUp() override
    {
        LoginFixture::SetUp();
        m_sdk.AddDevice(Model(8000));
        m_id = AddDevice("ptz", 8000);
    }
    // Leaves the device logged in and no old notices waiting. The state notice of the login may
    // come after its reply, so the shell settles first, and then what has gathered is drained;
    // otherwise a later wait could pick up a notice of the login.
    void StartAndLogIn()
    {
        StartEngine();
        ASSERT_EQ(Request(CMD_LOGIN_DEVICE, m_id)->reply.result, 0);
        ASSERT_TRUE(m_shell->Settle());
        m_shell->Notices();
        while (m_shell->WaitForNotice(NOTICE_DEVICE_STATE, 0)) {
        }
    }
    // Takes the message by value, so the id is written into the copy and the caller's message
    // stays unnumbered and can be sent again. Tests that need the id afterwards call SendCommand
    // themselves.
    std::optional<CTestShell::Reply> Send(PROCESS_MSG m)
    {
        m_shell->SendCommand(m);
        return m_shell->WaitForReply(m.id);
    }
    // The device and channel are set through the cruise layout whatever the command is, so the
    // tests count on the other PTZ layouts having these two fields in the same place.
    static PROCESS_MSG Ptz(int command, int device, int channel)
    {
        PROCESS_MSG m = PROCESS_MSG::Make(command, MSG_KIND_REQUEST);
        m.Set(MsgPtzCruise::DeviceId, device);
        m.Set(MsgPtzCruise::Channel, channel);
        return m;
    }
    QByteArray Key(int channel) const { return MakeChannelKey(m_id, channel); }
    int RunState(int channel) const { return Run(channel).state; }
    // The store's result is not looked at: the record starts as zeros, so a channel without a
    // stored state is meant to read as not running, with light and wiper off.
    PTZ_RUN_STATE Run(int channel) const
    {
        PTZ_RUN_STATE s{};
        m_store->GetPtzRunState(Key(channel), &s);
        return s;
    }
    int m_id = 0;
};

// 261 is missing from the list because it logs the device in instead of failing; a later test
// covers it. The empty call list shows that the refusal happens before the adapter is reached.
TEST_F(ConfigModuleTest, PtzNeedsALoggedInDevice)
{
    StartEngine();
    for (int command : {252, 253, 254, 255, 256, 257, 258, 259, 260, 268, 270, 271, 272}) {
        PROCESS_MSG m = Ptz(command, m_id, 0);
        auto reply = Send(m);
        ASSERT_TRUE(reply) << command;
        EXPECT_EQ(reply->reply.result, -1) << command;
    }
    EXPECT_TRUE(m_sdk.PtzCalls().empty());
    EXPECT_EQ(Send(Ptz(252, 999, 0))->reply.result, -1) << "no such device";
    EXPECT_EQ(Send(Ptz(267, m_id, 0))->reply.result, -1) << "a number the module does not handle";
}

TEST_F(ConfigModuleTest, PresetsAndCruisesStayInStepWithTheStore)
{
    // Stands in for the camera: a read of the presets gives numbers 1 and 2, and any other code is
    // simply accepted.
    m_sdk.onPtz = [](int32_t code, int32_t, void* answer) {
        if (code == PTZ_EXT_READ_PRESETS) {
            auto* list = static_cast<PTZ_PRESET_LIST*>(answer);
            list->count = 2;
            list->presets[0].number = 1;
            list->presets[1].number = 2;
        }
        return true;
    };
    StartAndLogIn();
    // 252 reads the list from the device and saves it, so preset 2 is now in the store although no
    // test step added it. The cruise below makes use of it.
    ASSERT_EQ(Send(Ptz(252, m_id, 2))->reply.result, 0);
    PTZ_PRESET read{};
    EXPECT_TRUE(m_store->GetPreset(Key(2), 2, &read));

    PROCESS_MSG add = Ptz(253, m_id, 2);
    add.Set(MsgPtzPreset::Preset, 7);
    add.Set(MsgPtzPreset::Speed, 5);
    add.Set(MsgPtzPreset::StayTime, 9);
    // The name is cut to 31 characters, which leaves room for the closing zero in 32 bytes. That
    // is why the stored text ends in the middle of a word, at "th".
    add.SetText("Gate with a name longer than thirty-two bytes");
    ASSERT_EQ(Send(add)->reply.result, 0);
    PTZ_PRESET p{};
    ASSERT_TRUE(m_store->GetPreset(Key(2), 7, &p));
    EXPECT_EQ(p.setting1, 5);
    EXPECT_EQ(p.setting2, 9);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(p.data)), "Gate with a name longer than th");
    auto calls = m_sdk.PtzCalls();
    EXPECT_EQ(calls.back().code, PTZ_EXT_ADD_PRESET);
    // The preset number travels in the second parameter, and the call is marked as an extended
    // one, unlike the plain codes sent by 261.
    EXPECT_EQ(calls.back().param.param2, 7);
    EXPECT_EQ(calls.back().extended, 1);

    // Builds cruise 1 from two points, preset 7 at index 0 and preset 2 at index 1. The call
    // checked afterwards is the second, so its parameters are cruise 1, preset 2, stay time 3,
    // speed 4 and index 1.
    for (int point = 0; point < 2; ++point) {
        PROCESS_MSG cp = Ptz(256, m_id, 2);
        cp.Set(MsgPtzCruise::Cruise, 1);
        cp.Set(MsgPtzCruise::Preset, point == 0 ? 7 : 2);
        cp.Set(MsgPtzCruise::StayTime, 3);
        cp.Set(MsgPtzCruise::Speed, 4);
        cp.Set(MsgPtzCruise::PointIndex, point);
        ASSERT_EQ(Send(cp)->reply.result, 0);
    }
    std::vector<PTZ_PRESET> points;
    EXPECT_EQ(m_store->GetCruisePointVector(Key(2), 1, &points), 2);
    calls = m_sdk.PtzCalls();
    EXPECT_EQ(calls.back().code, PTZ_EXT_ADD_CRUISE_POINT);
    EXPECT_EQ(calls.back().param.param1, 1);
    EXPECT_EQ(calls.back().param.param2, 2);
    EXPECT_EQ(calls.back().param.param3, 3);
    EXPECT_EQ(calls.back().param.param4, 4);
    EXPECT_EQ(calls.back().param.param5, 1);

    // Deleting preset 7 removes it from the store and from the cruise that uses it.
    PROCESS_MSG del = Ptz(254, m_id, 2);
    del.Set(MsgPtzPreset::Preset, 7);
    ASSERT_EQ(Send(del)->reply.result, 0);
    EXPECT_FALSE(m_store->GetPreset(Key(2), 7, &p));
    // One of the two points is left, the one that uses preset 2.
    EXPECT_EQ(m_store->GetCruisePointVector(Key(2), 1, &points), 1);

    // A point of a preset the store does not know: code 14 still goes out, the point goes.
    PROCESS_MSG delPoint = Ptz(257, m_id, 2);
    delPoint.Set(MsgPtzCruise::Cruise, 1);
    delPoint.Set(MsgPtzCruise::Preset, 2);
    m_store->DelPreset(Key(2), &p);  // make sure 2 is unknown
    // Setting the number alone is enough to name the preset to be deleted under this channel's
    // key.
    PTZ_PRESET two{};
    two.number = 2;
    m_store->DelPreset(Key(2), &two);
    ASSERT_EQ(Send(delPoint)->reply.result, 0);
    EXPECT_EQ(m_sdk.PtzCalls().back().code, PTZ_EXT_DELETE_CRUISE_POINT);
    EXPECT_EQ(m_store->GetCruisePointVector(Key(2), 1, &points), 0);

    // The cruise has no points left in the store by now, yet the clear command must still be sent
    // to the device.
    PROCESS_MSG clear = Ptz(258, m_id, 2);
    clear.Set(MsgPtzCruise::Cruise, 1);
    ASSERT_EQ(Send(clear)->reply.result, 0);
    EXPECT_EQ(m_sdk.PtzCalls().back().code, PTZ_EXT_CLEAR_CRUISE);
    EXPECT_EQ(m_sdk.PtzCalls().back().param.param1, 1);
}

TEST_F(ConfigModuleTest, RunStatesFollowThePtzCommands)
{
    StartAndLogIn();
    // The light (auxiliary 2) and the wiper (auxiliary 1) are kept beside the mode.
    struct Case {
        // The rows build on each other: each starts from the state the row before it left in the
        // store, so they cannot be reordered freely. The cruise started in the third row, for
        // instance, is still the run state in the fourth and fifth, and ends with the sixth.
        int code;
        int argument;
        // A cruise is ended by its own code with the stop flag set, while the line scan, pan
        // cruise and pattern rows use a separate stop code.
        bool stop;
        int runState;
        // Where the argument should arrive at the adapter. Going to a preset puts it in the second
        // parameter, so argument 4 gives 0 and 4; a cruise, pattern or auxiliary switch puts it in
        // the first.
        int param1;
        int param2;
        // The light is expected in value1 of the stored state and the wiper in value2. Auxiliary 3
        // changes neither, as the last row shows.
        int light;
        int wiper;
    } cases[] = {
        {PTZ_CODE_LINE_SCAN_START, 0, false, PTZ_RUN_LINE_SCAN, 0, 0, 0, 0},
        {PTZ_CODE_LINE_SCAN_STOP, 0, false, PTZ_RUN_NONE, 0, 0, 0, 0},
        {PTZ_CODE_CRUISE, 3, false, PTZ_RUN_CRUISE, 3, 0, 0, 0},
        {PTZ_CODE_AUX_ON, 2, false, PTZ_RUN_CRUISE, 2, 0, 1, 0},  // the light leaves the mode
        {PTZ_CODE_GOTO_PRESET, 4, false, PTZ_RUN_CRUISE, 0, 4, 1, 0},  // leaves it
        {PTZ_CODE_CRUISE, 3, true, PTZ_RUN_NONE, 3, 0, 1, 0},
        {PTZ_CODE_PAN_CRUISE_START, 0, false, PTZ_RUN_PAN_CRUISE, 0, 0, 1, 0},
        {PTZ_CODE_PAN_CRUISE_STOP, 0, false, PTZ_RUN_NONE, 0, 0, 1, 0},
        {PTZ_CODE_PATTERN_RUN_START, 2, false, PTZ_RUN_PATTERN, 2, 0, 1, 0},
        {PTZ_CODE_PATTERN_RUN_STOP, 2, false, PTZ_RUN_NONE, 2, 0, 1, 0},
        {PTZ_CODE_AUX_ON, 1, false, PTZ_RUN_NONE, 1, 0, 1, 1},
        {PTZ_CODE_AUX_OFF, 2, false, PTZ_RUN_NONE, 2, 0, 0, 1},
        {PTZ_CODE_AUX_OFF, 1, false, PTZ_RUN_NONE, 1, 0, 0, 0},
        {PTZ_CODE_AUX_ON, 3, false, PTZ_RUN_NONE, 3, 0, 0, 0},  // no switch of the panel's
    };
    for (const Case& k : cases) {
        PROCESS_MSG m = Ptz(261, m_id, 1);
        m.Set(MsgPtzControl::PtzCode, k.code);
        m.Set(MsgPtzControl::SpeedOrArgument, k.argument);
        m.Set(MsgPtzControl::Stop, k.stop);
        ASSERT_EQ(Send(m)->reply.result, 0) << k.code;
        EXPECT_EQ(RunState(1), k.runState) << k.code;
        EXPECT_EQ(Run(1).value1, k.light) << k.code << " " << k.argument;
        EXPECT_EQ(Run(1).value2, k.wiper) << k.code << " " << k.argument;
        const auto call = m_sdk.PtzCalls().back();
        EXPECT_EQ(call.code, k.code);
        EXPECT_EQ(call.extended, 0);
        EXPECT_EQ(call.param.param1, k.param1) << k.code;
        EXPECT_EQ(call.param.param2, k.param2) << k.code;
    }
    // A refused command leaves the run state.
    m_sdk.onPtz = [](int32_t, int32_t, void*) { return false; };
    // The table ended with nothing running, so a state saved before the device had agreed would
    // show up here as a line scan.
    PROCESS_MSG m = Ptz(261, m_id, 1);
    m.Set(MsgPtzControl::PtzCode, PTZ_CODE_LINE_SCAN_START);
    EXPECT_EQ(Send(m)->reply.result, -1);
    EXPECT_EQ(RunState(1), PTZ_RUN_NONE);
    PROCESS_MSG light = Ptz(261, m_id, 1);
    light.Set(MsgPtzControl::PtzCode, PTZ_CODE_AUX_ON);
    light.Set(MsgPtzControl::SpeedOrArgument, 2);
    EXPECT_EQ(Send(light)->reply.result, -1);
    EXPECT_EQ(Run(1).value1, 0) << "a light the device refused shows off";
}

TEST_F(ConfigModuleTest, MovementAndLensWords)
{
    StartAndLogIn();
    // A movement puts its speed in both parameters, so 6 arrives twice, and the stop flag is
    // passed along.
    PROCESS_MSG move = Ptz(259, m_id, 0);
    move.Set(MsgPtzControl::PtzCode, PTZ_CODE_LEFT);
    move.Set(MsgPtzControl::SpeedOrArgument, 6);
    move.Set(MsgPtzControl::Stop, 1);
    ASSERT_EQ(Send(move)->reply.result, 0);
    auto call = m_sdk.PtzCalls().back();
    EXPECT_EQ(call.param.param1, 6);
    EXPECT_EQ(call.param.param2, 6);
    EXPECT_EQ(call.param.stop, 1);
    // A lens command puts its speed in the second parameter only and leaves the first at 0.
    PROCESS_MSG lens = Ptz(260, m_id, 0);
    lens.Set(MsgPtzControl::PtzCode, PTZ_CODE_ZOOM_A);
    lens.Set(MsgPtzControl::SpeedOrArgument, 3);
    ASSERT_EQ(Send(lens)->reply.result, 0);
    call = m_sdk.PtzCalls().back();
    EXPECT_EQ(call.param.param1, 0);
    EXPECT_EQ(call.param.param2, 3);
    EXPECT_EQ(call.param.stop, 0);
}

TEST_F(ConfigModuleTest, PtzOnADeviceNotLoggedInLogsItInFirst)
{
    StartEngine();
    PROCESS_MSG m = Ptz(261, m_id, 0);
    m.Set(MsgPtzControl::PtzCode, PTZ_CODE_GOTO_PRESET);
    m.Set(MsgPtzControl::SpeedOrArgument, 5);
    // The command is parked while the login runs, so this context shows that the answer was made
    // from the parked message and not from the login's reply.
    m.context = 1234;
    m_shell->SendCommand(m);
    auto reply = m_shell->WaitForReply(m.id);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->reply.result, 0);
    EXPECT_EQ(reply->reply.context, 1234);
    EXPECT_EQ(State(m_id), DEVICE_STATE_LOGGED_IN);
    EXPECT_EQ(m_sdk.PtzCalls().back().param.param2, 5);
    EXPECT_TRUE(m_shell->WaitForNotice(NOTICE_DEVICE_STATE)) << "the login's own notice";

    // A failed login answers the parked command -1.
    m_sdk.AddDevice(Model(8001));
    // The adapter is given the plain model while the store holds the password "wrong", so the
    // login is refused.
    const int refused = AddDevice("refused", 8001, DEVICE_LOGIN_IP, "", nullptr, "wrong");
    // Both commands log the device in first, so both must be answered when that login fails.
    for (int command : {261, 273}) {
        PROCESS_MSG p = Ptz(command, refused, 0);
        EXPECT_EQ(Send(p)->reply.result, -1) << command;
    }
    EXPECT_TRUE(m_shell->Settle());
    // The failure path has to take the parked command out as well. A count left over here would
    // mean an entry that no later reply can clear.
    EXPECT_EQ(m_shell->Router().Module(MODULE_CONFIGURE)->ParkedCount(), 0u);
    EXPECT_EQ(m_shell->Router().Module(MODULE_CONFIGURE)->PendingRequestCount(), 0u);
}

TEST_F(ConfigModuleTest, SearchNoticesOncePerAnsweringAdapter)
{
    // A second adapter with factory number 6. The fixture's own adapter is given no search result,
    // so it takes part in the search without producing a notice.
    FakeDeviceSdk second(6);
    SEARCH_DEVICE_INFO found{};
    std::strcpy(found.ip, "127.0.0.5");
    std::strcpy(found.ip2, "127.0.0.5");
    std::strcpy(found.mac, "00:11:22:33:44:55");
    found.port = 37777;
    found.deviceType = DEVICE_TYPE_IPC;
    found.sdkType = 6;
    second.searchResult = std::vector<SEARCH_DEVICE_INFO>{found};
    // Added before the engine starts, so that the search finds both adapters in place.
    m_source.Add(&second);
    StartEngine();

    PROCESS_MSG search = PROCESS_MSG::Make(CMD_SEARCH_DEVICES, MSG_KIND_NOTICE);
    m_shell->SendCommand(search);
    auto notice = m_shell->WaitForNotice(NOTICE_SEARCH_RESULT);
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->result, 1);
    EXPECT_EQ(notice->Get(MsgSearchResult::Factory), 6);
    // After the last adapter, the end of the whole search.
    notice = m_shell->WaitForNotice(NOTICE_SEARCH_RESULT);
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->result, MsgSearchResult::kEnded);
    EXPECT_TRUE(m_shell->Settle());
    EXPECT_FALSE(m_shell->WaitForNotice(NOTICE_SEARCH_RESULT, 0));
    // The fixture's adapter was asked once, with a listening time of 3000 ms.
    EXPECT_EQ(m_sdk.SearchWaits(), std::vector<int32_t>{3000});
    DEVICE_INFO d{};
    ASSERT_EQ(m_store->FirstSearchedDevice(&d, 6), 0);
    // The search result holds no name and no user, so the address serves as the name and "admin"
    // is filled in.
    EXPECT_STREQ(d.DevName, "127.0.0.5");
    EXPECT_STREQ(d.MAC, "00:11:22:33:44:55");
    EXPECT_STREQ(d.UserName, "admin");
    EXPECT_EQ(d.Port, 37777);

    // Now neither adapter has an answer. A single notice with result -1 and factory 0 then closes
    // the search, and no separate end notice follows it.
    second.searchResult.reset();
    m_shell->SendCommand(search);
    notice = m_shell->WaitForNotice(NOTICE_SEARCH_RESULT);
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->result, -1);
    EXPECT_EQ(notice->Get(MsgSearchResult::Factory), 0);
    EXPECT_TRUE(m_shell->Settle());
    EXPECT_FALSE(m_shell->WaitForNotice(NOTICE_SEARCH_RESULT, 0));
    // The second adapter is a local of this test and goes before the fixture is torn down, so the
    // engine that may still use it has to end here.
    m_shell.reset();
}

// A device that does not answer holds only its own commands: while a preset set on device A
// waits for A, device B's movement, raw page, clock, channel names, decoder division and SVAC
// check, and the device search, are carried out and answered; A's next command waits behind its
// preset and follows it once A answers, and every request gets exactly one reply.
TEST_F(ConfigModuleTest, ADeviceThatDoesNotAnswerHoldsNoneOfTheOthersWork)
{
    m_sdk.AddDevice(Model(8001));
    const int other = AddDevice("other", 8001);
    m_sdk.searchResult = std::vector<SEARCH_DEVICE_INFO>{};
    // Accepts a read of any page without touching the buffer, which is enough for device B's
    // configuration commands to succeed.
    m_sdk.onGetConfig = [](int32_t, int32_t, int32_t, void*) { return true; };
    StartAndLogIn();
    ASSERT_EQ(Request(CMD_LOGIN_DEVICE, other)->reply.result, 0);
    ASSERT_TRUE(m_shell->Settle());
    m_shell->Notices();
    // The adapter sees login handles and not device ids, so the two handles tell later whose call
    // was made.
    const int32_t held = Handle(m_id);
    const int32_t answering = Handle(other);
    m_sdk.HoldCalls(held);
    struct Release {
        FakeDeviceSdk& sdk;
        ~Release() { sdk.ReleaseCalls(); }  // also when an assertion ends the test early
    } release{m_sdk};

    PROCESS_MSG preset = Ptz(CMD_PTZ_ADD_PRESET, m_id, 0);
    preset.Set(MsgPtzPreset::Preset, 3);
    m_shell->SendCommand(preset);
    // The next command for A is sent only when the preset is known to be inside the adapter;
    // otherwise the test might pass without A being blocked at all.
    ASSERT_TRUE(m_sdk.WaitCallHeld()) << "the preset never reached device A";
    PROCESS_MSG nextOnHeld = Ptz(CMD_PTZ_MOVE, m_id, 0);
    nextOnHeld.Set(MsgPtzControl::PtzCode, PTZ_CODE_UP);
    m_shell->SendCommand(nextOnHeld);

    // 16 bytes is the whole clock record, the least that the raw page command accepts for it.
    std::vector<uint8_t> page(16, 0);
    const uint32_t buffer = CIdRegistry::Instance().RegisterBuffer(page.data(), page.size());
    std::vector<PROCESS_MSG> requests;
    // A start and then a stop for the same camera. They must reach B in this order, or the camera
    // would go on turning.
    for (const int stop : {0, 1}) {
        PROCESS_MSG move = Ptz(CMD_PTZ_MOVE, other, 0);
        move.Set(MsgPtzControl::PtzCode, PTZ_CODE_UP);
        move.Set(MsgPtzControl::Stop, stop);
        requests.push_back(move);
    }
    PROCESS_MSG page262 = PROCESS_MSG::Make(CMD_CFG_GET, MSG_KIND_REQUEST);
    page262.Set(MsgRemoteConfig::DeviceId, other);
    page262.Set(MsgRemoteConfig::BufferId, static_cast<int32_t>(buffer));
    page262.Set(MsgRemoteConfig::ConfigCommand, DEV_CONFIG_CLOCK);
    requests.push_back(page262);
    for (const int command : {CMD_SYNC_TIME, CMD_REFRESH_CHANNEL_NAMES, CMD_DEC_GET_DIVISION, CMD_SVAC_CHECK}) {
        PROCESS_MSG m = PROCESS_MSG::Make(command, MSG_KIND_REQUEST);
        m.Set(MsgDevice::DeviceId, other);
        requests.push_back(m);
    }
    // Taken by reference so that the ids written by SendCommand stay in the vector for the waits
    // below.
    for (PROCESS_MSG& m : requests)
        m_shell->SendCommand(m);
    PROCESS_MSG search = PROCESS_MSG::Make(CMD_SEARCH_DEVICES, MSG_KIND_NOTICE);
    m_shell->SendCommand(search);

    // What B's device answers comes back at once, whatever A does.
    const int bound = 5000 * testwait::kSlowdown;
    for (const PROCESS_MSG& m : requests) {
        const auto reply = m_shell->WaitForReply(m.id, bound);
        ASSERT_TRUE(reply) << "command " << m.type << " to device B waited for device A";
        // Reading the decoder division reports success as 1, while the other commands sent to B
        // report it as 0.
        EXPECT_EQ(reply->reply.result, m.type == CMD_DEC_GET_DIVISION ? 1 : 0) << m.type;
    }
    ASSERT_TRUE(m_shell->WaitForNotice(NOTICE_SEARCH_RESULT, bound)) << "the search waited for device A";
    std::vector<int32_t> moves;
    // A call on any handle but B's is noted as -1, so one that slipped through for A would spoil
    // the expected 0 and 1.
    for (const auto& call : m_sdk.PtzCalls())
        moves.push_back(call.handle == answering ? call.param.stop : -1);
    EXPECT_EQ(moves, (std::vector<int32_t>{0, 1})) << "B's start and stop, in order; nothing of A's yet";
    EXPECT_EQ(m_sdk.TimeSyncs(), std::vector<int32_t>{answering});

    // A's movement waits behind its preset: A has one call in hand, and no reply came for either.
    EXPECT_EQ(m_sdk.HeldCallCount(), 1);
    // A wait of 0 only looks whether the reply is already there.
    EXPECT_FALSE(m_shell->WaitForReply(preset.id, 0));
    EXPECT_FALSE(m_shell->WaitForReply(nextOnHeld.id, 0));

    m_sdk.ReleaseCalls();
    const auto presetReply = m_shell->WaitForReply(preset.id);
    ASSERT_TRUE(presetReply);
    EXPECT_EQ(presetReply->reply.result, 0);
    const auto moveReply = m_shell->WaitForReply(nextOnHeld.id);
    ASSERT_TRUE(moveReply);
    EXPECT_EQ(moveReply->reply.result, 0);
    // Filters the recorded calls down to A's. The preset must come before the movement, although
    // both were waiting when the adapter was released.
    std::vector<int32_t> onHeld;
    for (const auto& call : m_sdk.PtzCalls())
        if (call.handle == held)
            onHeld.push_back(call.code);
    EXPECT_EQ(onHeld, (std::vector<int32_t>{PTZ_EXT_ADD_PRESET, PTZ_CODE_UP})) << "A's commands in their order";

    ASSERT_TRUE(m_shell->Settle());
    EXPECT_TRUE(m_shell->Replies().empty()) << "a request answered twice";
    EXPECT_EQ(m_shell->DroppedReplies(), 0);
    CIdRegistry::Instance().Release(buffer);
}

// Lets the fixture's device act as a decoder: reads give known bytes, and the last written record
// is kept so that a test can check it at fixed positions.
class DecoderTest : public ConfigModuleTest {
protected:
    void SetUp() override
    {
        ConfigModuleTest::SetUp();
        m_sdk.onGetConfig = [this](int32_t, int32_t cmd, int32_t, void* buffer) {
            if (cmd == DEV_CONFIG_DECODER_OUTPUT) {
                // Fills the whole record with one mark, so a byte that was copied from the decoder
                // can be told from one that was left at zero or changed by the module.
                std::memset(buffer, 0x5A, DECODER_OUTPUT_RECORD_SIZE);
                return true;
            }
            if (cmd == DEV_CONFIG_DECODER_SCREEN) {
                std::memcpy(buffer, m_division.data(), m_division.size());
                return true;
            }
            return false;
        };
        m_sdk.onSetConfig = [this](int32_t, int32_t cmd, int32_t, const void* buffer) {
            // The callback is not told a length, so the size of the record is chosen by the
            // command. The 2624 bytes are those of the screen record, the other one written in
            // these tests.
            const size_t size = cmd == DEV_CONFIG_DECODER_OUTPUT ? DECODER_OUTPUT_RECORD_SIZE : 2624;
            m_written.assign(static_cast<const uint8_t*>(buffer), static_cast<const uint8_t*>(buffer) + size);
            return true;
        };
        m_division.assign(2624, 0);
        // ScreenDivision expects this value back as the window in the reply.
        m_division[4] = 7;
    }
    // Copies four bytes in the machine's own byte order, which works at an unaligned position too.
    // There is no range check, so the position must leave four bytes in the record.
    static int32_t Int(const std::vector<uint8_t>& b, size_t at)
    {
        int32_t v;
        std::memcpy(&v, b.data() + at, 4);
        return v;
    }
    std::vector<uint8_t> m_division;
    // Replaced by each write. A test that wants to prove that nothing was written clears it first.
    std::vector<uint8_t> m_written;
};

TEST_F(DecoderTest, OutputReadOfOneChannelChangesOnlyItsBlock)
{
    StartAndLogIn();
    std::vector<uint8_t> page(DECODER_OUTPUT_RECORD_SIZE, 0);
    const uint32_t buffer = CIdRegistry::Instance().RegisterBuffer(page.data(), page.size());
    PROCESS_MSG m = PROCESS_MSG::Make(CMD_DEC_GET_OUTPUT, MSG_KIND_REQUEST);
    m.Set(MsgDecoderOutput::DecoderId, m_id);
    m.Set(MsgDecoderOutput::BufferId, static_cast<int32_t>(buffer));
    m.Set(MsgDecoderOutput::OutputChannel, 3);
    ASSERT_EQ(Send(m)->reply.result, 1);
    // The record is a 4-byte head followed by 32 blocks of 6712 bytes, 214788 in all. Channel 3
    // therefore fills bytes 20140 up to, but not including, 26852; the rest of the caller's page
    // must stay zero.
    const size_t from = 4 + 3 * 6712;
    const size_t to = 4 + 4 * 6712;
    for (size_t i = 0; i < page.size(); ++i)
        ASSERT_EQ(page[i], (i >= from && i < to) ? 0x5A : 0) << i;

    // Channels run from 0 to 31, so 32 is the first one refused. With 1 << 20 the block's position
    // would no longer fit in 32 bits, so the channel has to be checked before it is multiplied.
    for (int bad : {32, 40, 1 << 20}) {
        m.Set(MsgDecoderOutput::OutputChannel, bad);
        EXPECT_EQ(Send(m)->reply.result, -1) << bad;
    }
    // Channel -1 asks for the whole record. The first byte belongs to the head, which the read of
    // a single channel left at zero, so the mark there proves the difference.
    m.Set(MsgDecoderOutput::OutputChannel, -1);
    ASSERT_EQ(Send(m)->reply.result, 1);
    EXPECT_EQ(page[0], 0x5A);
    // From here on the id leads to no page, and the same message that has just succeeded must be
    // refused.
    CIdRegistry::Instance().Release(buffer);
    EXPECT_EQ(Send(m)->reply.result, -1) << "a released buffer id";
}

TEST_F(DecoderTest, ScreenDivision)
{
    StartAndLogIn();
    PROCESS_MSG get = PROCESS_MSG::Make(CMD_DEC_GET_DIVISION, MSG_KIND_REQUEST);
    get.Set(MsgDecoderDivision::DecoderId, m_id);
    auto reply = Send(get);
    ASSERT_EQ(reply->reply.result, 1);
    EXPECT_EQ(reply->reply.Get(MsgDecoderDivision::Window), 7);

    // Mode 1 picks one window, and the mask gets the bit of its number: window 5 gives 1 << 5 =
    // 32, and window 31 gives the top bit. Windows 32 and -1 have no bit and are refused. Mode 0
    // ignores the window 9 it is given and writes mask 15, the four lowest bits.
    struct Case {
        int mode, window;
        int result, writtenMode, mask, index;
    } cases[] = {
        {1, 5, 0, 0, 32, 5},
        {1, 31, 0, 0, static_cast<int>(0x80000000u), 31},
        {1, 32, -1, 0, 0, 0},
        {1, -1, -1, 0, 0, 0},
        {0, 9, 0, 2, 15, 0},  // every window of a 4-channel decoder
    };
    for (const Case& k : cases) {
        // Cleared for each case, so that a refused one can be seen to have written nothing.
        m_written.clear();
        PROCESS_MSG set = PROCESS_MSG::Make(CMD_DEC_SET_DIVISION, MSG_KIND_REQUEST);
        set.Set(MsgDecoderDivision::DecoderId, m_id);
        set.Set(MsgDecoderDivision::Mode, k.mode);
        set.Set(MsgDecoderDivision::Window, k.window);
        ASSERT_EQ(Send(set)->reply.result, k.result) << k.window;
        if (k.result != 0) {
            EXPECT_TRUE(m_written.empty());
            continue;
        }
        // In the written record the mode is at byte 4, the mask at byte 8 and the window index in
        // the single byte at 12.
        EXPECT_EQ(Int(m_written, 4), k.writtenMode);
        EXPECT_EQ(Int(m_written, 8), k.mask);
        EXPECT_EQ(m_written[12], k.index);
        EXPECT_EQ(m_written[16], 0);
    }
}

TEST_F(DecoderTest, LinkACameraToAnOutput)
{
    m_sdk.AddDevice(Model(8001));
    // The address and the password differ from the decoder's own, so the checks below show that
    // the camera's login data was written and not the decoder's.
    const int camera = AddDevice("camera", 8001, DEVICE_LOGIN_IP, "", "127.0.0.7", "campw");
    StartAndLogIn();
    PROCESS_MSG m = PROCESS_MSG::Make(CMD_DEC_LINK_CAMERA, MSG_KIND_REQUEST);
    m.Set(MsgDecoderLink::DecoderId, m_id);
    m.Set(MsgDecoderLink::OutputChannel, 2);
    m.Set(MsgDecoderLink::CameraDeviceId, camera);
    m.Set(MsgDecoderLink::CameraChannel, 3);
    ASSERT_EQ(Send(m)->reply.result, 1);
    // The output's own record: on, one source, entry 0 the camera (DECODER_CHANNEL_CFG and
    // DIGI_TOUR_ENTRY field positions; the rest of the record as the decoder gave it).
    const size_t b = 4 + 2 * 6712;
    const size_t e = b + 56;
    EXPECT_EQ(Int(m_written, b + 0), 1);
    EXPECT_EQ(Int(m_written, b + 8), 0);
    EXPECT_EQ(Int(m_written, b + 16), 0);
    EXPECT_EQ(Int(m_written, b + 12), 0x5A5A5A5A) << "the stay time is not the link's";
    EXPECT_EQ(Int(m_written, e + 0), 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(m_written.data() + e + 36), "127.0.0.7");
    EXPECT_EQ(Int(m_written, e + 100), 8001);
    EXPECT_STREQ(reinterpret_cast<const char*>(m_written.data() + e + 104), "admin");
    EXPECT_STREQ(reinterpret_cast<const char*>(m_written.data() + e + 136), "campw");
    EXPECT_EQ(Int(m_written, e + 168), 0);
    EXPECT_EQ(Int(m_written, e + 172), 3);
    EXPECT_EQ(Int(m_written, e + 188), 0);
    // The whole record is read, one block is changed and everything is written back. A neighbour
    // that lost its mark would mean that linking one output disturbs another.
    EXPECT_EQ(m_written[b + 6712], 0x5A) << "the next block is as read";
    m.Set(MsgDecoderLink::OutputChannel, 32);
    EXPECT_EQ(Send(m)->reply.result, -1);
    // Back to a valid output, so that the unknown camera is the one reason left for the refusal.
    m.Set(MsgDecoderLink::OutputChannel, 2);
    m.Set(MsgDecoderLink::CameraDeviceId, 999);
    EXPECT_EQ(Send(m)->reply.result, -1);
}

TEST_F(ConfigModuleTest, SvacCheck)
{
    StartAndLogIn();
    PROCESS_MSG m = Ptz(273, m_id, 1);
    EXPECT_EQ(Send(m)->reply.result, -1) << "the adapter does not carry configuration 8";
    SVAC_INFO info{};
    // A check that failed must leave no result in the store, or the channel would look as if it
    // had been checked.
    EXPECT_NE(m_store->GetSvacInfo(m_id, 1, &info), 0);

    // The check needs two pages. With 8 at byte 4 of the first and 1 at byte 136 of the second,
    // the channel is stored as one with an SVAC stream.
    m_sdk.onGetConfig = [](int32_t, int32_t cmd, int32_t, void* buffer) {
        auto* b = static_cast<uint8_t*>(buffer);
        if (cmd == DEV_CONFIG_SVAC_CHECK_A) {
            b[4] = 8;
            return true;
        }
        if (cmd == DEV_CONFIG_SVAC_CHECK_B) {
            b[136] = 1;
            return true;
        }
        return false;
    };
    EXPECT_EQ(Send(m)->reply.result, 0);
    ASSERT_EQ(m_store->GetSvacInfo(m_id, 1, &info), 0);
    EXPECT_EQ(info.svacStream, 1);
    EXPECT_EQ(info.deviceId, m_id);
}

TEST_F(ConfigModuleTest, RawPagesTimeSyncAndChannelNames)
{
    StartAndLogIn();
    // Answers the clock page alone and fills exactly its 16 bytes, so a 1 in the last of them
    // shows that the whole record reached the caller's page.
    m_sdk.onGetConfig = [](int32_t, int32_t cmd, int32_t, void* buffer) {
        if (cmd == DEV_CONFIG_CLOCK) {
            std::memset(buffer, 1, 16);
            return true;
        }
        return false;
    };
    m_sdk.onSetConfig = [](int32_t, int32_t cmd, int32_t, const void*) { return cmd == DEV_CONFIG_CLOCK; };
    std::vector<uint8_t> page(64, 0);
    const uint32_t buffer = CIdRegistry::Instance().RegisterBuffer(page.data(), page.size());
    PROCESS_MSG get = PROCESS_MSG::Make(CMD_CFG_GET, MSG_KIND_REQUEST);
    get.Set(MsgRemoteConfig::DeviceId, m_id);
    get.Set(MsgRemoteConfig::BufferId, static_cast<int32_t>(buffer));
    get.Set(MsgRemoteConfig::ConfigCommand, DEV_CONFIG_CLOCK);
    EXPECT_EQ(Send(get)->reply.result, 0);
    EXPECT_EQ(page[15], 1);
    get.Set(MsgRemoteConfig::ConfigCommand, DEV_CONFIG_DECODER_OUTPUT);
    EXPECT_EQ(Send(get)->reply.result, -1) << "a 64-byte page cannot take the decoder record";

    // A copy of the read request, so it names the same device and buffer; the type and the
    // configuration command are what change.
    PROCESS_MSG set = get;
    set.type = CMD_CFG_SET;
    set.Set(MsgRemoteConfig::ConfigCommand, DEV_CONFIG_CLOCK);
    auto reply = Send(set);
    EXPECT_EQ(reply->reply.result, 0);
    // The reply to a write no longer carries the buffer's id, unlike the request it was made from.
    EXPECT_EQ(reply->reply.Get(MsgRemoteConfig::BufferId), 0);
    CIdRegistry::Instance().Release(buffer);

    // A notice gets no reply, so the test waits for the shell to settle and then looks at what the
    // adapter recorded.
    PROCESS_MSG sync = PROCESS_MSG::Make(CMD_SYNC_TIME, MSG_KIND_NOTICE);
    sync.Set(MsgDevice::DeviceId, m_id);
    m_shell->SendCommand(sync);
    EXPECT_TRUE(m_shell->Settle());
    EXPECT_EQ(m_sdk.TimeSyncs(), std::vector<int32_t>{1});
    // Asked as a request, the reply says whether the device took the time.
    sync.kind = MSG_KIND_REQUEST;
    EXPECT_EQ(Send(sync)->reply.result, 0);
    m_sdk.timeSyncAccepted = false;
    EXPECT_EQ(Send(sync)->reply.result, -1);
    m_sdk.timeSyncAccepted = true;

    // The callback is taken away and the refresh must still answer 0. Its configuration call is
    // also expected to use a time limit of 1000 ms.
    m_sdk.onGetConfig = nullptr;
    PROCESS_MSG names = PROCESS_MSG::Make(CMD_REFRESH_CHANNEL_NAMES, MSG_KIND_REQUEST);
    names.Set(MsgDevice::DeviceId, m_id);
    EXPECT_EQ(Send(names)->reply.result, 0);
    EXPECT_EQ(m_sdk.ConfigCalls().back().timeoutMs, 1000);
}

}  // namespace

namespace {

// Every page's buffer is checked against its command's whole record, for reads and writes: the
// adapter writes (or reads) the record without a size, so a short buffer must never reach it.
TEST_F(ConfigModuleTest, RawPagesRefuseABufferShorterThanTheRecord)
{
    StartAndLogIn();
    // Lists the commands that got as far as the adapter; it is emptied before each message, so its
    // size tells whether that one message was let through.
    std::vector<int32_t> reached;
    m_sdk.onGetConfig = [&](int32_t, int32_t cmd, int32_t, void*) { reached.push_back(cmd); return true; };
    m_sdk.onSetConfig = [&](int32_t, int32_t cmd, int32_t, const void*) { reached.push_back(cmd); return true; };
    struct Case {
        int32_t command;
        int32_t channel;
        size_t record;
    };
    // Gives the size expected for each command and channel. The size can depend on the channel:
    // the capability page takes 10 bytes for channel 0 but 140 for channel 2, so a check by
    // command alone would not do.
    const Case cases[] = {
        {DEV_CONFIG_CHANNEL_NAME, 0, 1152}, {DEV_CONFIG_TALK_FORMAT, 0, 1092},
        {DEV_CONFIG_DECODER_OUTPUT, -1, 214788}, {DEV_CONFIG_DECODER_SCREEN, 0, 2624},
        {DEV_CONFIG_STREAM, -1, 11268}, {DEV_CONFIG_SVAC_CHECK_A, 0, 52}, {DEV_CONFIG_SVAC_CHECK_B, 0, 224},
        {DEV_CONFIG_VERSION, 0, 512}, {DEV_CONFIG_NETWORK, 0, 108}, {DEV_CONFIG_OVERLAY, 3, 2312},
        {DEV_CONFIG_CHANNEL_TEXT, -1, 8968}, {DEV_CONFIG_SCHEDULE, 5, 42888},
        {DEV_CONFIG_DETECTION, -1, 283408}, {DEV_CONFIG_CLOCK, 0, 16}, {DEV_CONFIG_CAPABILITY, 0, 10},
        {DEV_CONFIG_CAPABILITY, 2, 140},
    };
    for (const Case& c : cases) {
        // Tries both sides of the limit. For the clock page that is a buffer of 15 bytes, which
        // must be refused, and one of 16, which must pass.
        for (const bool whole : {false, true}) {
            SCOPED_TRACE(testing::Message() << "command " << c.command << " channel " << c.channel
                                            << (whole ? " whole record" : " one byte short"));
            std::vector<uint8_t> page(whole ? c.record : c.record - 1, 0);
            const uint32_t buffer = CIdRegistry::Instance().RegisterBuffer(page.data(), page.size());
            for (const int type : {CMD_CFG_GET, CMD_CFG_SET}) {
                reached.clear();
                PROCESS_MSG m = PROCESS_MSG::Make(type, MSG_KIND_REQUEST);
                m.Set(MsgRemoteConfig::DeviceId, m_id);
                m.Set(MsgRemoteConfig::BufferId, static_cast<int32_t>(buffer));
                m.Set(MsgRemoteConfig::ConfigCommand, c.command);
                m.Set(MsgRemoteConfig::Channel, c.channel);
                EXPECT_EQ(Send(m)->reply.result, whole ? 0 : -1);
                EXPECT_EQ(reached.size(), whole ? 1U : 0U);
            }
            // The page ends with this pass of the loop, so its id is given back before the memory
            // goes.
            CIdRegistry::Instance().Release(buffer);
        }
    }
    // A command without a known record reaches no adapter, whatever the buffer.
    std::vector<uint8_t> big(300000, 0);
    const uint32_t buffer = CIdRegistry::Instance().RegisterBuffer(big.data(), big.size());
    reached.clear();
    PROCESS_MSG m = PROCESS_MSG::Make(CMD_CFG_GET, MSG_KIND_REQUEST);
    m.Set(MsgRemoteConfig::DeviceId, m_id);
    m.Set(MsgRemoteConfig::BufferId, static_cast<int32_t>(buffer));
    m.Set(MsgRemoteConfig::ConfigCommand, 40);
    EXPECT_EQ(Send(m)->reply.result, -1);
    EXPECT_TRUE(reached.empty());
    CIdRegistry::Instance().Release(buffer);
}

}  // namespace
