// The device record page and the playback window's handling of its queries: the condition
// table, the checks before a search, the choice of channels, and the query sequence with its
// replies (shown, empty, failed, stale).
#include "PlaybackFixture.h"

#include "core/lang/CInitLanguage.h"
#include "core/store/FixedText.h"
#include "panelux/CPanelux.h"
#include "playback/dialog/CPlayBackDlg.h"
#include "playback/dialog/PlaybackText.h"
#include "playback/search/CDevRecordSearchWidget.h"
#include "playback/search/CLocalRecordSearchWidget.h"
#include "playback/search/COpratingCell.h"
#include "playback/search/CSearchResultFrame.h"
#include "shell/widgets/CSplitter.h"
#include "shell/widgets/CMyToolBox.h"
#include "shell/widgets/CToolBoxItem.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QDateEdit>
#include <QLabel>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>
#include <QTimeEdit>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <cstdlib>

namespace {

class RecordSearchTest : public PlaybackFixture {
protected:
    void SetUp() override
    {
        PlaybackFixture::SetUp();
        if (HasFatalFailure())
            return;
        m_device = AddDevice("Gate", 8);
        m_madeOn = QDate::currentDate();
        m_dlg = std::make_unique<CPlayBackDlg>();
        m_search = m_dlg->DevSearch();
    }
    void TearDown() override
    {
        m_dlg.reset();
        PlaybackFixture::TearDown();
    }
    // Ticks the channel as a person would: the check box, then the click.
    void Tick(int channel, bool on = true)
    {
        QTreeWidgetItem* device = m_search->DeviceTree()->topLevelItem(0);
        QTreeWidgetItem* item = device->child(channel);
        item->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
        emit m_search->DeviceTree()->itemClicked(item, 0);
    }
    bool Ticked(int channel) { return m_search->DeviceTree()->topLevelItem(0)->child(channel)->checkState(0) == Qt::Checked; }
    void Search() { QTest::mouseClick(m_search->SearchButton(), Qt::LeftButton); }
    // Answers the last query with these entries (stored as the engine would) and result.
    void Answer(int count, int result = 0)
    {
        const PROCESS_MSG query = SentOf(CMD_PB_QUERY).back();
        const int id = query.Get(MsgPlayback::TaskId);
        RECORD_QUERY_PARAM c;
        ASSERT_EQ(CTaskParamManager::Instance()->GetQueryParam(id, &c), 0);
        std::vector<RECORD_FILE_INFO> files;
        for (int i = 0; i < count; ++i)
            files.push_back(File(c.deviceId, c.channel, c.beginTime + i * 3600, c.beginTime + (i + 1) * 3600));
        if (count > 0)
            CTaskParamManager::Instance()->AppendQueryResult(id, files.data(), count);
        else if (result == 0)
            CTaskParamManager::Instance()->SetQueryResult(id, &m_empty);
        m_dlg->OnPlaybackMessage(query, Reply(query, result));
        QCoreApplication::processEvents();
    }
    QTableWidget* Table() { return m_dlg->ResultFrame()->TableWidget(); }
    QString LastMessage() { return m_prompts.Last(CScriptedPrompts::Kind::Message).text; }

