// The live page's own rules, without an engine: every command it sends is caught on the command
// road, questions and menus are answered by the scripted prompts, and window records are set up
// in the hub as the live handle would leave them.
#include "core/hub/CRuntimeState.h"
#include "core/hub/ProcessCmd.h"
#include "engine/router/CCommandBus.h"
#include "liveview/display/CDisplayWidget.h"
#include "liveview/display/CRemoteCfg.h"
#include "liveview/handles/CRealPlayHandle.h"
#include "liveview/option/CRTMonitorOption.h"
#include "liveview/page/CLiveMonitorPage.h"
#include "liveview/tree/CDeviceTreeWidget.h"
#include "panelux/CPanelux.h"
#include "shell/widgets/CScriptedPrompts.h"
#include "tests/support/TestStore.h"
#include "tests/support/TestWait.h"

#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Each command a test provokes ends in m_sent, because the installed handler copies it and returns
// 0 without doing anything more. So nothing downstream changes state: whatever a finished open, a
// recording or a login would leave behind has to be written by the test itself, through ShowLive,
// LogIn or the store.
class LivePageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.Open(QStringLiteral("admin")));
        m_store = m_root.Store();
        UseOperator("admin", 0);
        CRuntimeState::Instance();
        // The handler captures this and can run on a pool thread as well as the GUI thread, hence
        // the lock. TearDown replaces it with an empty one before the fixture goes away.
        CCommandBus::Install([this](PROCESS_MSG& m) {
            std::lock_guard lock(m_mutex);
            m_sent.push_back(m);
            return 0;
        });
    }
    // The order matters. The page goes first so that it starts no new work, then the pool is
    // drained, since its tasks may still send commands through the handler. Only then is the
    // handler removed, the singletons released and the store they work on closed.
    void TearDown() override
    {
        m_page.reset();
        QThreadPool::globalInstance()->waitForDone();
        CCommandBus::Install({});
        CRealPlayHandle::Release();
        CRuntimeState::Release();
        m_root.Close();
    }

    // Switches the operator and rewrites that operator's settings. Rights is a bit mask such as 1
    // << RIGHT_PLAYBACK; "admin" is used with 0 and still gets full menus. Rights are set after
    // ReadConfig, so the value passed in is the one the test runs with. A page already on show
    // stays, so a test can change operators under it.
    void UseOperator(const char* name, int rights, const QString& recordPath = QString("records"), int minimumMb = 1,
                     bool cover = false)
    {
        ASSERT_TRUE(m_root.UseOperator(name));
        {
            // The inner scope is needed: QSettings writes its pending values out when it is
            // destroyed, and ReadConfig below has to find them in the file.
            QSettings ini(m_root.filePath(QString("User/%1/Config.ini").arg(name)), QSettings::IniFormat);
            ini.setValue("Storage/PicturePath", m_root.filePath("pictures"));
            // An empty recordPath is stored as an empty setting instead of being resolved against
            // the test root, which would turn "not configured" into a real folder.
            ini.setValue("Storage/HandleRecordPath", recordPath.isEmpty() ? QString() : m_root.filePath(recordPath));
            ini.setValue("Storage/MiniLimitSpace", minimumMb);
            ini.setValue("Storage/isCover", cover);
        }
        ASSERT_TRUE(m_store->ReadConfig());
        m_store->GetUserInfo()->UserPower = rights;
    }

    int AddDevice(const char* name, int type = DEVICE_TYPE_DVR, int factory = 0, int channels = 8, bool svac = false)
    {
        // The counter becomes the last part of the address, so no two devices of one test share
        // one. This puts the device in the store only: a page built later shows it, a page already
        // open has to be told through slot_AddDevice.
        const int id = AddTestDevice(TestDevice(name, "127.0.0." + std::to_string(++m_devices))
                                         .Channels(channels)
                                         .Type(type)
                                         .Factory(factory)
                                         .User("")
                                         .Svac(svac));
        EXPECT_GT(id, 0);
        return id;
    }
    // A logged-in device, as the engine leaves it.
    void LogIn(int id)
    {
        m_store->SetDeviceState(id, DEVICE_STATE_LOGGED_IN);
        m_store->ModifyDevice(id, [](DEVICE_INFO& d) { d.LoginHandle = 77; });
    }
    // A live window as the live handle leaves it after an open.
    void ShowLive(int window, int device, int channel, int stream = 1)
    {
        CRuntimeState::Instance()->GetLiveWnd(window)->Update([&](PLAY_WND_STATE& s) {
            s.deviceId = device;
            s.channel = channel;
            s.stream = stream;
            s.state = WND_STATE_LIVE;
            s.playStatus = 1;
            s.source = WND_OPEN_OPERATOR;
        });
        // The open state lives in two places. The display works from the window record set above,
        // while the tree looks at the channel's status to choose between opening and closing on a
        // double click. Setting just one would leave the page with a contradictory picture.
        m_store->SetChannelStatus(MakeChannelKey(device, channel), CHANNEL_STATUS{1, stream, 1});
    }

    // May be called again within a test, for example once per table row. The new page is built
    // while the old one still exists, and the assignment then destroys the old one, so pointers
    // from an earlier Tree() or Display() dangle afterwards.
    CLiveMonitorPage* MakePage()
    {
        m_page = std::make_unique<CLiveMonitorPage>();
        m_page->resize(1000, 700);
        m_page->show();
        return m_page.get();
    }
    CDisplayWidget* Display() const { return m_page->Display(); }
    CDeviceTreeWidget* Tree() const { return m_page->Tree(); }

    // Returns copies in the order of sending, taken under the lock, so the result stays valid
    // while other threads go on sending. Two calls are two separate snapshots.
    std::vector<PROCESS_MSG> Sent(int type)
    {
        std::lock_guard lock(m_mutex);
        std::vector<PROCESS_MSG> out;
        for (const PROCESS_MSG& m : m_sent) {
            if (m.type == type)
                out.push_back(m);
        }
        return out;
    }
    void ClearSent()
    {
        std::lock_guard lock(m_mutex);
        m_sent.clear();
    }
    // A corner travels as two 32-bit integers, x then y. The rectangle's start is at offset 0 and
    // its end at kMsgSecondBlock.
    static QPoint Corner(const PROCESS_MSG& m, int offset)
    {
        int32_t xy[2] = {};
        m.GetBlock(offset, &xy);
        return QPoint(xy[0], xy[1]);
    }
    // This is a copy of the record at the time of the call; ask again after an action to see its
    // effect.
    PLAY_WND_STATE Window(int n) const { return CRuntimeState::Instance()->GetLiveWnd(n)->Get(); }

    TestStore m_root;
    CDataManager* m_store = nullptr;
    CScriptedPrompts m_prompts;
    std::unique_ptr<CLiveMonitorPage> m_page;
    // Guards m_sent, which pool threads fill while the test thread reads or clears it.
    std::mutex m_mutex;
    std::vector<PROCESS_MSG> m_sent;
    int m_devices = 0;
};

