// The live-view handle's open and close commands and the window records they keep in step.

#include "core/hub/CRuntimeState.h"
#include "core/hub/ProcessCmd.h"
#include "core/util/CIdRegistry.h"
#include "liveview/handles/CRealPlayHandle.h"
#include "support/CFakeModule.h"
#include "support/CTestShell.h"
#include "tests/support/TestStore.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <string>
#include <vector>

namespace {

// Runs the live handle inside a test shell where the live-video and configuration modules are
// replaced by fakes that record what reaches them. A test calls CRealPlayHandle directly, then
// compares two things that must agree: the messages the fakes got and the window records in the
// hub.
class RealPlayHandleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The store is opened and the user's rights are set before the shell is built.
        // RIGHT_REAL_MONITOR is a bit position, so the shift grants that one right and no other.
        ASSERT_TRUE(m_root.Open());
        m_store = m_root.Store();
        m_store->GetUserInfo()->UserPower = 1 << RIGHT_REAL_MONITOR;

        CTestShell::Options o;
        // Only two module ids get a fake; for any other id the factory returns null. The lambda
        // captures the fixture, so the fixture must outlive the shell that holds the options.
        o.modules = [this](int id, CProcessBase* router) -> std::unique_ptr<CProcessBase> {
            if (id != MODULE_REALPLAY && id != MODULE_CONFIGURE)
                return nullptr;
            // The raw pointer is noted before the unique_ptr is handed over. The caller owns the
            // module from then on, so m_live and m_config are plain observers.
            auto m = std::make_unique<CFakeModule>(router, id);
            (id == MODULE_REALPLAY ? m_live : m_config) = m.get();
            return m;
        };
        m_shell = std::make_unique<CTestShell>(o);
        for (int i = 0; i < CRuntimeState::kLiveWindows; ++i) {
            // Each live window gets a widget of its own, because messages name windows by an id
            // registered per widget and the tests compare those ids. m_cells keeps the widgets
            // alive for the whole test.
            m_cells.push_back(std::make_unique<QWidget>());
            m_shell->Hub().SetLiveWndHandle(m_cells.back().get(), i);
        }
    }
    void TearDown() override
    {
        // The shell goes first, while the store is still open and the widgets still exist. After
        // this m_live and m_config must not be used.
        m_shell.reset();
        m_root.Close();
    }

    int AddDevice(bool loggedIn, bool svac)
    {
        ++m_devices;
        const std::string n = std::to_string(m_devices);
        return AddTestDevice(TestDevice("dev" + n, "127.0.0." + n)
                                 .Port(0)
                                 .Channels(0)
                                 .Type(0)
                                 .User("")
                                 .LoginHandle(loggedIn ? 11 : 0)
                                 .Svac(svac));
    }
    PLAY_WND_STATE Wnd(int i) { return m_shell->Hub().GetLiveWnd(i)->Get(); }
    // Used here as a lookup: the comparisons rely on a widget that is already registered giving
    // back the same id that the handle put in its message.
    uint32_t Id(int i) { return CIdRegistry::Instance().RegisterWindow(m_cells[static_cast<size_t>(i)].get()); }
    // What the modules got, once `n` messages arrived in all: SVAC checks (configuration
    // module), opens (live-video notices) and closes (live-video requests), each in order.
    struct Got {
        std::vector<PROCESS_MSG> asks, opens, closes;
        size_t Total() const { return asks.size() + opens.size() + closes.size(); }
    };
    // n counts messages since the start of the test, not since the last call, so Sent(2) after
    // Sent(1) still contains the first one. On a timeout it returns whatever has arrived, which is
    // why callers check the counts themselves.
    Got Sent(size_t n)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        Got got;
        for (;;) {
            // Starts from empty on each pass, since the fakes hand out their full lists and adding
            // to the old result would count messages twice.
            got = Got{};
            for (const auto& m : m_config->Requests())
                got.asks.push_back(m.msg);
            for (const auto& m : m_live->Notices())
                got.opens.push_back(m.msg);
            for (const auto& m : m_live->Requests())
                got.closes.push_back(m.msg);
            if (got.Total() >= n || std::chrono::steady_clock::now() >= until)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // Whatever else was on its way has arrived too once the engine is idle.
        EXPECT_TRUE(m_shell->Settle(30000));
        // Read again after settling, so that a message beyond the n awaited shows up in Total()
        // and fails the caller's count.
        got = Got{};
        for (const auto& m : m_config->Requests())
            got.asks.push_back(m.msg);
        for (const auto& m : m_live->Notices())
            got.opens.push_back(m.msg);
        for (const auto& m : m_live->Requests())
            got.closes.push_back(m.msg);
        return got;
    }

    TestStore m_root;
    CDataManager* m_store = nullptr;
    CFakeModule* m_live = nullptr;
    CFakeModule* m_config = nullptr;
    std::unique_ptr<CTestShell> m_shell;
    std::vector<std::unique_ptr<QWidget>> m_cells;
    int m_devices = 0;
};

