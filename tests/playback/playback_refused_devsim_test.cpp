// Plays that cannot begin, through the playback window against devsim: a device channel that
// already plays in another window or is being downloaded, a local recording whose file went away
// after the search, one the play library will not open, and one it opens that holds nothing to
// show. Each is said in words and names what it is about; the window it was meant for is left as
// it was (idle, or still playing what it played), with the record page still in front.
#include "PlaybackDevsimFixture.h"

#if defined(ORVANE_ENGINE_E2E)

#include "playback/dialog/PlaybackText.h"
#include "playback/search/COpratingCell.h"
#include "playback/search/ResultRows.h"

#include <QDir>
#include <QRadioButton>

#include <random>

namespace {

enum class Refusal { ChannelPlaysElsewhere, ChannelDownloading, LocalFileMissing, LocalFileRefused, LocalFileEmpty };

struct RefusalCase {
    const char* name;
    Refusal refusal;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class RefusedPlayFixture : public PlaybackDevsimTest {
protected:
    static constexpr int kChannel = 2;
    static constexpr int kOtherChannel = 1;
    // The day and time of the local recordings: a day of the test's own, so neither the hour
    // nor the date the test runs at changes what the search finds.
    static QDateTime RecordBegin() { return QDateTime(QDate(2025, 6, 16), QTime(10, 10, 10)); }

    // Clicks a row's Play link of a record page's table.
    void ClickPlayLink(QTableWidget* table, int row)
    {
        auto* cell = qobject_cast<COpratingCell*>(table->cellWidget(row, 2));
        ASSERT_NE(cell, nullptr) << "row " << row << " has no links";
        QTest::mouseClick(cell->PlayButton(), Qt::LeftButton);
    }
    void ClickDownloadLink(QTableWidget* table, int row)
    {
        auto* cell = qobject_cast<COpratingCell*>(table->cellWidget(row, 2));
        ASSERT_NE(cell, nullptr) << "row " << row << " has no links";
        ASSERT_NE(cell->DownloadButton(), nullptr) << "row " << row << " has no Download link";
        QTest::mouseClick(cell->DownloadButton(), Qt::LeftButton);
    }

    // Plays row `row` of a search of the channel's records on the device record page in window
    // `w` (the player in front) and waits until the device plays it and the engine has answered
    // the start (a refused one leaves the window idle). Returns the window's playback task.
    int PlayDeviceRecord(int w, int channel, int row)
    {
        int task = 0;
        [&] {
            ASSERT_NO_FATAL_FAILURE(ActivateCell(w));
            TickChannel(channel);
            ASSERT_NO_FATAL_FAILURE(SearchYesterday());
            ASSERT_GT(Table()->rowCount(), row);
            ASSERT_EQ(m_dlg->CellWidget(), m_dlg->ResultFrame());
            ASSERT_NO_FATAL_FAILURE(ClickPlayLink(Table(), row));
            ASSERT_EQ(m_dlg->CellWidget(), m_dlg->Panelux());
            // A device's first playback waits behind its encoding on a loaded machine.
            ASSERT_TRUE(WaitUntil([&] { return Session(channel).has_value() && Wnd(w).linked != 0; },
                                  testwait::kProgramWaitMs))
                << "the first play never started: device session " << Session(channel).has_value()
                << ", window state " << Wnd(w).state
                << ", said: " << m_prompts.Last(CScriptedPrompts::Kind::Message).text.toStdString();
            ASSERT_EQ(Wnd(w).state, WND_STATE_PLAYBACK);
            task = Wnd(w).playbackTaskId;
        }();
        return task;
    }

    // A manual recording of the channel in the program's own index, as the live page leaves
    // one; its file holds `bytes`.
    QString IndexRecording(const QString& name, const QByteArray& bytes)
    {
        QDir().mkpath(RecordFolder());
        const QString path = QDir(RecordFolder()).absoluteFilePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        file.close();
        RECORD_FILE_INFO entry{};
        entry.deviceId = m_device;
        entry.recordType = 4;  // manual
        entry.channel = kChannel;
        entry.beginTime = static_cast<int32_t>(RecordBegin().toSecsSinceEpoch());
        entry.endTime = static_cast<int32_t>(RecordBegin().addSecs(60).toSecsSinceEpoch());
        entry.fileSize = static_cast<int32_t>(bytes.size() / 1024);
        const QByteArray utf8 = path.toUtf8();
        std::memcpy(entry.filePath, utf8.constData(), static_cast<size_t>(utf8.size()));
        const auto device = m_store->GetDevice(m_device);
        std::memcpy(entry.deviceAddress, device->Adress, strnlen(device->Adress, sizeof device->Adress));
        EXPECT_TRUE(CStorageInfoThread::Instance()->AddFile(entry));
        return path;
    }

    // The local record page: the channel ticked, manual recordings of the recordings' day,
    // Query; one row.
    void SearchLocalRecordings()
    {
        OpenSection(PLAYBACK_PAGE_LOCAL);
        ASSERT_EQ(m_dlg->CellWidget(), m_dlg->LocalResultFrame());
        CLocalRecordSearchWidget* local = m_dlg->LocalSearch();
        QTreeWidget* tree = local->DeviceTree();
        ASSERT_GT(tree->topLevelItemCount(), 0);
        QTreeWidgetItem* deviceItem = tree->topLevelItem(0);
        tree->expandItem(deviceItem);
        ASSERT_NO_FATAL_FAILURE(ClickTickBox(tree, tree->indexFromItem(deviceItem->child(kChannel))));
        ASSERT_EQ(local->SelectedChannel(), deviceItem->child(kChannel));
        QTest::mouseClick(local->ManualButton(), Qt::LeftButton);
        ASSERT_TRUE(local->ManualButton()->isChecked());
        local->DateEdit()->setDate(RecordBegin().date());
        local->TimeBegin()->setTime(QTime(0, 0));
        local->TimeEnd()->setTime(QTime(23, 59, 59));
        QTest::mouseClick(local->SearchButton(), Qt::LeftButton);
        ASSERT_EQ(LocalTable()->rowCount(), 1) << "the search does not find the recording";
    }
};

class PlayRefusedDevsimTest : public RefusedPlayFixture, public ::testing::WithParamInterface<RefusalCase> {};
using MultiPlayRefusedDevsimTest = RefusedPlayFixture;

TEST_P(PlayRefusedDevsimTest, IsSaidInWordsAndLeavesTheWindowAsItWas)
{
    const RefusalCase& c = GetParam();
    int target = 1;
    int playingTask = 0;  // the playback that holds the channel, or that the target window plays
    int playingWindow = -1;
    QString expected;

    if (c.refusal == Refusal::ChannelPlaysElsewhere) {
        PreparePictures({kChannel});
        // The channel plays in window 1 (index 0), started from the device record page; window 2
        // is chosen, and another record of the same channel is played there.
        playingWindow = 0;
        playingTask = PlayDeviceRecord(playingWindow, kChannel, 1);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_NO_FATAL_FAILURE(ActivateCell(target));
        OpenSection(PLAYBACK_PAGE_DEVICE);
        ASSERT_EQ(m_dlg->CellWidget(), m_dlg->ResultFrame());
        ASSERT_NO_FATAL_FAILURE(ClickPlayLink(Table(), 2));
        expected = PbTr("Tip.This channel already plays in playback window %1!").arg(1);
    } else if (c.refusal == Refusal::ChannelDownloading) {
        PreparePictures({kChannel, kOtherChannel});
        // Window 2 plays another channel; a record of the channel is downloaded meanwhile and
        // holds it in the engine (the download list stops it only once it hears all came).
        playingWindow = target;
        playingTask = PlayDeviceRecord(target, kOtherChannel, 1);
        ASSERT_FALSE(HasFatalFailure());
        OpenSection(PLAYBACK_PAGE_DEVICE);
        ASSERT_EQ(m_dlg->CellWidget(), m_dlg->ResultFrame());
        TickChannel(kChannel);
        ASSERT_NO_FATAL_FAILURE(SearchYesterday());
        ASSERT_GE(Table()->rowCount(), 3);
        HoldDownloadEnds(true);
        ASSERT_NO_FATAL_FAILURE(ClickDownloadLink(Table(), 1));
        ASSERT_EQ(m_prompts.Last(CScriptedPrompts::Kind::Message).text, PbTr("Tip.Insert to the download list!"));
        m_prompts.ClearPrompts();
        ASSERT_TRUE(WaitUntil([&] { return DownloadEndHeld(); }, testwait::kProgramWaitMs)) << "the download never ran";
        // Another record of the channel is played in window 2, still the active one.
        ASSERT_EQ(m_dlg->CellWidget(), m_dlg->ResultFrame());
        ASSERT_NO_FATAL_FAILURE(ClickPlayLink(Table(), 2));
        // Refused on the spot, before anything went to the engine: its answers wait meanwhile.
        expected = PbTr("Tip.This channel is being downloaded!");
        EXPECT_EQ(m_prompts.Count(CScriptedPrompts::Kind::Message), 1);
        EXPECT_EQ(m_prompts.Last(CScriptedPrompts::Kind::Message).text, expected);
        EXPECT_EQ(Wnd(target).playbackTaskId, playingTask) << "the window's playback was stopped for nothing";
        HoldDownloadEnds(false);
        EXPECT_TRUE(WaitUntil([&] { return m_dlg->DownloadList()->JobAt(0)->nState == DOWNLOAD_STATE_DONE; },
                              testwait::kProgramWaitMs))
            << "the download did not end";
    } else {
        PreparePictures({kChannel});
        target = 2;
        ASSERT_NO_FATAL_FAILURE(ActivateCell(target));
        // A recording of a device family this station has no play library for; random bytes
        // under a family it has one for, which the library opens and finds nothing to show in.
        QString name = QStringLiteral("00_dvr1_3_20250616_101010.h264");
        QByteArray bytes(64 * 1024, '\x5a');
        if (c.refusal == Refusal::LocalFileRefused) {
            name = QStringLiteral("77_dvr1_3_20250616_101010.h264");
        } else if (c.refusal == Refusal::LocalFileEmpty) {
            std::mt19937 random(70);
            for (char& b : bytes)
                b = static_cast<char>(random());
        }
        const QString path = IndexRecording(name, bytes);
        ASSERT_NO_FATAL_FAILURE(SearchLocalRecordings());
        if (c.refusal == Refusal::LocalFileMissing) {
            ASSERT_TRUE(QFile::remove(path));  // gone between the search and the play
        }
        ASSERT_NO_FATAL_FAILURE(ClickPlayLink(LocalTable(), 0));
        expected = PbTr(c.refusal == Refusal::LocalFileMissing ? "Tip.The file does not exist: %1"
                                                                : "Tip.The file cannot be played: %1")
                       .arg(QDir::toNativeSeparators(path));
    }

    // Every command answered and every report shown.
    ASSERT_TRUE(WaitUntil([] { return CRuntimeState::Instance()->PendingRequestCount() == 0; }));
    EXPECT_TRUE(WaitUntil([&] { return m_prompts.Count(CScriptedPrompts::Kind::Message) > 0; }))
        << "nothing was said";
    QCoreApplication::processEvents();
    EXPECT_EQ(m_prompts.Count(CScriptedPrompts::Kind::Message), 1);
    EXPECT_EQ(m_prompts.Last(CScriptedPrompts::Kind::Message).text, expected);

    if (playingWindow == target) {
        // The window plays on what it played.
        EXPECT_EQ(Wnd(target).state, WND_STATE_PLAYBACK);
        EXPECT_EQ(Wnd(target).playbackTaskId, playingTask);
    } else {
        // The window never began: idle, and its bar shows no speed, position or play.
        EXPECT_EQ(Wnd(target).state, WND_STATE_IDLE);
        EXPECT_EQ(SpeedText(target), QString()) << "the window's bar shows a play that never began";
        EXPECT_EQ(CellChild<QSlider>(target, "positionSlider")->value(), 0);
        EXPECT_FALSE(CellChild<QToolButton>(target, "playButton")->isChecked());
        EXPECT_FALSE(CTaskParamManager::Instance()->GetFilePlayTask(Wnd(target).playbackTaskId).has_value());
    }
    // The record page stays in front, for the operator to choose again.
    EXPECT_NE(m_dlg->CellWidget(), m_dlg->Panelux()) << "the player came to the front as after a good play";

    if (playingWindow >= 0) {
        // The playback that was there goes on, unstopped, and the device was never asked for a
        // playback of the refused channel beside what already held it.
        EXPECT_EQ(Wnd(playingWindow).state, WND_STATE_PLAYBACK);
        EXPECT_EQ(Wnd(playingWindow).playbackTaskId, playingTask);
        EXPECT_TRUE(CTaskParamManager::Instance()->GetFilePlayTask(playingTask).has_value());
        int sessions = 0;
        for (const auto& e : Log())
            sessions += e.control == -1 && e.channel == kChannel ? 1 : 0;
        EXPECT_EQ(sessions, c.refusal == Refusal::ChannelPlaysElsewhere ? 1 : 0);
    }
}

// A multi play whose channels include one a download holds is refused before any window stops:
// the window that played goes on, the device is asked for nothing, and the words name the channel.
TEST_F(MultiPlayRefusedDevsimTest, OverADownloadingChannelIsRefusedBeforeAnyWindowStops)
{
    PreparePictures({kChannel, kOtherChannel});
    // Window 1 plays another channel by file.
    const int playingTask = PlayDeviceRecord(0, kOtherChannel, 1);
    ASSERT_FALSE(HasFatalFailure());
    // Multi mode: the channel first, then the playing one (its tick, which stays from single
    // mode, taken off and given again); their records, the channel's in the table.
    OpenSection(PLAYBACK_PAGE_DEVICE);
    ASSERT_NO_FATAL_FAILURE(ClickMultiChannel());
    ASSERT_EQ(m_search->ChosenCount(), 1) << "the playing channel's tick did not stay into multi mode";
    ASSERT_NO_FATAL_FAILURE(ClickChannelTick(m_device, kOtherChannel));
    ASSERT_NO_FATAL_FAILURE(ClickChannelTick(m_device, kChannel));
    ASSERT_NO_FATAL_FAILURE(ClickChannelTick(m_device, kOtherChannel));
    ASSERT_EQ(m_search->ChosenCount(), 2);
    ASSERT_NO_FATAL_FAILURE(SearchYesterday());
    ASSERT_GE(Table()->rowCount(), 3);
    ASSERT_EQ(ResultRows::Entry(Table(), 1, ResultRows::OWNER_DEVICE)->channel, kChannel);
    // A record of the channel is downloaded and holds it (the test's hold keeps every answer
    // waiting meanwhile, so the search comes first).
    HoldDownloadEnds(true);
    ASSERT_NO_FATAL_FAILURE(ClickDownloadLink(Table(), 1));
    ASSERT_TRUE(WaitUntil([&] { return DownloadEndHeld(); }, testwait::kProgramWaitMs)) << "the download never ran";
    m_prompts.ClearPrompts();

    ASSERT_NO_FATAL_FAILURE(ClickRowTick(2));
    QTest::mouseClick(m_dlg->ResultFrame()->PlayAllButton(), Qt::LeftButton);

    const QTreeWidgetItem* deviceItem = m_search->DeviceTree()->topLevelItem(0);
    const QString name = deviceItem->text(0) + QStringLiteral(" / ") + deviceItem->child(kChannel)->text(0);
    EXPECT_EQ(m_prompts.Count(CScriptedPrompts::Kind::Message), 1);
    EXPECT_EQ(m_prompts.Last(CScriptedPrompts::Kind::Message).text,
              PbTr("Tip.A chosen channel is being downloaded: %1").arg(name));
    EXPECT_FALSE(CPlayBackHandle::Instance()->IsMultiPlay());
    EXPECT_NE(m_dlg->CellWidget(), m_dlg->Panelux()) << "the player came to the front as after a good play";
    ASSERT_TRUE(WaitUntil([] { return CRuntimeState::Instance()->PendingRequestCount() == 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(Wnd(0).state, WND_STATE_PLAYBACK);
    EXPECT_EQ(Wnd(0).playbackTaskId, playingTask) << "the window's playback was stopped for nothing";
    EXPECT_EQ(Wnd(1).state, WND_STATE_IDLE);
    int sessions = 0;
    for (const auto& e : Log())
        sessions += e.control == -1 ? 1 : 0;
    EXPECT_EQ(sessions, 1) << "the device was asked for a playback of the refused multi play";
    EXPECT_EQ(m_prompts.Count(CScriptedPrompts::Kind::Message), 1);

    HoldDownloadEnds(false);
    EXPECT_TRUE(WaitUntil([&] { return m_dlg->DownloadList()->JobAt(0)->nState == DOWNLOAD_STATE_DONE; },
                          testwait::kProgramWaitMs))
        << "the download did not end";
}

INSTANTIATE_TEST_SUITE_P(Plays, PlayRefusedDevsimTest,
                         ::testing::Values(RefusalCase{"ChannelPlaysInAnotherWindow", Refusal::ChannelPlaysElsewhere},
                                           RefusalCase{"ChannelIsBeingDownloaded", Refusal::ChannelDownloading},
                                           RefusalCase{"LocalFileMissing", Refusal::LocalFileMissing},
                                           RefusalCase{"LocalFileRefusedByThePlayLibrary", Refusal::LocalFileRefused},
                                           RefusalCase{"LocalFileWithNothingToShow", Refusal::LocalFileEmpty}),
                         [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

}  // namespace

#endif
