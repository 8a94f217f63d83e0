// A recording made from the live page, found by the local record search and played in the
// playback window, against devsim through the real engine and the program's recording index;
// played over a running device playback, and the window played from the device again after it.
#include "PlaybackDevsimFixture.h"

#if defined(ORVANE_ENGINE_E2E)

#include "playback/search/COpratingCell.h"

#include <QDirIterator>
#include <QRadioButton>

#include <memory>

namespace {

class LocalRecordDevsimTest : public PlaybackDevsimTest {
protected:
    LocalRecordDevsimTest() { m_withLivePage = true; }

    QStringList Recordings() const
    {
        QStringList files;
        QDirIterator it(RecordFolder(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        return files;
    }

    struct Recording {
        QString path;
        std::time_t from = 0;
        std::time_t to = 0;
        QDate day;  // the day of the program's clock as the recording began: the day it is filed under
    };
    // The channel opened in the live page's first window, recorded with its record button and
    // put into the program's own index.
    Recording RecordFromLivePage(int channel)
    {
        Recording recording;
        // Finished recordings go into the program's own index; the test hears when one went in.
        auto indexed = std::make_shared<std::atomic<int>>(0);
        CRealPlayHandle::Instance()->SetStorageIndex({[indexed](const RECORD_FILE_INFO& file) {
                                                          const bool added = CStorageInfoThread::Instance()->AddFile(file);
                                                          *indexed += added ? 1 : 0;
                                                          return added;
                                                      },
                                                      {}});
        [&] {
            // The device stamps its pictures with the wall clock when it makes them, and makes the
            // stream's first after it was opened; a loaded machine hands them on seconds later.
            recording.from = QDateTime::currentSecsSinceEpoch();
            ASSERT_NO_FATAL_FAILURE(OpenFromTree(m_device, channel));
            // The device's first stream of the channel.
            ASSERT_TRUE(WaitUntil([&] { return Window(0).state == WND_STATE_LIVE && ShowsColourBars(LivePageFixture::Cell(0)); },
                                  testwait::kProgramWaitMs))
                << "the live window shows no picture";
            const QByteArray key = MakeChannelKey(m_device, channel);
            recording.day = QDateTime::fromMSecsSinceEpoch(m_clock.UtcMs()).date();
            ASSERT_NO_FATAL_FAILURE(ClickButton(0, "recordButton"));
            ASSERT_TRUE(WaitUntil([&] { return m_store->GetManualRecordFlag(key) != 0; })) << "the recording did not start";
            ASSERT_TRUE(WaitUntil([&] {
                const QStringList files = Recordings();
                return files.size() == 1 && QFileInfo(files.first()).size() > 400 * 1024;
            }, 60000)) << "nothing is written";
            ASSERT_NO_FATAL_FAILURE(ClickButton(0, "recordButton"));
            recording.to = QDateTime::currentSecsSinceEpoch();
            ASSERT_TRUE(WaitUntil([&] { return indexed->load() == 1; })) << "the recording was not indexed";
            recording.path = Recordings().value(0);
        }();
        return recording;
    }

    // The local record page: the channel, manual recordings, the recording's day; one row found.
    void SearchManualRecordings(int channel, const Recording& recording)
    {
        m_dlg->ToolBox()->setCurrentItem(PLAYBACK_PAGE_LOCAL);
        CLocalRecordSearchWidget* local = m_dlg->LocalSearch();
        QTreeWidgetItem* channelItem = local->DeviceTree()->topLevelItem(0)->child(channel);
        ASSERT_NE(channelItem, nullptr);
        if (channelItem->checkState(0) != Qt::Checked) {
            channelItem->setCheckState(0, Qt::Checked);
            emit local->DeviceTree()->itemClicked(channelItem, 0);
        }
        ASSERT_EQ(local->SelectedChannel(), channelItem);
        local->ManualButton()->click();
        local->DateEdit()->setDate(recording.day);
        local->TimeBegin()->setTime(QTime(0, 0));
        local->TimeEnd()->setTime(QTime(23, 59, 59));
        QTest::mouseClick(local->SearchButton(), Qt::LeftButton);
        ASSERT_EQ(LocalTable()->rowCount(), 1) << "the search does not find the recording";
        EXPECT_EQ(m_prompts.Count(CScriptedPrompts::Kind::Message), 0);
    }

    // The Play link of a result row.
    void ClickPlay(QTableWidget* table, int row)
    {
        auto* cell = qobject_cast<COpratingCell*>(table->cellWidget(row, 2));
        ASSERT_NE(cell, nullptr);
        QTest::mouseClick(cell->PlayButton(), Qt::LeftButton);
    }

    // Window w plays the recording: the cell shows the channel's numbered pictures, moving on,
    // of the time the recording was made.
    void ExpectRecordingShown(int w, const Recording& recording)
    {
        ASSERT_TRUE(WaitUntil([&] { return Wnd(w).state == WND_STATE_LOCAL_FILE; })) << "the recording did not open";
        const auto task = CTaskParamManager::Instance()->GetFilePlayTask(Wnd(w).playbackTaskId);
        ASSERT_TRUE(task.has_value());
        ASSERT_EQ(task->files.size(), 1u);
        EXPECT_EQ(QString::fromUtf8(task->files[0].filePath), recording.path);
        int first = -1;
        ASSERT_TRUE(WaitUntil([&] { return (first = ShownNumber(w)) >= 0; })) << "the cell shows no picture of the channel";
        EXPECT_TRUE(WaitUntil([&] { const int n = ShownNumber(w); return n >= 0 && n != first; })) << "the picture stands still";
        const std::time_t shown = ShownTime(w);
        EXPECT_GE(shown, recording.from - 1);
        EXPECT_LE(shown, recording.to + 1);
    }
};

TEST_F(LocalRecordDevsimTest, FindsARecordingOfTheLivePageAndPlaysIt)
{
    constexpr int kChannel = 1;
    PreparePictures({kChannel});
    const Recording recording = RecordFromLivePage(kChannel);
    ASSERT_FALSE(HasFatalFailure());

    ASSERT_NO_FATAL_FAILURE(SearchManualRecordings(kChannel, recording));
    ASSERT_NO_FATAL_FAILURE(ClickPlay(LocalTable(), 0));
    EXPECT_EQ(m_dlg->CellWidget(), m_dlg->Panelux());
    ASSERT_NO_FATAL_FAILURE(ExpectRecordingShown(0, recording));
    EXPECT_EQ(m_prompts.Count(CScriptedPrompts::Kind::Message), 0);
}

TEST_F(LocalRecordDevsimTest, ARecordingPlayedOverADevicePlaybackTakesItsWindowAndGivesItBack)
{
    constexpr int kChannel = 1;
    PreparePictures({kChannel});
    const Recording recording = RecordFromLivePage(kChannel);
    ASSERT_FALSE(HasFatalFailure());

    // Device Records: the channel, yesterday, Play on row 1: it plays in window 1.
    TickChannel(kChannel);
    ASSERT_NO_FATAL_FAILURE(SearchYesterday());
    ASSERT_GE(Table()->rowCount(), 1);
    ASSERT_NO_FATAL_FAILURE(ClickPlay(Table(), 0));
    ASSERT_TRUE(WaitUntil([&] { return Wnd(0).state == WND_STATE_PLAYBACK; }));
    ASSERT_GE(WaitShownFrame(0, kChannel), 0) << "the device playback shows nothing";

    // While it plays, Local Records: the recording's Play ends the device playback and plays the
    // recording in the same window.
    ASSERT_NO_FATAL_FAILURE(SearchManualRecordings(kChannel, recording));
    ASSERT_NO_FATAL_FAILURE(ClickPlay(LocalTable(), 0));
    ASSERT_NO_FATAL_FAILURE(ExpectRecordingShown(0, recording));

    // And the window takes a device playback again.
    m_dlg->ToolBox()->setCurrentItem(PLAYBACK_PAGE_DEVICE);
    const auto before = Session(kChannel);
    ASSERT_NO_FATAL_FAILURE(ClickPlay(Table(), 0));
    ASSERT_TRUE(WaitUntil([&] {
        const auto session = Session(kChannel);
        return session && before && session->session != before->session;
    })) << "the device was not asked to play again";
    ASSERT_TRUE(WaitUntil([&] { return Wnd(0).state == WND_STATE_PLAYBACK; }));
    EXPECT_GE(WaitShownFrame(0, kChannel), 0) << "the window stays dead after the recording";
    EXPECT_EQ(m_prompts.Count(CScriptedPrompts::Kind::Message), 0);
}

}  // namespace

#endif
