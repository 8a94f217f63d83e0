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
#include "engine/playback/PlaybackTypes.h"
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
#include "playback/search/SearchTree.h"
#include "shell/widgets/CMyToolBox.h"
#include "shell/widgets/CToolBoxItem.h"
#include "tests/support/DeviceLogin.h"
#include "tests/support/TestWait.h"
#include "tools/devsim/core/CEncodedMediaSource.h"
#include "tools/devsim/media/CTestPattern.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableWidget>
#include <QTest>
#include <QTimeEdit>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <condition_variable>
#include <limits>
#include <map>
#include <mutex>
#include <numeric>
#include <optional>
#include <tuple>

class PlaybackDevsimTest : public LivePageFixture {
protected:
    static constexpr int kLoopSeconds = 10;
    static constexpr int kFps = 25;  // devsim's default frame rate

    void SetUp() override
    {
        // The process clock moves when the test says so (playback ends are timed by it); it
        // starts at the real time, so recordings and searches are of today.
        m_clock.SetUtcMs(QDateTime::currentMSecsSinceEpoch());
        m_yesterday = QDate::currentDate().addDays(-1);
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
            if (notice.type == NOTICE_PLAYBACK_EVENT && notice.Get(MsgPlaybackEvent::Event) == PLAYBACK_EVENT_POSITION &&
                notice.Get(MsgPlaybackEvent::Value) == kPlaybackFinished &&
                (notice.Get(MsgPlaybackEvent::PlaybackKind) == DOWNLOAD_BY_FILE ||
                 notice.Get(MsgPlaybackEvent::PlaybackKind) == DOWNLOAD_BY_TIME))
                HoldDownloadEnd();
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
            ASSERT_TRUE(testlogin::LogIn(m_device));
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
        HoldDownloadEnds(false);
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

    // While on, a download's report that all has come waits on the pump thread until it is turned
    // off: the download list stops a download only once it hears that, so the download holds its
    // device channel in the engine meanwhile, as a long download does.
    void HoldDownloadEnds(bool on)
    {
        {
            std::lock_guard lock(m_holdMutex);
            m_holdEnds = on;
        }
        m_holdChanged.notify_all();
    }
    // True once a download's report that all has come is being held.
    bool DownloadEndHeld()
    {
        std::lock_guard lock(m_holdMutex);
        return m_endHeld;
    }
    void HoldDownloadEnd()
    {
        std::unique_lock lock(m_holdMutex);
        if (!m_holdEnds)
            return;
        m_endHeld = true;
        m_holdChanged.wait(lock, [this] { return !m_holdEnds; });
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
        m_search->DateBegin()->setDate(m_yesterday);
        m_search->DateEnd()->setDate(m_yesterday);
        m_dlg->ToolBox()->setCurrentItem(PLAYBACK_PAGE_DEVICE);
        QTest::mouseClick(m_search->SearchButton(), Qt::LeftButton);
        ASSERT_TRUE(WaitUntil([&] { return m_search->SearchButton()->isEnabled(); }, 60000)) << "the search never ended";
    }
    std::time_t DayBegin() const { return QDateTime(m_yesterday, QTime(0, 0)).toSecsSinceEpoch(); }
    std::time_t DayEnd() const { return QDateTime(m_yesterday, QTime(23, 59, 59)).toSecsSinceEpoch(); }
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

    // A click on the tick box of an item of a list or tree, where the view draws it; fails
    // when the click did not turn the tick.
    static void ClickTickBox(QAbstractItemView* view, const QModelIndex& index)
    {
        view->scrollTo(index);
        QStyleOptionViewItem option;
        option.initFrom(view->viewport());
        option.rect = view->visualRect(index);
        option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
        option.text = index.data().toString();
        option.checkState = index.data(Qt::CheckStateRole).value<Qt::CheckState>();
        const QRect box = view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, view);
        const Qt::CheckState before = option.checkState;
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, box.center());
        ASSERT_NE(index.data(Qt::CheckStateRole).value<Qt::CheckState>(), before) << "the click missed the tick box";
    }
    // Ticks or unticks a channel in the device tree as a person does: the device opened, then a
    // click on the channel's tick box.
    void ClickChannelTick(int device, int channel)
    {
        QTreeWidget* tree = m_search->DeviceTree();
        QTreeWidgetItem* deviceItem = nullptr;
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            if (tree->topLevelItem(i)->data(0, SearchTree::kRoleId).toInt() == device)
                deviceItem = tree->topLevelItem(i);
        ASSERT_NE(deviceItem, nullptr) << "device " << device << " is not in the tree";
        ASSERT_GT(deviceItem->childCount(), channel);
        if (!deviceItem->isExpanded()) {
            // The arrow left of the device's name opens it.
            const QRect row = tree->visualItemRect(deviceItem);
            QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier,
                              QPoint(row.left() - tree->indentation() / 2, row.center().y()));
        }
        ASSERT_TRUE(deviceItem->isExpanded()) << "the device did not open";
        QTreeWidgetItem* item = deviceItem->child(channel);
        ASSERT_NO_FATAL_FAILURE(ClickTickBox(tree, tree->indexFromItem(item)));
    }
    // Turns the multi-channel box by a click on its tick.
    void ClickMultiChannel()
    {
        QCheckBox* box = m_search->MultiCheck();
        QStyleOptionButton option;
        option.initFrom(box);
        const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
        const bool before = box->isChecked();
        QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, indicator.center());
        ASSERT_NE(box->isChecked(), before) << "the click missed the multi-channel box";
    }
    void ClickRowTick(int row) { ASSERT_NO_FATAL_FAILURE(ClickTickBox(Table(), Table()->model()->index(row, 0))); }
    // Opens a section of the tool box by its header.
    void OpenSection(int page) { QTest::mouseClick(m_dlg->ToolBox()->Header(page), Qt::LeftButton); }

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
    // The channel whose label ("CH 01" ...) devsim burnt into the picture cell w shows: the cell
    // compared with devsim's own picture of each channel, drawn at the cell's size, where those
    // pictures differ (the label's digits); -1 when no channel's picture matches clearly.
    int ShownChannel(int w, int channels = 4)
    {
        QWidget* cell = Cell(w);
        if (!cell || channels < 2)
            return -1;
        const QImage shown = cell->grab().toImage().convertToFormat(QImage::Format_Grayscale8);
        std::vector<QImage>& pictures = m_channelPictures[{shown.width(), shown.height(), channels}];
        if (pictures.empty()) {
            const devsim::DeviceSpec device;
            for (int c = 0; c < channels; ++c) {
                const devsim::YuvPicture picture =
                    devsim::CTestPattern(device.mainWidth, device.mainHeight, device.fps, 1, c).Render(0);
                const QImage luma(picture.Y().data(), picture.Width(), picture.Height(), picture.Width(),
                                  QImage::Format_Grayscale8);
                pictures.push_back(luma.scaled(shown.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
            }
        }
        // Where the channels' pictures differ: the digits of their labels.
        std::vector<QPoint> digits;
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x) {
                int low = 255;
                int high = 0;
                for (const QImage& p : pictures) {
                    low = std::min(low, int(p.constScanLine(y)[x]));
                    high = std::max(high, int(p.constScanLine(y)[x]));
                }
                if (high - low >= 128)
                    digits.emplace_back(x, y);
            }
        }
        // The cell may draw the picture a few pixels off its own corner: each channel's
        // picture counts at the shift where it matches best.
        constexpr int kShift = 4;
        std::vector<double> distance(pictures.size(), std::numeric_limits<double>::max());
        for (int dy = -kShift; dy <= kShift; ++dy) {
            for (int dx = -kShift; dx <= kShift; ++dx) {
                for (size_t c = 0; c < pictures.size(); ++c) {
                    double sum = 0;
                    for (const QPoint& at : digits) {
                        const int x = std::clamp(at.x() + dx, 0, shown.width() - 1);
                        const int y = std::clamp(at.y() + dy, 0, shown.height() - 1);
                        const int drawn = pictures[c].constScanLine(at.y())[at.x()];
                        sum += std::abs(int(shown.constScanLine(y)[x]) - drawn);
                    }
                    distance[c] = std::min(distance[c], sum);
                }
            }
        }
        const int differing = static_cast<int>(digits.size());
        if (differing == 0)
            return -1;
        std::vector<size_t> order(distance.size());
        std::iota(order.begin(), order.end(), size_t{0});
        std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return distance[a] < distance[b]; });
        const double best = distance[order[0]] / differing;
        const double next = distance[order[1]] / differing;
        return best < 56 && next > 1.5 * best ? static_cast<int>(order[0]) : -1;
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

    // devsim's picture of each channel at a cell's size: width, height, channels.
    std::map<std::tuple<int, int, int>, std::vector<QImage>> m_channelPictures;
    bool m_withLivePage = false;  // set before SetUp: the live page is made and logs the device in
    std::shared_ptr<devsim::CEncodedMediaSource> m_media;
    int m_device = 0;
    std::unique_ptr<CPlayBackDlg> m_dlg;
    std::atomic<CPlayBackDlg*> m_dlgForPump{nullptr};
    std::mutex m_holdMutex;
    std::condition_variable m_holdChanged;
    bool m_holdStops = false;  // guarded by m_holdMutex
    bool m_stopHeld = false;   // guarded by m_holdMutex
    bool m_holdEnds = false;   // guarded by m_holdMutex
    bool m_endHeld = false;    // guarded by m_holdMutex
    CDevRecordSearchWidget* m_search = nullptr;
    CScriptedPrompts m_prompts;
    CManualClock m_clock;
    CClockOverride m_clockOverride{m_clock};
    // The day before the test began: the day searched, the same one however long the test runs,
    // also over midnight, and wholly within devsim's days of records at any hour.
    QDate m_yesterday;
};

#endif
