// The notice list and the status-bar ticker, fed as the main window feeds them.
#include "AlarmsFixture.h"
#include "tests/support/TestWait.h"

#include "alarms/notice/AlarmTexts.h"
#include "alarms/notice/CAlarmNoticeBar.h"
#include "alarms/notice/CAlarmNoticeWidget.h"
#include "core/util/CClock.h"
#include "shell/widgets/CRollingSubtitles.h"

#include <QImage>
#include <QLabel>
#include <QPropertyAnimation>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QThread>
#include <QToolButton>

#include <algorithm>
#include <memory>

namespace {

constexpr int64_t kNow = 1'800'000'000;

// Plays the main window's part: emits the two log signals from the thread it is called on.
class CLogSource : public QObject {
    Q_OBJECT
signals:
    void sig_InsertAlarmInfo(long id);
    void sig_InsertOperateInfo(long id, QString text);
};

QStringList Column(QTableWidget* table, int column)
{
    QStringList out;
    for (int r = 0; r < table->rowCount(); ++r)
        out << (table->item(r, column) ? table->item(r, column)->text() : QString());
    return out;
}

class NoticeListTest : public AlarmsFixture {
protected:
    void SetUp() override
    {
        AlarmsFixture::SetUp();
        m_clock.SetUtcMs(kNow * 1000);
        CClock::Install(&m_clock);
        m_gate = StoreDevice("Gate");
        m_dialog = std::make_unique<CAlarmNoticeWidget>();
        m_bar = std::make_unique<CAlarmNoticeBar>();
        // The main window connects the notice list first, the ticker second.
        QObject::connect(&m_source, &CLogSource::sig_InsertAlarmInfo, m_dialog.get(), &CAlarmNoticeWidget::slot_InsertOneAlarmToTalbe);
        QObject::connect(&m_source, &CLogSource::sig_InsertOperateInfo, m_dialog.get(), &CAlarmNoticeWidget::slot_InsertOneSysInfo);
        QObject::connect(&m_source, &CLogSource::sig_InsertAlarmInfo, m_bar.get(), &CAlarmNoticeBar::slot_InsertOneAlarmToTalbe);
        QObject::connect(&m_source, &CLogSource::sig_InsertOperateInfo, m_bar.get(), &CAlarmNoticeBar::slot_InsertOneOperatetoTalbe);
    }
    void TearDown() override
    {
        m_bar.reset();
        m_dialog.reset();
        CClock::Install(nullptr);
        AlarmsFixture::TearDown();
    }
    uint32_t Alarm(int kind, int channel = 0, int device = -1)
    {
        ALARM_INFO* info = NewRecord(device < 0 ? m_gate : device, channel, kind, kNow);
        emit m_source.sig_InsertAlarmInfo(static_cast<long>(info->id));
        return info->id;
    }

