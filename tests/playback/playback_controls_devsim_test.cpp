// Playback controls that cross the engine, against devsim: a multi play ends with its playbacks,
// a click on a cell's time bar seeks there, and a download that fails on its way is ended like
// a stopped one (session closed, half-written file removed, job freed) so the next one runs.
#include "PlaybackDevsimFixture.h"

#if defined(ORVANE_ENGINE_E2E)

#include "playback/dialog/PlaybackText.h"

#include <sys/resource.h>

#include <csignal>

namespace {

TEST_F(PlaybackDevsimTest, AMultiPlayThatPlayedOutEndsAndALocalFileMayBeOpenedAgain)
{
    PreparePictures({0, 1});
    m_search->MultiCheck()->click();
    TickChannel(0);
    TickChannel(1);
    ASSERT_NO_FATAL_FAILURE(SearchYesterday());
    const auto records = m_simulator->Device("dvr1")->FindRecords(0, 0, DayBegin(), DayEnd(), 100);
    constexpr int kRow = 2;
    ASSERT_GT(Table()->rowCount(), kRow);
    const devsim::SimRecord& record = records[kRow];
    CheckRow(kRow);
    QTest::mouseClick(m_dlg->ResultFrame()->PlayAllButton(), Qt::LeftButton);
    ASSERT_TRUE(CPlayBackHandle::Instance()->IsMultiPlay());
    for (int w = 0; w < 2; ++w) {
        ASSERT_TRUE(WaitUntil([&] {
            const auto session = Session(w);
            return session && session->begin == record.begin;
        })) << "window " << w << " never played";
    }

    // To the end: both playbacks play out, and the multi play is over with them.
    ASSERT_NO_FATAL_FAILURE(SeekCell(0, 1000));
    ASSERT_TRUE(AdvanceUntil([&] { return Wnd(0).state == WND_STATE_IDLE && Wnd(1).state == WND_STATE_IDLE; }))
        << "the spans never ended";
    EXPECT_FALSE(CPlayBackHandle::Instance()->IsMultiPlay()) << "the window stays in multi play";

    // The cell's open button asks for a file again instead of refusing.
    m_prompts.AnswerOpenFileName(QString());
    ASSERT_NO_FATAL_FAILURE(ClickCellButton(0, "openButton"));
    EXPECT_EQ(m_prompts.Count(CScriptedPrompts::Kind::OpenFileName), 1);
    EXPECT_EQ(m_prompts.Count(CScriptedPrompts::Kind::Message), 0)
        << m_prompts.Last(CScriptedPrompts::Kind::Message).text.toStdString();
}

TEST_F(PlaybackDevsimTest, AClickOnTheTimeBarSeeksWhereItWasClicked)
{
    constexpr int kChannel = 2;
    PreparePictures({kChannel});
    TickChannel(kChannel);
    ASSERT_NO_FATAL_FAILURE(SearchYesterday());
    const auto records = m_simulator->Device("dvr1")->FindRecords(kChannel, 0, DayBegin(), DayEnd(), 100);
    constexpr int kRow = 3;
    ASSERT_GT(Table()->rowCount(), kRow);
    const devsim::SimRecord& file = records[kRow];
    CheckRow(kRow);
    QTest::mouseClick(m_dlg->ResultFrame()->PlayAllButton(), Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] {
        const auto session = Session(kChannel);
        return session && session->begin == file.begin;
    })) << "the device never played the file";

    // A click three quarters along the bar, away from the handle.
    ASSERT_NO_FATAL_FAILURE(ActivateCell(0));
    QSlider* slider = CellChild<QSlider>(0, "positionSlider");
    ASSERT_NE(slider, nullptr);
    QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(slider->width() * 3 / 4, slider->height() / 2));
    EXPECT_NEAR(slider->value(), 750, 60) << "the handle did not go where the click was";
    const std::time_t span = file.end - file.begin;
    EXPECT_TRUE(WaitUntil([&] {
        const auto session = Session(kChannel);
        return session && session->begin >= file.begin + span * 69 / 100 && session->begin <= file.begin + span * 81 / 100;
    })) << "the device was not asked to play from there";
    EXPECT_EQ(Wnd(0).state, WND_STATE_PLAYBACK);
}

// Writes beyond `bytes` fail as on a full disk, for as long as it lives.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_saved;
        limit.rlim_cur = bytes;
        m_set = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() { Lift(); }
    void Lift()
    {
        if (!m_set)
            return;
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_oldHandler);
        m_set = false;
    }
    bool IsSet() const { return m_set; }

private:
    rlimit m_saved{};
    void (*m_oldHandler)(int) = nullptr;
    bool m_set = false;
};

TEST_F(PlaybackDevsimTest, AFailedDownloadIsEndedItsFileRemovedAndTheNextOneRuns)
{
    PreparePictures({1});
    TickChannel(1);
    ASSERT_NO_FATAL_FAILURE(SearchYesterday());
    ASSERT_GE(Table()->rowCount(), 2);
    CDownloadList* list = m_dlg->DownloadList();

    // The download folder's disk is full after a few kilobytes.
    FileSizeLimit full(32 * 1024);
    ASSERT_TRUE(full.IsSet());
    CheckRow(0);
    QTest::mouseClick(m_dlg->ResultFrame()->DownloadButton(), Qt::LeftButton);
    ASSERT_EQ(list->Count(), 1) << m_prompts.Last(CScriptedPrompts::Kind::Message).text.toStdString();
    ASSERT_TRUE(WaitUntil([&] { return list->JobAt(0)->nState == DOWNLOAD_STATE_FAILED; }, 60000))
        << "the download never failed";
    full.Lift();
    const int failedTask = list->JobAt(0)->nPlayID;
    EXPECT_EQ(list->Row(0)->StatusText(), PbTr("Playback.Failed"));
    const QString partial = list->TargetOf(0);
    ASSERT_FALSE(partial.isEmpty());
    EXPECT_TRUE(WaitUntil([&] { return !QFileInfo::exists(partial); })) << "the half-written file stays";
    EXPECT_TRUE(WaitUntil([&] { return !CTaskParamManager::Instance()->GetFilePlayTask(failedTask).has_value(); }))
        << "the failed job was not freed";

    // The next download of the channel starts, as its session is closed, and completes.
    Table()->item(0, 0)->setCheckState(Qt::Unchecked);
    CheckRow(1);
    QTest::mouseClick(m_dlg->ResultFrame()->DownloadButton(), Qt::LeftButton);
    ASSERT_EQ(list->Count(), 2);
    ASSERT_TRUE(WaitUntil([&] { return list->JobAt(1)->nState == DOWNLOAD_STATE_DONE; }, 60000))
        << "the next download did not run: " << list->Row(1)->StatusText().toStdString();
    EXPECT_EQ(list->JobAt(0)->nState, DOWNLOAD_STATE_FAILED);
    const auto sent = m_simulator->Device("dvr1")->Downloads();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(QFileInfo(list->TargetOf(1)).size(), static_cast<qint64>(sent.back().size()));
}

}  // namespace

#endif
