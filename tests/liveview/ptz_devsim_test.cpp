// The PTZ panel and its setting dialog end to end: the operator's clicks go through the live
// handle and the engine to the run tree's Qarnsdk and a devsim camera, whose status reports where
// it points, what presets and cruises it keeps and what it runs; the replies come back through
// the GUI thread to the panel as the side panel hands them over.
#include "../engine/LiveFixture.h"

#if defined(ORVANE_ENGINE_E2E)

#include "engine/router/CCommandBus.h"
#include "liveview/handles/CRealPlayHandle.h"
#include "liveview/page/CLiveActions.h"
#include "liveview/ptz/CPresetAnswerWatch.h"
#include "liveview/ptz/CPtzFuncSetWidgetEx.h"
#include "liveview/ptz/PTZContralWidget.h"
#include "liveview/ptz/PtzDialogCommon.h"
#include "shell/widgets/CPTZButtons.h"
#include "shell/widgets/CPushButton.h"
#include "shell/widgets/CScriptedPrompts.h"
#include "support/DevsimProcess.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include <set>

namespace {

class PtzDevsimTest : public LiveFixture {
protected:
    bool EncodedMedia() const override { return false; }

    void SetUp() override
    {
        LiveFixture::SetUp();
        if (HasFatalFailure())
            return;
        m_store->GetUserInfo()->UserPower = (1 << RIGHT_REAL_MONITOR) | (1 << RIGHT_PTZ);
        CCommandBus::Install([this](PROCESS_MSG& m) { return m_shell->SendCommand(m); });
        m_panel = std::make_unique<PTZContralWidget>();
        PTZContralWidget* panel = m_panel.get();
        // The dispatcher's PTZ route: replies leave the pump for the GUI thread, copied.
        m_shell->SetReplyHandler([panel](const PROCESS_MSG& reply, const PROCESS_MSG& request) {
            if (request.type >= CMD_PTZ_GET_PRESETS && request.type <= CMD_PTZ_OTHER)
                QMetaObject::invokeMethod(panel, [panel, request, reply] { panel->OnPtzReply(request, reply); },
                                          Qt::QueuedConnection);
            else
                CRealPlayHandle::Instance()->OnResult(request, reply);
        });
        m_shell->SetNoticeHandler([](const PROCESS_MSG& notice) { CRealPlayHandle::Instance()->OnMessage(notice); });
        CRealPlayHandle::Instance()->SetStorageIndex({[](const RECORD_FILE_INFO&) { return true; }, [](bool) {}});
        m_cell = Keep(std::make_unique<QWidget>());
        m_cell->resize(176, 144);
        m_shell->Hub().SetLiveWndHandle(m_cell, 0);
    }
    void TearDown() override
    {
        m_shell->SetReplyHandler({});
        LiveFixture::TearDown();
        m_panel.reset();
        CCommandBus::Install({});
        CRealPlayHandle::Release();
        m_devsim.reset();  // after the engine let go of its devices
        qunsetenv("KORVANET_LINK_TIMEOUT_MS");
    }

    std::string Status() { return m_simulator->Execute("status cam1"); }
    bool Reports(const std::string& part) { return Status().find(part) != std::string::npos; }
    void Press(CPushButton* button)
    {
        QTest::mousePress(button, Qt::LeftButton);
        QTest::mouseRelease(button, Qt::LeftButton);
    }

    // A DVR of the second family (Brennsdk over Dravonet) on its own loopback address.
    int AddDravonetDevice(const std::string& name, int channels)
    {
        devsim::DeviceSpec spec;
        spec.name = name;
        spec.family = "dravonet";
        spec.host = "127.0.0.2";
        spec.channels = channels;
        spec.subWidth = 176;
        spec.subHeight = 144;
        std::string error;
        EXPECT_TRUE(m_simulator->AddDevice(spec, error)) << error;
        const int id = AddTestDevice(TestDevice(name, "127.0.0.2")
                                         .Port(m_simulator->Port(name))
                                         .Channels(channels)
                                         .Factory(kBrennFactory)
                                         .Password("admin"));
        EXPECT_GT(id, 0) << name;
        return id;
    }

