// The download list: its state machine, its one-at-a-time scheduler and the names it gives.
#include "PlaybackFixture.h"

#include "core/util/CClock.h"
#include "playback/download/CDownloadList.h"
#include "playback/download/CDownloadListItem.h"
#include "playback/dialog/PlaybackText.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QStyle>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <map>
#include <optional>

namespace {

class DownloadListTest : public PlaybackFixture {
protected:
    void SetUp() override
    {
        PlaybackFixture::SetUp();
        if (HasFatalFailure())
            return;
        m_device = AddDevice("Gate", 4);
        m_list = std::make_unique<CDownloadList>();
    }
    void TearDown() override
    {
        m_list.reset();
        PlaybackFixture::TearDown();
    }
    DOWNLOAD_JOB* Job(int device, int channel, int32_t begin, uint8_t picture = 0)
    {
        auto* job = new DOWNLOAD_JOB;
        job->bByFile = 1;
        job->nDeviceID = device;
        job->nChannelNo = channel;
        job->nKind = DOWNLOAD_BY_FILE;
        job->vFiles.push_back(File(device, channel, begin, begin + 3600, {}, picture));
        return job;
    }
    // The 403 requests sent so far, in order.
    std::vector<PROCESS_MSG> Starts() { return SentOf(CMD_PB_START); }
    // All of a running job came and the engine has closed its file: the stop it sent is answered.
    void Finish(int row)
    {
        m_list->slot_DownLoadPose(static_cast<unsigned long>(m_list->JobAt(row)->nPlayID), 10000);
        const PROCESS_MSG stop = SentOf(CMD_PB_STOP).back();
        CPlayBackHandle::Instance()->OnResult(stop, Reply(stop, 0));
    }
    int State(int row) { return m_list->JobAt(row)->nState; }

