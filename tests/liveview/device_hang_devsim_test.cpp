// Devices that hang, seen on the live page as an operator sees them: devsim runs as a process of
// its own, is stopped with SIGSTOP (the device hangs with its connections open) and continued:
// a DVR of each family for 20 s, an IP camera for 20 s and for 60 s.
#include "LivePageFixture.h"

#if defined(ORVANE_ENGINE_E2E)

#include "engine/render/CWndInfo.h"
#include "engine/render/NewPlayer.h"
#include "support/DevsimProcess.h"
#include "tests/support/TestStore.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kBrennFactory = 3;  // Brennsdk (Dravonet) in the run tree's SDKInfo.xml
constexpr int kYuttoFactory = 6;  // Yuttosdk (IP cameras over RTSP)

// The silence limit every family's SDK keeps by default, and the slack a loaded machine needs on
// top of it to report.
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
            } else if (notice.type == NOTICE_LOG_LINE && notice.Get(MsgLogLine::LineKind) == ALARM_KIND_DISCONNECT) {
                std::lock_guard lock(m_noticeMutex);
                m_disconnectLines.push_back({notice.Get(MsgDeviceOffline::DeviceId), 0, Clock::now()});
            }
            OnNotice(notice);
        });
    }
    void StartDevsim(const std::vector<std::string>& arguments)
    {
        std::string error;
        ASSERT_TRUE(m_devsim.Start(arguments, error)) << error;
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
                                         .Channels(type == DEVICE_TYPE_IPC ? 1 : 2)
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
    // Continues the stopped devsim and returns a moment no answer of it can precede. Taken before
    // the signal, not after: notices are stamped on the shell's pump thread, and on a loaded
    // machine this thread may run again after kill() only once devsim has answered a login that
    // waited for it, and the notice that the device is back was stamped.
    Clock::time_point ContinueDevsim()
    {
        const auto continued = Clock::now();
        m_devsim.Signal(SIGCONT);
        return continued;
    }
    // A notice says `device`, hung since `stopped`, is back, and not before it was continued: an
    // operator told of a device that still answers nothing would be told something untrue.
    void ExpectToldBackOnlyOnceRunning(int device, Clock::time_point stopped, Clock::time_point continued)
    {
        const auto back = NoticeOf(device, false, stopped);
        ASSERT_TRUE(back.has_value()) << "no notice that device " << device << " is back";
        EXPECT_TRUE(back->at >= continued) << "device " << device << " was told back while it still hung, "
                                           << Ms(continued - back->at) << " ms before it was continued";
        RecordProperty("device_" + std::to_string(device) + "_back_notice_after_ms",
                       std::to_string(Ms(back->at - continued)));
    }
    // Alarm-log lines of a lost connection of `device` written since `since`.
    int DisconnectLines(int device, Clock::time_point since)
    {
        std::lock_guard lock(m_noticeMutex);
        return static_cast<int>(std::count_if(m_disconnectLines.begin(), m_disconnectLines.end(), [&](const StateNotice& n) {
            return n.device == device && n.at >= since;
        }));
    }
    int Icon(int device) { return CDeviceTreeWidget::ItemIcon(Tree()->DeviceItem(device)); }
    // Waits for the notice that `device` was lost after `stopped`, checks that it came once the
    // device was silent for the limit and not much later, and records when under `property`.
    void ExpectReportedLost(int device, Clock::time_point stopped, const char* property)
    {
        ASSERT_TRUE(WaitUntil([&] { return NoticeOf(device, true, stopped).has_value(); },
                              static_cast<int>((kSilenceLimit + kReportSlack + milliseconds(3000)).count())))
            << "the hung device was never reported";
        const auto after = NoticeOf(device, true, stopped)->at - stopped;
        // Heard last about a heartbeat (a quarter of the limit) before it stopped, at worst.
        EXPECT_GE(Ms(after), (kSilenceLimit * 3 / 4).count() - 500);
        EXPECT_LE(Ms(after), (kSilenceLimit + kReportSlack * testwait::kSlowdown).count()) << "reported late";
        RecordProperty(property, std::to_string(Ms(after)));
    }

    DevsimProcess m_devsim;
    std::mutex m_noticeMutex;
    std::vector<StateNotice> m_notices;
    std::vector<StateNotice> m_disconnectLines;
};