    CManualClock m_clock;
    CLogSource m_source;
    int m_gate = 0;
    std::unique_ptr<CAlarmNoticeWidget> m_dialog;
    std::unique_ptr<CAlarmNoticeBar> m_bar;
};

TEST_F(NoticeListTest, PagesListTheirKindsNewestOnTopAndEveryAlarmIsLogged)
{
    m_dialog->show();
    QTableWidget* table = m_dialog->Table();
    EXPECT_EQ(m_dialog->CurrentPage(), NOTICE_PAGE_DYNAMIC_DETECT);
    EXPECT_EQ(table->horizontalHeaderItem(0)->text(), "Alarm.Time");
    EXPECT_FALSE(m_dialog->SearchPanel()->isVisible());

    // Motion on channel 0: keys appear as such without a language file.
    Alarm(ALARM_KIND_MOTION, 0);
    ASSERT_EQ(table->rowCount(), 1);
    EXPECT_EQ(table->item(0, 1)->text(), "Alarm.Device[Gate].Alarm.Channel[1].Alarm.Motion");
    EXPECT_EQ(table->item(0, 0)->foreground().color(), QColor(Qt::red));

    QTest::mouseClick(m_dialog->PageButton(NOTICE_PAGE_OTHER_ALARM), Qt::LeftButton);
    for (int kind : {0, 1, 2, 3})
        Alarm(kind, 1);
    Alarm(ALARM_KIND_DISK_ERROR, 0);
    ASSERT_EQ(table->rowCount(), 2);  // kinds 0, 1 and 3 belong to other pages
    EXPECT_EQ(table->item(0, 1)->text(), "Alarm.Device[Gate].Alarm.DiskError");
    EXPECT_EQ(table->item(1, 1)->text(), "Alarm.Device[Gate].Alarm.Channel[2].Alarm.Shelter");

    // A device gone: the row shows with an empty description and the alarm is still logged.
    QTest::mouseClick(m_dialog->PageButton(NOTICE_PAGE_SYS_INFO), Qt::LeftButton);
    Alarm(ALARM_KIND_MOTION, 0, 4242);
    QTest::mouseClick(m_dialog->PageButton(NOTICE_PAGE_DYNAMIC_DETECT), Qt::LeftButton);
    EXPECT_EQ(Column(table, 1), QStringList({"", "Alarm.Device[Gate].Alarm.Channel[2].Alarm.Motion",
                                             "Alarm.Device[Gate].Alarm.Channel[1].Alarm.Motion"}));
    m_dialog->FlushLog();
    EXPECT_EQ(LoggedAlarms(ALARM_KIND_MOTION).size(), 3u);
    EXPECT_EQ(LoggedAlarms(ALARM_KIND_DISK_ERROR).size(), 1u);

    // The search page leaves the previous page's button marked and adds no rows.
    QTest::mouseClick(m_dialog->PageButton(NOTICE_PAGE_INFO_SEARCH), Qt::LeftButton);
    EXPECT_TRUE(m_dialog->SearchPanel()->isVisible());
    EXPECT_TRUE(m_dialog->PageButton(NOTICE_PAGE_DYNAMIC_DETECT)->isChecked());
    Alarm(ALARM_KIND_MOTION);
    EXPECT_EQ(table->rowCount(), 0);
}

TEST_F(NoticeListTest, ClickMarksHandledAndAnOldRowNeverReachesANewerAlarm)
{
    m_dialog->show();
    QTableWidget* table = m_dialog->Table();
    const uint32_t first = Alarm(ALARM_KIND_MOTION);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualItemRect(table->item(0, 1)).center());
    EXPECT_EQ(table->item(0, 0)->foreground().color(), QColor(Qt::black));
    EXPECT_EQ(table->item(0, 1)->foreground().color(), QColor(Qt::black));
    QTest::mouseClick(m_dialog->PageButton(NOTICE_PAGE_OUT_ALARM), Qt::LeftButton);
    QTest::mouseClick(m_dialog->PageButton(NOTICE_PAGE_DYNAMIC_DETECT), Qt::LeftButton);
    EXPECT_EQ(table->item(0, 1)->foreground().color(), QColor(Qt::black));

    // The record goes back to the pool and is reused: it comes back under a new id.
    CRuntimeState::Instance()->ReleaseAlarmInfo(first);
    ALARM_INFO* reused = NewRecord(m_gate, 2, ALARM_KIND_MOTION, kNow);
    EXPECT_NE(reused->id, first);
    EXPECT_EQ(CRuntimeState::Instance()->GetAlarmInfo(first), nullptr);
    m_dialog->slot_CellClicked(0, 0);  // the old row: finds no record
    EXPECT_EQ(reused->released, 0);
}

TEST_F(NoticeListTest, SystemLinesAreCutOnACharacterBoundaryWhenStored)
{
    m_dialog->show();
    QTest::mouseClick(m_dialog->PageButton(NOTICE_PAGE_SYS_INFO), Qt::LeftButton);
    // 127 two-byte characters and one more: 256 bytes, one over the field.
    const QString line = QString(128, QChar(0x00E9));
    ALARM_INFO* info = NewRecord(0, 0, ALARM_KIND_SYSTEM_INFO, kNow);
    emit m_source.sig_InsertOperateInfo(static_cast<long>(info->id), line);
    EXPECT_EQ(m_dialog->Table()->item(0, 1)->text(), line);  // live row in full
    const QString stored = m_dialog->StoredSysInfoText(info->id);
    EXPECT_EQ(stored, QString(127, QChar(0x00E9)));
    QTest::mouseClick(m_dialog->PageButton(NOTICE_PAGE_SYS_INFO), Qt::LeftButton);
    EXPECT_EQ(m_dialog->Table()->item(0, 1)->text(), stored);

    char field[4];
    AlarmTexts::CopyUtf8(QString::fromUtf8("a\xE2\x82\xAC"), field, sizeof field);  // "a" + euro sign
    EXPECT_STREQ(field, "a");
}