    int m_device = 0;
    std::unique_ptr<CDownloadList> m_list;
    const int32_t kHour = 1709280000;  // 2024-03-01 08:00 UTC
};

TEST_F(DownloadListTest, JobsRunOneAtATimeWithProgressAndFinish)
{
    ASSERT_TRUE(m_list->AddTask(Job(m_device, 0, kHour)));
    ASSERT_TRUE(m_list->AddTask(Job(m_device, 1, kHour)));
    ASSERT_EQ(m_list->Count(), 2);
    EXPECT_EQ(m_list->Row(0)->CameraText(), "Gate:1");
    EXPECT_EQ(m_list->Row(0)->StartText(), QDateTime::fromSecsSinceEpoch(kHour).toString("yyyy-MM-dd hh:mm:ss"));
    EXPECT_EQ(m_list->Row(0)->StatusText(), PbTr("Playback.Waiting"));
    EXPECT_FALSE(m_list->Row(0)->StopButton()->isEnabled());

    m_list->Tick();
    ASSERT_EQ(Starts().size(), 1u);
    const int first = Starts()[0].Get(MsgPlayback::TaskId);
    EXPECT_EQ(Starts()[0].Get(MsgPlayback::PlaybackKind), DOWNLOAD_BY_FILE);
    EXPECT_EQ(State(0), DOWNLOAD_STATE_RUNNING);
    EXPECT_TRUE(m_list->Row(0)->StopButton()->isEnabled());
    const QString target = m_list->TargetOf(0);
    EXPECT_EQ(QFileInfo(target).absolutePath(), Folder("downloads"));
    EXPECT_EQ(QString::fromUtf8(Starts()[0].text), target);

    // A started reply changes nothing visible; ticks start nothing beside the running job.
    m_list->SetTaskStatus(static_cast<unsigned long>(first), DOWNLOAD_STATE_RUNNING, "Downloading");
    for (int i = 0; i < 3; ++i)
        m_list->Tick();
    EXPECT_EQ(Starts().size(), 1u);

    // Progress of another task is ignored; its own shows in per cent.
    m_list->slot_DownLoadPose(static_cast<unsigned long>(first + 100), 500);
    EXPECT_EQ(m_list->Row(0)->StatusText(), PbTr("Playback.Waiting"));
    m_list->slot_DownLoadPose(static_cast<unsigned long>(first), 457);
    EXPECT_EQ(m_list->Row(0)->StatusText(), "45.7%");
    EXPECT_EQ(m_list->Row(0)->ProgressValue(), 457);

    // All came: the file is closed by the stop, and only its answer completes the job; until
    // then it runs on, cannot be paused, and no other job starts.
    m_list->slot_DownLoadPose(static_cast<unsigned long>(first), 10000);
    EXPECT_EQ(m_list->Row(0)->StatusLine(), PbTr("Playback.Downloading:") + " 100%");
    EXPECT_EQ(m_list->Row(0)->ProgressValue(), 1000);
    EXPECT_EQ(State(0), DOWNLOAD_STATE_RUNNING);
    EXPECT_FALSE(m_list->Row(0)->StopButton()->isEnabled());
    ASSERT_EQ(SentOf(CMD_PB_STOP).size(), 1u);
    EXPECT_EQ(SentOf(CMD_PB_STOP)[0].Get(MsgPlayback::TaskId), first);
    m_list->Tick();
    EXPECT_EQ(Starts().size(), 1u);
    // A fast download can end before its start is answered: the late answer changes nothing.
    m_list->SetTaskStatus(static_cast<unsigned long>(first), DOWNLOAD_STATE_RUNNING, "Downloading");
    // The stop's reply completes the job and lets go of its stored task.
    ASSERT_TRUE(CTaskParamManager::Instance()->GetFilePlayTask(first).has_value());
    CPlayBackHandle::Instance()->OnResult(SentOf(CMD_PB_STOP)[0], Reply(SentOf(CMD_PB_STOP)[0], 0));
    EXPECT_FALSE(CTaskParamManager::Instance()->GetFilePlayTask(first).has_value());
    EXPECT_EQ(State(0), DOWNLOAD_STATE_DONE);
    EXPECT_EQ(m_list->Row(0)->StatusLine(), PbTr("Playback.Completed"));
    EXPECT_FALSE(m_list->Row(0)->StopButton()->isEnabled());

    m_list->Tick();
    ASSERT_EQ(Starts().size(), 2u);
    EXPECT_EQ(State(1), DOWNLOAD_STATE_RUNNING);
    EXPECT_EQ(m_list->RunningRow(), 1);
}

// A finished job ends on the answer to its stop: completed when the engine closed its file,
// failed when it answered with a failure or not at all within the bound; the next job starts
// either way, and an answer that comes after the bound changes nothing.
TEST_F(DownloadListTest, AFinishedJobEndsOnTheAnswerToItsStop)
{
    struct Case {
        const char* name;
        std::optional<int> answer;  // the stop's result; none: never answered
        int state;
        const char* text;
    };
    const Case cases[] = {
        {"closed", 0, DOWNLOAD_STATE_DONE, "Playback.Completed"},
        {"answered with a failure", -1, DOWNLOAD_STATE_FAILED, "Playback.Failed"},
        {"never answered", std::nullopt, DOWNLOAD_STATE_FAILED, "Playback.Failed"},
    };
    CManualClock clock;
    CClockOverride useClock(clock);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_list = std::make_unique<CDownloadList>();
        ASSERT_TRUE(m_list->AddTask(Job(m_device, 0, kHour)));
        ASSERT_TRUE(m_list->AddTask(Job(m_device, 1, kHour)));
        m_list->Tick();
        const size_t starts = Starts().size();
        m_list->slot_DownLoadPose(static_cast<unsigned long>(m_list->JobAt(0)->nPlayID), 10000);
        const PROCESS_MSG stop = SentOf(CMD_PB_STOP).back();
        ASSERT_EQ(stop.Get(MsgPlayback::TaskId), m_list->JobAt(0)->nPlayID);

        // Until the answer or the bound, the job runs on and nothing starts beside it.
        clock.Advance(CDownloadList::kCloseAnswerWaitMs - 1);
        m_list->Tick();
        EXPECT_EQ(State(0), DOWNLOAD_STATE_RUNNING);
        EXPECT_EQ(Starts().size(), starts);
        if (c.answer)
            CPlayBackHandle::Instance()->OnResult(stop, Reply(stop, *c.answer));
        else
            clock.Advance(1);
        m_list->Tick();
        EXPECT_EQ(State(0), c.state);
        EXPECT_EQ(m_list->Row(0)->StatusLine(), PbTr(c.text));
        EXPECT_EQ(Starts().size(), starts + 1) << "the list went on";
        EXPECT_EQ(State(1), DOWNLOAD_STATE_RUNNING);

        // A late answer changes nothing.
        CPlayBackHandle::Instance()->OnResult(stop, Reply(stop, 0));
        EXPECT_EQ(State(0), c.state);
        EXPECT_EQ(m_list->RunningRow(), 1);
    }
}

