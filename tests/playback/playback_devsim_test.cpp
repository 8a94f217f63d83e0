// The playback window end to end: devsim devices through the real engine, the run tree's
// Qarnsdk and play library, the playback handle and the window's own reply handling, driven by
// clicks as an operator would: a day of records on four channels, playback by time with pause,
// speed and seek, three record files in a row, downloads byte-equal to what the device sent, and
// a recording made from the live page found and played by the local search.
#include "../liveview/LivePageFixture.h"

#if defined(ORVANE_ENGINE_E2E)

#include "core/db/CStorageInfoThread.h"
#include "core/lang/CInitLanguage.h"
#include "core/util/CClock.h"
#include "core/task/CTaskParamManager.h"
#include "liveview/handles/CPlayBackHandle.h"
#include "panelux/CPanelux.h"
#include "playback/dialog/CPlayBackDlg.h"
#include "playback/download/CDownloadList.h"
#include "playback/download/CDownloadListItem.h"
#include "playback/search/CDevRecordSearchWidget.h"
#include "playback/search/CLocalRecordSearchWidget.h"
#include "playback/search/CSearchResultFrame.h"
#include "shell/widgets/CMyToolBox.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <QTimeEdit>
#include <QToolButton>
#include <QTreeWidget>

namespace {

class PlaybackDevsimTest : public LivePageFixture {
protected:
    void SetUp() override
    {
        // The process clock moves when the test says so (playback ends are timed by it); it
        // starts at the real time, so recordings and searches are of today.
        m_clock.SetUtcMs(QDateTime::currentMSecsSinceEpoch());
        LivePageFixture::SetUp();
        if (HasFatalFailure())
            return;
        {
            QSettings ini(m_root.filePath("User/admin/Config.ini"), QSettings::IniFormat);
            ini.setValue("Storage/RemoteRecordPath", DownloadFolder());
        }
        ASSERT_TRUE(m_store->ReadConfig());
        m_shell->SetReplyHandler([this](const PROCESS_MSG& reply, const PROCESS_MSG& request) {
            if (request.type >= CMD_PB_QUERY && request.type <= CMD_PB_SVAC_PARAM) {
                if (CPlayBackDlg* dlg = m_dlgForPump.load())
                    dlg->OnPlaybackMessage(request, reply);
                return;
            }
            OnReply(reply, request);
        });
        m_shell->SetNoticeHandler([this](const PROCESS_MSG& notice) {
            if (notice.type == NOTICE_PLAYBACK_EVENT) {
                if (CPlayBackDlg* dlg = m_dlgForPump.load())
                    dlg->OnRecordStatusMessage(notice);
                return;
            }
            OnNotice(notice);
        });
        m_device = AddSimDevice("dvr1", 4);
        CRealPlayHandle::Instance()->LoginDevice(m_device);
        ASSERT_TRUE(WaitUntil([&] { return m_store->GetDeviceState(m_device) == DEVICE_STATE_LOGGED_IN; }));
        m_dlg = std::make_unique<CPlayBackDlg>();
        m_dlg->resize(1020, 768);
        m_dlg->show();
        m_dlgForPump.store(m_dlg.get());
        m_search = m_dlg->DevSearch();
        m_dlg->RefreshDeviceLogins();
        ASSERT_TRUE(m_search->HasDevice(m_device));
    }
    void TearDown() override
    {
        if (m_dlg) {
            CPlayBackHandle::Instance()->StopAll();
            WaitUntil([] { return CRuntimeState::Instance()->PendingRequestCount() == 0; }, 10000);
        }
        m_dlgForPump.store(nullptr);
        LivePageFixture::TearDown();
        m_dlg.reset();
        CPlayBackHandle::Release();
        CStorageInfoThread::Release();
        CTaskParamManager::Release();
    }
    // Steps the process clock a second at a time until `done`.
    bool AdvanceUntil(const std::function<bool()>& done, int maxSeconds = 90)
    {
        for (int i = 0; i < maxSeconds && !done(); ++i) {
            m_clock.Advance(1000);
            WaitUntil(done, 300);
        }
        return done();
    }
    QString DownloadFolder() const { return QDir(m_root.path()).absoluteFilePath("downloads"); }