// ---- Display ---------------------------------------------------------------------------------

TEST_F(LivePageTest, RegionZoomFlagFollowsTheRectangle)
{
    const int device = AddDevice("Gate");
    MakePage();
    ShowLive(1, device, 3, 2);
    // Zoom needs a positive width and height and an end inside the picture. From (10,10) to
    // (50,40) is 40 by 30 and enables it; from (50,10) to (10,40) the width is -40, so Enable is
    // 0. A refused rectangle still sends its command, which is how a leftward drag cancels the
    // zoom.
    struct Case {
        QPoint start, end;
        int zoom;
        const char* what;
    } cases[] = {
        {{10, 10}, {50, 40}, 1, "dragged rightwards"},
        {{50, 10}, {10, 40}, 0, "dragged leftwards"},
        {{0, 0}, {0, 0}, 0, "two null points"},
        {{10, 10}, {10, 40}, 0, "no width"},
        {{10, 10}, {50, 10}, 0, "no height"},
        {{10, 10}, {-5, 40}, 0, "ends left of the picture"},
    };
    for (const Case& c : cases) {
        ClearSent();
        Display()->slot_RealRange(1, c.start, c.end);
        const auto sent = Sent(CMD_LIVE_ZOOM_RECT);
        ASSERT_EQ(sent.size(), 1u) << c.what;
        EXPECT_EQ(sent[0].kind, MSG_KIND_NOTICE);
        EXPECT_EQ(sent[0].Get(MsgLiveRect::Enable), c.zoom) << c.what;
        EXPECT_EQ(sent[0].Get(MsgLiveRect::DeviceId), device);
        EXPECT_EQ(sent[0].Get(MsgLiveRect::Channel), 3);
        // ShowLive was given stream 2 because its default is 1: a command that carried a fixed
        // stream would fail here.
        EXPECT_EQ(sent[0].Word(20), 2) << "stream";
        EXPECT_EQ(sent[0].Word(48), 1) << "window index";
        EXPECT_EQ(Corner(sent[0], 0), c.start);
        EXPECT_EQ(Corner(sent[0], kMsgSecondBlock), c.end);
    }
    // Dragging draws the frame (168); a window without live video sends nothing.
    ClearSent();
    Display()->slot_RectanglePoint(1, {1, 2}, {30, 40});
    ASSERT_EQ(Sent(CMD_LIVE_DRAW_RECT).size(), 1u);
    // Window 2 was never made live. The list is not cleared in between, so a count that stays at
    // one shows that this call added nothing.
    Display()->slot_RectanglePoint(2, {1, 2}, {30, 40});
    Display()->slot_RealRange(2, {1, 2}, {30, 40});
    EXPECT_EQ(Sent(CMD_LIVE_DRAW_RECT).size(), 1u);
    EXPECT_TRUE(Sent(CMD_LIVE_ZOOM_RECT).empty());
}

TEST_F(LivePageTest, LeavingRegionModeCancelsTheZoom)
{
    const int device = AddDevice("Gate");
    MakePage();
    ShowLive(0, device, 0);
    Display()->slot_setActiveWnd(0);
    // The answer is queued before the right click, because the menu is shown and answered inside
    // the slot call.
    auto choose = [&](const char* text) {
        m_prompts.AnswerMenu(text);
        Display()->slot_OnRBtnWnd(0);
    };
    // Region mode, then PTZ simulation: the zoom is cancelled on the way.
    choose("Dis.Region enlarge");
    EXPECT_TRUE(Sent(CMD_LIVE_ZOOM_RECT).empty());
    choose("Dis.Ptz simulate");
    auto zoom = Sent(CMD_LIVE_ZOOM_RECT);
    // Cancelling uses the same command as zooming, with Enable 0 and null corners, like the "two
    // null points" row of the test above.
    ASSERT_EQ(zoom.size(), 1u);
    EXPECT_EQ(zoom[0].Get(MsgLiveRect::Enable), 0);
    EXPECT_EQ(Corner(zoom[0], 0), QPoint(0, 0));
    // In PTZ mode a double click leaves nothing to cancel.
    Display()->slot_DbClickWnd(0);
    // Still the one command from the switch to PTZ. The list is not cleared in this test, so the
    // counts below run on from here.
    EXPECT_EQ(Sent(CMD_LIVE_ZOOM_RECT).size(), 1u);

    // Region again; a double click leaves it and cancels the zoom.
    choose("Dis.Ptz simulate");  // PTZ off
    choose("Dis.Region enlarge");
    Display()->slot_DbClickWnd(0);
    // One cancel came from switching to PTZ and one from this double click. The total must stay at
    // two until the end of the test, which also shows that closing the window sends no zoom
    // command of its own.
    EXPECT_EQ(Sent(CMD_LIVE_ZOOM_RECT).size(), 2u);
    Display()->slot_DbClickWnd(0);
    EXPECT_EQ(Sent(CMD_LIVE_ZOOM_RECT).size(), 2u) << "the mode was left";

    // Closing a window in region mode gives the mode up with the video.
    choose("Dis.Region enlarge");
    Display()->slot_OnWndBtnClicked(0, WND_BTN_STOP);
    EXPECT_EQ(Sent(CMD_LIVE_CLOSE_WINDOW).size(), 1u);
    // The close left the window idle. It has to be live again, or the double click below would
    // send nothing whatever the mode was.
    ShowLive(0, device, 0);
    Display()->slot_DbClickWnd(0);
    EXPECT_EQ(Sent(CMD_LIVE_ZOOM_RECT).size(), 2u) << "a new video starts without the old mode";

    // The menu is offered only on a window with live video.
    const int menus = m_prompts.Count(CScriptedPrompts::Kind::Menu);
    Display()->slot_OnRBtnWnd(5);
    EXPECT_EQ(m_prompts.Count(CScriptedPrompts::Kind::Menu), menus);
}

