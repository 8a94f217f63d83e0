// The alarm video window against a recording command road: which commands an alarm sends for
// each state of its cells, how long cells stay, and what the cell buttons and late answers do.
#include "AlarmsFixture.h"

#include "alarms/video/CAlarmVideoDlg.h"
#include "core/formats/alarmlink/CAlarmLinkPolicy.h"
#include "core/hub/ProcessCmd.h"
#include "core/util/CClock.h"
#include "core/util/CIdRegistry.h"
#include "engine/router/CCommandBus.h"
#include "liveview/handles/CRealPlayHandle.h"
#include "panelux/CPanelux.h"
#include "panelux/CPictureArea.h"
#include "shell/widgets/CScriptedPrompts.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <memory>
#include <thread>
#include <vector>

namespace {

// One call of the decoder link, with its fields in argument order. The defaulted comparison lets a
// test compare the whole recorded list with an expected one.
struct DecoderCall {
    int deviceId, channel, decoder, output;
    bool operator==(const DecoderCall&) const = default;
};

// Drives the real alarm dialog with its surroundings replaced: a manual clock gives the time, a
// recording bus takes the commands, and a callback takes the decoder calls. Nothing answers a
// command by itself, so a test hands in the open result or the close reply where it needs one, and
// moves time on with Tick.
class AlarmVideoTest : public AlarmsFixture {
protected:
    void SetUp() override
    {
        AlarmsFixture::SetUp();
        CClock::Install(&m_clock);
        // Stands in for the engine. Requests get rising ids from 1 while notices keep theirs, and
        // each message is stored as a copy with the id already set. Returning 0 reports the send
        // as accepted.
        CCommandBus::Install([this](PROCESS_MSG& m) {
            if (m.kind == MSG_KIND_REQUEST)
                m.id = ++m_lastId;
            m_sent.push_back(m);
            return 0;
        });
        m_gate = StoreDevice("Gate");
        m_yard = StoreDevice("Yard");
        m_dialog = std::make_unique<CAlarmVideoDlg>();
        m_dialog->StopTimer();  // the test ticks by hand
        m_dialog->SetDecoderLink([this](int d, int c, int dec, int out) { m_decoderCalls.push_back({d, c, dec, out}); });
    }
    void TearDown() override
    {
        // The dialog goes first, while the bus and the manual clock it was built with are still
        // installed. The live handle is released next, so the next test starts with a new one.
        m_dialog.reset();
        CRealPlayHandle::Release();
        CCommandBus::Install({});
        CClock::Install(nullptr);
        AlarmsFixture::TearDown();
    }