    int m_device = 0;
    QDate m_madeOn;  // the day just before the page was made
    std::unique_ptr<CPlayBackDlg> m_dlg;
    CDevRecordSearchWidget* m_search = nullptr;
    VG_Record_Result_Info m_empty{};
};

TEST_F(RecordSearchTest, ConditionTableOfKindsAndModes)
{
    // Defaults: today (as the page was made, whatever the hour) from 00:00:00 to 23:59:59, all records.
    const QDate today = m_search->DateBegin()->date();
    EXPECT_TRUE(today >= m_madeOn && today <= QDate::currentDate()) << today.toString(Qt::ISODate).toStdString();
    EXPECT_EQ(m_search->DateEnd()->date(), today);
    EXPECT_EQ(m_search->TimeBegin()->time(), QTime(0, 0, 0));
    EXPECT_EQ(m_search->TimeEnd()->time(), QTime(23, 59, 59));
    EXPECT_EQ(m_search->RecordType(), 0);
    // Every kind for records and for pictures.
    const int records[5] = {0, 3, 4, 1, 2};
    for (int picture : {0, 1}) {
        QTest::mouseClick(picture ? m_search->PictureButton() : m_search->RecordButton(), Qt::LeftButton);
        for (int k = 0; k < 5; ++k) {
            m_search->KindButton(k)->click();
            EXPECT_EQ(m_search->RecordType(), records[k] + 10 * picture) << k;
        }
    }
    // Switching the mode keeps the kind.
    m_search->KindButton(0)->click();
    EXPECT_EQ(m_search->RecordType(), 10);
    m_search->RecordButton()->click();
    EXPECT_EQ(m_search->RecordType(), 0);

    // A single search in picture mode sends the kind + 10, a multi search 9.
    m_search->PictureButton()->click();
    m_search->KindButton(3)->click();
    Tick(2);
    Search();
    EXPECT_EQ(m_search->SingleCondition().recordType, 11);
    EXPECT_EQ(m_search->SingleCondition().picture, 1);
    EXPECT_EQ(m_search->SingleCondition().channel, 2);
    EXPECT_EQ(m_search->SingleCondition().limit, 100);
    Answer(0);
    m_search->MultiCheck()->click();
    Tick(1);
    Tick(3);
    Search();
    ASSERT_EQ(m_search->Conditions().size(), 3u);  // channel 2 stays chosen
    for (const RECORD_QUERY_PARAM& c : m_search->Conditions())
        EXPECT_EQ(c.recordType, 9);
}

TEST_F(RecordSearchTest, ChecksBeforeASearchAndTheChoiceOfChannels)
{
    Search();
    EXPECT_EQ(LastMessage(), PbTr("Tip.Please select one channel to search!"));
    m_search->TimeEnd()->setTime(QTime(0, 0, 0));
    Search();
    EXPECT_EQ(LastMessage(), PbTr("Tip.The set time is error!"));
    EXPECT_TRUE(SentOf(CMD_PB_QUERY).empty());
    m_search->TimeEnd()->setTime(QTime(23, 59, 59));

    // Single mode: a second channel takes the place of the first.
    Tick(0);
    Tick(1);
    EXPECT_FALSE(Ticked(0));
    EXPECT_EQ(m_search->ChosenCount(), 1);
    // Multi mode: up to four, the fifth is refused with the message.
    m_search->MultiCheck()->click();
    for (int c : {2, 3, 4})
        Tick(c);
    EXPECT_EQ(m_search->ChosenCount(), 4);
    m_prompts.ClearPrompts();
    Tick(5);
    EXPECT_FALSE(Ticked(5));
    EXPECT_EQ(LastMessage(), PbTr("Tip.You can only add 4 channels to the list!"));
    EXPECT_FALSE(m_dlg->ResultFrame()->SelectAllButton()->isEnabled());
    // Leaving multi mode drops every channel.
    m_search->MultiCheck()->click();
    EXPECT_EQ(m_search->ChosenCount(), 0);
    EXPECT_FALSE(Ticked(1));
    EXPECT_TRUE(m_dlg->ResultFrame()->SelectAllButton()->isEnabled());
}

TEST_F(RecordSearchTest, AFourChannelSearchQueriesOneChannelAfterTheOther)
{
    m_search->MultiCheck()->click();
    for (int c : {0, 1, 2, 3})
        Tick(c);
    Search();
    EXPECT_FALSE(m_search->SearchButton()->isEnabled());
    EXPECT_EQ(m_dlg->ResultFrame()->ChannelLabel()->text(), "Gate:1");
    ASSERT_EQ(SentOf(CMD_PB_QUERY).size(), 1u);

    Answer(3);  // the first channel's rows are shown
    EXPECT_EQ(Table()->rowCount(), 3);
    ASSERT_EQ(SentOf(CMD_PB_QUERY).size(), 2u);
    Answer(0);  // empty: a message, and on
    EXPECT_EQ(LastMessage(), PbTr("Tip.No record"));
    Answer(0, -1);  // failed: a message, and still on
    EXPECT_EQ(LastMessage(), PbTr("Tip.Query Failed"));
    ASSERT_EQ(SentOf(CMD_PB_QUERY).size(), 4u);
    Answer(5);  // not the first channel: stored, not shown
    EXPECT_EQ(Table()->rowCount(), 3);
    EXPECT_TRUE(m_search->SearchButton()->isEnabled());
    EXPECT_EQ(SentOf(CMD_PB_QUERY).size(), 4u);

    // A click on the fourth channel shows its rows and its label.
    Tick(3);
    EXPECT_EQ(Table()->rowCount(), 5);
    EXPECT_EQ(m_dlg->ResultFrame()->ChannelLabel()->text(), "Gate:4");

    // A new search frees what the last one stored, conditions included.
    const int old = SentOf(CMD_PB_QUERY).back().Get(MsgPlayback::TaskId);
    Search();
    RECORD_QUERY_PARAM c;
    VG_Record_Result_Info r;
    EXPECT_EQ(CTaskParamManager::Instance()->GetQueryParam(old, &c), -1);
    EXPECT_EQ(CTaskParamManager::Instance()->GetQueryResult(old, &r), -1);
    EXPECT_EQ(Table()->rowCount(), 0);
}

TEST_F(RecordSearchTest, AStaleReplyIsDroppedSilently)
{
    Tick(0);
    Search();
    const PROCESS_MSG first = SentOf(CMD_PB_QUERY).back();
    // The operator searches again before the first reply (the dispatcher gave up on it).
    m_search->EnableSearch(true);
    QCoreApplication::processEvents();
    Search();
    ASSERT_EQ(SentOf(CMD_PB_QUERY).size(), 2u);
    m_prompts.ClearPrompts();
    CTaskParamManager::Instance()->SetQueryParam(first.Get(MsgPlayback::TaskId), &m_search->SingleCondition());
    m_dlg->OnPlaybackMessage(first, Reply(first, -1));
    QCoreApplication::processEvents();
    EXPECT_EQ(m_prompts.Count(CScriptedPrompts::Kind::Message), 0);
    EXPECT_FALSE(m_search->SearchButton()->isEnabled()) << "the running search still waits for its reply";
    RECORD_QUERY_PARAM c;
    EXPECT_EQ(CTaskParamManager::Instance()->GetQueryParam(first.Get(MsgPlayback::TaskId), &c), -1);
    Answer(2);
    EXPECT_EQ(Table()->rowCount(), 2);
    EXPECT_TRUE(m_search->SearchButton()->isEnabled());
}

TEST_F(RecordSearchTest, AHighlightedChannelIsSearchedWhenNoneIsTickedAndRowsReadPlainly)
{
    m_dlg->resize(1020, 768);
    m_dlg->show();
    m_dlg->ToolBox()->setCurrentItem(PLAYBACK_PAGE_DEVICE);
    QTreeWidget* tree = m_search->DeviceTree();
    tree->expandAll();
    QTreeWidgetItem* channel = tree->topLevelItem(0)->child(3);
    const QRect row = tree->visualItemRect(channel);
    // A click on the channel's name, not on its box.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, QPoint(row.left() + row.width() / 2, row.center().y()));
    EXPECT_EQ(tree->currentItem(), channel);
    EXPECT_FALSE(Ticked(3));
    Search();
    EXPECT_EQ(m_prompts.Count(CScriptedPrompts::Kind::Message), 0) << LastMessage().toStdString();
    ASSERT_EQ(SentOf(CMD_PB_QUERY).size(), 1u);
    EXPECT_EQ(m_search->SingleCondition().channel, 3);
    EXPECT_TRUE(Ticked(3)) << "the tick follows the highlight";

    // A result row says from when to when, and nothing a person cannot read.
    Answer(1);
    ASSERT_EQ(Table()->rowCount(), 1);
    const QString text = Table()->item(0, 1)->text();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d - \\d\\d:\\d\\d:\\d\\d$")).match(text).hasMatch())
        << text.toStdString();

    // The span's rows are labelled as its beginning and its end.
    QStringList labels;
    for (const QLabel* label : m_search->findChildren<QLabel*>())
        labels << label->text();
    EXPECT_TRUE(labels.contains(PbTr("Playback.From")));
    EXPECT_TRUE(labels.contains(PbTr("Playback.Up to")));
    EXPECT_FALSE(labels.contains(PbTr("Playback.Date")));
}

TEST_F(RecordSearchTest, ChannelBoxesAreLightAndShowTheirTick)
{
    m_dlg->resize(1020, 768);
    m_dlg->show();
    m_dlg->ToolBox()->setCurrentItem(PLAYBACK_PAGE_DEVICE);
    QTreeWidget* tree = m_search->DeviceTree();
    tree->expandAll();
    QTreeWidgetItem* off = tree->topLevelItem(0)->child(0);
    QTreeWidgetItem* on = tree->topLevelItem(0)->child(1);
    on->setCheckState(0, Qt::Checked);
    const QImage image = tree->viewport()->grab().toImage();
    // The box stands at the left of the row, as tall as the row.
    auto box = [&](QTreeWidgetItem* item) {
        const QRect row = tree->visualItemRect(item);
        return image.copy(QRect(row.left(), row.top(), row.height(), row.height()));
    };
    auto meanLightness = [](const QImage& part) {
        double sum = 0;
        for (int y = 0; y < part.height(); ++y)
            for (int x = 0; x < part.width(); ++x)
                sum += part.pixelColor(x, y).lightnessF();
        return sum / std::max(1, part.width() * part.height());
    };
    const QImage empty = box(off);
    const QImage ticked = box(on);
    EXPECT_GT(meanLightness(empty), 0.6) << "an empty box is drawn light, not solid dark";
    int differing = 0;
    for (int y = 0; y < empty.height(); ++y)
        for (int x = 0; x < empty.width(); ++x)
            differing += std::abs(empty.pixelColor(x, y).lightness() - ticked.pixelColor(x, y).lightness()) > 60;
    EXPECT_GT(differing, 8) << "the tick is seen";
}

TEST_F(RecordSearchTest, RowLinksStayWholeInsideTheViewWhenTheListScrolls)
{
    m_dlg->resize(1020, 768);
    m_dlg->show();
    m_dlg->ToolBox()->setCurrentItem(PLAYBACK_PAGE_DEVICE);
    Tick(0);
    Search();
    // A whole day of hourly files: more rows than the view holds.
    Answer(24);
    QCoreApplication::processEvents();
    ASSERT_EQ(Table()->rowCount(), 24);
    ASSERT_TRUE(Table()->verticalScrollBar()->isVisible()) << "the list scrolls";
    EXPECT_FALSE(Table()->horizontalScrollBar()->isVisible()) << "the columns fit the view's width";
    const QWidget* view = Table()->viewport();
    for (int row = 0; row < 3; ++row) {
        auto* cell = qobject_cast<COpratingCell*>(Table()->cellWidget(row, 2));
        ASSERT_NE(cell, nullptr);
        for (const QToolButton* link : {cell->PlayButton(), cell->DownloadButton()}) {
            const QRect inView(link->mapTo(view, QPoint(0, 0)), link->size());
            EXPECT_TRUE(view->rect().contains(inView))
                << link->text().toStdString() << " at " << inView.x() << "+" << inView.width() << " in a view "
                << view->width() << " wide";
        }
    }
    // The header's last section ends where the rows' view ends.
    const QWidget* play = m_dlg->ResultFrame()->Splitter()->widget(2);
    EXPECT_LE(play->mapTo(m_dlg.get(), QPoint(play->width(), 0)).x(), view->mapTo(m_dlg.get(), QPoint(view->width(), 0)).x());
}

TEST_F(RecordSearchTest, ChannelsPastTheStoredNamesUseTheFallbackName)
{
    CHANNEL_NAME_LIST names{};
    for (int i = 0; i < QARN_MAX_CHANNELS; ++i) {
        names.channels[i].channel = i;
        std::memset(names.channels[i].name, 'n', sizeof names.channels[i].name);  // no terminator
    }
    const int big = AddDevice("Hall", 34);
    m_store->SetChannelNames(big, &names);
    m_search->RemoveDevice(big);
    m_search->AddDevice(big);
    QTreeWidgetItem* item = nullptr;
    for (int i = 0; i < m_search->DeviceTree()->topLevelItemCount(); ++i)
        if (m_search->DeviceTree()->topLevelItem(i)->text(0) == "Hall")
            item = m_search->DeviceTree()->topLevelItem(i);
    ASSERT_NE(item, nullptr);
    ASSERT_EQ(item->childCount(), 34);
    EXPECT_TRUE(item->child(0)->text(0).startsWith(QString(31, 'n')));
    EXPECT_EQ(item->child(32)->text(0), PbTr("Playback.Channel") + "33");
    EXPECT_EQ(item->child(33)->text(0), PbTr("Playback.Channel") + "34");
}

// Each record page shows only what it found: the device page's rows, with their Download
// links, never stand on the local page, and each page still shows its own rows and what was
// searched after the other page searched.
TEST_F(RecordSearchTest, EachRecordPageShowsOnlyItsOwnResults)
{
    m_dlg->resize(1020, 768);
    m_dlg->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_dlg.get()));
    struct Shown {
        int rows = -1;
        QStringList links;
        QString channel;
    };
    // What the large cell shows: its result table's rows, their visible links, the searched channel.
    const auto shown = [this] {
        Shown out;
        auto* frame = qobject_cast<CSearchResultFrame*>(m_dlg->CellWidget());
        if (!frame || !frame->isVisible())
            return out;
        out.rows = frame->TableWidget()->rowCount();
        for (COpratingCell* cell : frame->TableWidget()->findChildren<COpratingCell*>())
            for (QToolButton* link : {cell->PlayButton(), cell->DownloadButton()})
                if (link && link->isVisible())
                    out.links << link->text();
        out.channel = frame->ChannelLabel()->text();
        return out;
    };
    const auto open = [this](int page) {
        QTest::mouseClick(m_dlg->ToolBox()->Header(page), Qt::LeftButton);
        QCoreApplication::processEvents();
    };
    const QString play = PbTr("Playback.Play");
    const QString download = PbTr("Playback.Download");

    open(PLAYBACK_PAGE_DEVICE);
    Tick(1);
    Search();
    ASSERT_NO_FATAL_FAILURE(Answer(3));
    const Shown device = shown();
    ASSERT_EQ(device.rows, 3);
    EXPECT_EQ(device.links.count(download), 3);
    EXPECT_EQ(device.channel.toStdString(), "Gate:2");

    // The local page before its first query: nothing found yet, and nothing of the device page.
    open(PLAYBACK_PAGE_LOCAL);
    const Shown before = shown();
    EXPECT_EQ(before.rows, 0);
    EXPECT_TRUE(before.links.isEmpty()) << before.links.join(", ").toStdString();
    EXPECT_EQ(before.channel.toStdString(), "");

    // A manual recording of channel 4 in the local index, found by a local query.
    const QDate day(2024, 3, 1);
    const QString path = Folder("records") + "/manual.dav";
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("data");
    }
    const auto at = [&](int hour) { return static_cast<int32_t>(QDateTime(day, QTime(hour, 0)).toSecsSinceEpoch()); };
    RECORD_FILE_INFO file = File(m_device, 3, at(9), at(10), path);
    file.recordType = 4;
    CopyFixedText(file.deviceAddress, m_store->GetDevice(m_device)->Adress);
    ASSERT_TRUE(CStorageInfoThread::Instance()->AddFile(file));
    CLocalRecordSearchWidget* local = m_dlg->LocalSearch();
    local->DateEdit()->setDate(day);
    local->ManualButton()->click();
    QTreeWidgetItem* channel = local->DeviceTree()->topLevelItem(0)->child(3);
    channel->setCheckState(0, Qt::Checked);
    emit local->DeviceTree()->itemClicked(channel, 0);
    QTest::mouseClick(local->SearchButton(), Qt::LeftButton);
    const Shown found = shown();
    EXPECT_EQ(found.rows, 1);
    EXPECT_EQ(found.links, QStringList{play});
    EXPECT_EQ(found.channel.toStdString(), "Gate:4");

    // Back and forth: each page shows its own rows again.
    open(PLAYBACK_PAGE_DEVICE);
    const Shown deviceAgain = shown();
    EXPECT_EQ(deviceAgain.rows, 3);
    EXPECT_EQ(deviceAgain.links.count(download), 3);
    EXPECT_EQ(deviceAgain.channel.toStdString(), "Gate:2");
    open(PLAYBACK_PAGE_LOCAL);
    EXPECT_EQ(shown().rows, 1);
    EXPECT_EQ(shown().channel.toStdString(), "Gate:4");
}

}  // namespace