TEST_F(LivePageTest, PtzZonesSteerTheActiveWindowsCamera)
{
    const int device = AddDevice("Dome");
    MakePage();
    ShowLive(2, device, 5);
    Display()->slot_setActiveWnd(2);
    // Pairs of a zone and the code expected in the command. The straight directions use 0 to 3 and
    // the diagonals 32 to 35, in an order of their own: left-up is 32, right-up 33, left-down 34
    // and right-down 35.
    const int zones[][2] = {{PTZ_ZONE_UP, 0},        {PTZ_ZONE_DOWN, 1},     {PTZ_ZONE_LEFT, 2},
                            {PTZ_ZONE_RIGHT, 3},     {PTZ_ZONE_LEFT_UP, 32}, {PTZ_ZONE_LEFT_DOWN, 34},
                            {PTZ_ZONE_RIGHT_UP, 33}, {PTZ_ZONE_RIGHT_DOWN, 35}};
    for (const auto& z : zones) {
        ClearSent();
        Display()->slot_OnPTZSend(7, z[0], PTZ_ACTION_START);  // the active window counts, not 7
        Display()->slot_OnPTZSend(7, z[0], PTZ_ACTION_STOP);
        const auto sent = Sent(CMD_PTZ_MOVE);
        // A press and its release are two commands with the same code, told apart by Stop. If the
        // second were missing, nothing would tell the camera to end its movement.
        ASSERT_EQ(sent.size(), 2u) << "zone " << z[0];
        EXPECT_EQ(sent[0].Get(MsgPtzControl::PtzCode), z[1]);
        EXPECT_EQ(sent[0].Get(MsgPtzControl::Stop), 0);
        EXPECT_EQ(sent[1].Get(MsgPtzControl::Stop), 1);
        EXPECT_EQ(sent[0].Get(MsgPtzControl::DeviceId), device);
        EXPECT_EQ(sent[0].Get(MsgPtzControl::Channel), 5);
    }
    ClearSent();
    // The window and the action are valid here, so it is the zone alone that keeps the command
    // from being sent: the centre has no direction.
    Display()->slot_OnPTZSend(2, PTZ_ZONE_CENTER, PTZ_ACTION_START);
    EXPECT_TRUE(Sent(CMD_PTZ_MOVE).empty());
}

TEST_F(LivePageTest, ClosingARecordingWindowAsksFirst)
{
    const int device = AddDevice("Gate");
    MakePage();
    ShowLive(0, device, 0);
    CRuntimeState::Instance()->GetLiveWnd(0)->SetRecording(true);
    m_prompts.AnswerMessage(QMessageBox::Cancel);
    Display()->slot_OnWndBtnClicked(0, WND_BTN_STOP);
    EXPECT_EQ(m_prompts.Last(CScriptedPrompts::Kind::Message).text,
              "Tip.This operation will stop local record,continue or not?");
    // Cancel must leave everything as it was: no command, the video still live and the recording
    // flag still set.
    EXPECT_TRUE(Sent(CMD_LIVE_CLOSE_WINDOW).empty());
    EXPECT_EQ(Window(0).state, WND_STATE_LIVE);
    EXPECT_TRUE(Window(0).recording);

    m_prompts.AnswerMessage(QMessageBox::Ok);
    Display()->slot_OnWndBtnClicked(0, WND_BTN_STOP);
    const auto sent = Sent(CMD_LIVE_CLOSE_WINDOW);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Get(MsgLiveCloseWindow::StopRecord), 1);
    // The command went no further than the catching handler, yet the window is idle. So its record
    // is reset on the sending side, without waiting for an answer.
    EXPECT_EQ(Window(0).state, WND_STATE_IDLE);
}

TEST_F(LivePageTest, RecordingChecksTheConfiguredSpaceOffTheGuiThread)
{
    const int device = AddDevice("Gate");
    // The second minimum is 1 << 30 megabytes, that is 2^50 bytes. It is also close to the largest
    // power of two an int can hold, so it cannot be doubled here.
    struct Case {
        QString path;
        int minimumMb;
        const char* warning;  // nullptr: the recording starts
    } cases[] = {
        {"records", 1, nullptr},
        // The configured minimum holds (no drive has a petabyte free), not a fixed 1 MB.
        {"records", 1 << 30, "Tip.There is no enough disk space!"},
    };
    for (const Case& c : cases) {
        // The settings are rewritten and read again before the new page exists, so each row runs
        // with its own minimum.
        UseOperator("admin", 0, c.path, c.minimumMb);
        MakePage();
        ShowLive(0, device, 0);
        ClearSent();
        // Prompts are counted from the start of the test, so the earlier row's must be dropped
        // before this row counts its own.
        m_prompts.ClearPrompts();
        Display()->slot_OnWndBtnClicked(0, WND_BTN_RECORD);
        if (!c.warning) {
            // The free space is looked up on a pool thread and the outcome arrives later, so both
            // branches wait for their result instead of checking right after the click.
            ASSERT_TRUE(testwait::SpinUntil([&] { return Sent(CMD_LIVE_START_RECORD).size() == 1; }))
                << c.path.toStdString();
            EXPECT_EQ(Sent(CMD_LIVE_START_RECORD)[0].context, 0) << "the window rides along";
            EXPECT_EQ(m_prompts.Count(CScriptedPrompts::Kind::Message), 0);
        } else {
            ASSERT_TRUE(testwait::SpinUntil([&] { return m_prompts.Count(CScriptedPrompts::Kind::Message) == 1; }))
                << c.warning;
            EXPECT_EQ(m_prompts.Last(CScriptedPrompts::Kind::Message).text, c.warning);
            EXPECT_TRUE(Sent(CMD_LIVE_START_RECORD).empty());
        }
    }
    // A recording channel stops on the next press.
    m_store->SetManualRecordFlag(MakeChannelKey(device, 0), 1);
    Display()->slot_OnWndBtnClicked(0, WND_BTN_RECORD);
    EXPECT_EQ(Sent(CMD_LIVE_STOP_RECORD).size(), 1u);
    // A window without live video records nothing.
    Display()->slot_OnWndBtnClicked(4, WND_BTN_RECORD);
    // A check that nothing happens must first give it the chance to happen: the pool finishes any
    // space check, then the event loop delivers what it posted. Without both steps the empty list
    // might only mean "not yet".
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_TRUE(Sent(CMD_LIVE_START_RECORD).empty());
}