TEST_F(NoticeListTest, TrimReleasesHandledFirstThenTheOldest)
{
    std::vector<uint32_t> ids;
    std::vector<uint32_t> unhandled;
    for (int i = 0; i < CAlarmNoticeWidget::kTrimAt; ++i) {
        ALARM_INFO* info = NewRecord(m_gate, 0, ALARM_KIND_VIDEO_LOSS, kNow);
        info->released = i % 5 == 4 ? 1 : 0;  // 100 handled among the 500
        ids.push_back(info->id);
        if (!info->released)
            unhandled.push_back(info->id);
        emit m_source.sig_InsertAlarmInfo(static_cast<long>(info->id));
        if (i < CAlarmNoticeWidget::kTrimAt - 1) {
            EXPECT_EQ(m_dialog->AlarmListIds().size(), static_cast<size_t>(i + 1));
        }
    }
    m_dialog->WaitForTrim();
    // The 100 handled and the 150 oldest unhandled went back to the pool.
    EXPECT_EQ(m_dialog->AlarmListIds(), std::vector<uint32_t>(unhandled.begin() + 150, unhandled.end()));
    for (size_t i = 0; i < ids.size(); ++i)
        ASSERT_EQ(CRuntimeState::Instance()->GetAlarmInfo(ids[i]) == nullptr,
                  i % 5 == 4 || std::find(unhandled.begin(), unhandled.begin() + 150, ids[i]) != unhandled.begin() + 150);
    m_dialog->FlushLog();
    EXPECT_EQ(LoggedAlarms(ALARM_KIND_VIDEO_LOSS).size(), 500u);
}

TEST_F(NoticeListTest, FiveHundredNoticesFromAWorkerKeepTheNewestLogEveryOneAndTickerShowsTheNewest)
{
    m_dialog->show();
    constexpr int kCount = 500;
    std::vector<uint32_t> ids(kCount);
    std::unique_ptr<QThread> worker(QThread::create([&] {
        for (int i = 0; i < kCount; ++i) {
            ALARM_INFO* info = NewRecord(m_gate, i % 4, ALARM_KIND_MOTION, kNow);
            ids[static_cast<size_t>(i)] = info->id;
            emit m_source.sig_InsertAlarmInfo(static_cast<long>(info->id));
        }
    }));
    worker->start();
    ASSERT_TRUE(worker->wait(60000));
    ASSERT_TRUE(testwait::SpinUntil(
        [&] { return LoggedAlarms(ALARM_KIND_MOTION).size() == static_cast<size_t>(kCount); }, 60000))
        << LoggedAlarms(ALARM_KIND_MOTION).size();
    m_dialog->WaitForTrim();
    const std::vector<uint32_t> left = m_dialog->AlarmListIds();
    EXPECT_EQ(left, std::vector<uint32_t>(ids.end() - 250, ids.end()));
    // The live table is capped and holds the newest rows on top.
    QTableWidget* table = m_dialog->Table();
    EXPECT_LE(table->rowCount(), CAlarmNoticeWidget::kMaxTableRows);
    EXPECT_EQ(table->item(0, 0)->data(CAlarmNoticeWidget::kIdRole).toUInt(), ids.back());
    // A rebuild lists what the capped list holds.
    QTest::mouseClick(m_dialog->PageButton(NOTICE_PAGE_DYNAMIC_DETECT), Qt::LeftButton);
    EXPECT_EQ(table->rowCount(), 250);

    m_bar->slot_nextItem();
    EXPECT_EQ(m_bar->ShownText(), AlarmTexts::TickerText(*CRuntimeState::Instance()->GetAlarmInfo(ids.back())));
    EXPECT_TRUE(m_bar->ShownText().endsWith("Gate_Alarm.ChannelNo4"));
}

TEST_F(NoticeListTest, TickerRingOrderAndExpiry)
{
    EXPECT_TRUE(m_bar->NextNotice().isNull());  // before the first notice
    std::vector<ALARM_INFO*> recs;
    for (int i = 0; i < 5; ++i) {
        recs.push_back(NewRecord(0, 0, ALARM_KIND_SYSTEM_INFO, kNow));
        m_bar->AddNotice(recs.back(), QString("line %1").arg(i));
    }
    // The ring's first, empty entry counted: the fifth notice took its place and is next.
    EXPECT_EQ(m_bar->Ring().Size(), 5);
    // Each new notice is the next one shown.
    EXPECT_EQ(m_bar->NextNotice(), "line 4");
    EXPECT_EQ(m_bar->NextNotice(), "line 3");
    // Full ring, valid entry at the position: the entry shown last is overwritten.
    ALARM_INFO* sixth = NewRecord(0, 0, ALARM_KIND_SYSTEM_INFO, kNow);
    m_bar->AddNotice(sixth, "line 5");
    EXPECT_EQ(m_bar->NextNotice(), "line 5");
    EXPECT_EQ(m_bar->NextNotice(), "line 2");

    // Handled: shown once more, then skipped. 120 s old still shows; 121 s stops it.
    recs[1]->released = 1;
    EXPECT_EQ(m_bar->NextNotice(), "line 1");
    m_clock.SetUtcMs((kNow + 120) * 1000);
    EXPECT_EQ(m_bar->NextNotice(), "line 0");
    EXPECT_EQ(m_bar->NextNotice(), "line 4");
    EXPECT_EQ(m_bar->NextNotice(), "line 5");
    EXPECT_EQ(m_bar->NextNotice(), "line 2");
    EXPECT_EQ(m_bar->NextNotice(), "line 0");  // line 1 skipped
    m_clock.SetUtcMs((kNow + 121) * 1000);
    for (const char* last : {"line 4", "line 5", "line 2", "line 0"})
        EXPECT_EQ(m_bar->NextNotice(), last);
    EXPECT_TRUE(m_bar->NextNotice().isNull());

    // A kind-10 notice keeps its own text; an alarm builds its line once, at adding.
    ALARM_INFO* alarm = NewRecord(m_gate, 2, ALARM_KIND_MOTION, kNow + 121);
    emit m_source.sig_InsertAlarmInfo(static_cast<long>(alarm->id));
    const QByteArray line = m_bar->NextNotice();
    EXPECT_TRUE(line.startsWith("[Alarm.Motion] "));
    EXPECT_TRUE(line.endsWith(" Gate_Alarm.ChannelNo3"));
}

