// The local record page over the recording index: its conditions, missing files hidden but
// kept, and only files inside the storage folders opened.
#include "PlaybackFixture.h"

#include "playback/dialog/CPlayBackDlg.h"
#include "playback/dialog/PlaybackText.h"
#include "playback/search/CLocalRecordSearchWidget.h"
#include "playback/search/CSearchResultFrame.h"

#include <QDateEdit>
#include <QFile>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QTimeEdit>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// Drives the local record page inside a real dialog and reads the outcome from the result table,
// the scripted prompts and the files the fixture's channels opened. A test first puts files and
// their index rows in place with Index, then picks a channel with Tick and a kind with the page's
// buttons, and Search fills the table from the index. The page's date and the indexed times both
// come from m_day, so the rows fall inside the searched day.
class LocalSearchTest : public PlaybackFixture {
protected:
    void SetUp() override
    {
        PlaybackFixture::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so without this check
        // the dialog would be built on a half-made fixture.
        if (HasFatalFailure())
            return;
        m_device = AddDevice("Gate", 4, false);
        m_dlg = std::make_unique<CPlayBackDlg>();
        m_local = m_dlg->LocalSearch();
        m_day = QDate(2024, 3, 1);
        m_local->DateEdit()->setDate(m_day);
    }
    void TearDown() override
    {
        // The dialog goes first, in reverse of SetUp, while what the fixture prepared still
        // stands.
        m_dlg.reset();
        PlaybackFixture::TearDown();
    }
    void Tick(int channel, bool on = true)
    {
        QTreeWidgetItem* item = m_local->DeviceTree()->topLevelItem(0)->child(channel);
        item->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
        // Setting the check state from code does not make Qt emit itemClicked, so the click is
        // signalled by hand for the page to take up the choice.
        emit m_local->DeviceTree()->itemClicked(item, 0);
    }
    // Local time, as the page's date and time fields are.
    int32_t At(int hour) const { return static_cast<int32_t>(QDateTime(m_day, QTime(hour, 0)).toSecsSinceEpoch()); }
    // A file on disk and its index row.
    QString Index(const QString& path, int type, int channel, int hour, uint8_t picture = 0, bool create = true)
    {
        // QFile::open creates a file but not its missing folders.
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (create) {
            QFile f(path);
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("data");
        }
        // Each row spans 600 seconds, so hour 8 covers 08:00 to 08:10 and files of neighbouring
        // hours do not overlap.
        RECORD_FILE_INFO file = File(m_device, channel, At(hour), At(hour) + 600, path, picture);
        file.recordType = static_cast<uint8_t>(type);
        const auto device = m_store->GetDevice(m_device);
        CopyFixedText(file.deviceAddress, device->Adress);
        EXPECT_TRUE(CStorageInfoThread::Instance()->AddFile(file));
        return path;
    }
    QTableWidget* Table() { return m_dlg->LocalResultFrame()->TableWidget(); }
    void Search() { QTest::mouseClick(m_local->SearchButton(), Qt::LeftButton); }

    int m_device = 0;
    std::unique_ptr<CPlayBackDlg> m_dlg;
    // Obtained from m_dlg, so valid only while the dialog lives.
    CLocalRecordSearchWidget* m_local = nullptr;
    QDate m_day;
};

TEST_F(LocalSearchTest, KindsModesAndChecks)
{
    EXPECT_EQ(m_local->RecordType(), 3);
    EXPECT_TRUE(m_local->NormalButton()->isChecked());
    EXPECT_EQ(m_local->SelectedChannel(), nullptr);
    // Pictures: "Normal" gives way to "Manual" (14); back to records: 4, Normal enabled again.
    m_local->PictureButton()->click();
    EXPECT_EQ(m_local->RecordType(), 14);
    EXPECT_TRUE(m_local->ManualButton()->isChecked());
    EXPECT_FALSE(m_local->NormalButton()->isEnabled());
    m_local->RecordButton()->click();
    // Manual stays chosen after the switch back, so the type is 4 and not the 3 the page began
    // with.
    EXPECT_EQ(m_local->RecordType(), 4);
    EXPECT_TRUE(m_local->NormalButton()->isEnabled());

    QSignalSpy searched(m_local, &CLocalRecordSearchWidget::sig_Searched);
    // The end now equals the begin, 00:00:00. No channel is ticked yet either, so the message also
    // shows that the time is checked before the channel.
    m_local->TimeEnd()->setTime(QTime(0, 0, 0));
    Search();
    EXPECT_EQ(m_prompts.Last(CScriptedPrompts::Kind::Message).text, PbTr("Tip.The set time is error!"));
    m_local->TimeEnd()->setTime(QTime(23, 59, 59));
    Search();
    EXPECT_EQ(m_prompts.Last(CScriptedPrompts::Kind::Message).text, PbTr("Tip.Please select one channel to search!"));
    EXPECT_EQ(searched.count(), 0);

    // One channel at a time.
    Tick(0);
    Tick(2);
    EXPECT_EQ(m_local->DeviceTree()->topLevelItem(0)->child(0)->checkState(0), Qt::Unchecked);
    Tick(2, false);
    EXPECT_EQ(m_local->SelectedChannel(), nullptr);

    // Nothing found: the message, and still the search signal.
    Tick(1);
    Search();
    EXPECT_EQ(m_prompts.Last(CScriptedPrompts::Kind::Message).text, PbTr("Tip.There is no record!"));
    // Fatal on a wrong count, because the next line indexes the first signal.
    ASSERT_EQ(searched.count(), 1);
    EXPECT_EQ(searched[0][2].toString(), "2024-03-01 00:00:00-2024-03-01 23:59:59");
}