TEST_F(LivePageTest, SnapshotNamesAndTheCaptureCommand)
{
    const QDateTime at(QDate(2024, 3, 5), QTime(14, 7, 9));
    // Channels count from 0 in the code and from 1 in the file name, so index 4 gives Channel_5.
    // The time 14:07:09 on 5 March 2024 becomes 20240305_140709, and the last argument picks the
    // format: 0 for jpg, 1 for bmp.
    EXPECT_EQ(CDisplayWidget::SnapshotFileName("/p", "Gate", 0, at, 0), "/p/Gate_Dev.Channel_1-20240305_140709.jpg");
    EXPECT_EQ(CDisplayWidget::SnapshotFileName("/p", "Gate", 4, at, 0), "/p/Gate_Dev.Channel_5-20240305_140709.jpg");
    EXPECT_EQ(CDisplayWidget::SnapshotFileName("/p", "Gate", 4, at, 1), "/p/Gate_Dev.Channel_5-20240305_140709.bmp");

    // The name holds path separators and a parent step. Put into a path as it stands, it would
    // lead into another folder, so the check below compares the folder of the finished name with
    // the configured one.
    const int device = AddDevice("a/../Gate");
    MakePage();
    // Starts at a value that is neither format, so the 0 checked below must have been written by
    // the call.
    int type = -1;
    EXPECT_TRUE(Display()->MakeSnapshotFileName(0, &type).isEmpty()) << "no live video";
    ShowLive(0, device, 2);
    const QString name = Display()->MakeSnapshotFileName(0, &type);
    EXPECT_EQ(QFileInfo(name).absolutePath(), m_root.filePath("pictures")) << "a device name stays inside the folder";
    EXPECT_TRUE(QDir(m_root.filePath("pictures")).exists());
    EXPECT_EQ(type, 0);
    Display()->slot_OnWndBtnClicked(0, WND_BTN_CAPTURE);
    ASSERT_TRUE(testwait::SpinUntil([&] { return Sent(CMD_LIVE_SNAPSHOT).size() == 1; }));
    const PROCESS_MSG m = Sent(CMD_LIVE_SNAPSHOT)[0];
    EXPECT_EQ(m.Get(MsgLiveSnapshot::DeviceId), device);
    EXPECT_EQ(m.Get(MsgLiveSnapshot::Channel), 2);
    EXPECT_EQ(m.Get(MsgLiveSnapshot::CaptureKind), 14);
}

TEST_F(LivePageTest, SoundIsRefusedWhileTalkRuns)
{
    const int device = AddDevice("Gate");
    MakePage();
    ShowLive(3, device, 0);
    ShowLive(7, device, 1);
    // Window 7 gets its sound by writing the record, without a command. The single
    // CMD_LIVE_SOUND_ON counted at the end therefore belongs to window 3.
    CRuntimeState::Instance()->GetLiveWnd(7)->SetSound(true);
    // A device id here means talk is running, and 0 means it is not. The refusal covers both the
    // flag and the command, so the button cannot show sound that does not play.
    CRuntimeState::Instance()->SetTalkingDevice(device);
    Display()->slot_OnWndBtnClicked(3, WND_BTN_AUDIO);
    EXPECT_FALSE(Window(3).sound);
    EXPECT_TRUE(Sent(CMD_LIVE_SOUND_ON).empty());
    CRuntimeState::Instance()->SetTalkingDevice(0);
    Display()->slot_OnWndBtnClicked(3, WND_BTN_AUDIO);
    EXPECT_TRUE(Window(3).sound);
    EXPECT_FALSE(Window(7).sound) << "one window has sound";
    EXPECT_EQ(Sent(CMD_LIVE_SOUND_ON).size(), 1u);
    EXPECT_EQ(Sent(CMD_LIVE_GET_VOLUME).size(), 1u);
}

