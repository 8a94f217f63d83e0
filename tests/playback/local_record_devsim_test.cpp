// A recording made from the live page, found by the local record search and played in the
// playback window, against devsim through the real engine and the program's recording index.
#include "PlaybackDevsimFixture.h"

#if defined(ORVANE_ENGINE_E2E)

#include "playback/search/COpratingCell.h"

#include <QDirIterator>
#include <QRadioButton>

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
};

TEST_F(LocalRecordDevsimTest, FindsARecordingOfTheLivePageAndPlaysIt)
{
    constexpr int kChannel = 1;
    PreparePictures({kChannel});
    // Finished recordings go into the program's own index; the test hears when one went in.
    std::atomic<int> indexed{0};
    CRealPlayHandle::Instance()->SetStorageIndex({[&](const RECORD_FILE_INFO& file) {
                                                      const bool added = CStorageInfoThread::Instance()->AddFile(file);
                                                      indexed += added ? 1 : 0;
                                                      return added;
                                                  },
                                                  {}});

    // Live: the channel opens in the live page's first window and its record button records it.
    ASSERT_NO_FATAL_FAILURE(OpenFromTree(m_device, kChannel));
    ASSERT_TRUE(WaitUntil([&] { return Window(0).state == WND_STATE_LIVE && ShowsColourBars(LivePageFixture::Cell(0)); }))
        << "the live window shows no picture";
    const QByteArray key = MakeChannelKey(m_device, kChannel);
    // The device stamps its pictures with the wall clock.
    const std::time_t recordedFrom = QDateTime::currentSecsSinceEpoch();
    ASSERT_NO_FATAL_FAILURE(ClickButton(0, "recordButton"));
    ASSERT_TRUE(WaitUntil([&] { return m_store->GetManualRecordFlag(key) != 0; })) << "the recording did not start";
    ASSERT_TRUE(WaitUntil([&] {
        const QStringList files = Recordings();
        return files.size() == 1 && QFileInfo(files.first()).size() > 400 * 1024;
    }, 60000)) << "nothing is written";
    ASSERT_NO_FATAL_FAILURE(ClickButton(0, "recordButton"));
    const std::time_t recordedTo = QDateTime::currentSecsSinceEpoch();
    ASSERT_TRUE(WaitUntil([&] { return indexed.load() == 1; })) << "the recording was not indexed";
    const QString recording = Recordings().value(0);

    // The local record page: the channel, manual recordings, today.
    m_dlg->ToolBox()->setCurrentItem(PLAYBACK_PAGE_LOCAL);
    CLocalRecordSearchWidget* local = m_dlg->LocalSearch();
    QTreeWidgetItem* channelItem = local->DeviceTree()->topLevelItem(0)->child(kChannel);
    ASSERT_NE(channelItem, nullptr);
    channelItem->setCheckState(0, Qt::Checked);
    emit local->DeviceTree()->itemClicked(channelItem, 0);
    ASSERT_EQ(local->SelectedChannel(), channelItem);
    local->ManualButton()->click();
    local->DateEdit()->setDate(QDate::currentDate());
    local->TimeBegin()->setTime(QTime(0, 0));
    local->TimeEnd()->setTime(QTime(23, 59, 59));
    QTest::mouseClick(local->SearchButton(), Qt::LeftButton);
    ASSERT_EQ(LocalTable()->rowCount(), 1) << "the search does not find the recording";
    EXPECT_EQ(m_prompts.Count(CScriptedPrompts::Kind::Message), 0);

    // Its Play link plays it in the active playback window: the cell shows the channel's
    // numbered pictures, moving on, of the time the recording was made.
    auto* cell = qobject_cast<COpratingCell*>(LocalTable()->cellWidget(0, 2));
    ASSERT_NE(cell, nullptr);
    QTest::mouseClick(cell->PlayButton(), Qt::LeftButton);
    EXPECT_EQ(m_dlg->CellWidget(), m_dlg->Panelux());
    ASSERT_TRUE(WaitUntil([&] { return Wnd(0).state == WND_STATE_LOCAL_FILE; })) << "the recording did not open";
    const auto task = CTaskParamManager::Instance()->GetFilePlayTask(Wnd(0).playbackTaskId);
    ASSERT_TRUE(task.has_value());
    ASSERT_EQ(task->files.size(), 1u);
    EXPECT_EQ(QString::fromUtf8(task->files[0].filePath), recording);
    int first = -1;
    ASSERT_TRUE(WaitUntil([&] { return (first = ShownNumber(0)) >= 0; })) << "the cell shows no picture of the channel";
    EXPECT_TRUE(WaitUntil([&] { const int n = ShownNumber(0); return n >= 0 && n != first; })) << "the picture stands still";
    const std::time_t shown = ShownTime(0);
    EXPECT_GE(shown, recordedFrom - 1);
    EXPECT_LE(shown, recordedTo + 1);
    EXPECT_EQ(m_prompts.Count(CScriptedPrompts::Kind::Message), 0);
}

}  // namespace

#endif