TEST_F(NoticeListTest, LeftClickOnCaptionOrTickerAsksForTheList)
{
    QSignalSpy spy(m_bar.get(), &CAlarmNoticeBar::sig_mousePress);
    m_bar->resize(631, 25);
    m_bar->show();
    QTest::mouseClick(m_bar->Caption(), Qt::LeftButton);
    QTest::mouseClick(m_bar->Ticker(), Qt::LeftButton);
    QTest::mouseClick(m_bar->Icon(), Qt::LeftButton);
    QTest::mouseClick(m_bar->Caption(), Qt::RightButton);
    EXPECT_EQ(spy.count(), 2);
}

// The ticker's text runs inside its own area: in every moment of a pass it stays clear of the
// "Notices:" caption, and a notice longer than the one before runs whole.
TEST_F(NoticeListTest, TheTickerTextRunsWholeAndStaysClearOfItsCaption)
{
    m_bar->resize(800, 25);
    m_bar->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_bar.get()));
    m_bar->StartRolling();
    const QString text = QStringLiteral("Backup finished: 14 recordings of the gate camera copied to the archive disk");
    CRollingSubtitles* ticker = m_bar->Ticker();
    const int textWidth = ticker->TextLabel()->fontMetrics().horizontalAdvance(text);
    ASSERT_LT(textWidth, ticker->width()) << "the text must fit the ticker to be seen whole";
    ALARM_INFO* info = NewRecord(0, 0, ALARM_KIND_SYSTEM_INFO, kNow);
    emit m_source.sig_InsertOperateInfo(static_cast<long>(info->id), text);

    // The next pass: the ticker takes the next notice and runs it from its right edge out past
    // its left one; the bar is looked at through the whole pass.
    emit ticker->sig_nextItem();
    ASSERT_EQ(m_bar->ShownText(), text);
    QPropertyAnimation* pass = ticker->Animation();
    pass->stop();
    pass->start();
    pass->pause();
    const QLabel* caption = m_bar->Caption();
    const int captionTextEnd = caption->x() + caption->fontMetrics().horizontalAdvance(caption->text());
    const auto ink = [](const QImage& image, int x) {
        for (int y = 0; y < image.height(); ++y)
            if (image.pixelColor(x, y).lightness() < 140)
                return true;
        return false;
    };
    int nearest = m_bar->width();  // the leftmost text pixel right of the caption, over the pass
    int widest = 0;                // the widest run of text seen at once
    for (int step = 0; step <= 200; ++step) {
        pass->setCurrentTime(pass->duration() * step / 200);
        const QImage image = m_bar->grab().toImage();
        int first = -1;
        int last = -1;
        for (int x = captionTextEnd + 1; x < image.width(); ++x) {
            if (ink(image, x)) {
                if (first < 0)
                    first = x;
                last = x;
            }
        }
        if (first >= 0) {
            nearest = std::min(nearest, first);
            widest = std::max(widest, last - first + 1);
        }
    }
    EXPECT_GE(nearest - captionTextEnd, CAlarmNoticeBar::kCaptionGap - 2)
        << "the text ran up to " << nearest << ", the caption ends at " << captionTextEnd;
    EXPECT_GE(widest, textWidth - 4) << "the text was cut to " << widest << " of " << textWidth << " pixels";
}

}  // namespace

#include "notice_list_test.moc"