    static constexpr int kBrennFactory = 3;  // Brennsdk in the run tree's SDKInfo.xml
    std::unique_ptr<PTZContralWidget> m_panel;
    std::unique_ptr<DevsimProcess> m_devsim;  // devsim as a program of its own, for a hung camera
    QWidget* m_cell = nullptr;
};

TEST_F(PtzDevsimTest, PresetsSetAndCalledMoveTheCameraAndACruiseOfThreePointsRunsAndStops)
{
    const int id = AddSimDevice("cam1", 2);
    CRealPlayHandle::Instance()->StartRealPlay(id, 0, 1, 0, WND_OPEN_OPERATOR, true);
    ASSERT_TRUE(WaitUntil([&] { return m_shell->Hub().GetLiveWnd(0)->Get().state == WND_STATE_LIVE; }));
    m_shell->Hub().SetActiveLiveWnd(0);
    m_panel->RefreshForWindow(0);
    ASSERT_TRUE(m_panel->Pad()->isEnabled());

    // The setting button opens the extended dialog for this factory.
    QTest::mouseClick(m_panel->ConfigButton(), Qt::LeftButton);
    CPtzFuncSetWidgetEx* dialog = m_panel->ExtendedDialog();
    ASSERT_TRUE(dialog->isVisible());
    const QByteArray key = MakeChannelKey(id, 0);
    PTZ_PRESET stored{};
    const auto setPreset = [&](int number) {
        dialog->m_spinPoint->setValue(number);
        QTest::mouseClick(dialog->m_btnAddPoint, Qt::LeftButton);
        return WaitUntil([&] { return m_store->GetPreset(key, number, &stored); });
    };

    // Preset 1 where the camera starts; a step right (the slider's speed 8) and preset 2 there;
    // a step up and preset 3.
    ASSERT_TRUE(setPreset(1));
    ASSERT_TRUE(Reports("ch0.pos=0,0,0 ch0.presets=1 ")) << Status();
    QTest::mousePress(m_panel->Pad()->Button(CPTZButtons::Right), Qt::LeftButton);
    QTest::mouseRelease(m_panel->Pad()->Button(CPTZButtons::Right), Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return Reports("ch0.pos=8,0,0"); })) << Status();
    ASSERT_TRUE(setPreset(2));
    Press(m_panel->Pad()->Button(CPTZButtons::Up));
    ASSERT_TRUE(WaitUntil([&] { return Reports("ch0.pos=8,8,0"); })) << Status();
    ASSERT_TRUE(setPreset(3));
    EXPECT_TRUE(Reports("ch0.presets=1,2,3 ")) << Status();

    // Calling preset 1, then preset 2, from the panel: devsim reports each position change.
    m_panel->PresetSelector()->setCurrentIndex(0);
    Press(m_panel->GotoPreset());
    EXPECT_TRUE(WaitUntil([&] { return Reports("ch0.pos=0,0,0"); })) << Status();
    m_panel->PresetSelector()->setCurrentIndex(1);
    Press(m_panel->GotoPreset());
    EXPECT_TRUE(WaitUntil([&] { return Reports("ch0.pos=8,0,0"); })) << Status();

    // A cruise of the three presets, built in the dialog.
    dialog->m_spinTrace->setValue(1);
    for (int preset : {3, 1, 2}) {
        dialog->m_spinPoint2->setValue(preset);
        QTest::mouseClick(dialog->m_btnAddPoint_2, Qt::LeftButton);
        ASSERT_TRUE(WaitUntil([&] {
            std::vector<PTZ_PRESET> points;
            return m_store->GetCruisePointVector(key, 1, &points) > 0 && points.back().number == preset;
        })) << preset;
    }
    EXPECT_TRUE(Reports("ch0.cruise1=3,1,2 ")) << Status();

    // The cruise toggle runs it: the camera goes to its first point and the toggle follows the
    // run state the engine stored; a second click stops it.
    m_panel->CruiseSelector()->setCurrentIndex(0);
    QTest::mouseClick(m_panel->CruiseToggle(), Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return Reports("ch0.run=cruise1 "); })) << Status();
    EXPECT_TRUE(Reports("ch0.pos=8,8,0")) << Status();
    PTZ_RUN_STATE run{};
    ASSERT_TRUE(WaitUntil([&] { return m_store->GetPtzRunState(key, &run) == 0 && run.state == PTZ_RUN_CRUISE; }));
    m_panel->RefreshForWindow(0);
    EXPECT_TRUE(m_panel->CruiseToggle()->isChecked());

    QTest::mouseClick(m_panel->CruiseToggle(), Qt::LeftButton);
    EXPECT_TRUE(WaitUntil([&] { return Reports("ch0.run=none "); })) << Status();
    EXPECT_TRUE(WaitUntil([&] { return m_store->GetPtzRunState(key, &run) == 0 && run.state == PTZ_RUN_NONE; }));
    EXPECT_TRUE(WaitUntil([&] { return !m_panel->CruiseToggle()->isChecked(); }));
    EXPECT_TRUE(Reports("ch0.cruise1=3,1,2 ")) << "stopping keeps the cruise: " << Status();

    CRealPlayHandle::Instance()->StopWindow(0);
    ASSERT_TRUE(m_shell->Settle(30000));
}

