// Device recordings played in the playback window against devsim: record files one after the
// other to their ends, and one record by time with pause, speed and seek, each checked against
// the pictures the device sent.
#include "PlaybackDevsimFixture.h"

#if defined(ORVANE_ENGINE_E2E)

namespace {

TEST_F(PlaybackDevsimTest, PlaysThreeRecordFilesInARow)
{
    constexpr int kChannel = 2;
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

}  // namespace

#endif