    // The defaults describe a plain target: 20 seconds of stay, preset 0 for no preset and decoder
    // 0 for no decoder. With those values only the open command is expected.
    static ALARM_LINK_TARGET Target(int device, int channel, int window, int stay = 20, int preset = 0, int decoder = 0,
                                    int output = -1)
    {
        ALARM_LINK_TARGET t{};
        t.DevID = static_cast<uint32_t>(device);
        t.Channel = static_cast<int16_t>(channel);
        t.window = static_cast<int16_t>(window);
        t.stayTime = stay;
        t.Prepoint = static_cast<int16_t>(preset);
        t.Decoder = static_cast<uint32_t>(decoder);
        t.DecoderChanner = static_cast<int16_t>(output);
        return t;
    }
    // The alarm itself is raised by channel 0 of the gate device. The targets are separate and may
    // name another device, so a test can tell the alarm's source from the camera being shown.
    ALARM_LINK_EVENT Event(std::vector<ALARM_LINK_TARGET> targets, int kind = ALARM_KIND_MOTION, int sound = 0,
                           int capture = 0)
    {
        ALARM_LINK_EVENT e;
        e.id = 1;
        e.deviceId = m_gate;
        e.channel = 0;
        e.kind = kind;
        e.policy = std::make_shared<CAlarmLinkPolicy>(static_cast<int16_t>(kind));
        e.policy->Sound = static_cast<int16_t>(sound);
        e.policy->Capture = static_cast<int16_t>(capture);
        for (const ALARM_LINK_TARGET& t : targets)
            e.policy->AddTarget(t);
        return e;
    }
    // Gives the command types in sending order, so comparing the list checks the order and also
    // that nothing extra was sent.
    std::vector<int> SentTypes() const
    {
        std::vector<int> types;
        for (const PROCESS_MSG& m : m_sent)
            types.push_back(m.type);
        return types;
    }
    // The engine's open result (notice 3) as the live handle gets it.
    void OpenResult(int device, int channel, int window, int result = 0)
    {
        PROCESS_MSG n = PROCESS_MSG::Make(NOTICE_LIVE_RESULT, MSG_KIND_NOTICE);
        n.Set(MsgLiveResult::DeviceId, device);
        n.Set(MsgLiveResult::Channel, channel);
        n.Set(MsgLiveResult::WindowIndex, window);
        n.Set(MsgLiveResult::Result, result);
        // Marks the window index as one of the alarm cells, whose states Cell reads.
        n.Set(MsgLiveResult::AlarmWindow, 1);
        // Called directly, without the event loop, so the cell's open time can be checked as soon
        // as this returns.
        CRealPlayHandle::Instance()->OnOpenVideoResult(n);
    }
    // Returns a copy of the state, so it has to be read again after each step that may change the
    // cell.
    PLAY_WND_STATE Cell(int n) const { return CRuntimeState::Instance()->GetAlarmWnd(n)->Get(); }
    // The picture area of a cell (where its message shows) and the cell's stop button.
    CPictureArea* Picture(int n) const { return static_cast<CPictureArea*>(m_dialog->Grid()->GetHWND(n)); }
    // Climbs from the picture area and searches below each ancestor in turn. The nearest one
    // holding a stop button wins, so the cell's own button is found before a parent shared with
    // other cells is reached. Null means that no ancestor has one.
    QToolButton* StopButton(int n) const
    {
        for (QWidget* w = Picture(n); w; w = w->parentWidget())
            if (auto* stop = w->findChild<QToolButton*>(QStringLiteral("stopButton")))
                return stop;
        return nullptr;
    }
    // Moves the clock first and then runs the timer slot once, however long the step is.
    // Tick(20000) is therefore a single check made 20 seconds later, not twenty checks.
    void Tick(int64_t ms)
    {
        m_clock.Advance(ms);
        m_dialog->slot_timerOut();
    }