// The second family's DVR keeps presets too: set in the setting dialog where the camera points,
// called from the panel, deleted again; what this family cannot do (cruises) is said to the
// operator instead of changing nothing in silence.
TEST_F(PtzDevsimTest, ADravonetDvrKeepsThePresetsSetInTheDialogAndSaysWhatItRefuses)
{
    CScriptedPrompts prompts;
    const int id = AddDravonetDevice("ddvr", 2);
    CRealPlayHandle::Instance()->StartRealPlay(id, 0, 1, 0, WND_OPEN_OPERATOR, true);
    ASSERT_TRUE(WaitUntil([&] { return m_shell->Hub().GetLiveWnd(0)->Get().state == WND_STATE_LIVE; }));
    m_shell->Hub().SetActiveLiveWnd(0);
    m_panel->RefreshForWindow(0);
    QTest::mouseClick(m_panel->ConfigButton(), Qt::LeftButton);
    CPtzFuncSetWidgetEx* dialog = m_panel->ExtendedDialog();
    ASSERT_TRUE(dialog->isVisible());
    const auto status = [&] { return m_simulator->Execute("status ddvr"); };
    const auto reports = [&](const std::string& part) { return status().find(part) != std::string::npos; };
    const QByteArray key = MakeChannelKey(id, 0);
    PTZ_PRESET stored{};

    // Preset 1 where the camera starts, a step right, preset 2 there.
    dialog->m_spinPoint->setValue(1);
    QTest::mouseClick(dialog->m_btnAddPoint, Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return reports("ch0.presets=1 "); })) << status();
    ASSERT_TRUE(WaitUntil([&] { return m_store->GetPreset(key, 1, &stored); })) << "the program did not keep it";
    Press(m_panel->Pad()->Button(CPTZButtons::Right));
    ASSERT_TRUE(WaitUntil([&] { return reports("ch0.pos=8,0,0"); })) << status();
    dialog->m_spinPoint->setValue(2);
    QTest::mouseClick(dialog->m_btnAddPoint, Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return reports("ch0.presets=1,2 "); })) << status();

    // Called from the panel, preset 1 brings the camera back.
    m_panel->PresetSelector()->setCurrentIndex(0);
    Press(m_panel->GotoPreset());
    EXPECT_TRUE(WaitUntil([&] { return reports("ch0.pos=0,0,0"); })) << status();

    // Deleted in the dialog: the device and the program forget it.
    QTest::mouseClick(dialog->m_btnDelPoint, Qt::LeftButton);
    EXPECT_TRUE(WaitUntil([&] { return reports("ch0.presets=1 "); })) << status();
    EXPECT_TRUE(WaitUntil([&] { return !m_store->GetPreset(key, 2, &stored); }));
    EXPECT_EQ(prompts.Count(CScriptedPrompts::Kind::Message), 0);

    // A cruise point: this family keeps no cruises, and the operator is told so.
    dialog->m_spinTrace->setValue(1);
    dialog->m_spinPoint2->setValue(1);
    QTest::mouseClick(dialog->m_btnAddPoint_2, Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return prompts.Count(CScriptedPrompts::Kind::Message) == 1; }))
        << "the refused cruise point went unsaid";
    EXPECT_EQ(prompts.Last(CScriptedPrompts::Kind::Message).text.toStdString(),
              CLiveActions::Tr("Tip.The cruise was not changed on the device!").toStdString());
    EXPECT_FALSE(reports("cruise1=")) << status();

    CRealPlayHandle::Instance()->StopWindow(0);
    ASSERT_TRUE(m_shell->Settle(30000));
}

