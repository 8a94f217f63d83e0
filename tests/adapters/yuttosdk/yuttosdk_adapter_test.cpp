// The adapter object over a fake MurkSDK and libdads: handles, facts, stream selection, data
// routing, PTZ mapping, configuration 23, discovery and the vendor's life cycle.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "adapters/yuttosdk/CSdkAdapter.h"
#include "RtpTestPackets.h"

using namespace rtptest;

namespace {

// One recorded vendor call. The slots a, b and c hold whatever a call passes beyond its handle,
// channel and command, so their meaning depends on name: a preset call puts the preset in a, a
// cruise call fills all three with cruise, point and value. Slots that a call does not fill stay 0
// and can be compared as such.
struct VendorCall {
    std::string name;
    int32_t id = 0;
    int32_t channel = 0;
    uint32_t command = 0;
    int32_t a = 0;  // stop / preset / cruise
    int32_t b = 0;  // speed / point
    int32_t c = 0;  // value
};

// What the fake vendor answers and what it was asked.
struct FakeVendor {
    int32_t initResult = 1;
    int32_t loginResult = 0;
    // Copied into the caller's record by a login whose result is not -1.
    MURK_DEVICE_INFO facts{};
    int32_t realPlayResult = 0;
    int32_t stopResult = 1;
    std::vector<int32_t> ptzResults;  // consumed in order; 1 when empty
    int discoveryAnswers = 0;
    std::string discoveryMac = "00:11:22:33:44:55";
    int32_t dadStopResult = 1;

    // Calls in the order they came. Cleanups are counted in their own field, and the two discovery
    // functions leave no entry.
    std::vector<VendorCall> calls;
    MURK_CLIENT_INFO lastClient{};
    // Kept from the callback registration so that a test can play the vendor and push blocks into
    // the adapter itself; null until a stream has been opened.
    MurkStandardDataCallback dataFn = nullptr;
    void* dataUser = nullptr;
    int cleanups = 0;

    // Takes the scripted results from the front: {1, 0, 1} answers three calls in that order, and
    // calls after that succeed with 1.
    int32_t NextPtz()
    {
        if (ptzResults.empty())
            return 1;
        const int32_t r = ptzResults.front();
        ptzResults.erase(ptzResults.begin());
        return r;
    }
};

// The lambdas of FakeApi capture nothing and reach the current fake through this pointer. It has
// to be set before the adapter calls anything but cleanup, the only entry that checks for null.
FakeVendor* g_vendor = nullptr;

// Builds the function table for the adapter. The recording entries note their arguments first and
// answer afterwards, so a call that is told to fail is still seen by the test.
YuttoVendorApi FakeApi()
{
    YuttoVendorApi api{};
    api.init = [] { g_vendor->calls.push_back({"init"}); return g_vendor->initResult; };
    api.setConnectTime = [](uint32_t w, uint32_t t) {
        // The casts are needed because brace initialisation refuses to narrow an unsigned value
        // into the signed slots a and b.
        g_vendor->calls.push_back({"connectTime", 0, 0, 0, static_cast<int32_t>(w), static_cast<int32_t>(t)});
        return 1;
    };
    api.setReconnect = [](uint32_t i, int32_t e) {
        g_vendor->calls.push_back({"reconnect", 0, 0, 0, static_cast<int32_t>(i), e});
        return 1;
    };
    api.cleanup = [] {
        if (g_vendor != nullptr)  // the fixture may be gone when its adapter is destroyed
            ++g_vendor->cleanups;
        return 1;
    };
    api.login = [](const char*, uint16_t port, const char*, const char*, MURK_DEVICE_INFO* info) {
        // The port goes into the channel slot, which is where the login test reads it. The
        // parameter has 16 bits, so anything above them is already gone here.
        g_vendor->calls.push_back({"login", 0, port});
        if (g_vendor->loginResult != -1)
            *info = g_vendor->facts;
        return g_vendor->loginResult;
    };
    api.logout = [](int32_t id) { g_vendor->calls.push_back({"logout", id}); return 1; };
    api.realPlay = [](int32_t id, const MURK_CLIENT_INFO* client, void*, void*, int32_t) {
        g_vendor->calls.push_back({"realPlay", id});
        // Copies the record, so the test can still read it after StartRealPlay has returned.
        g_vendor->lastClient = *client;
        return g_vendor->realPlayResult;
    };
    api.setStandardDataCallBack = [](int32_t id, MurkStandardDataCallback fn, void* user) {
        g_vendor->calls.push_back({"dataCallback", id});
        g_vendor->dataFn = fn;
        g_vendor->dataUser = user;
        return 1;
    };
    api.stopRealPlay = [](int32_t id) { g_vendor->calls.push_back({"stopRealPlay", id}); return g_vendor->stopResult; };
    api.ptzControlWithSpeed = [](int32_t id, int32_t ch, uint32_t cmd, uint8_t stop, int32_t speed) {
        g_vendor->calls.push_back({"speed", id, ch, cmd, stop, speed});
        return g_vendor->NextPtz();
    };
    api.ptzTrack = [](int32_t id, int32_t ch, uint32_t cmd) {
        g_vendor->calls.push_back({"track", id, ch, cmd});
        return g_vendor->NextPtz();
    };
    api.ptzPreset = [](int32_t id, int32_t ch, uint32_t cmd, uint32_t preset) {
        g_vendor->calls.push_back({"preset", id, ch, cmd, static_cast<int32_t>(preset)});
        return g_vendor->NextPtz();
    };
    api.ptzCruise = [](int32_t id, int32_t ch, uint32_t cmd, uint8_t cruise, uint8_t point, uint16_t value) {
        g_vendor->calls.push_back({"cruise", id, ch, cmd, cruise, point, value});
        return g_vendor->NextPtz();
    };
    api.dadStartService = [](DadDiscoveryHandler handler) {
        for (int i = 0; i < g_vendor->discoveryAnswers; ++i) {
            const std::string ip = "127.0.0." + std::to_string(i % 250 + 1);
            handler("cam", "model", g_vendor->discoveryMac.c_str(), ip.c_str(), "", "", 554 + i, 80, "", "", 1, 2, "",
                    0, "", nullptr);
        }
        return 1;
    };
    api.dadStopService = [] { return g_vendor->dadStopResult; };
    return api;
}

// The members are built before the constructor body sets g_vendor, so constructing the adapter
// must not call the vendor. On the way out the destructor body clears g_vendor first and the
// members go afterwards, which is why cleanup has to accept a null pointer.
class Adapter : public ::testing::Test {
protected:
    Adapter() { g_vendor = &vendor; }
    ~Adapter() override { g_vendor = nullptr; }