    CManualClock m_clock;
    CScriptedPrompts m_prompts;
    std::vector<PROCESS_MSG> m_sent;
    int m_lastId = 0;
    std::vector<DecoderCall> m_decoderCalls;
    int m_gate = 0;
    int m_yard = 0;
    std::unique_ptr<CAlarmVideoDlg> m_dialog;
};

// Checks the full content of both commands for one target: yard channel 2 in cell 4, with 30
// seconds of stay and preset 7. The open must come first, since the preset moves the camera that
// the cell is about to show.
TEST_F(AlarmVideoTest, AnIdleCellOpensTheTargetWithTheExactOpenCommandThenThePreset)
{
    ASSERT_EQ(m_dialog->HandleAlarm(Event({Target(m_yard, 2, 4, 30, 7)})), 0);
    ASSERT_EQ(SentTypes(), (std::vector<int>{CMD_LIVE_OPEN, CMD_PTZ_OTHER}));
    const PROCESS_MSG& open = m_sent[0];
    EXPECT_EQ(open.kind, MSG_KIND_NOTICE);
    EXPECT_EQ(open.Get(MsgLiveOpen::Channel), 2);
    EXPECT_EQ(open.Get(MsgLiveOpen::Stream), 1);
    EXPECT_EQ(open.Get(MsgLiveOpen::Source), WND_OPEN_ALARM);
    EXPECT_EQ(open.Get(MsgLiveOpen::CaptureKind), 12);  // motion
    EXPECT_EQ(open.Get(MsgLiveOpen::DeviceId), m_yard);
    EXPECT_EQ(open.Get(MsgLiveOpen::SnapshotAfterOpen), 0);
    EXPECT_EQ(open.Get(MsgLiveOpen::WindowIndex), 4);
    // The message carries a number in place of a widget pointer; the registry must turn it back
    // into the picture area of cell 4.
    EXPECT_EQ(CIdRegistry::Instance().Window(static_cast<uint32_t>(open.Get(MsgLiveOpen::WindowId))),
              static_cast<QWidget*>(m_dialog->Grid()->GetHWND(4)));
    const PROCESS_MSG& preset = m_sent[1];
    EXPECT_EQ(preset.kind, MSG_KIND_REQUEST);
    EXPECT_EQ(preset.Get(MsgPtzControl::Channel), 2);
    EXPECT_EQ(preset.Get(MsgPtzControl::PtzCode), 10);
    // The argument of the PTZ command is the target's preset number, 7 here.
    EXPECT_EQ(preset.Get(MsgPtzControl::SpeedOrArgument), 7);
    EXPECT_EQ(preset.Get(MsgPtzControl::DeviceId), m_yard);

    const PLAY_WND_STATE cell = Cell(4);
    // The cell counts as live once the open is sent, before any result. That is how a later alarm
    // can tell it from an idle cell.
    EXPECT_EQ(cell.state, WND_STATE_LIVE);
    EXPECT_EQ(cell.source, WND_OPEN_ALARM);
    EXPECT_EQ(cell.deviceId, m_yard);
    EXPECT_EQ(cell.channel, 2);
    EXPECT_EQ(cell.stayTime, 30);
    EXPECT_EQ(cell.alarmOpenTime, 0) << "the stay begins with the open result";
    EXPECT_TRUE(m_decoderCalls.empty());
}

// One event meets three cells in different states, so the commands show which path each target
// took. Cells 0 and 1 are opened and given their results first.
TEST_F(AlarmVideoTest, RenewReplaceAndOpenSendExactlyTheirCommands)
{
    ASSERT_EQ(m_dialog->HandleAlarm(Event({Target(m_gate, 0, 0), Target(m_gate, 1, 1)})), 0);
    OpenResult(m_gate, 0, 0);
    OpenResult(m_gate, 1, 1);
    m_clock.Advance(5000);
    // Read after the five-second advance and before the second alarm. A renewed cell must carry
    // this value, while an untouched one would still have the earlier time.
    const int32_t renewedAt = CRealPlayHandle::AlarmStayClock();
    m_sent.clear();

    // Cell 0 shows the channel already (renewed, preset again), cell 1 shows another (closed
    // then opened), cell 2 is idle (opened).
    ASSERT_EQ(m_dialog->HandleAlarm(Event({Target(m_gate, 0, 0, 40, 3), Target(m_yard, 3, 1), Target(m_yard, 0, 2)})), 0);
    // In target order: cell 0 sends only its preset, cell 1 sends a close and an open, and cell 2
    // sends an open.
    ASSERT_EQ(SentTypes(), (std::vector<int>{CMD_PTZ_OTHER, CMD_LIVE_CLOSE_WINDOW, CMD_LIVE_OPEN, CMD_LIVE_OPEN}));
    EXPECT_EQ(Cell(0).alarmOpenTime, renewedAt);
    EXPECT_EQ(Cell(0).stayTime, 40);
    const PROCESS_MSG& close = m_sent[1];
    EXPECT_EQ(close.kind, MSG_KIND_REQUEST);
    // The close names what the cell showed before, gate channel 1, and not the yard channel 3 that
    // replaces it.
    EXPECT_EQ(close.Get(MsgLiveCloseWindow::Channel), 1);
    EXPECT_EQ(close.Get(MsgLiveCloseWindow::WindowIndex), 1);
    EXPECT_EQ(close.Get(MsgLiveCloseWindow::StopRecord), 0);
    EXPECT_EQ(close.Get(MsgLiveCloseWindow::Source), WND_OPEN_ALARM);
    EXPECT_EQ(close.Get(MsgLiveCloseWindow::DeviceId), m_gate);
    EXPECT_EQ(CIdRegistry::Instance().Window(static_cast<uint32_t>(close.Get(MsgLiveCloseWindow::WindowId))),
              static_cast<QWidget*>(m_dialog->Grid()->GetHWND(1)));
    EXPECT_EQ(m_sent[2].Get(MsgLiveOpen::DeviceId), m_yard);
    EXPECT_EQ(m_sent[2].Get(MsgLiveOpen::Channel), 3);
    EXPECT_EQ(m_sent[2].Get(MsgLiveOpen::WindowIndex), 1);
    EXPECT_EQ(m_sent[3].Get(MsgLiveOpen::WindowIndex), 2);
}

// Separates an event refused as a whole, which returns -1 and has no effect, from a bad cell
// inside an accepted event, which loses only its own open and preset.
TEST_F(AlarmVideoTest, RefusedEventsAndBadCellsSendNothingButTheDecoderLinkStillGoesOut)
{
    ALARM_LINK_EVENT noPolicy = Event({Target(m_gate, 0, 0)});
    noPolicy.policy.reset();
    EXPECT_EQ(m_dialog->HandleAlarm(noPolicy), -1);
    // This event asks for a preset, a decoder and a sound, so a refusal that came too late would
    // leave a trace in one of the checks below.
    ALARM_LINK_EVENT unknown = Event({Target(m_gate, 0, 0, 20, 1, m_yard, 0)}, ALARM_KIND_MOTION, 1);
    unknown.deviceId = 999;
    EXPECT_EQ(m_dialog->HandleAlarm(unknown), -1);
    EXPECT_TRUE(m_sent.empty());
    EXPECT_TRUE(m_decoderCalls.empty());
    EXPECT_EQ(m_prompts.Count(CScriptedPrompts::Kind::Sound), 0);

    // Cell 9 does not exist: no open and no preset, but the decoder still shows the camera;
    // a target without preset or decoder sends neither.
    ASSERT_EQ(m_dialog->HandleAlarm(Event({Target(m_gate, 1, 9, 20, 5, m_yard, 2), Target(m_gate, 2, 3)})), 0);
    // The single open belongs to the second target, in cell 3.
    EXPECT_EQ(SentTypes(), (std::vector<int>{CMD_LIVE_OPEN}));
    // Reads as gate channel 1 shown on output 2 of the yard decoder.
    EXPECT_EQ(m_decoderCalls, (std::vector<DecoderCall>{{m_gate, 1, m_yard, 2}}));
}

// The stay is counted from the open result, not from the alarm, and the cell closes only when the
// elapsed time is greater than the stay. With a stay of 15, the cell is still live at 15 seconds
// and closed at 16.
TEST_F(AlarmVideoTest, ACellStaysExactlyItsStayTimeAfterTheOpenResultOnTheMonotonicClock)
{
    ASSERT_EQ(m_dialog->HandleAlarm(Event({Target(m_gate, 0, 0, 15)})), 0);
    // Without an open result the stay has not begun.
    Tick(20000);
    // The 20 seconds already exceed the stay of 15, yet the cell remains because no result has
    // started the count.
    EXPECT_EQ(Cell(0).state, WND_STATE_LIVE);
    OpenResult(m_gate, 0, 0);
    // Zero means that the stay has not begun, so the result must store something else.
    ASSERT_NE(Cell(0).alarmOpenTime, 0);
    m_sent.clear();
    // Setting the system clock back or forward changes nothing.
    m_clock.SetUtcMs(m_clock.UtcMs() - 86'400'000);
    Tick(15000);
    EXPECT_EQ(Cell(0).state, WND_STATE_LIVE) << "exactly the stay time is not enough";
    EXPECT_TRUE(m_sent.empty());
    Tick(1000);
    EXPECT_EQ(Cell(0).state, WND_STATE_IDLE);
    ASSERT_EQ(SentTypes(), (std::vector<int>{CMD_LIVE_CLOSE_WINDOW}));
    // The closed cell is not closed twice.
    Tick(1000);
    EXPECT_EQ(m_sent.size(), 1u);
}

// A cell without an open result is closed by a separate timeout. The stay of 43200 seconds, twelve
// hours, rules out the stay as the cause.
TEST_F(AlarmVideoTest, AnOpenThatNeverReportsTimesOut)
{
    ASSERT_EQ(m_dialog->HandleAlarm(Event({Target(m_gate, 0, 6, 43200)})), 0);
    m_sent.clear();
    // Here too the limit itself is not enough: the cell closes one second past it.
    Tick(CAlarmVideoDlg::kOpenTimeoutSec * 1000);
    EXPECT_EQ(Cell(6).state, WND_STATE_LIVE);
    Tick(1000);
    EXPECT_EQ(Cell(6).state, WND_STATE_IDLE);
    EXPECT_EQ(SentTypes(), (std::vector<int>{CMD_LIVE_CLOSE_WINDOW}));
}

// A close reply arrives after the cell may have been reused, so the dialog must match it to the
// open it belongs to. The message text serves as the probe: it survives an outdated reply and is
// cleared by the current one.
TEST_F(AlarmVideoTest, ALateCloseAnswerDoesNotResetTheCellOpenedAgainSince)
{
    ASSERT_EQ(m_dialog->HandleAlarm(Event({Target(m_gate, 0, 2)})), 0);
    ASSERT_EQ(m_dialog->HandleAlarm(Event({Target(m_gate, 1, 2)})), 0);  // closes channel 0, opens 1
    ASSERT_EQ(SentTypes(), (std::vector<int>{CMD_LIVE_OPEN, CMD_LIVE_CLOSE_WINDOW, CMD_LIVE_OPEN}));
    // A copy, because the recorded list is cleared before the test ends.
    const PROCESS_MSG close = m_sent[1];
    m_dialog->Grid()->SetMessage(2, QStringLiteral("connecting"));

    // The live handle answers the close through its signal, with the generation the close
    // carried; the cell shows the newer open, so its buttons stay.
    CRealPlayHandle* handle = CRealPlayHandle::Instance();
    m_dialog->AttachLiveHandle(handle);
    PROCESS_MSG reply = PROCESS_MSG::Make(CMD_LIVE_CLOSE_WINDOW, MSG_KIND_REPLY);
    handle->OnResult(close, reply);
    // The handle's signal reaches the dialog through the event loop, so without this the unchanged
    // message would prove nothing.
    QCoreApplication::processEvents();
    EXPECT_EQ(Picture(2)->Message(), QStringLiteral("connecting"));

    // The cell's own stop button closes it; that answer resets the cell.
    m_sent.clear();
    QToolButton* stop = StopButton(2);
    ASSERT_NE(stop, nullptr);
    QTest::mouseClick(stop, Qt::LeftButton);
    ASSERT_EQ(SentTypes(), (std::vector<int>{CMD_LIVE_CLOSE_WINDOW}));
    // The cell turns idle as soon as the close is sent; the reply only resets what the cell
    // displays.
    EXPECT_EQ(Cell(2).state, WND_STATE_IDLE);
    // This request comes from the stop button and nothing has been opened in the cell since, so
    // its reply is current.
    handle->OnResult(m_sent[0], reply);
    QCoreApplication::processEvents();
    EXPECT_TRUE(Picture(2)->Message().isEmpty());

    // Stop on an idle cell sends nothing; other buttons are ignored.
    m_sent.clear();
    QTest::mouseClick(stop, Qt::LeftButton);
    emit m_dialog->Grid()->sig_OnWndBtnClick(0, WND_BTN_CAPTURE);
    EXPECT_TRUE(m_sent.empty());
}

// Runs one alarm for each kind. A null file means silence, either because the kind has no sound,
// as with a full disk, or because the policy's sound flag is 0.
TEST_F(AlarmVideoTest, TheKindsSoundPlaysOnlyWhenThePolicyAsks)
{
    struct Case {
        int kind;
        int sound;
        const char* file;
    };
    const Case cases[] = {
        {ALARM_KIND_INPUT, 1, "/sound/outAlarm.wav"}, {ALARM_KIND_MOTION, 1, "/sound/motion.wav"},
        {ALARM_KIND_VIDEO_BLIND, 1, "/sound/cover.wav"}, {ALARM_KIND_VIDEO_LOSS, 1, "/sound/lost.wav"},
        {ALARM_KIND_DISK_FULL, 1, nullptr},           {ALARM_KIND_MOTION, 0, nullptr},
    };
    for (const Case& c : cases) {
        // A new recorder for each case starts the count at zero, so an earlier sound cannot
        // satisfy a later case.
        CScriptedPrompts prompts;
        // The event has no targets, which shows that the sound does not depend on a cell being
        // opened.
        ASSERT_EQ(m_dialog->HandleAlarm(Event({}, c.kind, c.sound)), 0);
        QCoreApplication::processEvents();
        if (c.file) {
            ASSERT_EQ(prompts.Count(CScriptedPrompts::Kind::Sound), 1) << c.kind;
            EXPECT_TRUE(prompts.PlayingSound().endsWith(QString::fromLatin1(c.file))) << prompts.PlayingSound().toStdString();
            // The sound is one the installation ships: a PCM wave file in the staged run tree.
            QFile staged(qEnvironmentVariable("ORVANE_RUN_DIR") + QStringLiteral("/Resources") + QString::fromLatin1(c.file));
            ASSERT_TRUE(staged.open(QIODevice::ReadOnly)) << staged.fileName().toStdString();
            // A wave file starts with RIFF in bytes 0 to 3, a size in bytes 4 to 7 and WAVE in
            // bytes 8 to 11, so twelve bytes are enough to recognise it.
            const QByteArray header = staged.read(12);
            EXPECT_TRUE(header.startsWith("RIFF") && header.endsWith("WAVE")) << staged.fileName().toStdString();
        } else {
            EXPECT_EQ(prompts.Count(CScriptedPrompts::Kind::Sound), 0) << c.kind << " sound " << c.sound;
        }
    }
}

// The notice carries only an event id. The event waits in the runtime state until the dialog, on
// its own thread, takes it by that id and opens the cells.
TEST_F(AlarmVideoTest, ALinkageNoticeFromThePumpReachesTheCellsOnTheGuiThread)
{
    CRealPlayHandle* handle = CRealPlayHandle::Instance();
    m_dialog->AttachLiveHandle(handle);
    ALARM_LINK_EVENT event = Event({Target(m_yard, 1, 5)});
    const int id = CRuntimeState::Instance()->PushAlarmLinkEvent(&event);
    PROCESS_MSG notice = PROCESS_MSG::Make(NOTICE_ALARM_LINK, MSG_KIND_NOTICE);
    notice.Set(MsgAlarmLink::EventId, id);
    notice.Set(MsgAlarmLink::AlarmState, 1);
    std::thread pump([&] { handle->OnMessage(notice); });
    // The join comes before the check, so the pump has finished while the GUI event loop has not
    // yet run. The empty list then shows that the work was queued.
    pump.join();
    EXPECT_TRUE(m_sent.empty()) << "handled on the GUI thread, not the pump";
    QCoreApplication::processEvents();
    EXPECT_EQ(SentTypes(), (std::vector<int>{CMD_LIVE_OPEN}));
    EXPECT_EQ(Cell(5).deviceId, m_yard);
    // Taking an event removes it, so a second attempt with the same id fails.
    EXPECT_FALSE(handle->TakeAlarmLinkEvent(id, nullptr)) << "the dialog took the event";
}

}  // namespace