// The lines of texts a person reads across a row, top to bottom: each label's text in order, a
// space where at least a space's width stands between two texts, "|" where a text is cut.
QStringList ReadRow(QWidget* row)
{
    std::map<int, std::vector<QLabel*>> lines;
    for (QLabel* label : row->findChildren<QLabel*>())
        if (label->isVisible() && !label->text().isEmpty())
            lines[label->geometry().center().y()].push_back(label);
    QStringList read;
    for (auto& [y, labels] : lines) {
        std::sort(labels.begin(), labels.end(), [](QLabel* a, QLabel* b) { return a->x() < b->x(); });
        QString line;
        int end = -1;
        for (QLabel* label : labels) {
            const QFontMetrics metrics = label->fontMetrics();
            const int width = metrics.horizontalAdvance(label->text());
            if (end >= 0 && label->x() + label->contentsRect().left() - end >= metrics.horizontalAdvance(QLatin1Char(' ')))
                line += QLatin1Char(' ');
            line += label->text();
            if (width > label->contentsRect().width())
                line += QLatin1Char('|');
            end = label->x() + label->contentsRect().left() + width;
        }
        read << line;
    }
    return read;
}

TEST_F(DownloadListTest, ARowReadsWithSpacesBetweenItsTexts)
{
    m_list->resize(700, 400);
    m_list->show();
    ASSERT_TRUE(m_list->AddTask(Job(m_device, 0, kHour)));
    m_list->Tick();
    const unsigned long task = static_cast<unsigned long>(Starts()[0].Get(MsgPlayback::TaskId));
    m_list->slot_DownLoadPose(task, 1000);
    QCoreApplication::processEvents();
    const QString format = QStringLiteral("yyyy-MM-dd hh:mm:ss");
    const QStringList read = ReadRow(m_list->Row(0));
    EXPECT_TRUE(read.contains(QDateTime::fromSecsSinceEpoch(kHour).toString(format) + ' ' + PbTr("Playback.to") + ' ' +
                              QDateTime::fromSecsSinceEpoch(kHour + 3600).toString(format)))
        << read.join(" / ").toStdString();
    EXPECT_TRUE(read.contains(PbTr("Playback.Downloading:") + QStringLiteral(" 100%"))) << read.join(" / ").toStdString();

    // Waiting, failed and completed rows read their state alone: "Completed" only when it is.
    ASSERT_TRUE(m_list->AddTask(Job(m_device, 1, kHour)));
    ASSERT_TRUE(m_list->AddTask(Job(m_device, 2, kHour)));
    Finish(0);
    m_list->Tick();
    m_list->SetTaskStatus(static_cast<unsigned long>(m_list->JobAt(1)->nPlayID), DOWNLOAD_STATE_FAILED, "x");
    QCoreApplication::processEvents();
    EXPECT_EQ(ReadRow(m_list->Row(0)).last(), PbTr("Playback.Completed"));
    EXPECT_EQ(ReadRow(m_list->Row(1)).last(), PbTr("Playback.Failed"));
    EXPECT_EQ(ReadRow(m_list->Row(2)).last(), PbTr("Playback.Waiting"));
}

// Where a label draws its text, in the coordinates of the row that holds it.
QRect DrawnText(const QLabel* label, const QWidget* row)
{
    const int margin = label->margin();
    const QRect room = label->contentsRect().adjusted(margin, margin, -margin, -margin);
    const QRect text = QStyle::alignedRect(label->layoutDirection(), label->alignment(),
                                           label->fontMetrics().size(0, label->text()).boundedTo(room.size()), room);
    return QRect(label->mapTo(row, text.topLeft()), text.size());
}

// Every text of a row stands clear of the row's edges, where its border is drawn: none starts on
// the border line or runs into it, whatever state the row shows.
TEST_F(DownloadListTest, TheTextsOfARowStandClearOfItsBorder)
{
    constexpr int kClear = 3;  // the border's pixel and two of room
    m_list->resize(700, 400);
    m_list->show();
    for (int channel = 0; channel < 3; ++channel)
        ASSERT_TRUE(m_list->AddTask(Job(m_device, channel, kHour)));
    m_list->Tick();
    m_list->slot_DownLoadPose(static_cast<unsigned long>(Starts()[0].Get(MsgPlayback::TaskId)), 457);
    m_list->slot_itemPause(true, m_list->Row(0));  // "Stopped: 45.7%"
    m_list->Tick();
    m_list->SetTaskStatus(static_cast<unsigned long>(m_list->JobAt(1)->nPlayID), DOWNLOAD_STATE_FAILED, "x");
    QCoreApplication::processEvents();
    ASSERT_EQ(ReadRow(m_list->Row(0)).last(), PbTr("Playback.Stopped:") + " 45.7%");
    ASSERT_EQ(ReadRow(m_list->Row(1)).last(), PbTr("Playback.Failed"));
    ASSERT_EQ(ReadRow(m_list->Row(2)).last(), PbTr("Playback.Waiting"));

    for (int r = 0; r < m_list->Count(); ++r) {
        QWidget* row = m_list->Row(r);
        const QRect inside = row->rect().adjusted(kClear, 1, -kClear, -1);
        int texts = 0;
        for (const QLabel* label : row->findChildren<QLabel*>()) {
            if (!label->isVisible() || label->text().isEmpty())
                continue;
            ++texts;
            const QRect drawn = DrawnText(label, row);
            EXPECT_TRUE(inside.contains(drawn))
                << "row " << r << ": \"" << label->text().toStdString() << "\" is drawn from (" << drawn.left() << ", "
                << drawn.top() << ") to (" << drawn.right() << ", " << drawn.bottom() << ") in a row of "
                << row->width() << " x " << row->height();
        }
        EXPECT_EQ(texts, r == 0 ? 6 : 5) << "row " << r;  // camera, span in three, status in one or two
    }
}