TEST_F(RealPlayHandleTest, UserMainStreamOfADeviceNotLoggedInAsksFirstAndOpensOnTheAnswer)
{
    const int device = AddDevice(false, false);
    CRealPlayHandle* handle = CRealPlayHandle::Instance();
    handle->StartRealPlay(device, 2, 1, 4, WND_OPEN_OPERATOR, true);
    auto sent = Sent(1);
    ASSERT_EQ(sent.Total(), 1u);
    ASSERT_EQ(sent.asks.size(), 1u);
    const PROCESS_MSG ask = sent.asks[0];
    EXPECT_EQ(ask.type, CMD_SVAC_CHECK);
    EXPECT_EQ(ask.kind, MSG_KIND_REQUEST);
    EXPECT_EQ(ask.Get(MsgSvacCheck::DeviceId), device);
    EXPECT_EQ(ask.Get(MsgSvacCheck::Channel), 2);
    EXPECT_EQ(Wnd(4).state, WND_STATE_IDLE);  // filled only when the open goes out

    // The answer (whatever it says) sends the parked open once.
    handle->ResendParked(ask);
    // The second call must find nothing parked. The total of 2 below is one ask plus one open; a
    // repeated open would make it 3.
    handle->ResendParked(ask);
    sent = Sent(2);
    ASSERT_EQ(sent.Total(), 2u);
    ASSERT_EQ(sent.opens.size(), 1u);
    const PROCESS_MSG& open = sent.opens[0];
    EXPECT_EQ(open.type, CMD_LIVE_OPEN);
    EXPECT_EQ(open.kind, MSG_KIND_NOTICE);
    EXPECT_EQ(open.Get(MsgLiveOpen::DeviceId), device);
    EXPECT_EQ(open.Get(MsgLiveOpen::Channel), 2);
    EXPECT_EQ(open.Get(MsgLiveOpen::Stream), 1);
    EXPECT_EQ(open.Get(MsgLiveOpen::Source), WND_OPEN_OPERATOR);
    EXPECT_EQ(open.Get(MsgLiveOpen::WindowIndex), 4);
    EXPECT_EQ(static_cast<uint32_t>(open.Get(MsgLiveOpen::WindowId)), Id(4));
    const PLAY_WND_STATE w = Wnd(4);
    EXPECT_EQ(w.state, WND_STATE_LIVE);
    EXPECT_EQ(w.playStatus, 1);
    EXPECT_EQ(w.deviceId, device);
    EXPECT_EQ(w.channel, 2);
    EXPECT_EQ(w.source, WND_OPEN_OPERATOR);
}