// Presets set on a Korvanet camera served by devsim as a program of its own, a camera that keeps
// presets 1 to 8: it answers yes, answers no (a number it does not keep), or hangs (SIGSTOP) while
// it is asked and answers once it runs again. The operator hears what is known of each, and the
// late yes still brings the preset into the program's list.
TEST_F(PtzDevsimTest, APresetIsSaidSetNotSetOrUnknownAsTheCameraAnswersAndALateYesIsKept)
{
    // The hang must not outlast the link's silence limit, however loaded the machine is.
    qputenv("KORVANET_LINK_TIMEOUT_MS", "60000");
    m_devsim = std::make_unique<DevsimProcess>();
    std::string error;
    ASSERT_TRUE(m_devsim->Start({"--device", "name=ptzcam family=korvanet kind=dvr host=127.0.0.1 port=0 channels=1 "
                                             "user=admin:admin presets=8 sub=176x144"},
                                error))
        << error;
    const DevsimProcess::Device where = m_devsim->Find("ptzcam");
    const int id = AddTestDevice(
        TestDevice("ptzcam", where.host).Port(where.port).Channels(1).Factory(kQarnFactory).Password("admin"));
    ASSERT_GT(id, 0);
    CScriptedPrompts prompts;
    CRealPlayHandle::Instance()->StartRealPlay(id, 0, 1, 0, WND_OPEN_OPERATOR, true);
    ASSERT_TRUE(WaitUntil([&] { return m_shell->Hub().GetLiveWnd(0)->Get().state == WND_STATE_LIVE; }, 60000));
    m_shell->Hub().SetActiveLiveWnd(0);
    m_panel->RefreshForWindow(0);
    QTest::mouseClick(m_panel->ConfigButton(), Qt::LeftButton);
    CPtzFuncSetWidgetEx* dialog = m_panel->ExtendedDialog();
    ASSERT_TRUE(dialog->isVisible());
    const QByteArray key = MakeChannelKey(id, 0);

    const struct {
        const char* what;
        int preset;
        const char* name;
        bool hangs;           // devsim is stopped from just before the click until the message
        const char* said;     // the one message, or none
        bool kept;            // the program lists the preset afterwards
        const char* camera;   // what devsim then reports
    } cases[] = {
        {"answered yes", 1, "Gate", false, nullptr, true, "ch0.presets=1 "},
        {"answered no", 9, "Yard", false, "Tip.The preset was not set on the device!", false, "ch0.presets=1 "},
        {"answered late", 2, "Dock", true, "Tip.The device did not answer in time: the preset may or may not be set!",
         true, "ch0.presets=1,2 "},
    };
    for (const auto& c : cases) {
        const int before = prompts.Count(CScriptedPrompts::Kind::Message);
        dialog->m_spinPoint->setValue(c.preset);
        QTest::mouseClick(dialog->m_editName, Qt::LeftButton);
        QTest::keyClick(dialog->m_editName, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(dialog->m_editName, c.name);
        if (c.hangs) {
            ASSERT_TRUE(m_devsim->Signal(SIGSTOP)) << "devsim did not stop";
        }
        QTest::mouseClick(dialog->m_btnAddPoint, Qt::LeftButton);
        if (c.said) {
            const bool said = WaitUntil(
                [&] { return prompts.Count(CScriptedPrompts::Kind::Message) > before; }, 60000);
            if (c.hangs)
                m_devsim->Signal(SIGCONT);
            ASSERT_TRUE(said) << c.what;
            EXPECT_EQ(prompts.Last(CScriptedPrompts::Kind::Message).text.toStdString(),
                      CLiveActions::Tr(c.said).toStdString())
                << c.what;
        }
        // The answer is in once the panel no longer awaits it.
        ASSERT_TRUE(WaitUntil([&] { return m_panel->PresetAnswers()->WatchedCount() == 0; }, 90000)) << c.what;
        PTZ_PRESET stored{};
        EXPECT_EQ(m_store->GetPreset(key, c.preset, &stored), c.kept) << c.what;
        if (c.kept) {
            EXPECT_EQ(PtzUi::PresetLabel(stored).toStdString(), c.name) << c.what;
        }
        const std::string status = m_devsim->Execute("status ptzcam");
        EXPECT_NE(status.find(c.camera), std::string::npos) << c.what << ": " << status;
        EXPECT_EQ(prompts.Count(CScriptedPrompts::Kind::Message), before + (c.said ? 1 : 0)) << c.what;
    }

    CRealPlayHandle::Instance()->StopWindow(0);
    ASSERT_TRUE(m_shell->Settle(30000));
}

// A camera that hangs while its preset is set holds only its own PTZ: the operator, who meanwhile
// holds "up" on another camera's pad, moves that camera at once; the hung camera's own start and
// stop, held behind its preset, still reach it as far apart as the button was held once it runs
// again; its late yes still lists its preset, and every request gets one reply.
TEST_F(PtzDevsimTest, ACameraHungWhileItsPresetIsSetHoldsNoOtherCamerasPtz)
{
    using Clock = std::chrono::steady_clock;
    // The hang must not outlast the link's silence limit, however loaded the machine is.
    qputenv("KORVANET_LINK_TIMEOUT_MS", "60000");
    m_devsim = std::make_unique<DevsimProcess>();
    std::string error;
    ASSERT_TRUE(m_devsim->Start({"--device", "name=hung family=korvanet kind=dvr host=127.0.0.3 port=0 channels=1 "
                                             "user=admin:admin presets=8 sub=176x144"},
                                error))
        << error;
    const DevsimProcess::Device where = m_devsim->Find("hung");
    const int hung = AddTestDevice(
        TestDevice("hung", where.host).Port(where.port).Channels(1).Factory(kQarnFactory).Password("admin"));
    ASSERT_GT(hung, 0);
    const int moving = AddSimDevice("moving", 1);
    const std::shared_ptr<devsim::CSimDevice> camera = m_simulator->Device("moving");
    ASSERT_TRUE(camera);
    CScriptedPrompts prompts;
    QWidget* secondCell = Keep(std::make_unique<QWidget>());
    secondCell->resize(176, 144);
    m_shell->Hub().SetLiveWndHandle(secondCell, 1);
    // The channels whose opens the devices answered, as the device tree is told (on the GUI
    // thread, where the waits below look).
    std::set<int> playing;
    QObject onGuiThread;
    QObject::connect(
        CRealPlayHandle::Instance(), &CRealPlayHandle::sig_SetChannelImage, &onGuiThread,
        [&](int device, int, int image) {
            if (image == CRealPlayHandle::IMAGE_PLAYING)
                playing.insert(device);
        },
        Qt::QueuedConnection);
    CRealPlayHandle::Instance()->StartRealPlay(hung, 0, 1, 0, WND_OPEN_OPERATOR, true);
    CRealPlayHandle::Instance()->StartRealPlay(moving, 0, 1, 1, WND_OPEN_OPERATOR, true);
    const auto live = [&](int window) { return m_shell->Hub().GetLiveWnd(window)->Get().state == WND_STATE_LIVE; };
    // Both opens answered, not only asked for: an open still under way when the first camera
    // hangs would fail later and take its window, and the pad with it, out of live view.
    ASSERT_TRUE(WaitUntil([&] { return live(0) && live(1) && playing.count(hung) && playing.count(moving); }, 60000));

    // The pad shows for the first camera's window; its up sector is where the operator presses.
    m_shell->Hub().SetActiveLiveWnd(0);
    m_panel->RefreshForWindow(0);
    m_panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_panel.get()));
    CPTZButtons* pad = m_panel->Pad();
    const QPoint inUpSector(CPTZButtons::kCentre,
                            CPTZButtons::kCentre - (CPTZButtons::kInnerRadius + CPTZButtons::kOuterRadius) / 2);
    const QPoint at = pad->mapTo(m_panel.get(), inUpSector);
    QWidget* up = m_panel->childAt(at);
    ASSERT_EQ(up, pad->Button(CPTZButtons::Up)) << "something else lies under the pad's up sector";
    const QPoint onButton = up->mapFrom(m_panel.get(), at);

    // Preset 2 set on the first camera, which hangs from just before the click. What the dialog
    // asked for as it opened is answered first, so the preset is all its lane then holds.
    QTest::mouseClick(m_panel->ConfigButton(), Qt::LeftButton);
    CPtzFuncSetWidgetEx* dialog = m_panel->ExtendedDialog();
    ASSERT_TRUE(dialog->isVisible());
    dialog->m_spinPoint->setValue(2);
    CProcessBase* configure = m_shell->Router().Module(MODULE_CONFIGURE);
    ASSERT_TRUE(WaitUntil([&] { return configure->QueuedCount() == 0; }));
    const size_t hungBefore = m_devsim->PtzLog("hung").size();
    ASSERT_TRUE(m_devsim->Signal(SIGSTOP)) << "devsim did not stop";
    struct Continue {
        DevsimProcess& devsim;
        ~Continue() { devsim.Signal(SIGCONT); }  // also when an assertion ends the test early
    } continueAtEnd{*m_devsim};
    QTest::mouseClick(dialog->m_btnAddPoint, Qt::LeftButton);
    ASSERT_EQ(m_panel->PresetAnswers()->WatchedCount(), 1u);
    // Every command the configuration module has in hand, and those its own thread still hands
    // on to the devices' lanes: none of the latter means the rest wait in the lanes.
    const auto inLanes = [&](size_t n) {
        return configure->QueuedCount() >= n && configure->CProcessBase::QueuedCount() == 0;
    };
    ASSERT_TRUE(WaitUntil([&] { return inLanes(1); })) << "the preset never reached the engine";

    // The operator holds "up" on the hung camera's pad: the start waits in its lane behind the
    // preset, and the stop follows it there the time the button was held later.
    QTest::mousePress(up, Qt::LeftButton, Qt::NoModifier, onButton);
    ASSERT_TRUE(WaitUntil([&] { return inLanes(2); })) << "the press never reached the hung camera's lane";
    const Clock::time_point startQueued = Clock::now();
    constexpr auto kHeldOn = std::chrono::milliseconds(400);
    WaitUntil([&] { return Clock::now() - startQueued >= kHeldOn; });
    const Clock::time_point hungReleased = Clock::now();
    QTest::mouseRelease(up, Qt::LeftButton, Qt::NoModifier, onButton);
    ASSERT_TRUE(WaitUntil([&] { return inLanes(3); })) << "the release never reached the hung camera's lane";

    // The operator turns to the second camera's window and holds "up" there.
    m_shell->Hub().SetActiveLiveWnd(1);
    m_panel->RefreshForWindow(1);
    ASSERT_EQ(m_panel->childAt(at), up) << "something else lies under the pad's up sector";
    const size_t before = camera->PtzLog().size();
    const int bound = 2000 * testwait::kSlowdown;

    const Clock::time_point pressed = Clock::now();
    QTest::mousePress(up, Qt::LeftButton, Qt::NoModifier, onButton);
    ASSERT_TRUE(WaitUntil([&] { return camera->PtzLog().size() > before; })) << "the press never reached the camera";
    const Clock::time_point begun = Clock::now();
    // Held on a while after the camera began to move, as a person holds the button.
    WaitUntil([&] { return Clock::now() - begun >= kHeldOn; });
    const Clock::time_point released = Clock::now();
    QTest::mouseRelease(up, Qt::LeftButton, Qt::NoModifier, onButton);
    ASSERT_TRUE(WaitUntil([&] { return camera->PtzLog().size() >= before + 2; }))
        << "the release never reached the camera";
    EXPECT_EQ(m_panel->PresetAnswers()->WatchedCount(), 1u) << "the hung camera answered meanwhile";

    const std::vector<devsim::SimPtzCommand> log = camera->PtzLog();
    ASSERT_EQ(log.size(), before + 2);
    const devsim::SimPtzCommand& start = log[before];
    const devsim::SimPtzCommand& stop = log[before + 1];
    EXPECT_FALSE(start.stop);
    EXPECT_TRUE(stop.stop);
    EXPECT_EQ(start.command, stop.command) << "the start and the stop of one move";
    const auto ms = [](Clock::duration d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); };
    EXPECT_LE(ms(start.received - pressed), bound) << "the press waited for the hung camera";
    EXPECT_TRUE(stop.received >= released) << "the stop came before the button was let go";
    EXPECT_LE(ms(stop.received - released), bound) << "the release waited for the hung camera";

    // Once the first camera runs again its late yes lists the preset, and its start and stop
    // follow. The start cannot begin before the camera runs, as the preset's answer comes first;
    // the stop then keeps at least the time the button was held after the start was queued, so
    // the camera moves for as long as the operator held the button, not for a moment.
    const Clock::time_point continued = Clock::now();
    m_devsim->Signal(SIGCONT);
    ASSERT_TRUE(WaitUntil([&] { return m_panel->PresetAnswers()->WatchedCount() == 0; }, 90000));
    PTZ_PRESET stored{};
    EXPECT_TRUE(m_store->GetPreset(MakeChannelKey(hung, 0), 2, &stored));
    const std::string status = m_devsim->Execute("status hung");
    EXPECT_NE(status.find("ch0.presets=2 "), std::string::npos) << status;
    std::vector<DevsimProcess::PtzCommand> hungLog;
    ASSERT_TRUE(WaitUntil([&] {
        hungLog = m_devsim->PtzLog("hung");
        return hungLog.size() >= hungBefore + 3;
    })) << "the hung camera's start and stop never reached it";
    ASSERT_EQ(hungLog.size(), hungBefore + 3) << "its preset, its start and its stop";
    const DevsimProcess::PtzCommand& hungStart = hungLog[hungBefore + 1];
    const DevsimProcess::PtzCommand& hungStop = hungLog[hungBefore + 2];
    EXPECT_FALSE(hungStart.stop);
    EXPECT_TRUE(hungStop.stop);
    EXPECT_EQ(hungStart.command, hungStop.command) << "the start and the stop of one move";
    EXPECT_EQ(hungStart.command, start.command) << "both cameras were moved up";
    EXPECT_GE(ms(hungStop.received - continued), ms(hungReleased - startQueued))
        << "the stop reached the camera " << ms(hungStop.received - continued)
        << " ms after it ran again and " << ms(hungStop.received - hungStart.received)
        << " ms after the start, the button held " << ms(hungReleased - startQueued) << " ms after the start was queued";

    CRealPlayHandle::Instance()->StopWindow(0);
    CRealPlayHandle::Instance()->StopWindow(1);
    ASSERT_TRUE(m_shell->Settle(30000));
    int moves = 0;
    int presets = 0;
    for (const CTestShell::Reply& r : m_shell->Replies()) {
        moves += r.request.type == CMD_PTZ_MOVE ? 1 : 0;
        presets += r.request.type == CMD_PTZ_ADD_PRESET ? 1 : 0;
    }
    EXPECT_EQ(moves, 4);
    EXPECT_EQ(presets, 1);
    EXPECT_EQ(m_shell->DroppedReplies(), 0);
}

}  // namespace

#endif
