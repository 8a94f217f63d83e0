// The device record search end to end against devsim: a day of records on four channels, and
// downloads one after another, byte-equal to what the device sent.
#include "PlaybackDevsimFixture.h"

#if defined(ORVANE_ENGINE_E2E)

namespace {

// Drives the record page through its widgets: tick channels, search yesterday, act on the result
// table, then compare with what the simulator holds for the same device and day. The download
// tests go on through the list's jobs, whose target files are read back and set against the
// simulator's Downloads().
TEST_F(PlaybackDevsimTest, SearchesADayOfRecordsOnFourChannels)
{
    m_search->MultiCheck()->click();
    for (int c = 0; c < 4; ++c)
        TickChannel(c);
    // A fatal assertion inside a helper returns only from that helper; this wrapper ends the test
    // as well.
    ASSERT_NO_FATAL_FAILURE(SearchYesterday());
    auto device = m_simulator->Device("dvr1");
    const auto expected = device->FindRecords(0, 0, DayBegin(), DayEnd(), 100);
    // Without this check, an empty day on the device would match an empty table and prove nothing.
    ASSERT_FALSE(expected.empty());
    ASSERT_EQ(Table()->rowCount(), static_cast<int>(expected.size()));
    // Labels count channels from 1 and the code from 0, so channel 0 reads "dvr1:1" and channel 3
    // below reads "dvr1:4".
    EXPECT_EQ(m_dlg->ResultFrame()->ChannelLabel()->text(), "dvr1:1");
    // Every channel's rows were stored: a click on the fourth shows them.
    TickChannel(3);
    EXPECT_EQ(Table()->rowCount(), static_cast<int>(device->FindRecords(3, 0, DayBegin(), DayEnd(), 100).size()));
    EXPECT_EQ(m_dlg->ResultFrame()->ChannelLabel()->text(), "dvr1:4");
    EXPECT_EQ(m_prompts.Count(CScriptedPrompts::Kind::Message), 0);
}

TEST_F(PlaybackDevsimTest, DownloadsTwoFilesOneAfterAnotherByteEqualToTheDevice)
{
    PreparePictures({1});
    TickChannel(1);
    ASSERT_NO_FATAL_FAILURE(SearchYesterday());
    ASSERT_GE(Table()->rowCount(), 2);
    CheckRow(0);
    CheckRow(1);
    QTest::mouseClick(m_dlg->ResultFrame()->DownloadButton(), Qt::LeftButton);
    EXPECT_EQ(m_prompts.Last(CScriptedPrompts::Kind::Message).text,
              CInitLanguage::Instance()->Translate("Tip.Insert to the download list!"));
    CDownloadList* list = m_dlg->DownloadList();
    ASSERT_EQ(list->Count(), 2);
    m_dlg->ToolBox()->setCurrentItem(PLAYBACK_PAGE_DOWNLOAD);

    // Both flags latch what was seen during the wait, because neither the running state nor a
    // percentage is left to look at once both jobs are done.
    bool overlapped = false;
    bool sawProgress = false;
    auto done = [&](int row) { return list->JobAt(row)->nState == DOWNLOAD_STATE_DONE; };
    ASSERT_TRUE(WaitUntil([&] {
        overlapped = overlapped || (list->JobAt(0)->nState == DOWNLOAD_STATE_RUNNING &&
                                    list->JobAt(1)->nState == DOWNLOAD_STATE_RUNNING);
        sawProgress = sawProgress || list->Row(0)->StatusText().endsWith('%') || list->Row(1)->StatusText().endsWith('%');
        return done(0) && done(1);
    }, 90000)) << "the downloads did not finish";
    EXPECT_FALSE(overlapped);
    EXPECT_TRUE(sawProgress);
    EXPECT_EQ(list->Row(1)->StatusText(), CInitLanguage::Instance()->Translate("Playback.Completed"));

    const auto sent = m_simulator->Device("dvr1")->Downloads();
    ASSERT_GE(sent.size(), 2u);
    for (int row = 0; row < 2; ++row) {
        QFile file(list->TargetOf(row));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << list->TargetOf(row).toStdString();
        const QByteArray bytes = file.readAll();
        // The simulator may list more than these two downloads, so the last two are taken: with 5
        // entries, row 0 maps to index 3 and row 1 to index 4.
        const auto& expected = sent[sent.size() - 2 + static_cast<size_t>(row)];
        // The sizes must match before std::equal runs: it reads as many bytes from the file as the
        // device sent, and would run past the end of a shorter one.
        ASSERT_EQ(static_cast<size_t>(bytes.size()), expected.size()) << row;
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), reinterpret_cast<const uint8_t*>(bytes.constData())));
    }
}