TEST_F(LivePageTest, ReconnectTickReopensWaitingWindowsAndAPairAsAPair)
{
    const int device = AddDevice("Gate");
    MakePage();
    CRuntimeState* hub = CRuntimeState::Instance();
    ShowLive(0, device, 0);
    ShowLive(4, device, 1);
    ShowLive(5, device, 1);
    CPlayWndInfo* first = hub->GetLiveWnd(4);
    CPlayWndInfo* second = hub->GetLiveWnd(5);
    // The two records point at each other, but only window 4 is marked as first. That mark decides
    // which of them is reopened, so the pair comes back with one command instead of two.
    first->Update([&](PLAY_WND_STATE& s) { s.partner = second; s.firstOfPair = 1; });
    second->Update([&](PLAY_WND_STATE& s) { s.partner = first; });
    for (int w : {0, 4, 5})
        hub->GetLiveWnd(w)->SetReconnectWait(1);
    m_store->SetDeviceState(device, DEVICE_STATE_CONNECTION_LOST);

    Display()->slot_startReconnectTimer();
    EXPECT_TRUE(Display()->IsReconnectTimerActive());
    // The tick is called by hand. The test does not run the event loop itself, so it need not wait
    // for the real timer.
    Display()->slot_TimerOut();
    EXPECT_TRUE(Sent(CMD_LIVE_OPEN).empty()) << "the device is not back yet";
    EXPECT_TRUE(Display()->IsReconnectTimerActive());

    m_store->SetDeviceState(device, DEVICE_STATE_LOGGED_IN);
    Display()->slot_TimerOut();
    const auto opens = Sent(CMD_LIVE_OPEN);
    // Three windows wait, but two commands go out: window 0 on its own with partner 0, and window
    // 4 with a partner id that brings window 5 along. Window 5 gets no command of its own.
    ASSERT_EQ(opens.size(), 2u) << "window 0, and the pair once";
    EXPECT_EQ(opens[0].Get(MsgLiveOpen::WindowIndex), 0);
    EXPECT_EQ(opens[0].Get(MsgLiveOpen::PartnerWindowId), 0);
    EXPECT_EQ(opens[1].Get(MsgLiveOpen::WindowIndex), 4);
    EXPECT_NE(opens[1].Get(MsgLiveOpen::PartnerWindowId), 0);

    // Nothing answers the opens here, so the waiting marks are cleared by hand, as successful
    // reopens would. The next tick then finds no waiting window and stops the timer.
    for (int w : {0, 4, 5})
        hub->GetLiveWnd(w)->SetReconnectWait(0);
    Display()->slot_TimerOut();
    EXPECT_FALSE(Display()->IsReconnectTimerActive()) << "nothing waits any more";
}

// The notice that a waited-for device is logged in again reopens its window through the page,
// not at the reconnect timer's next tick. The timer is not running here, so no tick can stand in
// for the notice however slowly the machine runs: only the page's wiring brings the reopen.
TEST_F(LivePageTest, DeviceBackNoticeReopensItsWaitingWindowWithoutATick)
{
    const int device = AddDevice("Gate");
    MakePage();
    ShowLive(2, device, 3);
    CRuntimeState::Instance()->GetLiveWnd(2)->SetReconnectWait(1);
    LogIn(device);
    ASSERT_FALSE(Display()->IsReconnectTimerActive());

    // The notice carries only the device id; the new state is read from the store. That is why
    // LogIn has to come before it.
    PROCESS_MSG notice = PROCESS_MSG::Make(NOTICE_DEVICE_STATE, MSG_KIND_NOTICE);
    notice.Set(MsgDeviceState::DeviceId, device);
    // The GUI thread is blocked in join while OnMessage runs, so the handle must hand the reopen
    // over and return. If it waited for the GUI thread, the test would hang here.
    std::thread pump([&] { CRealPlayHandle::Instance()->OnMessage(notice); });  // the reply pump's thread
    pump.join();
    ASSERT_TRUE(testwait::SpinUntil([&] { return !Sent(CMD_LIVE_OPEN).empty(); }))
        << "the device is back but its window is not reopened";
    const auto opens = Sent(CMD_LIVE_OPEN);
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].Get(MsgLiveOpen::WindowIndex), 2);
    EXPECT_EQ(opens[0].Get(MsgLiveOpen::DeviceId), device);
    EXPECT_EQ(opens[0].Get(MsgLiveOpen::Channel), 3);
    // Its ticks count from the reopen, for a window whose reopening fails.
    EXPECT_TRUE(Display()->IsReconnectTimerActive());
}

// ---- Device tree -------------------------------------------------------------------------------

TEST_F(LivePageTest, RootsComeAndGoWithTheirDevices)
{
    const int dvr = AddDevice("Yard DVR");
    const int decoder = AddDevice("Wall", DEVICE_TYPE_DECODER);
    MakePage();
    CDeviceTreeWidget* tree = Tree();
    ASSERT_NE(tree->RootItem(0), nullptr);
    ASSERT_NE(tree->RootItem(1), nullptr);
    EXPECT_EQ(tree->RootItem(0)->text(0), "Tree.Encode Device");
    EXPECT_EQ(tree->RootItem(1)->text(0), "Tree.Decode Device");
    EXPECT_EQ(tree->DeviceItem(decoder)->parent(), tree->RootItem(1));
    EXPECT_EQ(CDeviceTreeWidget::ItemIcon(tree->DeviceItem(dvr)), CDeviceTreeWidget::IconDvrOffline);

    tree->slot_DeleteDevice(decoder);
    // The decoder was the last device of its group, so the group item goes with it; the next
    // decoder below brings a new one.
    EXPECT_EQ(tree->RootItem(1), nullptr);
    EXPECT_EQ(tree->DeviceItem(decoder), nullptr);
    const int another = AddDevice("Wall 2", DEVICE_TYPE_DECODER);
    // AddDevice wrote to the store only, and the tree learns of the device through this slot.
    tree->slot_AddDevice(another);
    ASSERT_NE(tree->RootItem(1), nullptr);
    EXPECT_EQ(tree->DeviceItem(another)->parent(), tree->RootItem(1));
    tree->slot_AddDevice(999);  // unknown: nothing
    EXPECT_EQ(tree->View()->topLevelItemCount(), 2);
}

TEST_F(LivePageTest, LoginNoticeMakesChannelItemsAndALostDeviceLosesThem)
{
    const int nvr = AddDevice("NVR", DEVICE_TYPE_DVR, 0, 8);
    MakePage();
    CDeviceTreeWidget* tree = Tree();
    // The same notice serves for the login and for the loss further down, since it names the
    // device and the store says which of the two it was.
    PROCESS_MSG notice = PROCESS_MSG::Make(NOTICE_DEVICE_STATE, MSG_KIND_NOTICE);
    notice.Set(MsgDeviceState::DeviceId, nvr);
    LogIn(nvr);
    std::thread pump([&] { m_page->OnLiveNotice(notice); });  // the reply pump's thread
    pump.join();
    // Called from another thread, the page can create tree items only later, on the GUI thread.
    // Waiting for index 7, the last of eight channels, means the whole set is there before it is
    // counted.
    ASSERT_TRUE(testwait::SpinUntil([&] { return tree->ChannelItem(nvr, 7) != nullptr; }));
    EXPECT_EQ(tree->DeviceItem(nvr)->childCount(), 8);
    EXPECT_EQ(tree->ChannelItem(nvr, 0)->text(0), "Playback.Channel1");
    EXPECT_EQ(tree->ChannelItem(nvr, 7)->text(0), "Playback.Channel8");
    EXPECT_TRUE(tree->DeviceItem(nvr)->isExpanded());
    EXPECT_EQ(CDeviceTreeWidget::ItemIcon(tree->DeviceItem(nvr)), CDeviceTreeWidget::IconDvrOnline);

    m_store->SetDeviceState(nvr, DEVICE_STATE_CONNECTION_LOST);
    m_page->OnLiveNotice(notice);
    ASSERT_TRUE(testwait::SpinUntil([&] { return tree->DeviceItem(nvr)->childCount() == 0; }));
    EXPECT_EQ(CDeviceTreeWidget::ItemIcon(tree->DeviceItem(nvr)), CDeviceTreeWidget::IconDvrOffline);

    // A login that fails says so on the item.
    m_page->OnLoginResult(nvr, -2);
    ASSERT_TRUE(testwait::SpinUntil([&] { return !tree->DeviceItem(nvr)->toolTip(0).isEmpty(); }));
}

