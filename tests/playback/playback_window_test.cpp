// The playback window: its pages, its tab buttons, the cells' buttons (speed ladder, pause,
// stop, capture, clip, open) and the events it turns into window changes.
#include "PlaybackFixture.h"

#include "panelux/CPanelux.h"
#include "playback/dialog/CPlayBackDlg.h"
#include "playback/dialog/PlaybackText.h"
#include "playback/download/CDownloadList.h"
#include "playback/search/CSearchResultFrame.h"
#include "playback/view/CPictureView.h"
#include "shell/widgets/CMyToolBox.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QToolButton>

namespace {

// Each test gets a new dialog and one device with four channels. Clicks, engine replies and status
// events are fed straight into the dialog's slots and handlers, and the commands that result are
// read back with SentOf and Sent.
class PlaybackWindowTest : public PlaybackFixture {
protected:
    void SetUp() override
    {
        PlaybackFixture::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it has to be
        // checked here before anything is built on a half-made fixture.
        if (HasFatalFailure())
            return;
        m_device = AddDevice("Front Door", 4);
        m_dlg = std::make_unique<CPlayBackDlg>();
    }
    void TearDown() override
    {
        // The dialog is destroyed first. Left to the member's own destructor, it would outlive
        // everything the base TearDown takes down.
        m_dlg.reset();
        PlaybackFixture::TearDown();
    }
    CPlayWndInfo* Wnd(int i) { return CRuntimeState::Instance()->GetPlaybackWnd(i); }
    // A device playback by file in window w, as the handle starts it.
    int PlayByFile(int w, int files = 1)
    {
        // The task id is not set here. The start call gets the struct's address and fills it in,
        // and tests use the returned id to match commands and events.
        FILE_PLAY_TASK task;
        task.deviceId = m_device;
        task.channel = 2;
        task.window = w;
        // The files follow each other without a gap: with files = 3 they cover 1000 to 1100, 1100
        // to 1200 and 1200 to 1300.
        for (int i = 0; i < files; ++i)
            task.files.push_back(File(m_device, 2, 1000 + i * 100, 1100 + i * 100));
        // This is an EXPECT because an ASSERT needs a function that returns void; after a failed
        // start the returned id means nothing.
        EXPECT_TRUE(CPlayBackHandle::Instance()->StartPlayByFile(&task));
        return task.taskId;
    }
    void Click(int w, Btn_type_EX b) { m_dlg->slot_BtnClicked(w, b); }

