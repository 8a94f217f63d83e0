// The live page alone against an embedded simulated DVR:
//
//   orvane_live_page_demo [--channels N] [--screenshot FILE] [--size WxH] [--measure SECONDS]
//                         [--picture bars|busy] [--path lent|packed]
//
// Logs the DVR in as a double click on its tree item would, opens its channels through the
// device menu's "open all on the main stream" into as many windows, and with --screenshot saves a
// picture of the page once every window has drawn video, then quits. With --measure it lets the
// windows run that long once they all show video and prints the frames drawn and refused by the
// windows, the process's CPU time per drawn frame and its peak memory (a measurement of the whole
// path through the page: devsim, adapter, play library, decode, frame delivery, cells). --size
// sets the main stream's picture size (704x576 by default). --picture busy serves a textured,
// moving, noisy picture at camera bit rates (2 Mbit/s at D1, 4 Mbit/s at 1080p) instead of the
// simulator's bars, which cost far less to decode. --path packed measures the path as it was
// before pictures were lent: the play library packs every picture and each window copies it
// whole into its ring, to be scaled when drawn. --measure also prints the latency from the
// simulator handing a picture to its socket until its window draws it (median and 99th
// percentile), and, measured in the same run after the windows closed, what plain decoding of
// the same stream costs, alone and with the conversion of every picture to the cells' size: the
// references the page's cost per frame is read against. The operator data lives in a temporary
// folder removed at exit.
#include "CLatencyProbe.h"
#include "CStampedMediaSource.h"
#include "core/cipher/CCipherKey.h"
#include "core/hub/CRuntimeState.h"
#include "core/hub/ProcessCmd.h"
#include "core/lang/CInitLanguage.h"
#include "core/store/CDataManager.h"
#include "core/store/FixedText.h"
#include "engine/decode/CDecodeChannelManage.h"
#include "engine/decode/CDecodeSoftChannel.h"
#include "engine/render/CWndInfo.h"
#include "engine/render/NewPlayer.h"
#include "engine/router/CLogicMdl.h"
#include "engine/sdk/CSdkManager.h"
#include "liveview/display/CDisplayWidget.h"
#include "liveview/handles/CConfigureHandle.h"
#include "liveview/handles/CRealPlayHandle.h"
#include "liveview/page/CLiveMonitorPage.h"
#include "liveview/tree/CDeviceTreeWidget.h"
#include "panelux/CPanelux.h"
#include "tools/devsim/core/CDeviceSimulator.h"
#include "media/CVideoLoop.h"
#include "media/CVideoLoopCache.h"
#include "media/ReferenceDecode.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

const char* const kUsage =
    "Usage: orvane_live_page_demo [options]\n"
    "The live page alone against an embedded simulated DVR: logs the DVR in from the page's device\n"
    "tree and opens its channels through the tree's menu, one window each.\n"
    "\n"
    "Options:\n"
    "  --channels N        channels opened, 1 to 36 (default 16)\n"
    "  --screenshot FILE   save a picture of the page once every window draws video, then quit\n"
    "                      (drawn off screen without a display)\n"
    "  --size WxH          the main stream's picture size (default 704x576)\n"
    "  --measure SECONDS   let the windows run that long, then print frames drawn and refused, CPU\n"
    "                      time per frame, peak memory and the picture latency\n"
    "  --picture bars|busy the simulator's bars, or a textured, moving picture at camera bit rates\n"
    "  --path lent|packed  pictures lent to the windows (default), or packed and copied as before\n"
    "  -h, --help          this text\n"
    "The operator data lives in a temporary folder removed at exit.\n";

CLiveMonitorPage* g_page = nullptr;

void Dispatch()
{
    CRuntimeState* hub = CRuntimeState::Instance();
    PROCESS_MSG msg;
    while (hub->TakeFirstMessage(&msg) == 0) {
        if (msg.kind == MSG_KIND_REPLY) {
            PROCESS_MSG request;
            if (hub->TakeRequest(msg.id, &request) != 0)
                continue;
            if (request.type >= CMD_CFG_GET && request.type <= CMD_DEC_SET_DIVISION)
                CConfigureHandle::Instance()->OnResult(request, msg);
            else
                CRealPlayHandle::Instance()->OnResult(request, msg);
            if (g_page && request.type == CMD_LOGIN_DEVICE)
                g_page->OnLoginResult(request.Get(MsgLogin::DeviceId), msg.result);
        } else if (msg.kind == MSG_KIND_NOTICE) {
            CRealPlayHandle::Instance()->OnMessage(msg);
            if (g_page)
                g_page->OnLiveNotice(msg);
        }
    }
}

