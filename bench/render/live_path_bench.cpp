// The live picture path under load: N windows of devsim streams (704x576 main, 352x288 sub or
// 1920x1080, 25 fps) in a 1920x1080 grid, offscreen, for a fixed time, through the real path:
// play library -> decode channel -> NewPlayer -> DDrawRander -> widget. In the same run, plain
// libavcodec decodes the same streams. Reports CPU per displayed frame against CPU per plainly
// decoded frame, against plain decoding plus the conversion of every picture to the cell's size
// (what any display must add), and against the play library alone (decoding into channels
// without windows); frames displayed against frames received, and peak memory. The output
// starts with what each reference includes.
//
//   live_path_bench [--seconds S] [--windows 1,16,36] [--size main|sub|1080p|both|all]
//                   [--picture bars|busy] [--path lent|packed|both] [--live-only 1]
//                   [--cell WxH]
//
// --picture busy encodes devsim's busy picture (texture, motion, noise) at camera rates (2 Mbit/s
// at D1, 4 Mbit/s at 1080p) instead of the bars. --path packed runs the path as it was before
// pictures were lent: the play library packs every picture into its callback buffer and the
// window copies it whole into its ring, to be scaled when drawn; lent (the default) takes the
// decoder's planes and keeps them in the ring already scaled to the cell; both runs the two.
// --live-only 1 runs the live path alone (no references), for profilers. --cell WxH sizes the
// screen so that every cell draws its picture at WxH, to set this path beside the live page's
// demo, whose cells are smaller than a 1920x1080 screen's.
#include "TestStreamEncoder.h"

#include "engine/decode/CDecodeChannelManage.h"
#include "engine/decode/CDecodeSoftChannel.h"
#include "engine/decode/CPlaySdks.h"
#include "engine/play/CPlaySdk.h"
#include "engine/render/CWndInfo.h"
#include "engine/render/DDrawRander.h"
#include "engine/render/NewPlayer.h"
#include "media/CBusyPattern.h"
#include "media/CTestPattern.h"
#include "media/CVideoEncoder.h"
#include "media/ReferenceDecode.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGridLayout>
#include <QSize>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace {

constexpr int kLoopPictures = 250;  // 10 s of stream, repeated
constexpr int kFps = 25;

struct Stream {
    const char* name;
    int width;
    int height;
    int kbps;
    std::vector<std::vector<uint8_t>> framed;   // what an adapter hands over, picture by picture
    std::vector<std::vector<uint8_t>> payloads; // Annex B, for plain decoding
};

Stream MakeStream(const char* name, int width, int height, int kbps, bool busy)
{
    Stream s{name, width, height, kbps, {}, {}};
    const devsim::CTestPattern pattern(width, height, kFps, kLoopPictures, 0);
    std::optional<devsim::CBusyPattern> busyPattern;
    if (busy)
        busyPattern.emplace(width, height, kLoopPictures);
    devsim::VideoEncoderSettings settings;
    settings.width = width;
    settings.height = height;
    settings.fps = kFps;
    settings.gopLength = kFps;
    settings.bitrateKbps = kbps;
    std::string error;
    auto encoder = devsim::CVideoEncoder::Open(settings, &error);
    if (!encoder) {
        std::fprintf(stderr, "no encoder: %s\n", error.c_str());
        return s;
    }
    std::vector<devsim::EncodedPicture> encoded;
    for (int i = 0; i < kLoopPictures; ++i) {
        devsim::YuvPicture picture = pattern.Render(i);
        if (busyPattern)
            busyPattern->Render(i, picture.Planes());
        encoder->Encode(picture.Planes(), encoded, &error);
    }
    encoder->Flush(encoded, &error);
    testing_playapi::StreamSpec spec;
    spec.width = width;
    spec.height = height;
    spec.fps = kFps;
    for (const auto& e : encoded) {
        testing_playapi::EncodedPicture p;
        p.key = e.key;
        p.payload = e.bytes;
        s.framed.push_back(testing_playapi::FramePicture(spec, p));
        s.payloads.push_back(e.bytes);
    }
    return s;
}

double ProcessCpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