// A DVR of each family hangs with its connections open for 20 s: each is reported lost once it
// was silent for the SDK's limit (the default 10 s), the tree shows it offline and its window
// waits; continued, both windows show video again within 2 s, and a notice says each is back.
TEST_F(DeviceHangTest, HungDvrsOfBothFamiliesAreReportedLostAndShowVideoSoonAfterTheyRunAgain)
{
    ASSERT_NO_FATAL_FAILURE(StartDevsim({"--device", "name=kdvr host=127.0.40.1 channels=2 main=352x288 sub=176x144",
                                         "--device",
                                         "name=ddvr family=dravonet host=127.0.40.2 channels=2 main=352x288 sub=176x144"}));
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
        ASSERT_NO_FATAL_FAILURE(
            ExpectReportedLost(device, stopped, device == korvanet ? "korvanet_lost_after_ms" : "dravonet_lost_after_ms"));
        EXPECT_TRUE(WaitUntil([&] { return Icon(device) == CDeviceTreeWidget::IconDvrOffline; }));
        EXPECT_NE(m_store->GetDeviceState(device), DEVICE_STATE_LOGGED_IN);
    }
    EXPECT_TRUE(Window(0).reconnectWait && Window(1).reconnectWait) << "the windows do not wait for their devices";

    // Hung for 20 s in all, then continued.
    WaitUntil([&] { return Clock::now() - stopped >= std::chrono::seconds(20); }, 30000);
    const int64_t drawnBefore[2] = {Drawn(0), Drawn(1)};
    const auto continued = ContinueDevsim();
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
        ExpectToldBackOnlyOnceRunning(device, stopped, continued);
        EXPECT_EQ(m_store->GetDeviceState(device), DEVICE_STATE_LOGGED_IN);
        EXPECT_EQ(Icon(device), CDeviceTreeWidget::IconDvrOnline);
    }
}

// An IP camera whose server hangs (the connection stays open, nothing comes) is shown lost as a
// DVR is: its cell stops showing the frozen picture and waits, its tree icon goes offline, a
// notice says it was lost and the alarm log gets a line; once it runs again, the cell shows
// moving video within 2 s and the camera is online again. A short and a long outage, since the
// wait between attempts to reach a lost camera must not grow with the outage.
class CameraHangTest : public DeviceHangTest, public ::testing::WithParamInterface<int> {};

TEST_P(CameraHangTest, HungCameraIsShownLostAndShowsMovingVideoWithinTwoSecondsOfRunningAgain)
{
    const std::chrono::seconds outage{GetParam()};
    ASSERT_NO_FATAL_FAILURE(
        StartDevsim({"--device", "name=cam family=rtsp kind=ipc host=127.0.40.3 channels=1 main=352x288 sub=176x144"}));
    const int camera = AddDevice("cam", kYuttoFactory, DEVICE_TYPE_IPC);
    MakePage();
    // A camera has no channel items: a double click on it opens its video, logging in first.
    DoubleClick(Tree()->DeviceItem(camera));
    ASSERT_TRUE(WaitUntil([&] { return ShowsColourBars(Cell(0)); }, testwait::kLongWaitMs)) << "no video at the start";
    ASSERT_EQ(Window(0).deviceId, camera);
    ASSERT_EQ(Icon(camera), CDeviceTreeWidget::IconIpcOnline);

    m_devsim.Signal(SIGSTOP);
    const auto stopped = Clock::now();
    ASSERT_NO_FATAL_FAILURE(ExpectReportedLost(camera, stopped, "lost_after_ms"));
    EXPECT_TRUE(WaitUntil([&] { return Icon(camera) == CDeviceTreeWidget::IconIpcOffline; })) << "tree icon";
    EXPECT_NE(m_store->GetDeviceState(camera), DEVICE_STATE_LOGGED_IN);
    EXPECT_TRUE(WaitUntil([&] { return DisconnectLines(camera, stopped) == 1; })) << "no alarm-log line";
    EXPECT_TRUE(Window(0).reconnectWait) << "the window does not wait for its camera";
    EXPECT_TRUE(WaitUntil([&] { return !ShowsColourBars(Cell(0)); }, 5000)) << "the cell still shows the frozen picture";

    WaitUntil([&] { return Clock::now() - stopped >= outage; }, static_cast<int>(outage.count()) * 1000 + 10000);
    // Lost once, however long the outage; the cell still waits.
    EXPECT_EQ(DisconnectLines(camera, stopped), 1);
    EXPECT_EQ(Icon(camera), CDeviceTreeWidget::IconIpcOffline);
    EXPECT_FALSE(ShowsColourBars(Cell(0)));
    const int64_t drawnBefore = Drawn(0);
    const auto continued = ContinueDevsim();
    ASSERT_TRUE(WaitUntil([&] {
        return Window(0).state == WND_STATE_LIVE && !Window(0).reconnectWait && Drawn(0) > drawnBefore + 3;
    }, 20000)) << "no video after the camera ran again";
    const auto back = Clock::now() - continued;
    RecordProperty("back_after_ms", std::to_string(Ms(back)));
    EXPECT_LE(Ms(back), 2000 * testwait::kSlowdown) << "video came back late";
    // Moving: the picture changes from one grab to a later one.
    ASSERT_TRUE(WaitUntil([&] { return ShowsColourBars(Cell(0)); }, 5000));
    const QImage first = Cell(0)->grab().toImage();
    EXPECT_TRUE(WaitUntil([&] { return Cell(0)->grab().toImage() != first; }, 5000)) << "the picture stands still";
    ExpectToldBackOnlyOnceRunning(camera, stopped, continued);
    EXPECT_EQ(m_store->GetDeviceState(camera), DEVICE_STATE_LOGGED_IN);
    EXPECT_EQ(Icon(camera), CDeviceTreeWidget::IconIpcOnline);
}

INSTANTIATE_TEST_SUITE_P(Outages, CameraHangTest, ::testing::Values(20, 60),
                         [](const ::testing::TestParamInfo<int>& info) { return std::to_string(info.param) + "s"; });

#endif