    int m_device = 0;
    std::unique_ptr<CPlayBackDlg> m_dlg;
};

TEST_F(PlaybackWindowTest, PagesOfTheToolBoxAndTheTabButtons)
{
    EXPECT_EQ(m_dlg->CellWidget(), m_dlg->Panelux());
    m_dlg->ToolBox()->setCurrentItem(PLAYBACK_PAGE_LOCAL);
    EXPECT_EQ(m_dlg->CellWidget(), m_dlg->LocalResultFrame());
    // isHidden is asked rather than isVisible because the dialog has not been shown yet, and
    // isVisible is false for every child of an unshown parent.
    EXPECT_TRUE(m_dlg->LocalResultFrame()->DownloadButton()->isHidden());
    m_dlg->ToolBox()->setCurrentItem(PLAYBACK_PAGE_DEVICE);
    EXPECT_EQ(m_dlg->CellWidget(), m_dlg->ResultFrame());
    EXPECT_FALSE(m_dlg->ResultFrame()->DownloadButton()->isHidden());
    m_dlg->ToolBox()->setCurrentItem(PLAYBACK_PAGE_DOWNLOAD);
    EXPECT_EQ(m_dlg->CellWidget(), m_dlg->DownloadList());
    EXPECT_FALSE(m_dlg->ResultFrame()->DownloadButton()->isHidden());

    // Rights: a non-admin without device management sees neither users nor devices.
    EXPECT_TRUE(m_dlg->TabButton(2)->isHidden());
    EXPECT_TRUE(m_dlg->TabButton(3)->isHidden());
    EXPECT_FALSE(m_dlg->TabButton(1)->isHidden());

    QSignalSpy pages(m_dlg.get(), &CPlayBackDlg::sig_changeMainPage);
    // The dialog must be shown first, or the visibility checks after the two clicks would prove
    // nothing.
    m_dlg->show();
    m_dlg->TabButton(1)->click();
    // Tab 1 is this window's own page, so a click on it neither asks for a page change nor hides
    // the window. Tab 0 does both, and tab 1 still stays the checked one.
    EXPECT_EQ(pages.count(), 0);
    EXPECT_TRUE(m_dlg->isVisible());
    m_dlg->TabButton(0)->click();
    ASSERT_EQ(pages.count(), 1);
    EXPECT_EQ(pages[0][0].toInt(), 0);
    EXPECT_FALSE(m_dlg->isVisible());
    EXPECT_TRUE(m_dlg->TabButton(1)->isChecked());

    // Maximise and restore come back to the same geometry.
    m_dlg->setGeometry(40, 50, 900, 700);
    const QRect before = m_dlg->geometry();
    // The argument is the button's checked state: true maximises and false restores.
    m_dlg->on_maxBtn_clicked(true);
    m_dlg->on_maxBtn_clicked(false);
    EXPECT_EQ(m_dlg->geometry(), before);
}

TEST_F(PlaybackWindowTest, SpeedLadderPauseAndStop)
{
    const int task = PlayByFile(1);
    QSignalSpy speeds(m_dlg.get(), &CPlayBackDlg::sig_SetSpeedInfo);
    std::vector<int> shown;
    for (int i = 0; i < 4; ++i) {
        Click(1, WND_BTN_FAST);
        // takeLast also removes the signal, so a click that emits nothing finds the spy empty and
        // is recorded as 0. From the normal 1024 the clicks give 2048, 4096 and 8192, then 0.
        shown.push_back(speeds.isEmpty() ? 0 : speeds.takeLast()[1].toInt());
    }
    EXPECT_EQ(shown, (std::vector<int>{2048, 4096, 8192, 0}));  // refused at 8192: nothing shown
    const auto speedCommands = SentOf(CMD_PB_SPEED);
    // Four clicks but three commands: the refused step sends nothing to the engine either.
    ASSERT_EQ(speedCommands.size(), 3u);
    // At 8192, three doublings above 1024, word 24 is 1 and word 44 is 3. At 128, three halvings
    // below, word 24 is 0 and word 44 is again 3.
    EXPECT_EQ(speedCommands.back().Get(MsgWord<24>{}), 1);
    EXPECT_EQ(speedCommands.back().Get(MsgWord<44>{}), 3);
    // Six steps lead from 8192 down to 128 (4096, 2048, 1024, 512, 256, 128). The seventh click
    // meets the lower end and must leave the speed there.
    for (int i = 0; i < 7; ++i)
        Click(1, WND_BTN_SLOW);
    EXPECT_EQ(Wnd(1)->GetSpeed(), 128);
    const auto slowest = SentOf(CMD_PB_SPEED).back();
    EXPECT_EQ(slowest.Get(MsgWord<24>{}), 0);
    EXPECT_EQ(slowest.Get(MsgWord<44>{}), 3);

    // Paused: no step either way, and a pause command for the task.
    Click(1, WND_BTN_PLAY);
    // Play status 2 is paused and 1 is playing; the same button switches between them.
    EXPECT_EQ(Wnd(1)->GetPlayStatus(), 2);
    ASSERT_EQ(SentOf(CMD_PB_PAUSE).size(), 1u);
    EXPECT_EQ(SentOf(CMD_PB_PAUSE)[0].Get(MsgPlayback::TaskId), task);
    EXPECT_EQ(SentOf(CMD_PB_PAUSE)[0].Get(MsgWord<40>{}), 1);
    // The slow clicks above left their signals in the spy; without this the check that a paused
    // window shows no new speed would fail.
    speeds.clear();
    Click(1, WND_BTN_FAST);
    EXPECT_TRUE(speeds.isEmpty());
    Click(1, WND_BTN_PLAY);
    EXPECT_EQ(Wnd(1)->GetPlayStatus(), 1);

    // A seek reply sets both the speed and its text back to normal.
    m_dlg->slot_SliderMoved(1, 400);
    // The slider value goes into the command unchanged, as thousandths of the playback.
    const PROCESS_MSG seek = SentOf(CMD_PB_SEEK).back();
    EXPECT_EQ(seek.Get(MsgPlayback::PositionPerMille), 400);
    speeds.clear();
    // The speed is still 128 from the slow clicks, so finding 1024 afterwards shows a real reset.
    // The result 0 stands for a seek that succeeded.
    m_dlg->OnPlaybackMessage(seek, Reply(seek, 0));
    EXPECT_EQ(Wnd(1)->GetSpeed(), 1024);
    ASSERT_EQ(speeds.count(), 1);
    EXPECT_EQ(speeds[0][1].toInt(), 1024);

    Click(1, WND_BTN_STOP);
    EXPECT_EQ(SentOf(CMD_PB_STOP).back().Get(MsgPlayback::TaskId), task);
    EXPECT_EQ(Wnd(1)->GetState(), WND_STATE_IDLE);
    // Any button of an idle window does nothing else.
    const size_t sent = Sent().size();
    Click(1, WND_BTN_FAST);
    Click(1, WND_BTN_CONFIG);
    // The total of all commands is compared, not one kind, so a stray command of any sort would
    // show.
    EXPECT_EQ(Sent().size(), sent);
}

TEST_F(PlaybackWindowTest, SnapshotAndClipNamesOfDeviceAndLocalPlayback)
{
    PlayByFile(0);
    // Format 0 gives a jpg file and format 1, set further down, a bmp; the setting is changed
    // while the dialog is open and applies to the next capture.
    m_store->SetCaptureFormat(0);
    Click(0, WND_BTN_CAPTURE);
    auto& channel = m_channels.channels[0];
    ASSERT_EQ(channel.pictures.size(), 1u);
    const QFileInfo snap(channel.pictures[0]);
    EXPECT_EQ(snap.absolutePath(), Folder("pictures"));
    // The channel is counted from 0 in the task and from 1 in the file name, so channel 2 appears
    // as 3.
    EXPECT_TRUE(snap.fileName().startsWith("Front Door_3_0CapTime_")) << snap.fileName().toStdString();
    EXPECT_EQ(snap.suffix(), "jpg");

    // The record button is a toggle: the first click opens the clip file and the second ends it.
    Click(0, WND_BTN_RECORD);
    ASSERT_EQ(channel.clips.size(), 1u);
    const QFileInfo clip(channel.clips[0]);
    EXPECT_EQ(clip.absolutePath(), Folder("records"));
    EXPECT_TRUE(clip.fileName().startsWith("Net_Front Door_3_0_StartTime_"));
    EXPECT_EQ(clip.suffix(), "h264");
    EXPECT_TRUE(Wnd(0)->IsRecording());
    Click(0, WND_BTN_RECORD);
    EXPECT_FALSE(Wnd(0)->IsRecording());

    // A device deleted meanwhile: no name, no file.
    m_store->DeleteDevice(m_device);
    Click(0, WND_BTN_CAPTURE);
    EXPECT_EQ(channel.pictures.size(), 1u);

    // A local file in window 2 (chosen in the file dialog), BMP after the setting changed.
    m_prompts.AnswerOpenFileName(Folder("records") + "/clip.h264");
    Click(2, WND_BTN_OPEN);
    ASSERT_EQ(m_channels.channels[2].opened.size(), 1u);
    EXPECT_EQ(Wnd(2)->GetState(), WND_STATE_LOCAL_FILE);
    m_store->SetCaptureFormat(1);
    Click(2, WND_BTN_CAPTURE);
    ASSERT_EQ(m_channels.channels[2].pictures.size(), 1u);
    // A local file belongs to no device, so its name starts with the window's index, here 2,
    // instead of a device and channel.
    const QString local = QFileInfo(m_channels.channels[2].pictures[0]).fileName();
    EXPECT_TRUE(local.startsWith("WndNo_2CapTime_"));
    EXPECT_TRUE(local.endsWith(".bmp"));
}

TEST_F(PlaybackWindowTest, OpenIsRefusedDuringMultiPlayAndAFileDialogCancelDoesNothing)
{
    std::vector<TIME_PLAY_TASK> tasks(2);
    for (int i = 0; i < 2; ++i) {
        tasks[static_cast<size_t>(i)].deviceId = m_device;
        tasks[static_cast<size_t>(i)].window = i;
    }
    CPlayBackHandle::Instance()->StartMultiPlay(tasks);
    Click(3, WND_BTN_OPEN);
    EXPECT_EQ(m_prompts.Last(CScriptedPrompts::Kind::Message).text, PbTr("Tip.Multiplaying now,please first close multiplay!"));
    // The refusal has to come before the file dialog, so the operator is not asked for a file that
    // cannot be opened.
    EXPECT_EQ(m_prompts.Count(CScriptedPrompts::Kind::OpenFileName), 0);

    // Stop in multi play stops all and clears it; then open shows the file dialog.
    Click(0, WND_BTN_STOP);
    EXPECT_FALSE(CPlayBackHandle::Instance()->IsMultiPlay());
    // One click in window 0 sends a stop for each of the two tasks, not just for the clicked
    // window.
    EXPECT_EQ(SentOf(CMD_PB_STOP).size(), 2u);
    Click(3, WND_BTN_OPEN);
    EXPECT_EQ(m_prompts.Count(CScriptedPrompts::Kind::OpenFileName), 1);
    // No file name was scripted for this dialog, so it counts as cancelled and the window stays
    // idle.
    EXPECT_EQ(Wnd(3)->GetState(), WND_STATE_IDLE);
}

TEST_F(PlaybackWindowTest, PositionEventsChainFilesAndEndPlaybacks)
{
    const int task = PlayByFile(0, 3);
    QSignalSpy poses(m_dlg.get(), &CPlayBackDlg::sig_wndPose);
    m_dlg->OnRecordStatusMessage(Event(PLAYBACK_EVENT_POSITION, PLAYBACK_BY_FILE, task, 500));
    ASSERT_EQ(poses.count(), 1);
    EXPECT_EQ(poses[0][1].toInt(), 500);
    // The end of the first and second file goes on with the next; of the third it stops.
    for (int file = 0; file < 3; ++file) {
        // Take empties the list of sent commands, so the counts below belong to this pass alone.
        Take();
        m_dlg->OnRecordStatusMessage(Event(PLAYBACK_EVENT_POSITION, PLAYBACK_BY_FILE, task, kPlaybackFinished));
        const auto stops = SentOf(CMD_PB_STOP);
        ASSERT_EQ(stops.size(), 1u) << file;
        // Word 40 of the stop tells the two cases apart. After files 0 and 1 it is 0 and one start
        // follows; after file 2 it is 1 and no start follows.
        EXPECT_EQ(stops[0].Get(MsgWord<40>{}), file == 2 ? 1 : 0) << file;
        EXPECT_EQ(SentOf(CMD_PB_START).size(), file == 2 ? 0u : 1u) << file;
    }
    EXPECT_EQ(Wnd(0)->GetState(), WND_STATE_IDLE);
    // A task that is gone is ignored.
    Take();
    m_dlg->OnRecordStatusMessage(Event(PLAYBACK_EVENT_POSITION, PLAYBACK_BY_FILE, task + 99, kPlaybackFinished));
    EXPECT_TRUE(Sent().empty());

    // A stalled playback by file is stopped.
    const int second = PlayByFile(1);
    Take();
    m_dlg->OnRecordStatusMessage(Event(PLAYBACK_EVENT_FAILED, PLAYBACK_BY_FILE, second, 0));
    ASSERT_EQ(SentOf(CMD_PB_STOP).size(), 1u);
    EXPECT_EQ(Wnd(1)->GetState(), WND_STATE_IDLE);
}

TEST_F(PlaybackWindowTest, ASeekWhoseRestartFailedShowsThePlaybackStopped)
{
    // Both kinds use window 2 in turn. The failed seek that ends the first pass leaves the window
    // idle for the second.
    for (int kind : {PLAYBACK_BY_TIME, PLAYBACK_BY_FILE}) {
        SCOPED_TRACE(kind);
        int task = 0;
        if (kind == PLAYBACK_BY_TIME) {
            TIME_PLAY_TASK job;
            job.deviceId = m_device;
            job.window = 2;
            ASSERT_TRUE(CPlayBackHandle::Instance()->StartPlayByTime(&job, true));
            task = job.taskId;
        } else {
            task = PlayByFile(2);
        }
        ASSERT_EQ(Wnd(2)->GetState(), WND_STATE_PLAYBACK);
        Take();
        // A seek that the engine restarted: the window plays on.
        m_dlg->slot_SliderMoved(2, 400);
        auto seeks = SentOf(CMD_PB_SEEK);
        ASSERT_EQ(seeks.size(), 1u);
        m_dlg->OnPlaybackMessage(seeks[0], Reply(seeks[0], 0));
        EXPECT_EQ(Wnd(2)->GetState(), WND_STATE_PLAYBACK);
        // A seek that succeeded must not close the session, or the playback would end at every
        // move of the slider.
        EXPECT_TRUE(SentOf(CMD_PB_STOP).empty());
        // One whose restart failed: nothing plays any more, and the window says so.
        Take();
        m_dlg->slot_SliderMoved(2, 600);
        seeks = SentOf(CMD_PB_SEEK);
        ASSERT_EQ(seeks.size(), 1u);
        // Only the result differs from the first seek: -1 instead of 0.
        m_dlg->OnPlaybackMessage(seeks[0], Reply(seeks[0], -1));
        EXPECT_EQ(Wnd(2)->GetState(), WND_STATE_IDLE) << "the window still says it plays";
        const auto stops = SentOf(CMD_PB_STOP);
        // The session had been running, so it still needs its stop. A start that was refused never
        // had one, and there no stop is sent.
        ASSERT_EQ(stops.size(), 1u) << "the stopped session is not closed";
        EXPECT_EQ(stops[0].Get(MsgPlayback::TaskId), task);
    }
}

// A start the engine refuses (the reply to 403 is not 0) is no playback: the operator reads why,
// the window is idle and its bar shows no speed. A channel refused because another window plays
// it names that window.
TEST_F(PlaybackWindowTest, AStartTheEngineRefusedIsSaidAndItsWindowIsIdle)
{
    struct Case {
        const char* name;
        bool byTime;
        bool playsInWindow1;  // the channel plays in playback window 1 meanwhile
        int result;
        QString text;
    };
    // The first two cases carry the same result, -10. Only the playback in the first window
    // decides whether the text names a window or gives the general reason.
    const Case cases[] = {
        {"second session of a channel", false, true, -10, PbTr("Tip.This channel already plays in playback window %1!").arg(1)},
        {"channel held elsewhere", false, false, -10,
         PbTr("Tip.The playback did not start: %1").arg(PbTr("Tip.The channel is opened!"))},
        {"failed start by time", true, false, -1, PbTr("Tip.The playback did not start: %1").arg(PbTr("Tip.Unknown error!"))},
    };
    QWidget* frame = nullptr;
    // The handle is a widget inside the cell, so the parents are climbed until the cell's frame is
    // found; the speed label is looked up below that frame.
    for (QWidget* p = static_cast<QWidget*>(m_dlg->Panelux()->GetHWND(2)); p && !frame; p = p->parentWidget())
        if (p->objectName() == QLatin1String("CVideoWidget"))
            frame = p;
    ASSERT_NE(frame, nullptr);
    auto* speed = frame->findChild<QLabel*>(QStringLiteral("speedLabel"));
    ASSERT_NE(speed, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the first case's playback in window index 0 would still hold the channel in
        // the second case and change the expected text.
        CPlayBackHandle::Instance()->StopAll();
        m_prompts.ClearPrompts();
        if (c.playsInWindow1)
            PlayByFile(0);
        int task = 0;
        if (c.byTime) {
            TIME_PLAY_TASK job;
            job.deviceId = m_device;
            job.channel = 2;
            job.window = 2;
            ASSERT_TRUE(CPlayBackHandle::Instance()->StartPlayByTime(&job, true));
            task = job.taskId;
        } else {
            task = PlayByFile(2);
        }
        // The label is filled by hand first; otherwise it could be empty from the beginning and
        // the later check for an empty text would pass for nothing.
        m_dlg->Panelux()->SetSpeedInfo(2, CPlayBackHandle::kNormalSpeed);  // the bar of a window that plays
        ASSERT_EQ(speed->text(), QStringLiteral("1X"));
        const auto starts = SentOf(CMD_PB_START);
        ASSERT_FALSE(starts.empty());
        // The last start is the one for window 2, since in the first case the start for window
        // index 0 came before it. It is copied because Take then empties the list.
        const PROCESS_MSG start = starts.back();
        ASSERT_EQ(start.Get(MsgPlayback::TaskId), task);
        Take();
        m_dlg->OnPlaybackMessage(start, Reply(start, c.result));
        // Lets queued work run before the messages are counted, so a late or a second report is
        // seen too.
        QCoreApplication::processEvents();
        EXPECT_EQ(m_prompts.Count(CScriptedPrompts::Kind::Message), 1);
        EXPECT_EQ(m_prompts.Last(CScriptedPrompts::Kind::Message).text, c.text);
        EXPECT_EQ(Wnd(2)->GetState(), WND_STATE_IDLE);
        EXPECT_EQ(speed->text(), QString()) << "the bar still shows the play";
        // Both task stores are checked, so the refused task is gone whether it was started by file
        // or by time.
        EXPECT_FALSE(CTaskParamManager::Instance()->GetFilePlayTask(task).has_value());
        EXPECT_FALSE(CTaskParamManager::Instance()->GetTimePlayTask(task).has_value());
        EXPECT_TRUE(Sent().empty()) << "a refused start needs no stop";
        if (c.playsInWindow1) {
            EXPECT_EQ(Wnd(0)->GetState(), WND_STATE_PLAYBACK) << "the other window's playback was touched";
        }
    }
}

TEST_F(PlaybackWindowTest, DownloadEventsReachTheListAndDecodePasswordsTheCells)
{
    QSignalSpy statuses(m_dlg.get(), &CPlayBackDlg::sig_FlushDownLoadStatus);
    FILE_PLAY_TASK task;
    task.deviceId = m_device;
    task.files.push_back(File(m_device, 0, 1000, 2000));
    ASSERT_TRUE(CPlayBackHandle::Instance()->StartDownloadByFile(&task, Folder("downloads") + "/x.h264"));
    // The event is the one that stops a stalled playback, but the download kind sends it to the
    // download list as a status with a reason.
    m_dlg->OnRecordStatusMessage(Event(PLAYBACK_EVENT_FAILED, DOWNLOAD_BY_FILE, task.taskId, 0));
    ASSERT_EQ(statuses.count(), 1);
    EXPECT_EQ(statuses[0][1].toInt(), DOWNLOAD_STATE_FAILED);
    EXPECT_EQ(statuses[0][2].toString(), PbTr("Tip.Playback or download error!"));

    QSignalSpy messages(m_dlg.get(), &CPlayBackDlg::sig_SetWndMessage);
    // Window 1 plays nothing yet. The same call is repeated after PlayByFile, so the two signals
    // show that the window's state decides what is passed on.
    m_dlg->OnWindowMessage(1, "password");
    PlayByFile(1);
    m_dlg->OnWindowMessage(1, "password");
    ASSERT_EQ(messages.count(), 2);
    EXPECT_EQ(messages[0][1].toString(), "");  // idle: the message is cleared
    EXPECT_EQ(messages[1][1].toString(), "password");
}

TEST_F(PlaybackWindowTest, PicturesAreReadByContentAndShownInsideTheProgram)
{
    const QString text = Folder("pictures") + "/fake.jpg";
    QDir().mkpath(Folder("pictures"));
    {
        // The file object lives in its own block so that it is closed, and its bytes written out,
        // before ShowPicture reads the path.
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a picture");
    }
    EXPECT_FALSE(m_dlg->ShowPicture(text));
    const QString real = Folder("pictures") + "/real.bin";
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::red);
    // The format is given outright because the suffix .bin tells QImage nothing. The fake .jpg and
    // this file together show that the content counts, not the name.
    ASSERT_TRUE(image.save(real, "PNG"));
    ASSERT_TRUE(m_dlg->ShowPicture(real));
    ASSERT_NE(m_dlg->PictureView(), nullptr);
    EXPECT_TRUE(m_dlg->PictureView()->isVisible());
    EXPECT_EQ(m_dlg->PictureView()->Image().size(), QSize(64, 48));
    // No address was handed to the system to open, so the picture did not go to an outside viewer.
    EXPECT_EQ(m_prompts.Count(CScriptedPrompts::Kind::Url), 0);
}

}  // namespace