TEST_F(DownloadListTest, RefusedJobsAndJobsThatMustWait)
{
    // Nothing that could never run is taken.
    std::unique_ptr<DOWNLOAD_JOB> unknown(Job(m_device + 50, 0, kHour));
    EXPECT_FALSE(m_list->AddTask(unknown.get()));
    std::unique_ptr<DOWNLOAD_JOB> empty(Job(m_device, 0, kHour));
    empty->vFiles.clear();
    EXPECT_FALSE(m_list->AddTask(empty.get()));
    EXPECT_EQ(m_list->Count(), 0);

    // A device that is not logged in holds its job back; the next one starts first.
    const int offline = AddDevice("Yard", 2, false);
    ASSERT_TRUE(m_list->AddTask(Job(offline, 0, kHour)));
    // A channel played from the device in a playback window holds its job back too.
    CRuntimeState::Instance()->GetPlaybackWnd(2)->Update([&](PLAY_WND_STATE& s) {
        s.state = WND_STATE_PLAYBACK;
        s.deviceId = m_device;
        s.channel = 3;
    });
    ASSERT_TRUE(m_list->AddTask(Job(m_device, 3, kHour)));
    ASSERT_TRUE(m_list->AddTask(Job(m_device, 0, kHour)));
    m_list->Tick();
    EXPECT_EQ(State(0), DOWNLOAD_STATE_WAITING);
    EXPECT_EQ(State(1), DOWNLOAD_STATE_WAITING);
    EXPECT_EQ(State(2), DOWNLOAD_STATE_RUNNING);

    // The running one fails at its start: the next tick still starts nothing held back ...
    const int running = m_list->JobAt(2)->nPlayID;
    m_list->SetTaskStatus(static_cast<unsigned long>(running), DOWNLOAD_STATE_FAILED, "x");
    EXPECT_EQ(m_list->Row(2)->StatusText(), PbTr("Playback.Failed"));
    m_list->Tick();
    EXPECT_EQ(SentOf(CMD_PB_START).size(), 1u);
    // ... until the device logs in (and a channel shown from a local file holds nothing back).
    CRuntimeState::Instance()->GetPlaybackWnd(2)->SetState(WND_STATE_LOCAL_FILE);
    LogIn(offline, true);
    m_list->Tick();
    EXPECT_EQ(State(0), DOWNLOAD_STATE_RUNNING);
    EXPECT_EQ(State(1), DOWNLOAD_STATE_WAITING);
}

TEST_F(DownloadListTest, LateReportsOfEarlierJobsNeverLetTwoRun)
{
    ASSERT_TRUE(m_list->AddTask(Job(m_device, 0, kHour)));
    ASSERT_TRUE(m_list->AddTask(Job(m_device, 1, kHour)));
    ASSERT_TRUE(m_list->AddTask(Job(m_device, 2, kHour)));
    m_list->Tick();
    const int first = m_list->JobAt(0)->nPlayID;
    Finish(0);
    m_list->Tick();
    ASSERT_EQ(State(1), DOWNLOAD_STATE_RUNNING);
    // The finished job's failure report comes late: it must not clear the second job's mark.
    m_list->SetTaskStatus(static_cast<unsigned long>(first), DOWNLOAD_STATE_FAILED, "late");
    EXPECT_EQ(State(0), DOWNLOAD_STATE_DONE);
    m_list->Tick();
    EXPECT_EQ(State(2), DOWNLOAD_STATE_WAITING);
    EXPECT_EQ(SentOf(CMD_PB_START).size(), 2u);
}