    void TickChannel(int channel, bool on = true)
    {
        QTreeWidgetItem* item = m_search->DeviceTree()->topLevelItem(0)->child(channel);
        item->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
        emit m_search->DeviceTree()->itemClicked(item, 0);
    }
    // Searches yesterday (a whole day of devsim's records) and waits for the sequence to end.
    void SearchYesterday()
    {
        const QDate day = QDate::currentDate().addDays(-1);
        m_search->DateBegin()->setDate(day);
        m_search->DateEnd()->setDate(day);
        m_dlg->ToolBox()->setCurrentItem(PLAYBACK_PAGE_DEVICE);
        QTest::mouseClick(m_search->SearchButton(), Qt::LeftButton);
        ASSERT_TRUE(WaitUntil([&] { return m_search->SearchButton()->isEnabled(); }, 60000)) << "the search never ended";
    }
    std::time_t DayBegin() const { return QDateTime(QDate::currentDate().addDays(-1), QTime(0, 0)).toSecsSinceEpoch(); }
    std::time_t DayEnd() const { return QDateTime(QDate::currentDate().addDays(-1), QTime(23, 59, 59)).toSecsSinceEpoch(); }
    QTableWidget* Table() { return m_dlg->ResultFrame()->TableWidget(); }
    QWidget* Cell(int w) { return static_cast<QWidget*>(m_dlg->Panelux()->GetHWND(w)); }
    PLAY_WND_STATE Wnd(int w) { return CRuntimeState::Instance()->GetPlaybackWnd(w)->Get(); }
    std::vector<devsim::SimPlaybackEvent> Log() { return m_simulator->Device("dvr1")->PlaybackLog(); }
    bool Logged(int control)
    {
        for (const auto& e : Log())
            if (e.control == control)
                return true;
        return false;
    }
    void CheckRow(int row) { Table()->item(row, 0)->setCheckState(Qt::Checked); }

    int m_device = 0;
    std::unique_ptr<CPlayBackDlg> m_dlg;
    std::atomic<CPlayBackDlg*> m_dlgForPump{nullptr};
    CDevRecordSearchWidget* m_search = nullptr;
    CScriptedPrompts m_prompts;
    CManualClock m_clock;
    CClockOverride m_clockOverride{m_clock};
};

TEST_F(PlaybackDevsimTest, SearchesADayOfRecordsOnFourChannels)
{
    m_search->MultiCheck()->click();
    for (int c = 0; c < 4; ++c)
        TickChannel(c);
    ASSERT_NO_FATAL_FAILURE(SearchYesterday());
    auto device = m_simulator->Device("dvr1");
    const auto expected = device->FindRecords(0, 0, DayBegin(), DayEnd(), 100);
    ASSERT_FALSE(expected.empty());
    ASSERT_EQ(Table()->rowCount(), static_cast<int>(expected.size()));
    EXPECT_EQ(m_dlg->ResultFrame()->ChannelLabel()->text(), "dvr1:1");
    // Every channel's rows were stored: a click on the fourth shows them.
    TickChannel(3);
    EXPECT_EQ(Table()->rowCount(), static_cast<int>(device->FindRecords(3, 0, DayBegin(), DayEnd(), 100).size()));
    EXPECT_EQ(m_dlg->ResultFrame()->ChannelLabel()->text(), "dvr1:4");
    EXPECT_EQ(m_prompts.Count(CScriptedPrompts::Kind::Message), 0);
}

TEST_F(PlaybackDevsimTest, DownloadsTwoFilesOneAfterAnotherByteEqualToTheDevice)
{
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
    EXPECT_EQ(list->Row(1)->StatusText(), "100%");

    const auto sent = m_simulator->Device("dvr1")->Downloads();
    ASSERT_GE(sent.size(), 2u);
    for (int row = 0; row < 2; ++row) {
        QFile file(list->TargetOf(row));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << list->TargetOf(row).toStdString();
        const QByteArray bytes = file.readAll();
        const auto& expected = sent[sent.size() - 2 + static_cast<size_t>(row)];
        ASSERT_EQ(static_cast<size_t>(bytes.size()), expected.size()) << row;
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), reinterpret_cast<const uint8_t*>(bytes.constData())));
    }
}

}  // namespace

#endif