// The texts a person reads on a download row, left to right, top to bottom.
QString RowText(QWidget* row)
{
    // isVisible() is false while a parent is hidden, so the download page must be in front for a
    // row's text to be read.
    QStringList texts;
    for (QLabel* label : row->findChildren<QLabel*>())
        if (label->isVisible() && !label->text().isEmpty())
            texts << label->text();
    return texts.join(' ');
}

class DownloadFamilyTest : public PlaybackDevsimTest, public ::testing::WithParamInterface<const char*> {};

// Holds back the answer to the download's stop, which splits the end in two: all data received,
// then file closed. The row is checked in between, and the file is read as soon as the row reads
// "Completed".
TEST_P(DownloadFamilyTest, ARowReadsCompletedOnlyWhenItsFileHoldsAllTheDeviceSent)
{
    const std::string family = GetParam();
    std::string name = "dvr1";
    int device = m_device;
    // The fixture's own "dvr1" serves the "korvanet" run; another family needs a second device,
    // logged in before the page refreshes its logins.
    if (family != "korvanet") {
        name = "dvr2";
        device = AddSimDevice(name, 4, "admin", family);
        ASSERT_TRUE(testlogin::LogIn(device));
        m_dlg->RefreshDeviceLogins();
    }
    PreparePictures({1});
    QTreeWidget* tree = m_search->DeviceTree();
    QTreeWidgetItem* deviceItem = nullptr;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        if (tree->topLevelItem(i)->text(0) == QString::fromStdString(name))
            deviceItem = tree->topLevelItem(i);
    ASSERT_NE(deviceItem, nullptr);
    deviceItem->child(1)->setCheckState(0, Qt::Checked);
    // setCheckState() does not emit itemClicked, so the signal a real click would send is emitted
    // by hand.
    emit tree->itemClicked(deviceItem->child(1), 0);
    ASSERT_NO_FATAL_FAILURE(SearchYesterday());
    ASSERT_GE(Table()->rowCount(), 1);
    CheckRow(0);
    // Set before the download starts, so that its stop cannot be answered before the checks on the
    // held state.
    HoldDownloadStopAnswers(true);
    QTest::mouseClick(m_dlg->ResultFrame()->DownloadButton(), Qt::LeftButton);
    CDownloadList* list = m_dlg->DownloadList();
    ASSERT_EQ(list->Count(), 1);
    m_dlg->ToolBox()->setCurrentItem(PLAYBACK_PAGE_DOWNLOAD);

    // All came and the stop went out, but the engine's answer is late: the row reads 100 %, not
    // "Completed", until the file is closed.
    ASSERT_TRUE(WaitUntil([&] { return StopAnswerHeld(); }, 60000)) << RowText(list->Row(0)).toStdString();
    // Lets events already queued reach the row, so the checks below read its current text.
    QCoreApplication::processEvents();
    EXPECT_FALSE(RowText(list->Row(0)).contains(QLatin1String("Completed"))) << RowText(list->Row(0)).toStdString();
    EXPECT_EQ(list->Row(0)->StatusLine(), CInitLanguage::Instance()->Translate("Playback.Downloading:") + " 100%");
    EXPECT_EQ(list->JobAt(0)->nState, DOWNLOAD_STATE_RUNNING);
    HoldDownloadStopAnswers(false);

    // The file as it is at the moment the row first reads "Completed".
    QByteArray atCompleted;
    bool completed = false;
    // The file is read in the same call that first finds "Completed"; reading it after the wait
    // could hide bytes written late.
    ASSERT_TRUE(WaitUntil([&] {
        if (!RowText(list->Row(0)).contains(QLatin1String("Completed")))
            return false;
        QFile file(list->TargetOf(0));
        if (file.open(QIODevice::ReadOnly))
            atCompleted = file.readAll();
        completed = true;
        return true;
    }, 60000)) << "the row never read Completed: " << RowText(list->Row(0)).toStdString();
    ASSERT_TRUE(completed);
    EXPECT_EQ(list->JobAt(0)->nState, DOWNLOAD_STATE_DONE);

    const auto sent = m_simulator->Device(name)->Downloads();
    ASSERT_FALSE(sent.empty()) << "devsim served no whole download";
    const auto& expected = sent.back();
    ASSERT_EQ(static_cast<size_t>(atCompleted.size()), expected.size()) << "the file was not whole";
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), reinterpret_cast<const uint8_t*>(atCompleted.constData())));
}

// The family becomes the last part of the test's name, so a failure shows which device it came
// from.
INSTANTIATE_TEST_SUITE_P(Families, DownloadFamilyTest, ::testing::Values("korvanet", "dravonet"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace

#endif