int OnLogicMessage(const MODULE_MSG* msg, void* user)
{
    CRuntimeState::Instance()->PushMessage(msg->msg);
    QMetaObject::invokeMethod(static_cast<QObject*>(user), [] { Dispatch(); }, Qt::QueuedConnection);
    return 0;
}

bool PumpUntil(const std::function<bool()>& done, int ms)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done() && std::chrono::steady_clock::now() < until)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

struct FrameCounts {
    int64_t drawn = 0;
    int64_t dropped = 0;
};
FrameCounts CountFrames()
{
    FrameCounts c;
    for (const CWndInfo* w : NewPlayer::Instance()->findChildren<CWndInfo*>(Qt::FindDirectChildrenOnly)) {
        c.drawn += w->FramesDrawn();
        c.dropped += w->FramesDropped();
    }
    return c;
}
double CpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

int WindowsDrawn(CDisplayWidget* display, int count)
{
    int drawn = 0;
    const QList<CWndInfo*> windows = NewPlayer::Instance()->findChildren<CWndInfo*>(Qt::FindDirectChildrenOnly);
    for (int i = 0; i < count; ++i) {
        const QWidget* cell = static_cast<QWidget*>(display->Grid()->GetHWND(i));
        for (const CWndInfo* w : windows) {
            if (w->Key() && w->Key()->window == cell && w->FramesDrawn() > 0) {
                ++drawn;
                break;
            }
        }
    }
    return drawn;
}

}  // namespace

