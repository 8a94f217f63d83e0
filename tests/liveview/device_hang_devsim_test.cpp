// Devices that hang or drop, seen on the live page as an operator sees them: devsim runs as a
// process of its own, is stopped with SIGSTOP for 20 s (a DVR of each family hangs with its
// connections open) and continued.
#include "LivePageFixture.h"

#if defined(ORVANE_ENGINE_E2E)

#include "engine/render/CWndInfo.h"
#include "engine/render/NewPlayer.h"
#include "support/DevsimProcess.h"
#include "tests/support/TestStore.h"

#include <mutex>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kBrennFactory = 3;  // Brennsdk (Dravonet) in the run tree's SDKInfo.xml

// The silence limit both DVR families' SDKs keep by default, and the slack a loaded machine needs
// on top of it to report.
constexpr milliseconds kSilenceLimit{10000};
constexpr milliseconds kReportSlack{2000};

long long Ms(Clock::duration d)
{
    return std::chrono::duration_cast<milliseconds>(d).count();
}

}  // namespace

class DeviceHangTest : public LivePageFixture {
protected:
    struct StateNotice {
        int device = 0;
        int oldHandle = 0;
        Clock::time_point at;
    };

    void SetUp() override
    {
        LivePageFixture::SetUp();
        if (HasFatalFailure())
            return;
        m_shell->SetNoticeHandler([this](const PROCESS_MSG& notice) {
            if (notice.type == NOTICE_DEVICE_STATE) {
                std::lock_guard lock(m_noticeMutex);
                m_notices.push_back({notice.Get(MsgDeviceState::DeviceId), notice.Get(MsgDeviceState::OldLoginHandle),
                                     Clock::now()});
            }
            OnNotice(notice);
        });
        std::string error;
        ASSERT_TRUE(m_devsim.Start({"--device", "name=kdvr host=127.0.40.1 channels=2 main=352x288 sub=176x144",
                                    "--device",
                                    "name=ddvr family=dravonet host=127.0.40.2 channels=2 main=352x288 sub=176x144"},
                                   error))
            << error;
    }
    void TearDown() override
    {
        LivePageFixture::TearDown();
        m_devsim.End();
    }

    // Stores a device of the running devsim as an operator adds it.
    int AddDevice(const std::string& name, int factory, int type)
    {
        const DevsimProcess::Device where = m_devsim.Find(name);
        const int id = AddTestDevice(TestDevice(name, where.host)
                                         .Port(where.port)
                                         .Channels(2)
                                         .Alarms(4)
                                         .Type(type)
                                         .Factory(factory)
                                         .Password("admin"));
        EXPECT_GT(id, 0) << name;
        return id;
    }
    // Pictures drawn into a window's cell so far.
    int64_t Drawn(int window)
    {
        for (const CWndInfo* w : NewPlayer::Instance()->findChildren<CWndInfo*>(Qt::FindDirectChildrenOnly)) {
            if (w->Key() && w->Key()->window == Cell(window))
                return w->FramesDrawn();
        }
        return 0;
    }
    // The first device-state notice of `device` after `since` that says whether it was lost
    // (an old login handle) or is back.
    std::optional<StateNotice> NoticeOf(int device, bool lost, Clock::time_point since)
    {
        std::lock_guard lock(m_noticeMutex);
        for (const StateNotice& n : m_notices) {
            if (n.device == device && n.at >= since && (n.oldHandle != 0) == lost)
                return n;
        }
        return std::nullopt;
    }
    int Icon(int device) { return CDeviceTreeWidget::ItemIcon(Tree()->DeviceItem(device)); }

    DevsimProcess m_devsim;
    std::mutex m_noticeMutex;
    std::vector<StateNotice> m_notices;
};

