// Device recordings played in the playback window against devsim: record files one after the
// other to their ends, and one record by time with pause, speed and seek, each checked against
// the pictures the device sent.
#include "PlaybackDevsimFixture.h"

#if defined(ORVANE_ENGINE_E2E)

namespace {

TEST_F(PlaybackDevsimTest, PlaysThreeRecordFilesInARow)
{
    constexpr int kChannel = 2;
    PreparePictures({kChannel});
    TickChannel(kChannel);
    ASSERT_NO_FATAL_FAILURE(SearchYesterday());
    const auto records = m_simulator->Device("dvr1")->FindRecords(kChannel, 0, DayBegin(), DayEnd(), 100);
    ASSERT_GE(Table()->rowCount(), 6);
    constexpr int kFirst = 3;
    for (int row = kFirst; row < kFirst + 3; ++row)
        CheckRow(row);
    QTest::mouseClick(m_dlg->ResultFrame()->PlayAllButton(), Qt::LeftButton);
    EXPECT_EQ(m_dlg->CellWidget(), m_dlg->Panelux()) << "the player page did not come to the front";
    const int task = Wnd(0).playbackTaskId;

    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const devsim::SimRecord& file = records[static_cast<size_t>(kFirst + k)];
        ASSERT_TRUE(WaitUntil([&] {
            const auto session = Session(kChannel);
            return session && session->begin == file.begin && session->end == file.end;
        })) << "the device never played the file";
        EXPECT_EQ(Wnd(0).state, WND_STATE_PLAYBACK);
        EXPECT_EQ(Wnd(0).playbackTaskId, task) << "one task plays the three files";
        EXPECT_GE(WaitShownFrame(0, kChannel), 0) << "the cell shows no picture of the file";

        // The slider's far end: the device plays the file's last second, and once the cell has
        // shown it the playback goes on with the next file (or, after the last, stops).
        ASSERT_NO_FATAL_FAILURE(SeekCell(0, 1000));
        ASSERT_TRUE(WaitUntil([&] {
            const auto session = Session(kChannel);
            return session && session->begin == file.end - 1 && session->end == file.end;
        })) << "the device was not asked for the file's end";
        if (k < 2) {
            const devsim::SimRecord& next = records[static_cast<size_t>(kFirst + k + 1)];
            ASSERT_TRUE(AdvanceUntil([&] {
                const auto session = Session(kChannel);
                return session && session->begin == next.begin;
            })) << "the next file never started";
        }
    }
    ASSERT_TRUE(AdvanceUntil([&] { return Wnd(0).state == WND_STATE_IDLE; })) << "the last file never ended";
    EXPECT_TRUE(WaitUntil([&] { return !CTaskParamManager::Instance()->GetFilePlayTask(task).has_value(); }));
    EXPECT_TRUE(WaitUntil([&] { return CellChild<QSlider>(0, "positionSlider")->value() == 0; }))
        << "the cell was not reset";
    EXPECT_EQ(m_prompts.Count(CScriptedPrompts::Kind::Message), 0);
}