TEST_F(LivePageTest, DoubleClicksFillSuccessiveWindowsAndWrap)
{
    const int nvr = AddDevice("NVR", DEVICE_TYPE_DVR, 0, 8);
    LogIn(nvr);
    MakePage();
    CDeviceTreeWidget* tree = Tree();
    // Channel items normally follow from a login notice. None is sent here, so they are made
    // directly.
    tree->slot_CreateDevChannelItem(nvr, 8);
    // With four windows shown and window 2 active, the three double clicks go to 2, 3 and,
    // wrapping round, 0. Each moves the active window on by one, so it ends at 1.
    Display()->setPageNum(4);
    Display()->slot_setActiveWnd(2);
    for (int channel : {0, 1, 2})
        tree->OnNMDblclkTree1(tree->ChannelItem(nvr, channel));
    const auto opens = Sent(CMD_LIVE_OPEN);
    ASSERT_EQ(opens.size(), 3u);
    EXPECT_EQ(opens[0].Get(MsgLiveOpen::WindowIndex), 2);
    EXPECT_EQ(opens[1].Get(MsgLiveOpen::WindowIndex), 3);
    EXPECT_EQ(opens[2].Get(MsgLiveOpen::WindowIndex), 0);
    EXPECT_EQ(CRuntimeState::Instance()->GetActiveLiveWnd(), 1);

    // An open channel closes on a double click.
    m_store->SetChannelStatus(MakeChannelKey(nvr, 1), CHANNEL_STATUS{1, 1, 1});
    ClearSent();
    tree->OnNMDblclkTree1(tree->ChannelItem(nvr, 1));
    EXPECT_EQ(Sent(CMD_LIVE_CLOSE_CHANNEL).size(), 1u);
    EXPECT_TRUE(Sent(CMD_LIVE_OPEN).empty());

    // A group item does nothing; a device that lost its connection ignores a double click.
    tree->OnNMDblclkTree1(tree->RootItem(0));
    m_store->SetDeviceState(nvr, DEVICE_STATE_CONNECTION_LOST);
    tree->OnNMDblclkTree1(tree->DeviceItem(nvr));
    // A lost device is being reconnected already, so a double click must neither log it in a
    // second time nor close it.
    EXPECT_TRUE(Sent(CMD_LOGIN_DEVICE).empty());
    EXPECT_TRUE(Sent(CMD_LIVE_CLOSE_DEVICE).empty());
}

TEST_F(LivePageTest, LiveVideoNeedsTheLiveViewRight)
{
    UseOperator("guard", 1 << RIGHT_PLAYBACK);
    const int nvr = AddDevice("NVR", DEVICE_TYPE_DVR, 0, 4);
    LogIn(nvr);
    MakePage();
    Tree()->slot_CreateDevChannelItem(nvr, 4);
    Tree()->OnNMDblclkTree1(Tree()->ChannelItem(nvr, 0));
    EXPECT_TRUE(Sent(CMD_LIVE_OPEN).empty());
    // The refusal is shown to the operator and not just swallowed: one message, no open.
    EXPECT_EQ(m_prompts.Count(CScriptedPrompts::Kind::Message), 1);
}