long PeakMemoryMb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024;
}

class OneLibrary final : public CPlaySdks::Source {
public:
    explicit OneLibrary(CPlaySdk* sdk) : m_sdk(sdk) {}
    CPlaySdk* Get(int index) override { return index == 0 ? m_sdk : nullptr; }
    int IndexFor(int) override { return -1; }
    std::vector<CPlaySdk*> All() override { return {m_sdk}; }

private:
    CPlaySdk* m_sdk;
};

// The drawing as it was before pictures were lent: the renderer takes whole pictures and
// scales them itself when it draws.
class WholePictureRander final : public DDrawRander {
public:
    bool WantsScaledPictures(int*, int*) override { return false; }
    static std::unique_ptr<VideoRender> Make(int, CWndInfo*) { return std::make_unique<WholePictureRander>(); }
};

// Chooses the old or the new path for the channels and windows made while it lives.
class PathChoice {
public:
    explicit PathChoice(bool packed)
    {
        CDecodeSoftChannel::SetLentPlanesWanted(!packed);
        CWndInfo::SetRendererFactory(packed ? &WholePictureRander::Make : nullptr);
    }
    ~PathChoice()
    {
        CDecodeSoftChannel::SetLentPlanesWanted(true);
        CWndInfo::SetRendererFactory(nullptr);
    }
    PathChoice(const PathChoice&) = delete;
    PathChoice& operator=(const PathChoice&) = delete;
};

double LoadAverage()
{
    double load[1] = {0};
    return getloadavg(load, 1) == 1 ? load[0] : -1.0;
}

struct LiveResult {
    double cpuSeconds = 0;
    int64_t fed = 0;
    int64_t delivered = 0;
    int64_t displayed = 0;
    int64_t dropped = 0;
    double seconds = 0;
};

// The picture size every cell draws at when given (--cell), else empty: a 1920x1080 screen.
QSize g_cellPicture;

// The screen: a 1920x1080 window with the cells in a square-ish grid. Cells fill their own
// background, as the client's picture areas do.
std::vector<QWidget*> MakeGrid(QWidget& screen, int windows)
{
    constexpr int kSpacing = 2;
    constexpr int kBorder = 4;
    const int columns = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(windows))));
    const int rows = (windows + columns - 1) / columns;
    if (g_cellPicture.isEmpty())
        screen.resize(1920, 1080);
    else
        screen.resize(columns * (g_cellPicture.width() + kBorder) + (columns - 1) * kSpacing,
                      rows * (g_cellPicture.height() + kBorder) + (rows - 1) * kSpacing);
    auto* grid = new QGridLayout(&screen);  // owned by the widget
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(kSpacing);
    std::vector<QWidget*> cells;
    for (int i = 0; i < windows; ++i) {
        auto* cell = new QWidget(&screen);  // owned by the parent widget
        cell->setAutoFillBackground(true);
        grid->addWidget(cell, i / columns, i % columns);
        cells.push_back(cell);
    }
    screen.show();
    QApplication::processEvents();
    return cells;
}

// The size the renderer draws a cell's picture at: the first cell less its 2-pixel border.
QSize PictureSizeOfCell(int windows)
{
    QWidget screen;
    const std::vector<QWidget*> cells = MakeGrid(screen, windows);
    return cells.front()->size() - QSize(4, 4);
}