TEST_F(DownloadListTest, AStartSentBackToWaitingIsTriedAgainAfterAGrowingPause)
{
    ASSERT_TRUE(m_list->AddTask(Job(m_device, 0, kHour)));
    std::vector<int> gaps;
    for (int attempt = 0; attempt < 3; ++attempt) {
        int ticks = 0;
        const size_t before = SentOf(CMD_PB_START).size();
        while (SentOf(CMD_PB_START).size() == before && ticks < 100) {
            m_list->Tick();
            ++ticks;
        }
        gaps.push_back(ticks);
        m_list->SetTaskStatus(static_cast<unsigned long>(m_list->JobAt(0)->nPlayID), DOWNLOAD_STATE_WAITING, "busy");
        EXPECT_EQ(m_list->Row(0)->StatusText(), PbTr("Playback.Waiting"));
    }
    EXPECT_EQ(gaps, (std::vector<int>{1, 2, 4}));
    // Every restart writes the same file.
    const auto starts = SentOf(CMD_PB_START);
    EXPECT_EQ(QString::fromUtf8(starts[0].text), QString::fromUtf8(starts[2].text));
}

TEST_F(DownloadListTest, TheSameRecordTwiceGetsTwoFilesAndAPictureIsAJpeg)
{
    ASSERT_TRUE(m_list->AddTask(Job(m_device, 0, kHour)));
    ASSERT_TRUE(m_list->AddTask(Job(m_device, 0, kHour)));
    ASSERT_TRUE(m_list->AddTask(Job(m_device, 1, kHour, 1)));
    for (int row = 0; row < 3; ++row) {
        m_list->Tick();
        Finish(row);
    }
    const QString a = QFileInfo(m_list->TargetOf(0)).fileName();
    const QString b = QFileInfo(m_list->TargetOf(1)).fileName();
    const QString start = QDateTime::fromSecsSinceEpoch(kHour).toString("yyyyMMdd_hhmmss");
    EXPECT_EQ(a, "01_Gate_1_" + start + ".h264");
    EXPECT_EQ(b, "01_Gate_1_" + start + "_1.h264");
    EXPECT_EQ(QFileInfo(m_list->TargetOf(2)).fileName(), "01_Gate_2_" + start + ".jpg");
}

TEST_F(DownloadListTest, StopResumeAndDelete)
{
    ASSERT_TRUE(m_list->AddTask(Job(m_device, 0, kHour)));
    ASSERT_TRUE(m_list->AddTask(Job(m_device, 1, kHour)));
    ASSERT_TRUE(m_list->AddTask(Job(m_device, 2, kHour)));
    m_list->Tick();
    const int first = m_list->JobAt(0)->nPlayID;
    m_list->slot_DownLoadPose(static_cast<unsigned long>(first), 300);

    // Stop: the transfer ends, the row keeps its percentage, the next job may run.
    QTest::mouseClick(m_list->Row(0)->StopButton(), Qt::LeftButton);
    EXPECT_EQ(State(0), DOWNLOAD_STATE_STOPPED);
    EXPECT_EQ(SentOf(CMD_PB_STOP).back().Get(MsgPlayback::TaskId), first);
    EXPECT_EQ(m_list->Row(0)->StatusText(), "30%");
    EXPECT_TRUE(m_list->Row(0)->StopButton()->isEnabled());
    m_list->Tick();
    EXPECT_EQ(State(1), DOWNLOAD_STATE_RUNNING);

    // Resume: back to waiting with the button off until it runs again.
    QTest::mouseClick(m_list->Row(0)->StopButton(), Qt::LeftButton);
    EXPECT_EQ(State(0), DOWNLOAD_STATE_WAITING);
    EXPECT_FALSE(m_list->Row(0)->StopButton()->isEnabled());

    // Deleting the row above the running one keeps the progress on the running row.
    QTest::mousePress(m_list->Row(0)->DeleteButton(), Qt::LeftButton);
    ASSERT_EQ(m_list->Count(), 2);
    EXPECT_EQ(m_list->RunningRow(), 0);
    const int second = m_list->JobAt(0)->nPlayID;
    m_list->slot_DownLoadPose(static_cast<unsigned long>(second), 120);
    EXPECT_EQ(m_list->Row(0)->StatusText(), "12%");

    // Deleting the running row stops its download first.
    QTest::mousePress(m_list->Row(0)->DeleteButton(), Qt::LeftButton);
    EXPECT_EQ(SentOf(CMD_PB_STOP).back().Get(MsgPlayback::TaskId), second);
    ASSERT_EQ(m_list->Count(), 1);
    EXPECT_EQ(m_list->RunningRow(), -1);
    m_list->Tick();
    EXPECT_EQ(State(0), DOWNLOAD_STATE_RUNNING);
}

}  // namespace