TEST_F(PlaybackDevsimTest, PlaysOneRecordByTimeWithPauseSpeedAndSeek)
{
    // Two channels in multi-channel mode: one record's span plays by time, channel 1 in window
    // 0 and channel 2 in window 1, and every control acts on both.
    PreparePictures({0, 1});
    m_search->MultiCheck()->click();
    TickChannel(0);
    TickChannel(1);
    ASSERT_NO_FATAL_FAILURE(SearchYesterday());
    const auto records = m_simulator->Device("dvr1")->FindRecords(0, 0, DayBegin(), DayEnd(), 100);
    constexpr int kRow = 4;
    ASSERT_GT(Table()->rowCount(), kRow);
    const devsim::SimRecord& record = records[kRow];
    CheckRow(kRow);
    QTest::mouseClick(m_dlg->ResultFrame()->PlayAllButton(), Qt::LeftButton);
    EXPECT_EQ(m_dlg->CellWidget(), m_dlg->Panelux());
    EXPECT_TRUE(CPlayBackHandle::Instance()->IsMultiPlay());
    for (int w = 0; w < 2; ++w) {
        SCOPED_TRACE(w);
        ASSERT_TRUE(WaitUntil([&] {
            const auto session = Session(w);
            return session && session->begin == record.begin && session->end == record.end;
        })) << "the device never played the span";
        EXPECT_EQ(Wnd(w).state, WND_STATE_PLAYBACK);
        EXPECT_EQ(Wnd(w).playbackMode, PLAYBACK_BY_TIME);
        EXPECT_GE(WaitShownFrame(w, w), 0) << "the cell shows no picture of the device's stream";
    }
    EXPECT_EQ(Wnd(2).state, WND_STATE_IDLE);

    // Pause, once the operator has watched a second: the button shows it at once, the device
    // stops sending, and the cell stands on a picture the device had sent.
    ASSERT_TRUE(WaitUntil([&] { return ShownFrame(0, 0) > kFps; }));
    ASSERT_NO_FATAL_FAILURE(ClickCellButton(0, "playButton"));
    EXPECT_TRUE(CellChild<QToolButton>(0, "playButton")->isChecked());
    EXPECT_EQ(Wnd(0).playStatus, 2);
    EXPECT_EQ(Wnd(1).playStatus, 2);
    int64_t sentBeforePause = -1;
    ASSERT_TRUE(WaitUntil([&] {
        const auto first = Controls(0);
        const auto second = Controls(1);
        if (first.empty() || second.empty() || first.back().control != 0 || second.back().control != 0)
            return false;
        sentBeforePause = first.back().nextFrame;
        return true;
    })) << "the device did not pause both playbacks";
    // Once the engine has answered, the window's decoding and drawing are paused too.
    ASSERT_TRUE(WaitUntil([&] { return CRuntimeState::Instance()->PendingRequestCount() == 0; }));
    QCoreApplication::processEvents();  // the drawing's pause, sent before the answer
    int64_t held = -1;
    ASSERT_TRUE(WaitUntil([&] { return (held = ShownFrame(0, 0)) >= 0; }));
    EXPECT_LT(held, sentBeforePause);
    // Faster and slower are refused while paused, and the picture stays.
    const QString speedShown = SpeedText(0);
    ASSERT_NO_FATAL_FAILURE(ClickCellButton(0, "fastButton"));
    ASSERT_NO_FATAL_FAILURE(ClickCellButton(0, "slowButton"));
    EXPECT_EQ(SpeedText(0), speedShown);
    EXPECT_EQ(Wnd(0).speed, CPlayBackHandle::kNormalSpeed);
    EXPECT_EQ(WaitShownFrame(0, 0), held);
    EXPECT_EQ(Controls(0).back().control, 0) << "the device was asked for a speed while paused";

    // Resume: the device goes on where it stopped, and so does the cell.
    ASSERT_NO_FATAL_FAILURE(ClickCellButton(0, "playButton"));
    EXPECT_FALSE(CellChild<QToolButton>(0, "playButton")->isChecked());
    ASSERT_TRUE(WaitUntil([&] {
        const auto controls = Controls(0);
        return controls.back().control == 1 && controls.back().nextFrame == sentBeforePause;
    })) << "the device did not resume where it stood";
    EXPECT_TRUE(WaitUntil([&] { return ShownFrame(0, 0) > held; })) << "the picture did not move on";

    // Faster, slower: both cells show the speed, the device plays at it, the pictures go on.
    struct Step {
        const char* button;
        const char* text;
        double deviceSpeed;
    };
    const Step steps[] = {{"fastButton", "2X", 2.0}, {"slowButton", "1X", 1.0}, {"slowButton", "1/2X", 0.5},
                          {"fastButton", "1X", 1.0}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.text);
        const int64_t before = WaitShownFrame(0, 0);
        ASSERT_NO_FATAL_FAILURE(ClickCellButton(0, step.button));
        EXPECT_EQ(SpeedText(0), step.text);
        EXPECT_EQ(SpeedText(1), step.text);
        EXPECT_TRUE(WaitUntil([&] {
            const auto first = Controls(0);
            const auto second = Controls(1);
            return !first.empty() && !second.empty() && first.back().speed == step.deviceSpeed &&
                   second.back().speed == step.deviceSpeed;
        })) << "the device does not play at the new speed";
        EXPECT_TRUE(WaitUntil([&] { return ShownFrame(0, 0) > before; })) << "the picture stands still";
    }

    // Seek to the middle: the device plays again from there (a new playback of the rest of the
    // span), both cells are back at normal speed, show the device's pictures from the middle on,
    // and the next position moves the slider there.
    ASSERT_NO_FATAL_FAILURE(ClickCellButton(0, "fastButton"));
    ASSERT_EQ(SpeedText(0), "2X");
    ASSERT_NO_FATAL_FAILURE(SeekCell(0, 500));
    const std::time_t middle = record.begin + (record.end - record.begin) / 2;
    for (int w = 0; w < 2; ++w) {
        SCOPED_TRACE(w);
        ASSERT_TRUE(WaitUntil([&] {
            const auto session = Session(w);
            return session && session->begin == middle && session->end == record.end;
        })) << "the device was not asked for the middle";
        EXPECT_TRUE(WaitUntil([&] { return SpeedText(w) == "1X"; }));
        EXPECT_TRUE(WaitUntil([&] { return ShownFrame(w, w) >= 0 && ShownTime(w) >= middle; }))
            << "the cell does not show the pictures from the middle";
    }
    QSlider* slider = CellChild<QSlider>(0, "positionSlider");
    EXPECT_TRUE(AdvanceUntil([&] { return slider->value() >= 500 && slider->value() < 520; }))
        << "the slider stands at " << slider->value();

    // Stop ends both playbacks and the multi play.
    ASSERT_NO_FATAL_FAILURE(ClickCellButton(0, "stopButton"));
    EXPECT_FALSE(CPlayBackHandle::Instance()->IsMultiPlay());
    EXPECT_EQ(Wnd(0).state, WND_STATE_IDLE);
    EXPECT_EQ(Wnd(1).state, WND_STATE_IDLE);
    EXPECT_TRUE(WaitUntil([&] { return CRuntimeState::Instance()->PendingRequestCount() == 0; }));
    EXPECT_EQ(m_prompts.Count(CScriptedPrompts::Kind::Message), 0);
}