// A DVR of each family hangs with its connections open for 20 s: each is reported lost once it
// was silent for the SDK's limit (the default 10 s), the tree shows it offline and its window
// waits; continued, both windows show video again within 2 s, and a notice says each is back.
TEST_F(DeviceHangTest, HungDvrsOfBothFamiliesAreReportedLostAndShowVideoSoonAfterTheyRunAgain)
{
    const int korvanet = AddDevice("kdvr", kQarnFactory, DEVICE_TYPE_DVR);
    const int dravonet = AddDevice("ddvr", kBrennFactory, DEVICE_TYPE_DVR);
    MakePage();
    ASSERT_NO_FATAL_FAILURE(LogInFromTree(korvanet));
    ASSERT_NO_FATAL_FAILURE(LogInFromTree(dravonet));
    ASSERT_NO_FATAL_FAILURE(OpenFromTree(korvanet, 0));
    ASSERT_NO_FATAL_FAILURE(OpenFromTree(dravonet, 0));
    ASSERT_TRUE(WaitUntil([&] { return ShowsColourBars(Cell(0)) && ShowsColourBars(Cell(1)); }));
    ASSERT_EQ(Window(0).deviceId, korvanet);
    ASSERT_EQ(Window(1).deviceId, dravonet);

    m_devsim.Signal(SIGSTOP);
    const auto stopped = Clock::now();
    for (int device : {korvanet, dravonet}) {
        SCOPED_TRACE(device == korvanet ? "korvanet" : "dravonet");
        ASSERT_TRUE(WaitUntil([&] { return NoticeOf(device, true, stopped).has_value(); },
                              static_cast<int>((kSilenceLimit + kReportSlack + milliseconds(3000)).count())))
            << "the hung device was never reported";
        const auto after = NoticeOf(device, true, stopped)->at - stopped;
        // Heard last about a heartbeat (a quarter of the limit) before it stopped, at worst.
        EXPECT_GE(Ms(after), (kSilenceLimit * 3 / 4).count() - 500);
        EXPECT_LE(Ms(after), (kSilenceLimit + kReportSlack * testwait::kSlowdown).count()) << "reported late";
        RecordProperty(device == korvanet ? "korvanet_lost_after_ms" : "dravonet_lost_after_ms", std::to_string(Ms(after)));
        EXPECT_TRUE(WaitUntil([&] { return Icon(device) == CDeviceTreeWidget::IconDvrOffline; }));
        EXPECT_NE(m_store->GetDeviceState(device), DEVICE_STATE_LOGGED_IN);
    }
    EXPECT_TRUE(Window(0).reconnectWait && Window(1).reconnectWait) << "the windows do not wait for their devices";

    // Hung for 20 s in all, then continued.
    WaitUntil([&] { return Clock::now() - stopped >= std::chrono::seconds(20); }, 30000);
    const int64_t drawnBefore[2] = {Drawn(0), Drawn(1)};
    m_devsim.Signal(SIGCONT);
    const auto continued = Clock::now();
    Clock::time_point back[2] = {};
    ASSERT_TRUE(WaitUntil([&] {
        for (int w = 0; w < 2; ++w) {
            if (back[w] == Clock::time_point{} && Window(w).state == WND_STATE_LIVE && !Window(w).reconnectWait &&
                Drawn(w) > drawnBefore[w] + 3)
                back[w] = Clock::now();
        }
        return back[0] != Clock::time_point{} && back[1] != Clock::time_point{};
    }, 20000)) << "no video after the devices ran again";
    for (int w = 0; w < 2; ++w) {
        SCOPED_TRACE(w == 0 ? "korvanet" : "dravonet");
        EXPECT_LE(Ms(back[w] - continued), 2000 * testwait::kSlowdown) << "video came back late";
        RecordProperty(w == 0 ? "korvanet_back_after_ms" : "dravonet_back_after_ms", std::to_string(Ms(back[w] - continued)));
        EXPECT_TRUE(ShowsColourBars(Cell(w)));
    }
    for (int device : {korvanet, dravonet}) {
        EXPECT_TRUE(NoticeOf(device, false, continued).has_value()) << "no notice that device " << device << " is back";
        EXPECT_EQ(m_store->GetDeviceState(device), DEVICE_STATE_LOGGED_IN);
        EXPECT_EQ(Icon(device), CDeviceTreeWidget::IconDvrOnline);
    }
}

#endif