// withWindows false: the same streams decoded by the play library into channels that feed no
// window, which is what the library itself costs.
LiveResult RunLive(const Stream& stream, int windows, double seconds, bool withWindows = true, bool packed = false)
{
    const PathChoice path(packed);
    QWidget screen;
    const std::vector<QWidget*> cells = MakeGrid(screen, windows);

    CDecodeChannelManage pool;
    pool.CreateChannels(CDecodeChannelManage::kMaxChannels);
    std::vector<CDecodeChannel*> channels;
    for (int i = 0; i < windows; ++i) {
        CDecodeChannel* channel = pool.GetChannel(i);
        channel->OpenStream(0, 1);
        if (withWindows)
            channel->AddWindow(cells[static_cast<size_t>(i)]);
        channel->Play();
        channels.push_back(channel);
    }
    QApplication::processEvents();

    // One feeder stands in for the adapters' stream threads: every 40 ms each channel gets its
    // next picture, as a device sends it.
    std::atomic<bool> stop{false};
    std::atomic<int64_t> fed{0};
    std::thread feeder([&] {
        const auto start = std::chrono::steady_clock::now();
        for (int64_t k = 0; !stop.load(); ++k) {
            std::this_thread::sleep_until(start + std::chrono::milliseconds(40 * k));
            const auto& frame = stream.framed[static_cast<size_t>(k % static_cast<int64_t>(stream.framed.size()))];
            for (CDecodeChannel* channel : channels) {
                if (channel->InputData(reinterpret_cast<const char*>(frame.data()), static_cast<int32_t>(frame.size())))
                    fed.fetch_add(1);
            }
        }
    });

    auto totals = [&] {
        int64_t drawn = 0, dropped = 0;
        for (CWndInfo* w : NewPlayer::Instance()->findChildren<CWndInfo*>()) {
            drawn += w->FramesDrawn();
            dropped += w->FramesDropped();
        }
        return std::pair{drawn, dropped};
    };
    auto runFor = [](double s) {
        QEventLoop loop;
        QTimer::singleShot(static_cast<int>(s * 1000), &loop, &QEventLoop::quit);
        loop.exec();
    };

    runFor(1.0);  // warm-up: first key frames, surfaces made
    const auto [drawn0, dropped0] = totals();
    const int64_t fed0 = fed.load();
    const double cpu0 = ProcessCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    runFor(seconds);
    LiveResult r;
    r.cpuSeconds = ProcessCpuSeconds() - cpu0;
    r.seconds = static_cast<double>(wall.elapsed()) / 1000.0;
    const auto [drawn1, dropped1] = totals();
    r.fed = fed.load() - fed0;
    r.displayed = drawn1 - drawn0;
    r.dropped = dropped1 - dropped0;
    r.delivered = r.displayed + r.dropped;

    stop = true;
    feeder.join();
    for (CDecodeChannel* channel : channels) {
        channel->Stop();
        channel->CloseStream();
    }
    QApplication::processEvents();
    return r;
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    double seconds = 10.0;
    std::vector<int> windowCounts{1, 16, 36};
    QString size = QStringLiteral("both");
    bool liveOnly = false;
    bool busy = false;
    QString pathChoice = QStringLiteral("lent");
    const QStringList args = QApplication::arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--seconds")
            seconds = args[i + 1].toDouble();
        else if (args[i] == "--windows") {
            windowCounts.clear();
            for (const QString& n : args[i + 1].split(','))
                windowCounts.push_back(n.toInt());
        } else if (args[i] == "--size")
            size = args[i + 1];
        else if (args[i] == "--live-only")
            liveOnly = args[i + 1].toInt() != 0;
        else if (args[i] == "--picture")
            busy = args[i + 1] == "busy";
        else if (args[i] == "--path")
            pathChoice = args[i + 1];
        else if (args[i] == "--cell") {
            const QStringList wh = args[i + 1].split('x');
            if (wh.size() == 2)
                g_cellPicture = QSize(wh[0].toInt(), wh[1].toInt());
        }
    }

    auto library = std::make_unique<CDynamicLibrary>();
    if (!library->Open(PLAYAPI_LIBRARY_PATH)) {
        std::fprintf(stderr, "cannot load %s\n", PLAYAPI_LIBRARY_PATH);
        return 1;
    }
    CPlaySdk sdk(0, std::move(library));
    OneLibrary source(&sdk);
    CPlaySdksOverride useLibrary(source);
    NewPlayer::Instance();

    std::vector<Stream> streams;
    // Camera rates for the busy picture; the bars need far less.
    if (size == "main" || size == "both" || size == "all")
        streams.push_back(MakeStream("704x576", 704, 576, busy ? 2048 : 1024, busy));
    if (size == "sub" || size == "both" || size == "all")
        streams.push_back(MakeStream("352x288", 352, 288, busy ? 768 : 512, busy));
    if (size == "1080p" || size == "all")
        streams.push_back(MakeStream("1920x1080", 1920, 1080, 4096, busy));
    std::vector<bool> paths;
    if (pathChoice == "packed" || pathChoice == "both")
        paths.push_back(true);
    if (pathChoice != "packed")
        paths.push_back(false);

    std::printf(
        "live ms/frm:   CPU of the whole process (every thread: feeder, play library, decode channels, frame\n"
        "               delivery, renderer, Qt) per picture displayed.\n"
        "library ms:    the same streams through the play library into decode channels without windows, per\n"
        "               picture fed: assembly, decode, the packing copy (packed path), thread hand-offs, the callback.\n"
        "plain ms/frm:  plain libavcodec on the same bytes in this thread: per picture one packet allocated and\n"
        "               filled, send/receive, one decoder per window fed in turn, one thread each, low delay,\n"
        "               the same flags as the play library, nothing displayed or copied.\n"
        "+conv ms/frm:  plain decode plus, per picture, the conversion to BGRA at the cell's picture size (WxH\n"
        "               column) the way the renderer does it; the least any displaying client spends.\n"
        "ratio:         live / plain;  ratio conv: live / (+conv).\n"
        "path:          packed = every picture packed by the play library, copied whole into the window's ring\n"
        "               and scaled when drawn (as before); lent = the decoder's planes scaled into the ring.\n"
        "load:          the 1-minute load average before and after the row (the machine is shared).\n\n");
    std::printf("%s picture\n", busy ? "busy" : "bars");
    std::printf("%-9s %6s %4s %9s %8s %9s %10s %10s %8s %12s %11s %12s %12s %6s %10s %8s %11s\n", "stream", "path", "win",
                "cell", "seconds", "received", "delivered", "displayed", "dropped", "live ms/frm", "library ms",
                "plain ms/frm", "+conv ms/frm", "ratio", "ratio conv", "peak MB", "load");
    for (const Stream& stream : streams) {
        if (stream.framed.empty())
            return 1;
        for (int windows : windowCounts) {
            const QSize cell = PictureSizeOfCell(windows);
            const double plain =
                liveOnly ? 0.0 : devsim::PlainDecodeSecondsPerPicture(stream.payloads, devsim::VideoCodec::H264, windows);
            const double plainConv =
                liveOnly ? 0.0
                         : devsim::PlainDecodeSecondsPerPicture(stream.payloads, devsim::VideoCodec::H264, windows,
                                                                cell.width(), cell.height());
            for (const bool packed : paths) {
                const double loadBefore = LoadAverage();
                const LiveResult r = RunLive(stream, windows, seconds, true, packed);
                const double live = r.displayed > 0 ? r.cpuSeconds / static_cast<double>(r.displayed) : 0.0;
                double library = 0.0;
                if (!liveOnly) {
                    const LiveResult lib = RunLive(stream, windows, seconds / 2, false, packed);
                    library = lib.fed > 0 ? lib.cpuSeconds / static_cast<double>(lib.fed) : 0.0;
                }
                const QString cellText = QStringLiteral("%1x%2").arg(cell.width()).arg(cell.height());
                const QString loadText = QStringLiteral("%1-%2").arg(loadBefore, 0, 'f', 1).arg(LoadAverage(), 0, 'f', 1);
                std::printf(
                    "%-9s %6s %4d %9s %8.1f %9lld %10lld %10lld %8lld %12.3f %11.3f %12.3f %12.3f %6.2f %10.2f %8ld %11s\n",
                    stream.name, packed ? "packed" : "lent", windows, qPrintable(cellText), r.seconds,
                    static_cast<long long>(r.fed), static_cast<long long>(r.delivered),
                    static_cast<long long>(r.displayed), static_cast<long long>(r.dropped), live * 1000,
                    library * 1000, plain * 1000, plainConv * 1000, plain > 0 ? live / plain : 0.0,
                    plainConv > 0 ? live / plainConv : 0.0, PeakMemoryMb(), qPrintable(loadText));
                std::fflush(stdout);
            }
        }
    }
    NewPlayer::Release();
    return 0;
}
