// The playback window end to end: devsim devices through the real engine, the run tree's
// Qarnsdk and play library, the playback handle and the window's own reply handling, driven by
// clicks as an operator would. devsim numbers its pictures here (ten-second loops), so a grab
// of a cell tells which picture of the device's stream the cell shows.
#pragma once

#include "../liveview/LivePageFixture.h"

#if defined(ORVANE_ENGINE_E2E)

#include "core/db/CStorageInfoThread.h"
#include "core/lang/CInitLanguage.h"
#include "core/task/CTaskParamManager.h"
#include "core/util/CClock.h"
#include "engine/decode/CDecodeChannelManage.h"
#include "liveview/handles/CPlayBackHandle.h"
#include "media/CFrameCode.h"
#include "panelux/CPanelux.h"
#include "platform/playapi/playapi.h"
#include "playback/dialog/CPlayBackDlg.h"
#include "playback/download/CDownloadList.h"
#include "playback/download/CDownloadListItem.h"
#include "playback/search/CDevRecordSearchWidget.h"
#include "playback/search/CLocalRecordSearchWidget.h"
#include "playback/search/CSearchResultFrame.h"
#include "shell/widgets/CMyToolBox.h"
#include "tests/support/TestWait.h"
#include "tools/devsim/core/CEncodedMediaSource.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QSlider>
#include <QTableWidget>
#include <QTest>
#include <QTimeEdit>
#include <QToolButton>
#include <QTreeWidget>

#include <condition_variable>
#include <mutex>
#include <optional>

class PlaybackDevsimTest : public LivePageFixture {
protected:
    static constexpr int kLoopSeconds = 10;
    static constexpr int kFps = 25;  // devsim's default frame rate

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
            if (request.type == CMD_PB_STOP && (request.Get(MsgPlayback::PlaybackKind) == DOWNLOAD_BY_FILE ||
                                                request.Get(MsgPlayback::PlaybackKind) == DOWNLOAD_BY_TIME))
                HoldStopAnswer();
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
        // Numbered pictures: picture i of a playback carries the number i modulo the loop.
        m_media = std::make_shared<devsim::CEncodedMediaSource>(kLoopSeconds);
        m_simulator = std::make_unique<devsim::CDeviceSimulator>(m_media);
        m_device = AddSimDevice("dvr1", 4);
        if (m_withLivePage) {
            // The live page's tree learns of a login only from its notice: it logs in itself.
            MakePage();
            ASSERT_NO_FATAL_FAILURE(LogInFromTree(m_device));
        } else {
            CRealPlayHandle::Instance()->LoginDevice(m_device);
        }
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
        HoldDownloadStopAnswers(false);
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
    // While on, the answer to a download's stop waits on the pump thread until it is turned off,
    // as an answer does when the engine's playback module is busy: what the window shows
    // meanwhile is what it shows before the file is closed.
    void HoldDownloadStopAnswers(bool on)
    {
        {
            std::lock_guard lock(m_holdMutex);
            m_holdStops = on;
        }
        m_holdChanged.notify_all();
    }
    // True once a download's stop answer is being held.
    bool StopAnswerHeld()
    {
        std::lock_guard lock(m_holdMutex);
        return m_stopHeld;
    }
    void HoldStopAnswer()
    {
        std::unique_lock lock(m_holdMutex);
        if (!m_holdStops)
            return;
        m_stopHeld = true;
        m_holdChanged.wait(lock, [this] { return !m_holdStops; });
    }