TEST_F(RealPlayHandleTest, SubStreamsToursAndLoggedInPlainDevicesOpenAtOnce)
{
    const int offline = AddDevice(false, false);
    const int plain = AddDevice(true, false);
    CRealPlayHandle* handle = CRealPlayHandle::Instance();
    handle->StartRealPlay(offline, 0, 2, 0, WND_OPEN_OPERATOR, true);  // sub stream
    handle->StartRealPlay(offline, 1, 1, 1, WND_OPEN_TOUR, true);      // tour
    handle->StartRealPlay(plain, 2, 1, 2, WND_OPEN_OPERATOR, true);    // logged in, no SVAC
    handle->StartRealPlay(999, 3, 1, 3, WND_OPEN_OPERATOR, true);      // unknown device
    const auto sent = Sent(4);
    // Total and opens are both 4, which leaves no room for an SVAC check: none of the four cases
    // asked first.
    EXPECT_EQ(sent.Total(), 4u);
    EXPECT_EQ(sent.opens.size(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Wnd(i).state, WND_STATE_LIVE) << i;
    EXPECT_EQ(Wnd(1).source, WND_OPEN_TOUR);
}

TEST_F(RealPlayHandleTest, TwoWindowSvacPairIsOpenedAndClosedAsOne)
{
    const int device = AddDevice(true, true);
    SVAC_INFO svac{};
    svac.deviceId = device;
    svac.channel = 1;
    svac.showType = 3;
    svac.svacStream = 1;
    m_store->SetSvacInfo(device, 1, svac);
    CRealPlayHandle* handle = CRealPlayHandle::Instance();
    // The device is logged in, so it is the SVAC flag alone that makes this open ask first. Window
    // 35 is picked for its partner, which is expected at 0 and not at 36: pairing wraps round at
    // the end of the windows.
    handle->StartRealPlay(device, 1, 1, 35, WND_OPEN_OPERATOR, true);  // asks first (SVAC device)
    auto sent = Sent(1);
    ASSERT_EQ(sent.asks.size(), 1u);
    handle->ResendParked(sent.asks[0]);
    sent = Sent(2);
    ASSERT_EQ(sent.opens.size(), 1u);
    EXPECT_EQ(static_cast<uint32_t>(sent.opens[0].Get(MsgLiveOpen::WindowId)), Id(35));
    EXPECT_EQ(static_cast<uint32_t>(sent.opens[0].Get(MsgLiveOpen::PartnerWindowId)), Id(0));  // 35 pairs with 0
    EXPECT_EQ(Wnd(35).partner, m_shell->Hub().GetLiveWnd(0));
    EXPECT_EQ(Wnd(0).partner, m_shell->Hub().GetLiveWnd(35));
    EXPECT_EQ(Wnd(35).firstOfPair, 1);
    EXPECT_EQ(Wnd(0).firstOfPair, 0);
    EXPECT_EQ(Wnd(0).deviceId, device);

    // Closing the second window closes the pair, described from its first window.
    handle->StopWindow(0);
    sent = Sent(3);
    ASSERT_EQ(sent.closes.size(), 1u);
    const PROCESS_MSG& close = sent.closes[0];
    EXPECT_EQ(close.type, CMD_LIVE_CLOSE_WINDOW);
    EXPECT_EQ(close.kind, MSG_KIND_REQUEST);
    EXPECT_EQ(close.Get(MsgLiveCloseWindow::WindowIndex), 35);
    EXPECT_EQ(close.Get(MsgLiveCloseWindow::PartnerIndex), 0);
    EXPECT_EQ(static_cast<uint32_t>(close.Get(MsgLiveCloseWindow::WindowId)), Id(35));
    EXPECT_EQ(static_cast<uint32_t>(close.Get(MsgLiveCloseWindow::PartnerWindowId)), Id(0));
    EXPECT_EQ(close.Get(MsgLiveCloseWindow::Source), WND_OPEN_OPERATOR);
    EXPECT_EQ(Wnd(35).state, WND_STATE_IDLE);
    EXPECT_EQ(Wnd(0).state, WND_STATE_IDLE);
    EXPECT_EQ(Wnd(0).partner, nullptr);

    // A window that is not live is left alone.
    handle->StopWindow(0);
    // Window 0 went idle with the pair and 99 is not a live window. The total stays at 3: one ask,
    // one open and one close.
    handle->StopWindow(99);
    EXPECT_EQ(Sent(3).Total(), 3u);
}

}  // namespace