TEST_F(LocalSearchTest, EveryTableWorksAndMissingFilesAreHiddenButKept)
{
    Index(Folder("records") + "/alarm.dav", 1, 1, 8);   // TimeRecord
    Index(Folder("records") + "/manual.dav", 4, 1, 9);  // ManualRecord
    const QString gone = Index(Folder("records") + "/gone.dav", 4, 1, 10);
    Index(Folder("pictures") + "/shot.jpg", 14, 1, 11, 1);  // Picture
    // Removed only after it was indexed, which leaves a row without a file.
    QFile::remove(gone);
    Tick(1);

    m_local->AlarmButton()->click();
    Search();
    EXPECT_EQ(Table()->rowCount(), 1);
    m_local->ManualButton()->click();
    Search();
    EXPECT_EQ(Table()->rowCount(), 1) << "the missing file is not listed";
    m_local->PictureButton()->click();
    Search();
    EXPECT_EQ(Table()->rowCount(), 1);

    // The disk comes back: the file is found again.
    QFile back(gone);
    // Opening for writing creates an empty file; its presence alone brings the row back.
    ASSERT_TRUE(back.open(QIODevice::WriteOnly));
    back.close();
    m_local->RecordButton()->click();
    Search();
    // Both type 4 rows, hours 9 and 10. Had the earlier search dropped the missing file's row,
    // this would be 1.
    EXPECT_EQ(Table()->rowCount(), 2);
}

TEST_F(LocalSearchTest, PlaysOnlyFilesInsideTheStorageFolders)
{
    // Hours 8, 9 and 10 come out as table rows 0, 1 and 2, which the checks below rely on.
    const QString inside = Index(Folder("records") + "/a.dav", 4, 0, 8);
    const QString outside = Index(QDir(m_root.path()).absoluteFilePath("elsewhere/b.dav"), 4, 0, 9);
    // The backup program's folder (../BackRecord unless the settings name another).
    STORAGE_CONFIG storage;
    m_store->GetStorageConfig(&storage);
    ASSERT_TRUE(storage.BackupRecordPath.endsWith("/BackRecord"));
    const QString backup = Index(storage.BackupRecordPath + "/c.dav", 4, 0, 10);
    Tick(0);
    m_local->ManualButton()->click();
    Search();
    ASSERT_EQ(Table()->rowCount(), 3);
    m_local->SetActiveWindow(1);

    Table()->item(1, 0)->setCheckState(Qt::Checked);
    // With -1 the checked row is played; a row number, as in the last call, names the row
    // directly.
    m_local->slot_btnPlay(-1);
    // Refused, and said so by name: a file outside those folders is not played.
    EXPECT_EQ(m_prompts.Last(CScriptedPrompts::Kind::Message).text,
              PbTr("Tip.The file cannot be played: %1").arg(QDir::toNativeSeparators(outside)));
    EXPECT_TRUE(m_channels.channels[1].opened.empty());

    Table()->item(0, 0)->setCheckState(Qt::Checked);
    m_local->slot_btnPlay(-1);
    ASSERT_EQ(m_channels.channels[1].opened.size(), 1u);
    EXPECT_EQ(m_channels.channels[1].opened[0], inside);
    EXPECT_EQ(CRuntimeState::Instance()->GetPlaybackWnd(1)->GetState(), WND_STATE_LOCAL_FILE);

    Table()->item(0, 0)->setCheckState(Qt::Unchecked);
    Table()->item(2, 0)->setCheckState(Qt::Checked);
    m_local->slot_btnPlay(-1);
    // The list of opened files grows over the test, so the second entry belongs to this call.
    ASSERT_EQ(m_channels.channels[1].opened.size(), 2u) << "a recording of the backup program was refused";
    EXPECT_EQ(m_channels.channels[1].opened[1], backup);

    // During multi play nothing local is played.
    std::vector<TIME_PLAY_TASK> tasks(1);
    tasks[0].deviceId = m_device;
    // Window 3 is not the active window 1, so the refusal below holds for the whole page and not
    // just for a busy window.
    tasks[0].window = 3;
    CPlayBackHandle::Instance()->StartMultiPlay(tasks);
    // Row 0 is the file that played before, so only the multi play can be the reason it is refused
    // now.
    m_local->slot_btnPlay(0);
    EXPECT_EQ(m_prompts.Last(CScriptedPrompts::Kind::Message).text, PbTr("Tip.Multi playing now,please first close multi play!"));
    EXPECT_EQ(m_channels.channels[1].opened.size(), 2u);
}

}  // namespace