TEST_F(LivePageTest, DeviceMenuOffersWhatTheDeviceCanDo)
{
    // The items are compared as a whole list, so their order counts and an extra entry fails too;
    // an empty list means no entries at all. Rights matter only in the "guard" rows, as the admin
    // rows pass 0 and still get everything their device supports.
    struct Case {
        const char* what;
        int type, factory, state, rights;
        bool svac, admin;
        QStringList items;
    } cases[] = {
        {"IP camera, factory 0", DEVICE_TYPE_IPC, 0, DEVICE_STATE_LOGGED_IN, 0, false, true,
         {"Dev.RemoteConfig", "Dev.Sync time", "Dev.StartTalk", "Dev.Refush ChanName", "Dev.Main Stream",
          "Dev.Extern Stream"}},
        {"NVR, factory 6", DEVICE_TYPE_DVR, 6, DEVICE_STATE_LOGGED_IN, 0, false, true,
         {"Dev.Open All MainStream", "Dev.Open All SubStream", "Dev.Close All Channel"}},
        {"factory 1", DEVICE_TYPE_DVR, 1, DEVICE_STATE_LOGGED_IN, 0, false, true, {}},
        {"SVAC NVR, factory 2", DEVICE_TYPE_DVR, 2, DEVICE_STATE_LOGGED_IN, 0, true, true,
         {"Dev.StartTalk", "Dev.Refush ChanName", "Dev.Open all Base_Enhance Layer", "Dev.Open all Base Layer"}},
        {"IP camera logged out", DEVICE_TYPE_IPC, 0, DEVICE_STATE_LOGGED_OUT, 0, false, true,
         {"Dev.Main Stream", "Dev.Extern Stream"}},
        {"DVR logged out", DEVICE_TYPE_DVR, 0, DEVICE_STATE_LOGGED_OUT, 0, false, true, {}},
        {"connection lost", DEVICE_TYPE_DVR, 0, DEVICE_STATE_CONNECTION_LOST, 0, false, true, {}},
        // The operator's rights: live video needs live view; configuration, the clock and
        // talking through the device need device management (talking live view as well).
        {"live view only", DEVICE_TYPE_DVR, 0, DEVICE_STATE_LOGGED_IN, 1 << RIGHT_REAL_MONITOR, false, false,
         {"Dev.Refush ChanName", "Dev.Open All MainStream", "Dev.Open All SubStream", "Dev.Close All Channel"}},
        {"IP camera, live view only", DEVICE_TYPE_IPC, 0, DEVICE_STATE_LOGGED_IN, 1 << RIGHT_REAL_MONITOR, false,
         false, {"Dev.Refush ChanName", "Dev.Main Stream", "Dev.Extern Stream"}},
        {"device management only", DEVICE_TYPE_DVR, 0, DEVICE_STATE_LOGGED_IN, 1 << RIGHT_DEVICE_MANAGE, false, false,
         {"Dev.RemoteConfig", "Dev.Sync time", "Dev.Refush ChanName", "Dev.Close All Channel"}},
        {"live view and device management", DEVICE_TYPE_DVR, 0, DEVICE_STATE_LOGGED_IN,
         (1 << RIGHT_REAL_MONITOR) | (1 << RIGHT_DEVICE_MANAGE), false, false,
         {"Dev.RemoteConfig", "Dev.Sync time", "Dev.StartTalk", "Dev.Refush ChanName", "Dev.Open All MainStream",
          "Dev.Open All SubStream", "Dev.Close All Channel"}},
        {"IP camera logged out, playback only", DEVICE_TYPE_IPC, 0, DEVICE_STATE_LOGGED_OUT, 1 << RIGHT_PLAYBACK, false,
         false, {}},
    };
    int n = 0;
    for (const Case& c : cases) {
        UseOperator(c.admin ? "admin" : "guard", c.rights);
        // Devices of earlier rows stay in the store and show up in later pages as well, so each
        // row looks its own up by id.
        const int id = AddDevice(("dev" + std::to_string(++n)).c_str(), c.type, c.factory, 4, c.svac);
        m_store->SetDeviceState(id, c.state);
        MakePage();
        QMenu menu;
        // BuildMenu only fills the menu and does not show it, so no scripted answer is needed.
        Tree()->BuildMenu(Tree()->DeviceItem(id), &menu);
        QStringList items;
        for (QAction* a : menu.actions())
            items << a->text();
        EXPECT_EQ(items, c.items) << c.what;
    }
    // A channel item offers the two streams (to the administrator: the last case's operator
    // may not watch live video).
    UseOperator("admin", 0);
    const int id = AddDevice("nvr", DEVICE_TYPE_DVR, 0, 4);
    LogIn(id);
    MakePage();
    Tree()->slot_CreateDevChannelItem(id, 4);
    QMenu menu;
    Tree()->BuildMenu(Tree()->ChannelItem(id, 2), &menu);
    ASSERT_EQ(menu.actions().size(), 2);
    EXPECT_EQ(menu.actions()[0]->text(), "Dev.Main Stream");
}

TEST_F(LivePageTest, MenuActsOnTheRightClickedDevice)
{
    const int a = AddDevice("A");
    const int b = AddDevice("B");
    LogIn(a);
    LogIn(b);
    MakePage();
    QTreeWidget* view = Tree()->View();
    // Device A is made the current item on purpose. A menu that acted on the selection would send
    // A's id, and the check for B would catch it.
    view->setCurrentItem(Tree()->DeviceItem(a));
    m_prompts.AnswerMenu("Dev.Sync time");
    const QPoint at = view->visualItemRect(Tree()->DeviceItem(b)).center();
    // visualItemRect gives viewport coordinates, which is what this signal carries for a scrolling
    // view, so the point can be passed on unchanged.
    emit view->customContextMenuRequested(at);
    const auto sync = Sent(CMD_SYNC_TIME);
    ASSERT_EQ(sync.size(), 1u);
    EXPECT_EQ(sync[0].Get(MsgDevice::DeviceId), b);
}

TEST_F(LivePageTest, ALiveViewOperatorCannotSyncTimeOrTalkThroughTheMenu)
{
    UseOperator("guard", 1 << RIGHT_REAL_MONITOR);
    const int dvr = AddDevice("DVR");
    LogIn(dvr);
    MakePage();
    QTreeWidget* view = Tree()->View();
    const QPoint at = view->visualItemRect(Tree()->DeviceItem(dvr)).center();
    for (const char* entry : {"Dev.Sync time", "Dev.StartTalk"}) {
        m_prompts.AnswerMenu(entry);
        emit view->customContextMenuRequested(at);
        // The prompts keep the choices the menu offered, so the test can see that the entry was
        // missing. The check for an entry that is allowed shows that a menu did appear.
        const QStringList offered = m_prompts.Last(CScriptedPrompts::Kind::Menu).choices;
        EXPECT_FALSE(offered.contains(entry)) << offered.join(", ").toStdString();
        EXPECT_TRUE(offered.contains("Dev.Open All MainStream"));
    }
    // Asked for directly, neither runs either.
    Tree()->RunMenuAction(CDeviceTreeWidget::MenuSyncTime, dvr, 0, CDeviceTreeWidget::NodeDevice);
    Tree()->RunMenuAction(CDeviceTreeWidget::MenuTalk, dvr, 0, CDeviceTreeWidget::NodeDevice);
    EXPECT_TRUE(Sent(CMD_SYNC_TIME).empty());
    EXPECT_TRUE(Sent(CMD_TALK_START).empty());
    EXPECT_EQ(CRuntimeState::Instance()->GetTalkingDevice(), 0);
}