int main(int argc, char** argv)
{
    // Read before any Qt object exists, so the help works without a display.
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "-h") || !std::strcmp(argv[i], "--help")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
    }
    const bool display = !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
                         !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
    if (!display) {
        bool offscreen = false;
        for (int i = 1; i < argc; ++i)
            offscreen = offscreen || !std::strcmp(argv[i], "--screenshot") || !std::strcmp(argv[i], "--measure");
        if (!offscreen) {
            std::fputs("orvane_live_page_demo: no display (neither DISPLAY nor WAYLAND_DISPLAY is set). Use\n"
                       "--screenshot FILE or --measure SECONDS to run off screen, or run it under xvfb-run.\n",
                       stderr);
            return 1;
        }
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    int channels = 16;
    QString screenshot;
    int measureSeconds = 0;
    QSize size(704, 576);
    devsim::VideoPicture picture = devsim::VideoPicture::Bars;
    bool packedPath = false;
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--channels"))
            channels = std::clamp(args[i + 1].toInt(), 1, 36);
        else if (args[i] == QLatin1String("--screenshot"))
            screenshot = args[i + 1];
        else if (args[i] == QLatin1String("--measure"))
            measureSeconds = std::max(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--path"))
            packedPath = args[i + 1] == QLatin1String("packed");
        else if (args[i] == QLatin1String("--picture"))
            picture = args[i + 1] == QLatin1String("busy") ? devsim::VideoPicture::Busy : devsim::VideoPicture::Bars;
        else if (args[i] == QLatin1String("--size")) {
            const QStringList wh = args[i + 1].split(QLatin1Char('x'));
            if (wh.size() == 2)
                size = QSize(wh[0].toInt(), wh[1].toInt());
        }
    }
    QTextStream err(stderr);

    QTemporaryDir root;
    QDir dir(root.path());
    dir.mkpath(QStringLiteral("User/admin"));
    CCipherKey::LoadOrCreate(root.filePath(QStringLiteral("User/Config.ini")));
    {
        QSettings ini(root.filePath(QStringLiteral("User/Config.ini")), QSettings::IniFormat);
        ini.setValue(QStringLiteral("Basic/Language"), QStringLiteral("English"));
    }
    CInitLanguage::Instance()->Init();
    CInitLanguage::Instance()->LoadLanguage(root.filePath(QStringLiteral("User/Config.ini")));
    CRuntimeState* hub = CRuntimeState::Instance();
    CDataManager* store = CDataManager::Instance();
    store->SetProgramDir(root.filePath(QStringLiteral("bin")));
    store->SetOperator(QStringLiteral("admin"), root.filePath(QStringLiteral("User")));
    {
        QSettings ini(root.filePath(QStringLiteral("User/admin/Config.ini")), QSettings::IniFormat);
        ini.setValue(QStringLiteral("Storage/PicturePath"), root.filePath(QStringLiteral("pictures")));
        ini.setValue(QStringLiteral("Storage/HandleRecordPath"), root.filePath(QStringLiteral("records")));
    }
    store->ReadConfig();

    auto media = std::make_shared<CStampedMediaSource>(picture);
    devsim::CDeviceSimulator simulator(media);
    devsim::DeviceSpec spec;
    spec.name = "dvr1";
    spec.host = "127.0.0.1";
    spec.channels = channels;
    spec.mainWidth = size.width();
    spec.mainHeight = size.height();
    {
        // Encoded before the streams open, so no stream starts late.
        std::vector<devsim::SimStreamShape> shapes;
        for (int c = 0; c < channels; ++c)
            shapes.push_back({c, spec.mainWidth, spec.mainHeight, spec.fps});
        media->Prepare(shapes, static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
    }
    std::string why;
    if (!simulator.AddDevice(spec, why)) {
        err << "the device simulator cannot start: " << QString::fromStdString(why) << Qt::endl;
        return 1;
    }
    DEVICE_INFO d{};
    CopyFixedText(d.DevName, "Sim DVR 1");
    CopyFixedText(d.Adress, "127.0.0.1");
    CopyFixedText(d.UserName, "admin");
    CopyFixedText(d.PassWord, "admin");
    d.Port = simulator.Port("dvr1");
    d.TotalChannel = channels;
    d.DevType = DEVICE_TYPE_DVR;
    d.DevFac = 0;
    d.bIp = DEVICE_LOGIN_IP;
    const int device = store->AddDevice(&d);

    CSdkManager::Instance()->LoadAll();
    NewPlayer::Instance();
    CDecodeChannelManage::Instance()->CreateChannels(80);
    QObject spine;
    hub->GetLogic()->SetUiCallback(&OnLogicMessage, &spine);

    auto page = std::make_unique<CLiveMonitorPage>();
    g_page = page.get();
    page->setWindowTitle(QStringLiteral("Orvane3 live page"));
    page->resize(1280, 800);
    page->Display()->setPageNum(channels <= 16 ? (channels <= 4 ? 4 : (channels <= 9 ? 9 : 16)) : (channels <= 25 ? 25 : 36));
    page->show();

    if (measureSeconds > 0) {
        CDisplayWidget* display = page->Display();
        const int fps = spec.fps;
        const int loopFrames = media->LoopFrames({0, spec.mainWidth, spec.mainHeight, spec.fps});
        // "Open all" fills the windows in channel order from the first.
        CLatencyProbe::Install([display, channels, fps, loopFrames, media](const QWidget* cell) {
            for (int i = 0; i < channels; ++i) {
                if (static_cast<const QWidget*>(display->Grid()->GetHWND(i)) == cell)
                    return CLatencyProbe::Stream{media->StreamStart(i), loopFrames,
                                                 std::chrono::microseconds(1000000 / std::max(1, fps))};
            }
            return CLatencyProbe::Stream{};
        }, packedPath);
        CDecodeSoftChannel::SetLentPlanesWanted(!packedPath);
    }

    CDeviceTreeWidget* tree = page->Tree();
    tree->OnNMDblclkTree1(tree->DeviceItem(device));  // as a double click on the DVR
    int result = 0;
    const int fpsSent = spec.fps;
    QSize cellPicture;          // the cells' drawing area, for the conversion reference
    bool measured = false;
    if (!PumpUntil([&] { return tree->ChannelItem(device, 0) != nullptr; }, 20000)) {
        err << "the DVR did not log in" << Qt::endl;
        result = 1;
    } else {
        tree->RunMenuAction(CDeviceTreeWidget::MenuOpenAllMain, device, 0, CDeviceTreeWidget::NodeDevice);
        if (measureSeconds > 0) {
            if (!PumpUntil([&] { return WindowsDrawn(page->Display(), channels) == channels; }, 60000))
                err << "not every window drew video in time" << Qt::endl;
            CLatencyProbe::Restart();
            const FrameCounts before = CountFrames();
            const double cpuBefore = CpuSeconds();
            QElapsedTimer wall;
            wall.start();
            {
                // Sleep in the event loop: a polling wait would spin and count as the page's CPU.
                QEventLoop wait;
                QTimer::singleShot(measureSeconds * 1000, &wait, &QEventLoop::quit);
                wait.exec();
            }
            const FrameCounts after = CountFrames();
            const double cpu = CpuSeconds() - cpuBefore;
            const double seconds = static_cast<double>(wall.elapsed()) / 1000.0;
            const int64_t drawn = after.drawn - before.drawn;
            rusage u{};
            getrusage(RUSAGE_SELF, &u);
            QTextStream out(stdout);
            double load[1] = {-1.0};
            getloadavg(load, 1);
            out << QString::asprintf("%d windows of %dx%d, %s path: %.1f frames/s drawn of %d sent, %lld refused, %.3f ms "
                                     "CPU per drawn frame (%.0f%% of one core), peak memory %ld MB, load average %.1f\n",
                                     channels, size.width(), size.height(), packedPath ? "packed" : "lent",
                                     static_cast<double>(drawn) / seconds,
                                     channels * fpsSent, static_cast<long long>(after.dropped - before.dropped),
                                     drawn > 0 ? cpu * 1000.0 / static_cast<double>(drawn) : 0.0, 100.0 * cpu / seconds,
                                     u.ru_maxrss / 1024, load[0]);
            // The renderer draws inside a 2-pixel border.
            cellPicture = static_cast<QWidget*>(page->Display()->Grid()->GetHWND(0))->size() - QSize(4, 4);
            measured = true;
            const CLatencyProbe::Figures latency = CLatencyProbe::Take();
            out << QString::asprintf("  %s picture: latency from devsim's socket to the window's drawing: median %.1f ms, "
                                     "99th percentile %.1f ms (%zu pictures; %zu drawn pictures without a readable number)\n",
                                     picture == devsim::VideoPicture::Busy ? "busy" : "bars", latency.medianMs,
                                     latency.p99Ms, latency.samples, latency.unreadable);
        } else if (!screenshot.isEmpty()) {
            if (!PumpUntil([&] { return WindowsDrawn(page->Display(), channels) == channels; }, 30000))
                err << "not every window drew video in time" << Qt::endl;
            PumpUntil([] { return false; }, 500);  // the tree's icons and the cells settle
            if (!page->grab().save(screenshot, "PNG")) {
                err << "cannot write " << screenshot << Qt::endl;
                result = 1;
            }
        } else {
            QObject::connect(&app, &QApplication::lastWindowClosed, &app, &QApplication::quit);
            app.exec();
        }
    }

    for (int i = 0; i < CRuntimeState::kLiveWindows; ++i)
        CRealPlayHandle::Instance()->StopWindow(i);
    PumpUntil([hub] { return hub->PendingRequestCount() == 0; }, 10000);
    g_page = nullptr;
    hub->ReleaseLogic();
    PROCESS_MSG leftover;
    while (hub->TakeFirstMessage(&leftover) == 0) {
    }
    CDecodeChannelManage::Release();
    PumpUntil([] { return NewPlayer::Instance()->WindowCount() == 0; }, 5000);
    if (measured) {
        // The references, on the bytes devsim sent, now that nothing else of this process runs.
        const auto loop = devsim::CVideoLoopCache::Shared().Get(media->ParamsOf({0, spec.mainWidth, spec.mainHeight, spec.fps}));
        if (loop.loop) {
            std::vector<std::vector<uint8_t>> pictures;
            for (int i = 0; i < loop.loop->FrameCount(); ++i)
                pictures.push_back(*loop.loop->Frame(i).data);
            const double plain = devsim::PlainDecodeSecondsPerPicture(pictures, devsim::VideoCodec::H264, channels);
            const double conv = devsim::PlainDecodeSecondsPerPicture(pictures, devsim::VideoCodec::H264, channels,
                                                                     cellPicture.width(), cellPicture.height());
            QTextStream(stdout) << QString::asprintf(
                "  references on the same stream, %d decoders: plain decode %.3f ms per picture, decode + conversion "
                "to %dx%d %.3f ms per picture\n",
                channels, plain * 1000.0, cellPicture.width(), cellPicture.height(), conv * 1000.0);
        }
    }
    page.reset();
    CLatencyProbe::Uninstall();
    CSdkManager::Release();
    CRealPlayHandle::Release();
    CRuntimeState::Release();
    CDataManager::Release();
    CCipherKey::Clear();
    return result;
}