    // Steps the process clock a second at a time until `done`.
    bool AdvanceUntil(const std::function<bool()>& done, int maxSeconds = 90)
    {
        return testwait::StepUntil([this] { m_clock.Advance(1000); }, done, maxSeconds);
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
    QTableWidget* LocalTable() { return m_dlg->LocalResultFrame()->TableWidget(); }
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

    // Encodes the channels' loops now: devsim encodes a loop on its first use, before it
    // answers, and a client gives up on an answer that takes longer than two seconds.
    void PreparePictures(std::initializer_list<int> channels)
    {
        const devsim::DeviceSpec device;  // the main stream's shape of devsim's devices
        std::vector<devsim::SimStreamShape> shapes;
        for (int channel : channels)
            shapes.push_back({channel, device.mainWidth, device.mainHeight, device.fps});
        m_media->Prepare(shapes, 2);
    }

    // The number devsim burnt into the picture a cell shows, from a grab of the cell scaled back
    // to the stream's size; -1 when none reads.
    int ShownNumber(int w)
    {
        QWidget* cell = Cell(w);
        if (!cell)
            return -1;
        const devsim::DeviceSpec device;
        const QImage image = cell->grab()
                                 .toImage()
                                 .scaled(device.mainWidth, device.mainHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                 .convertToFormat(QImage::Format_Grayscale8);
        return devsim::CFrameCode::Read(image.constBits(), static_cast<int>(image.bytesPerLine()), image.width(),
                                        image.height());
    }
    // The time of the picture the window's decode channel shows; 0 when there is none.
    static std::time_t ShownTime(int w)
    {
        CDecodeChannel* channel = CDecodeChannelManage::Instance()->GetChannel(CDecodeChannelManage::kPlaybackPortBase + w);
        int32_t f[6] = {};
        int32_t written = 0;
        if (!channel || !channel->IsOpen() ||
            !channel->QueryInfo(PLAYAPI_QUERY_FRAME_TIME, reinterpret_cast<char*>(f), sizeof f, &written))
            return 0;
        return QDateTime(QDate(f[0], f[1], f[2]), QTime(f[3], f[4], f[5])).toSecsSinceEpoch();
    }
    // The device's latest playback of a channel: its opening line in devsim's log.
    std::optional<devsim::SimPlaybackEvent> Session(int channel)
    {
        std::optional<devsim::SimPlaybackEvent> last;
        for (const auto& e : Log())
            if (e.control == -1 && e.channel == channel)
                last = e;
        return last;
    }
    // What the device's latest playback of `channel` did after it opened.
    std::vector<devsim::SimPlaybackEvent> Controls(int channel)
    {
        std::vector<devsim::SimPlaybackEvent> controls;
        const auto session = Session(channel);
        for (const auto& e : Log())
            if (session && e.session == session->session && e.control >= 0)
                controls.push_back(e);
        return controls;
    }
    // Which picture of the device's latest playback of `channel` cell w shows: picture i
    // carries the time begin + i / fps and the number i modulo the loop. The window's time is
    // that of the newest picture decoded, which the drawn one trails: by a picture or two at
    // normal speed, by seconds when a slowed playback works off what came at double speed on a
    // busy machine. So the drawn picture is the latest of the loop's last seconds that carries
    // its number; -1 while the cell shows no number or no picture of this playback.
    int64_t ShownFrame(int w, int channel)
    {
        const auto session = Session(channel);
        const int number = ShownNumber(w);
        const std::time_t t = ShownTime(w);
        if (!session || number < 0 || t < session->begin || t >= session->end)
            return -1;
        for (int64_t second = t - session->begin; second >= 0 && second > t - session->begin - kLoopSeconds; --second)
            if (number / kFps == second % kLoopSeconds)
                return second * kFps + number % kFps;
        return -1;
    }
    // Waits until cell w shows a picture of the device's latest playback of `channel`.
    int64_t WaitShownFrame(int w, int channel)
    {
        int64_t frame = -1;
        WaitUntil([&] { return (frame = ShownFrame(w, channel)) >= 0; });
        return frame;
    }

    // The cell's frame (its title bar, tool bars and picture).
    QWidget* CellFrame(int w)
    {
        for (QWidget* p = Cell(w); p; p = p->parentWidget())
            if (p->objectName() == QLatin1String("CVideoWidget"))
                return p;
        return nullptr;
    }
    template <class T>
    T* CellChild(int w, const char* name)
    {
        QWidget* frame = CellFrame(w);
        return frame ? frame->findChild<T*>(QLatin1String(name)) : nullptr;
    }
    // A click into the picture makes the cell the active one and shows its tool bars.
    void ActivateCell(int w)
    {
        QTest::mouseMove(Cell(w));
        QTest::mouseClick(Cell(w), Qt::LeftButton);
        ASSERT_TRUE(WaitUntil([&] { return CellChild<QWidget>(w, "playToolBar")->isVisible(); })) << "no tool bar";
    }
    void ClickCellButton(int w, const char* name)
    {
        ASSERT_NO_FATAL_FAILURE(ActivateCell(w));
        QToolButton* button = CellChild<QToolButton>(w, name);
        ASSERT_NE(button, nullptr) << name;
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // Drags the cell's position slider to a per mille value and lets it go.
    void SeekCell(int w, int perMille)
    {
        ASSERT_NO_FATAL_FAILURE(ActivateCell(w));
        QSlider* slider = CellChild<QSlider>(w, "positionSlider");
        ASSERT_NE(slider, nullptr);
        slider->setSliderDown(true);
        slider->setValue(perMille);
        slider->setSliderDown(false);
    }
    QString SpeedText(int w) { return CellChild<QLabel>(w, "speedLabel")->text(); }

    bool m_withLivePage = false;  // set before SetUp: the live page is made and logs the device in
    std::shared_ptr<devsim::CEncodedMediaSource> m_media;
    int m_device = 0;
    std::unique_ptr<CPlayBackDlg> m_dlg;
    std::atomic<CPlayBackDlg*> m_dlgForPump{nullptr};
    std::mutex m_holdMutex;
    std::condition_variable m_holdChanged;
    bool m_holdStops = false;  // guarded by m_holdMutex
    bool m_stopHeld = false;   // guarded by m_holdMutex
    CDevRecordSearchWidget* m_search = nullptr;
    CScriptedPrompts m_prompts;
    CManualClock m_clock;
    CClockOverride m_clockOverride{m_clock};
};

#endif