TEST_F(LivePageTest, OpenAllFillsTheShownWindowsAndTalkSwitchesDevices)
{
    const int nvr = AddDevice("NVR", DEVICE_TYPE_DVR, 0, 16);
    const int other = AddDevice("Other");
    LogIn(nvr);
    LogIn(other);
    MakePage();
    Display()->setPageNum(9);
    Tree()->RunMenuAction(CDeviceTreeWidget::MenuOpenAllMain, nvr, 0, CDeviceTreeWidget::NodeDevice);
    const auto opens = Sent(CMD_LIVE_OPEN);
    // The device has 16 channels but nine windows are shown, so channels 0 to 8 go to windows 0 to
    // 8 and the other seven stay closed.
    ASSERT_EQ(opens.size(), 9u);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(opens[static_cast<size_t>(i)].Get(MsgLiveOpen::Channel), i);
        EXPECT_EQ(opens[static_cast<size_t>(i)].Get(MsgLiveOpen::WindowIndex), i);
        EXPECT_EQ(opens[static_cast<size_t>(i)].Get(MsgLiveOpen::Stream), 1);
    }

    // Talk runs with the other device first, and its start is cleared away. What remains is the
    // switch: a stop for the old device and a start for the new one, as one device talks at a
    // time.
    Tree()->RunMenuAction(CDeviceTreeWidget::MenuTalk, other, 0, CDeviceTreeWidget::NodeDevice);
    ClearSent();
    Tree()->RunMenuAction(CDeviceTreeWidget::MenuTalk, nvr, 0, CDeviceTreeWidget::NodeDevice);
    const auto stops = Sent(CMD_TALK_STOP);
    const auto starts = Sent(CMD_TALK_START);
    ASSERT_EQ(stops.size(), 1u);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(stops[0].Get(MsgTalk::DeviceId), other);
    EXPECT_EQ(starts[0].Get(MsgTalk::DeviceId), nvr);
    EXPECT_EQ(CRuntimeState::Instance()->GetTalkingDevice(), nvr);

    // Remote configuration is for device managers only, whoever asks.
    QSignalSpy remote(Tree(), &CDeviceTreeWidget::sig_ShowRemoteConfigure);
    Tree()->RunMenuAction(CDeviceTreeWidget::MenuRemoteConfig, nvr, 0, CDeviceTreeWidget::NodeDevice);
    EXPECT_EQ(remote.count(), 1);
    // The operator changes while the page stays open, so the right has to be looked up at each
    // action and not remembered from when the page was built. The spy keeps counting, so a total
    // of one means this second request raised no signal.
    UseOperator("guard", 1 << RIGHT_REAL_MONITOR);
    Tree()->RunMenuAction(CDeviceTreeWidget::MenuRemoteConfig, nvr, 0, CDeviceTreeWidget::NodeDevice);
    EXPECT_EQ(remote.count(), 1);
}

TEST_F(LivePageTest, FilterShowsMatchingDevicesOnly)
{
    const int gate = AddDevice("North Gate");
    const int yard = AddDevice("Yard");
    MakePage();
    // Typing lower-case "gate" keeps "North Gate": the filter ignores case and matches inside the
    // name.
    QTest::keyClicks(Tree()->FilterEdit(), "gate");
    EXPECT_FALSE(Tree()->DeviceItem(gate)->isHidden());
    EXPECT_TRUE(Tree()->DeviceItem(yard)->isHidden());
    Tree()->FilterEdit()->clear();
    EXPECT_FALSE(Tree()->DeviceItem(yard)->isHidden());
}

// ---- Side panel and the rest -------------------------------------------------------------------

TEST_F(LivePageTest, SidePanelRoutesAndSplits)
{
    MakePage();
    CRTMonitorOption* option = m_page->Option();
    QSignalSpy counts(option, &CRTMonitorOption::sig_ChangeWndNum);
    // Both ways of choosing a split raise the same signal with the number of windows, 25 and then
    // 9. The display acts on it, so the hub ends with the last value.
    option->slot_25Frame();
    option->ChangeWndNum(9);
    ASSERT_EQ(counts.count(), 2);
    EXPECT_EQ(counts[0][0].toInt(), 25);
    EXPECT_EQ(CRuntimeState::Instance()->GetLiveWndCount(), 9) << "the display follows the panel";

    QSignalSpy colours(option, &CRTMonitorOption::sig_ColorNotice);
    QSignalSpy ptz(option, &CRTMonitorOption::sig_PtzReply);
    PROCESS_MSG log = PROCESS_MSG::Make(NOTICE_LOG_LINE, MSG_KIND_NOTICE);
    PROCESS_MSG colour = PROCESS_MSG::Make(NOTICE_COLOR, MSG_KIND_NOTICE);
    std::thread pump([&] {
        option->RouteLiveMessage(log);
        option->RouteLiveMessage(colour);
        // The reply itself has type 0 here, so it is the request beside it that decides where the
        // message goes. Of the four messages sent, one should reach each spy.
        option->RouteDeviceMessage(PROCESS_MSG::Make(CMD_PTZ_MOVE, MSG_KIND_REQUEST), PROCESS_MSG::Make(0, MSG_KIND_REPLY));
        option->RouteDeviceMessage(PROCESS_MSG::Make(CMD_CFG_GET, MSG_KIND_REQUEST), PROCESS_MSG::Make(0, MSG_KIND_REPLY));
    });
    pump.join();
    ASSERT_TRUE(testwait::SpinUntil([&] { return colours.count() == 1 && ptz.count() == 1; }));
    // The wait above ends as soon as the expected counts are reached. This extra round delivers
    // whatever is still queued, so a configuration reply passed on by mistake would be counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(ptz.count(), 1) << "only PTZ replies reach the panel";
}

TEST_F(LivePageTest, RemoteConfigurationOpensOnlyWebAddresses)
{
    CRemoteCfg cfg;
    // The scripted opener reports success for any address, so the false below must come from
    // LoadUrl's own check of the scheme. The count of one confirms that the file address did not
    // reach the opener.
    m_prompts.SetOpenUrlResult(true);
    EXPECT_TRUE(cfg.LoadUrl(QUrl("http://127.0.0.1/")));
    EXPECT_FALSE(cfg.LoadUrl(QUrl("file:///etc/passwd")));
    EXPECT_EQ(m_prompts.Count(CScriptedPrompts::Kind::Url), 1);
}

}  // namespace