// A stop clears a window's speed; every play that follows shows its speed again: after a
// multi play, a single record played in the first window reads "1X", and so does each file
// of it as the next one starts.
TEST_F(PlaybackDevsimTest, AfterAMultiPlayEveryLaterPlayShowsItsSpeed)
{
    PreparePictures({0, 1, 2});
    m_search->MultiCheck()->click();
    TickChannel(0);
    TickChannel(1);
    ASSERT_NO_FATAL_FAILURE(SearchYesterday());
    constexpr int kRow = 2;
    ASSERT_GT(Table()->rowCount(), kRow);
    CheckRow(kRow);
    QTest::mouseClick(m_dlg->ResultFrame()->PlayAllButton(), Qt::LeftButton);
    for (int w = 0; w < 2; ++w)
        ASSERT_TRUE(WaitUntil([&] { return Session(w).has_value(); })) << "window " << w << " never played";
    ASSERT_TRUE(WaitUntil([&] { return SpeedText(0) == "1X" && SpeedText(1) == "1X"; }));
    ASSERT_NO_FATAL_FAILURE(ClickCellButton(0, "stopButton"));
    ASSERT_TRUE(WaitUntil([&] { return CRuntimeState::Instance()->PendingRequestCount() == 0; }));
    EXPECT_EQ(SpeedText(0), QString()) << "a stopped window shows no speed";

    // One channel, two files one after the other, in the first window.
    m_search->MultiCheck()->click();
    TickChannel(2);
    ASSERT_NO_FATAL_FAILURE(SearchYesterday());
    const auto records = m_simulator->Device("dvr1")->FindRecords(2, 0, DayBegin(), DayEnd(), 100);
    ASSERT_GT(Table()->rowCount(), 2);
    CheckRow(1);
    CheckRow(2);
    QTest::mouseClick(m_dlg->ResultFrame()->PlayAllButton(), Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] {
        const auto session = Session(2);
        return session && session->begin == records[1].begin;
    })) << "the device never played the first file";
    EXPECT_TRUE(WaitUntil([&] { return SpeedText(0) == "1X"; })) << "shows \"" << SpeedText(0).toStdString() << '"';

    ASSERT_NO_FATAL_FAILURE(SeekCell(0, 1000));
    ASSERT_TRUE(AdvanceUntil([&] {
        const auto session = Session(2);
        return session && session->begin == records[2].begin;
    })) << "the second file never started";
    // The first file's stop resets the cell (its slider leaves the end it stood at, its speed
    // is cleared); the second file's start, answered after it, shows the speed again.
    QSlider* slider = CellChild<QSlider>(0, "positionSlider");
    EXPECT_TRUE(WaitUntil([&] { return slider->value() < 500 && SpeedText(0) == "1X"; }))
        << "slider at " << slider->value() << ", speed \"" << SpeedText(0).toStdString() << '"';
    EXPECT_EQ(m_prompts.Count(CScriptedPrompts::Kind::Message), 0);
}

}  // namespace

#endif