    // Returns copies in call order, so back() is the latest call of that name. The result may be
    // empty, and back() is valid only when such a call was made.
    std::vector<VendorCall> CallsNamed(const std::string& name) const
    {
        std::vector<VendorCall> out;
        for (const auto& c : vendor.calls) {
            if (c.name == name)
                out.push_back(c);
        }
        return out;
    }

    FakeVendor vendor;
    // Declared after vendor and therefore destroyed before it.
    CSdkAdapter adapter{FakeApi()};
};

TEST_F(Adapter, InitStartsTheVendorAndStoresTheFactory)
{
    EXPECT_EQ(adapter.FactoryNumber(), 6);
    EXPECT_TRUE(adapter.InitSDK(9));
    EXPECT_EQ(adapter.FactoryNumber(), 9);
    // The checks go by position and not by name, so another order of the start-up calls shows up
    // here as wrong numbers.
    ASSERT_EQ(vendor.calls.size(), 3u);
    EXPECT_EQ(vendor.calls[1].a, 2000);
    EXPECT_EQ(vendor.calls[1].b, 1);
    EXPECT_EQ(vendor.calls[2].a, 30000);
    EXPECT_EQ(vendor.calls[2].b, 1);
    // A second InitSDK on the same adapter asks the vendor again: the earlier success does not
    // hide the new refusal.
    vendor.initResult = 0;
    EXPECT_FALSE(adapter.InitSDK(9));
}

// Does without the fixture because that clears g_vendor before its adapter is destroyed, and a
// cleanup made by the destructor would then go uncounted. Here the fake outlives each adapter and
// stays reachable.
TEST(AdapterLifeCycle, VendorIsCleanedUpExactlyOnce)
{
    FakeVendor vendor;
    g_vendor = &vendor;
    {
        CSdkAdapter adapter(FakeApi());
        adapter.InitSDK(6);
        adapter.UnInitSDK();
        EXPECT_EQ(vendor.cleanups, 1);
    }
    EXPECT_EQ(vendor.cleanups, 1);  // not again when the adapter is destroyed
    {
        CSdkAdapter adapter(FakeApi());
        adapter.InitSDK(6);
    }
    EXPECT_EQ(vendor.cleanups, 2);  // a started vendor is cleaned up by the destructor
    g_vendor = nullptr;
}

// The vendor's numbers start at 0 and -1 means failure, while the engine takes 0 as failure.
// Adding one maps 0 to 1 and -1 to 0; on the way back one is taken off again, so Logout(1) reaches
// the vendor as 0.
TEST_F(Adapter, LoginHandleIsTheVendorNumberPlusOne)
{
    vendor.loginResult = 0;
    vendor.facts.channelCount = 1;
    vendor.facts.alarmInCount = 255;
    vendor.facts.alarmOutCount = 3;
    // Filled with values that differ from the vendor's facts, so that a field the adapter
    // overwrote can be told from one it left alone.
    LOGIN_RESULT_INFO info{};
    info.channelCount = 16;
    info.alarmInCount = 7;
    info.alarmOutCount = 9;
    info.digitalChannelCount = 5;
    info.deviceType = 1;
    info.svacCapable = 1;
    EXPECT_EQ(adapter.LoginDevice("127.0.0.1", 0x10000 + 554, "admin", "pw", &info), 1);
    EXPECT_EQ(info.deviceType, 2);
    EXPECT_EQ(info.channelCount, 1);
    EXPECT_EQ(info.alarmInCount, 7);  // 255: not reported, the caller's value stays
    EXPECT_EQ(info.alarmOutCount, 3);
    EXPECT_EQ(info.digitalChannelCount, 5);
    EXPECT_EQ(info.svacCapable, 1);
    EXPECT_EQ(CallsNamed("login").back().channel, 554);  // only the low 16 bits of the port

    EXPECT_TRUE(adapter.Logout(1));
    EXPECT_EQ(CallsNamed("logout").back().id, 0);

    vendor.loginResult = -1;
    // A failed login must leave the whole record as it was, including deviceType, which a
    // successful one sets to 2.
    LOGIN_RESULT_INFO untouched{};
    untouched.channelCount = 42;
    EXPECT_EQ(adapter.LoginDevice("127.0.0.1", 554, "admin", "bad", &untouched), 0);
    EXPECT_EQ(untouched.channelCount, 42);
    EXPECT_EQ(untouched.deviceType, 0);
}

TEST_F(Adapter, StreamTypeSelectsMainOrSubStream)
{
    // Only 2, 3 and 4 ask for the sub stream. The other values tried, among them a negative one
    // and two beyond that range, fall back to no flags, which is the main stream.
    const std::pair<int32_t, uint32_t> table[] = {{0, 0u}, {1, 0u}, {2, MURK_STREAM_SUB}, {3, MURK_STREAM_SUB},
                                                  {4, MURK_STREAM_SUB}, {5, 0u}, {9, 0u}, {-1, 0u}};
    for (const auto& [stream, flags] : table) {
        vendor.realPlayResult = 4;
        EXPECT_EQ(adapter.StartRealPlay(3, 7, stream, nullptr, nullptr), 5) << stream;
        // The channel is passed on unchanged here, whereas PTZ calls send it one higher.
        EXPECT_EQ(vendor.lastClient.channel, 7);
        EXPECT_EQ(vendor.lastClient.streamFlags, flags) << stream;
        EXPECT_EQ(CallsNamed("realPlay").back().id, 2);
    }
    EXPECT_EQ(adapter.LiveStreamCount(), 1u);  // the same vendor number replaced its entry
}

TEST_F(Adapter, FailingRealPlayStoresNothing)
{
    // A failure is not just -1: with one blindly added, -7 would become the handle -6, which the
    // engine would not see as a failure.
    for (int32_t result : {-1, -7}) {
        vendor.realPlayResult = result;
        EXPECT_EQ(adapter.StartRealPlay(1, 0, 1, nullptr, nullptr), 0) << result;
    }
    EXPECT_EQ(adapter.LiveStreamCount(), 0u);
    // The data callback is registered only for a stream the vendor has really opened.
    EXPECT_TRUE(CallsNamed("dataCallback").empty());
}

// What the engine's callback received. handles and types grow by one entry in each delivery, so
// the same index in both belongs to the same block.
struct Delivered {
    std::vector<int32_t> handles;
    std::vector<int32_t> types;
    FrameCollector frames;
};

void OnRealData(int32_t handle, int32_t type, char* data, int32_t length, void* user)
{
    auto* d = static_cast<Delivered*>(user);
    d->handles.push_back(handle);
    d->types.push_back(type);
    d->frames.OnFrame(type, reinterpret_cast<uint8_t*>(data), length);
}

TEST_F(Adapter, OnlyRtpBlocksAreReassembledAndReachTheEngine)
{
    vendor.realPlayResult = 0;
    Delivered delivered;
    const int32_t handle = adapter.StartRealPlay(1, 0, 1, &OnRealData, &delivered);
    ASSERT_EQ(handle, 1);
    ASSERT_NE(vendor.dataFn, nullptr);
    // The adapter registers itself as the user pointer, not the stream, so a block finds its
    // stream by the vendor's number alone.
    EXPECT_EQ(vendor.dataUser, &adapter);
    EXPECT_EQ(CallsNamed("dataCallback").back().id, 0);

    SpsSpec sps;
    const Bytes idr = Slice(0x65, 300);
    const Bytes p = Slice(0x41, 80);
    uint16_t seq = 1;
    // Numbers the packets from one counter for all streams, so a packet sent to another stream
    // leaves a gap in the first one.
    auto send = [&](uint32_t type, uint32_t ts, const Bytes& payload, int32_t liveId = 0) {
        RtpSpec s;
        s.seq = seq++;
        s.ts = ts;
        s.marker = true;
        Bytes packet = Rtp(s, payload);
        vendor.dataFn(liveId, type, packet.data(), static_cast<uint32_t>(packet.size()), vendor.dataUser);
    };
    // Blocks of other data types reach nothing (a session block only begins the stream).
    RtpSpec other;
    Bytes junk = Rtp(other, p);
    vendor.dataFn(0, MURK_DATA_SESSION, junk.data(), static_cast<uint32_t>(junk.size()), vendor.dataUser);
    vendor.dataFn(0, 5, junk.data(), static_cast<uint32_t>(junk.size()), vendor.dataUser);
    send(4, 3600, Sps(sps));
    send(4, 3600, Pps());
    send(4, 3600, idr);
    send(4, 7200, p);
    send(4, 10800, p, 9);  // a stream without a bean is ignored
    send(4, 10800, p);  // behind a gap: its predecessor's number went to the other stream
    // SPS, PPS and IDR share the timestamp 3600 and make one frame; the slice at 7200 is the
    // second. The slice at 10800 carries number 6 where stream 0 last saw 4, and adds no frame.
    ASSERT_EQ(delivered.frames.frames.size(), 2u);
    EXPECT_TRUE(delivered.frames.frames[0].Key());
    EXPECT_EQ(delivered.frames.frames[0].payload, AnnexB({Sps(sps), Pps(), idr}));
    for (size_t i = 0; i < delivered.handles.size(); ++i) {
        // The engine gets the handle that StartRealPlay returned, 1, and not the vendor's number
        // 0.
        EXPECT_EQ(delivered.handles[i], 1);
        EXPECT_EQ(delivered.types[i], 4);
    }
}

// A reopened session may keep the SSRC and start just below where the old one ended: only the
// vendor's session block tells the stream to start over.
TEST_F(Adapter, SessionBlockStartsTheReassemblyOver)
{
    vendor.realPlayResult = 0;
    Delivered delivered;
    ASSERT_EQ(adapter.StartRealPlay(1, 0, 1, &OnRealData, &delivered), 1);
    SpsSpec sps;
    const Bytes idr = Slice(0x65, 300);
    const Bytes p = Slice(0x41, 80);
    // Takes the sequence number from the caller, unlike the sender in the test before, because the
    // second session has to jump back.
    auto send = [&](uint16_t seq, uint32_t ts, const Bytes& payload) {
        RtpSpec s;
        s.seq = seq;
        s.ts = ts;
        s.marker = true;
        Bytes packet = Rtp(s, payload);
        vendor.dataFn(0, MURK_DATA_RTP, packet.data(), static_cast<uint32_t>(packet.size()), vendor.dataUser);
    };
    const Bytes sdp{'v', '=', '0'};
    auto session = [&] {
        Bytes copy = sdp;
        vendor.dataFn(0, MURK_DATA_SESSION, copy.data(), static_cast<uint32_t>(copy.size()), vendor.dataUser);
    };
    session();
    uint16_t seq = 500;
    uint32_t ts = 3600;
    for (const Bytes& payload : {Sps(sps), Pps(), idr})
        send(seq++, ts, payload);
    for (int i = 0; i < 4; ++i)
        send(seq++, ts += 3600, p);
    // Numbers 500 to 502 make the key frame and 503 to 506 one frame each: five in all.
    ASSERT_EQ(delivered.frames.frames.size(), 5u);

    session();
    // The numbers 490 to 493 lie just below the 500 to 506 already received, so going by them
    // alone these packets would look late. With the session block before them they give two more
    // frames, and the new key frame sits at index 5.
    seq = 490;
    ts = 777;
    for (const Bytes& payload : {Sps(sps), Pps(), idr})
        send(seq++, ts, payload);
    send(seq++, ts + 3600, p);
    ASSERT_EQ(delivered.frames.frames.size(), 7u);
    EXPECT_TRUE(delivered.frames.frames[5].Key());
    EXPECT_EQ(delivered.frames.frames[5].payload, AnnexB({Sps(sps), Pps(), idr}));
}

// A refused stop must not lose the stream: its handle stays valid, so the second attempt with the
// same handle still reaches the vendor as number 2 and only then removes the entry.
TEST_F(Adapter, StopKeepsTheBeanWhenTheVendorRefuses)
{
    vendor.realPlayResult = 2;
    const int32_t handle = adapter.StartRealPlay(1, 0, 1, nullptr, nullptr);
    vendor.stopResult = 0;
    EXPECT_FALSE(adapter.StopRealPlay(handle));
    EXPECT_EQ(adapter.LiveStreamCount(), 1u);
    vendor.stopResult = 1;
    EXPECT_TRUE(adapter.StopRealPlay(handle));
    EXPECT_EQ(CallsNamed("stopRealPlay").back().id, 2);
    EXPECT_EQ(adapter.LiveStreamCount(), 0u);
}

// A camera whose stream the vendor takes as lost is a lost login for the engine, told once
// through the disconnection callback however many of its streams report it, and again only
// for a later login; without a callback installed nothing is told.
TEST_F(Adapter, LostStreamIsReportedOnceAsTheLossOfItsLogin)
{
    struct Lost {
        std::vector<int32_t> logins;
        // SetMessageCallback takes this function as an untyped pointer, so the compiler cannot
        // check the signature; it has to match what the adapter calls for a disconnection.
        static void On(int32_t login, intptr_t, intptr_t, void* user) { static_cast<Lost*>(user)->logins.push_back(login); }
    } lost;
    // Even vendor numbers open the main stream and odd ones the sub stream, so 0 and 1 become the
    // two streams of login 1.
    const auto open = [&](int32_t login, int32_t vendorId) {
        vendor.realPlayResult = vendorId;
        EXPECT_EQ(adapter.StartRealPlay(login, 0, vendorId % 2 == 0 ? 1 : 2, nullptr, nullptr), vendorId + 1);
    };
    const auto lose = [&](int32_t vendorId) { vendor.dataFn(vendorId, MURK_DATA_LOST, nullptr, 0, vendor.dataUser); };
    open(1, 0);  // login 1: main and sub stream
    open(1, 1);
    open(2, 2);  // login 2
    lose(0);  // before the engine listens: nothing to tell
    EXPECT_TRUE(lost.logins.empty());

    adapter.SetMessageCallback(CALLBACK_DISCONNECT, reinterpret_cast<void*>(&Lost::On), &lost);
    // The loss before the callback was installed did not count as told, so this one still reports
    // login 1. Stream 1 and the repeated stream 0 belong to the same login and add nothing.
    lose(0);
    lose(1);
    lose(0);
    lose(7);  // a stream the adapter does not have
    EXPECT_EQ(lost.logins, (std::vector<int32_t>{1}));
    lose(2);
    EXPECT_EQ(lost.logins, (std::vector<int32_t>{1, 2}));
    // The engine logs the lost login out; a stream lost on the login that takes the same number
    // later is that login's loss.
    EXPECT_TRUE(adapter.Logout(1));
    lose(1);
    EXPECT_EQ(lost.logins, (std::vector<int32_t>{1, 2, 1}));

    adapter.SetMessageCallback(CALLBACK_DISCONNECT, nullptr, nullptr);
    // The logout makes login 2 reportable again. The silence after it is therefore due to the
    // missing callback and not to the loss having been told already.
    EXPECT_TRUE(adapter.Logout(2));
    lose(2);
    EXPECT_EQ(lost.logins.size(), 3u);
    // The streams stay until the engine stops them.
    EXPECT_EQ(adapter.LiveStreamCount(), 3u);
}

struct PtzCase {
    // Free text with spaces and commas, which googletest does not accept in a test name; the cases
    // are named by their index instead.
    const char* name;
    int32_t code;
    // The value 1 gives the codes another meaning: code 3 is a move to the right without it and
    // reading presets with it. The value 2 is treated like 0.
    int32_t extended;
    PTZ_PARAM param;
    const char* call;  // "" = no vendor call
    // Can depend on more than the code. Code 13 becomes 37 with stop 0 and 38 with stop 1; code 52
    // becomes 3 when param1 is 1 and 2 when it is 2.
    uint32_t command;
    // For speed calls this is the stop byte. Codes 39, 40, 52 and 53 decide it themselves,
    // whatever the caller's record says: code 39 with stop 1 still expects 0.
    int32_t a;
    // The speed, or for cruise points param5 plus one: 4 becomes point 5.
    int32_t b;
    int32_t c;
};

// The stop byte comes third, before p3, so the arguments do not follow the numbering of the
// fields. Param(2, 30, 0, 40, 50, 4) sets param3 to 40, param4 to 50 and param5 to 4.
PTZ_PARAM Param(int32_t p1, int32_t p2, uint8_t stop = 0, int32_t p3 = 0, int32_t p4 = 0, int32_t p5 = 0)
{
    PTZ_PARAM p{};
    p.param1 = p1;
    p.param2 = p2;
    p.param3 = p3;
    p.param4 = p4;
    p.param5 = p5;
    p.stop = stop;
    return p;
}

class PtzMapping : public Adapter, public ::testing::WithParamInterface<PtzCase> {};

TEST_P(PtzMapping, SendsTheVendorCommand)
{
    const PtzCase& c = GetParam();
    // Works on a copy because the test parameter is constant and SendPtzCtrl may write the stop
    // byte.
    PTZ_PARAM param = c.param;
    const bool result = adapter.SendPtzCtrl(5, 2, c.code, &param, c.extended);
    if (std::string(c.call).empty()) {
        EXPECT_FALSE(result);
        // A command without a counterpart is refused before anything is sent.
        EXPECT_TRUE(vendor.calls.empty());
        return;
    }
    EXPECT_TRUE(result);
    ASSERT_FALSE(vendor.calls.empty());
    // Checks the first call only. Adding a cruise point makes three, and the other two have a test
    // of their own below.
    const VendorCall& call = vendor.calls.front();
    EXPECT_EQ(call.name, c.call);
    EXPECT_EQ(call.id, 4);
    // Channel 2 goes out as 3, and login handle 5 as vendor number 4.
    EXPECT_EQ(call.channel, 3);
    EXPECT_EQ(call.command, c.command);
    EXPECT_EQ(call.a, c.a);
    EXPECT_EQ(call.b, c.b);
    EXPECT_EQ(call.c, c.c);
}

// The speed is half of param2, held between 1 and 7: 10 gives 5, 6 gives 3 and 4 gives 2, while 20
// would give 10 and is capped at 7, and 1 would give 0 and is raised to 1. An empty call name
// marks the rows that have to be refused.
INSTANTIATE_TEST_SUITE_P(
    Table, PtzMapping,
    ::testing::Values(
        PtzCase{"up speed 5", 0, 0, Param(10, 10), "speed", 21, 0, 5, 0},
        PtzCase{"up speed capped at 7", 0, 0, Param(20, 20), "speed", 21, 0, 7, 0},
        PtzCase{"up speed raised to 1", 0, 0, Param(1, 1), "speed", 21, 0, 1, 0},
        PtzCase{"right with stop", 3, 0, Param(4, 4, 1), "speed", 24, 1, 2, 0},
        PtzCase{"zoom", 5, 0, Param(6, 6), "speed", 12, 0, 3, 0},
        PtzCase{"focus", 6, 0, Param(6, 6), "speed", 13, 0, 3, 0},
        PtzCase{"iris", 9, 0, Param(6, 6), "speed", 16, 0, 3, 0},
        PtzCase{"right-down", 35, 0, Param(6, 6), "speed", 28, 0, 3, 0},
        PtzCase{"pan cruise start", 39, 0, Param(6, 6, 1), "speed", 29, 0, 3, 0},
        PtzCase{"pan cruise stop", 40, 0, Param(6, 6, 0), "speed", 29, 1, 3, 0},
        PtzCase{"aux on, light", 52, 0, Param(1, 6, 1), "speed", 3, 0, 3, 0},
        PtzCase{"aux off, light", 53, 0, Param(1, 6, 0), "speed", 3, 1, 3, 0},
        PtzCase{"aux on, other", 52, 0, Param(2, 6), "speed", 2, 0, 3, 0},
        PtzCase{"go to preset", 10, 0, Param(0, 17), "preset", 39, 17, 0, 0},
        PtzCase{"cruise run", 13, 0, Param(3, 0, 0), "cruise", 37, 3, 0, 0},
        PtzCase{"cruise stop", 13, 0, Param(3, 0, 1), "cruise", 38, 3, 0, 0},
        PtzCase{"pattern record start", 45, 0, Param(0, 0), "track", 34, 0, 0, 0},
        PtzCase{"pattern record stop", 46, 0, Param(0, 0), "track", 35, 0, 0, 0},
        PtzCase{"pattern run start", 47, 0, Param(0, 0), "track", 36, 0, 0, 0},
        PtzCase{"pattern run stop", 48, 0, Param(0, 0), "track", 36, 0, 0, 0},
        PtzCase{"extended flag 2 is ordinary", 0, 2, Param(10, 10), "speed", 21, 0, 5, 0},
        PtzCase{"scan border", 41, 0, Param(1, 1), "", 0, 0, 0, 0},
        PtzCase{"line scan", 43, 0, Param(1, 1), "", 0, 0, 0, 0},
        PtzCase{"unknown", 99, 0, Param(1, 1), "", 0, 0, 0, 0},
        PtzCase{"add preset", 11, 1, Param(0, 12), "preset", 8, 12, 0, 0},
        PtzCase{"delete preset", 12, 1, Param(0, 12), "preset", 9, 12, 0, 0},
        PtzCase{"add cruise point", 13, 1, Param(2, 30, 0, 40, 50, 4), "cruise", 30, 2, 5, 30},
        PtzCase{"delete cruise point", 14, 1, Param(2, 30, 0, 0, 0, 4), "cruise", 33, 2, 5, 30},
        PtzCase{"read presets", 3, 1, Param(0, 0), "", 0, 0, 0, 0},
        PtzCase{"read cruises", 4, 1, Param(0, 0), "", 0, 0, 0, 0},
        PtzCase{"clear cruise", 15, 1, Param(0, 0), "", 0, 0, 0, 0}),
    [](const ::testing::TestParamInfo<PtzCase>& info) { return std::to_string(info.index); });

// The stop byte that a start or stop code implies is written into the caller's own record, so the
// caller sees it changed after the call: code 40 turns 0 into 1 and code 52 turns 1 into 0.
TEST_F(Adapter, PtzWritesTheStopByteOfTheCallersRecord)
{
    PTZ_PARAM p = Param(0, 6, 0);
    adapter.SendPtzCtrl(1, 0, 40, &p, 0);
    EXPECT_EQ(p.stop, 1);
    p = Param(0, 6, 1);
    adapter.SendPtzCtrl(1, 0, 52, &p, 0);
    EXPECT_EQ(p.stop, 0);
    EXPECT_FALSE(adapter.SendPtzCtrl(1, 0, 0, nullptr, 0));
}

TEST_F(Adapter, AddingACruisePointStopsWhenTheFirstStepFails)
{
    PTZ_PARAM p = Param(2, 30, 0, 40, 50, 4);
    // Only the first answer is scripted. Had the adapter gone on, the next calls would have
    // succeeded with 1 and the count would be 3.
    vendor.ptzResults = {0};
    EXPECT_FALSE(adapter.SendPtzCtrl(1, 0, 13, &p, 1));
    EXPECT_EQ(vendor.calls.size(), 1u);

    vendor.calls.clear();
    vendor.ptzResults = {1, 0, 1};  // the result is the third call's
    EXPECT_TRUE(adapter.SendPtzCtrl(1, 0, 13, &p, 1));
    ASSERT_EQ(vendor.calls.size(), 3u);
    // After the point itself, command 31 carries param3 and command 32 carries param4, each in the
    // value slot.
    EXPECT_EQ(vendor.calls[1].command, 31u);
    EXPECT_EQ(vendor.calls[1].c, 40);
    EXPECT_EQ(vendor.calls[2].command, 32u);
    EXPECT_EQ(vendor.calls[2].c, 50);
    vendor.calls.clear();
    vendor.ptzResults = {1, 1, 0};
    EXPECT_FALSE(adapter.SendPtzCtrl(1, 0, 13, &p, 1));
}

TEST_F(Adapter, OverlayConfigurationAnswersChannelsZeroToThree)
{
    // Room for two leading 32-bit numbers, 32 entries of 72 bytes and 64 spare bytes. The fill
    // value 0xAB shows afterwards which bytes were written.
    std::vector<uint8_t> buffer(8 + 72 * 32 + 64, 0xAB);
    EXPECT_TRUE(adapter.GetDevConfig(1, 23, 2, buffer.data()));
    int32_t count = 0, channel = 0, entryChannel = 0;
    std::memcpy(&count, buffer.data(), 4);
    std::memcpy(&channel, buffer.data() + 4, 4);
    // The entry of channel 2 starts at byte 8 + 144 = 152 and begins with its own channel number.
    std::memcpy(&entryChannel, buffer.data() + 8 + 72 * 2, 4);
    EXPECT_EQ(count, 32);
    EXPECT_EQ(channel, 2);
    EXPECT_EQ(entryChannel, 2);
    const uint8_t* entry = buffer.data() + 8 + 72 * 2;
    for (int i = 4; i < 60; ++i)
        ASSERT_EQ(entry[i], 0) << i;
    // These bytes of the entry are not written at all, so the caller finds its own values there;
    // only 68 and 69 between them are zeroed.
    for (int i : {60, 61, 62, 63, 64, 65, 66, 67, 70, 71})
        EXPECT_EQ(entry[i], 0xAB) << i;
    EXPECT_EQ(entry[68], 0);
    EXPECT_EQ(entry[69], 0);
    EXPECT_EQ(buffer[8 + 72], 0xAB);  // other channels' entries untouched

    std::vector<uint8_t> other(4096, 0xCD);
    // Channels outside 0 to 3 and other configuration numbers are refused without touching the
    // buffer.
    EXPECT_FALSE(adapter.GetDevConfig(1, 23, 4, other.data()));
    EXPECT_FALSE(adapter.GetDevConfig(1, 23, -1, other.data()));
    EXPECT_FALSE(adapter.GetDevConfig(1, 1, 0, other.data()));
    for (uint8_t b : other)
        ASSERT_EQ(b, 0xCD);
}

TEST_F(Adapter, SearchKeepsAtMostOneHundredDevicesWithBoundedTexts)
{
    // The factory number given here comes back as sdkType in each device found.
    adapter.InitSDK(11);
    vendor.discoveryAnswers = 120;
    vendor.discoveryMac = std::string(80, 'M');
    // Exactly as large as the limit, so with 120 answers a missing limit would write past the end.
    std::vector<SEARCH_DEVICE_INFO> out(100);
    int32_t count = -1;
    EXPECT_TRUE(adapter.SearchDevice(out.data(), &count, 0));
    EXPECT_EQ(count, 100);
    EXPECT_STREQ(out[0].ip, "127.0.0.1");
    EXPECT_STREQ(out[0].ip2, "127.0.0.1");
    EXPECT_EQ(out[0].port, 554);
    EXPECT_EQ(out[99].port, 653);
    EXPECT_EQ(out[0].deviceType, 2);
    EXPECT_EQ(out[0].sdkType, 11);
    EXPECT_EQ(std::strlen(out[0].mac), 39u);  // cut to its field, always terminated

    vendor.discoveryAnswers = 0;
    vendor.dadStopResult = 0;
    // Starts from -1 again to show that a search which returns false still sets the count to 0.
    count = -1;
    EXPECT_FALSE(adapter.SearchDevice(out.data(), &count, 0));
    EXPECT_EQ(count, 0);
}

}  // namespace
