// Frame time of the map window's view on a 2000 x 1500 map with 500 hot points (50 devices of
// 10 channels), 50 of them blinking for running alarms. A frame is one full paint of the view's
// viewport (1280 x 800): at 1:1, zoomed out so all 500 hot points are in sight, and the frames
// the blink timers cause while the event loop runs. Goal: under 16 ms a frame.
#include "core/cipher/CCipherKey.h"
#include "core/store/CDataManager.h"
#include "emap/file/CMapFile.h"
#include "emap/scene/CMapScene.h"
#include "emap/view/CMapView.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSlider>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace {

constexpr int kDevices = 50;
constexpr int kChannels = 10;
constexpr int kBlinking = 50;

struct MapFixture {
    QTemporaryDir dir;
    std::unique_ptr<CMapFile> file;
    std::unique_ptr<CMapView> view;

    MapFixture()
    {
        const QString maps = dir.filePath("maps");
        QDir().mkpath(maps);
        QImage picture(2000, 1500, QImage::Format_RGB32);
        picture.fill(QColor(210, 220, 200));
        {
            QPainter p(&picture);
            p.setPen(QPen(Qt::darkGray, 3));
            for (int x = 0; x < 2000; x += 100)
                p.drawLine(x, 0, x, 1500);
            for (int y = 0; y < 1500; y += 100)
                p.drawLine(0, y, 2000, y);
        }
        picture.save(maps + "/floor.png", "PNG");
        QByteArray xml = "<EMAPDATA><GlobalID id=\"10001\"/><IMGINFO><IMG id=\"10001\" name=\"Floor\" image=\"floor.png\" desc=\"\"/>"
                         "</IMGINFO><MAPINFO><SCENE id=\"10001\">";
        for (int d = 0; d < kDevices; ++d) {
            for (int c = 0; c < kChannels; ++c) {
                const int n = d * kChannels + c;
                xml += QStringLiteral("<IDEV id=\"%1\" channel=\"%2\" channelType=\"1\" posx=\"%3\" posy=\"%4\"/>")
                           .arg(d + 1).arg(c).arg(40 + (n % 25) * 78).arg(40 + (n / 25) * 72).toUtf8();
            }
        }
        xml += "</SCENE></MAPINFO></EMAPDATA>";
        QFile out(maps + "/map.info");
        out.open(QIODevice::WriteOnly);
        out.write(xml);
        out.close();

        file = std::make_unique<CMapFile>(maps);
        file->Load();
        view = std::make_unique<CMapView>(false);
        view->SetMapsFolder(maps);
        view->SetMapSource(file->MapInfo(), file->ImgInfo());
        view->resize(1280, 800);
        view->show();
        QApplication::processEvents();
        view->ShowScene(10001);
        // One alarm on every tenth hot point: 50 blink.
        for (int d = 0; d < kDevices; ++d)
            view->on_emapAlarm(static_cast<ulong>(d + 1), 0, 1, 1);
        QApplication::processEvents();
    }
};

MapFixture& Shared()
{
    static MapFixture fixture;
    return fixture;
}

void SetZoom(int step)
{
    Shared().view->ZoomSlider()->setValue(step);
    QApplication::processEvents();
}

void FullFrames(benchmark::State& state, int zoomStep)
{
    MapFixture& f = Shared();
    SetZoom(zoomStep);
    for (auto _ : state)
        f.view->viewport()->repaint();
    state.counters["blinking"] = static_cast<double>(f.view->CurrentScene()->AlarmCount());
    SetZoom(CMapView::kInitialZoom);
}

void BM_FullFrameOneToOne(benchmark::State& state)
{
    FullFrames(state, CMapView::kInitialZoom);
}

// Step 40 shows the whole 2000 x 1500 picture, with all 500 hot points, in 1280 x 800.
void BM_FullFrameWholeMap(benchmark::State& state)
{
    FullFrames(state, 40);
}

// The frames the blink timers cause while the event loop runs, each paint of the viewport
// timed on its own by the application object (only the regions the blinking labels dirtied are
// painted, as in the running program).
class TimingApplication : public QApplication {
public:
    using QApplication::QApplication;
    QObject* watched = nullptr;
    std::vector<double> frames;

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (receiver != watched || event->type() != QEvent::Paint)
            return QApplication::notify(receiver, event);
        QElapsedTimer clock;
        clock.start();
        const bool handled = QApplication::notify(receiver, event);
        frames.push_back(clock.nsecsElapsed() / 1e6);
        return handled;
    }
};

void BM_BlinkFrames(benchmark::State& state)
{
    MapFixture& f = Shared();
    auto* app = static_cast<TimingApplication*>(QCoreApplication::instance());
    SetZoom(40);
    std::vector<double> all;
    for (auto _ : state) {
        app->frames.clear();
        app->watched = f.view->viewport();
        QElapsedTimer window;
        window.start();
        while (window.elapsed() < 2000)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        app->watched = nullptr;
        double spent = 0;
        for (double ms : app->frames)
            spent += ms;
        state.SetIterationTime(app->frames.empty() ? 0.0 : spent / 1000.0 / static_cast<double>(app->frames.size()));
        all.insert(all.end(), app->frames.begin(), app->frames.end());
    }
    std::sort(all.begin(), all.end());
    if (!all.empty()) {
        state.counters["frames"] = static_cast<double>(all.size());
        state.counters["median_ms"] = all[all.size() / 2];
        state.counters["p99_ms"] = all[std::min(all.size() - 1, all.size() * 99 / 100)];
        state.counters["max_ms"] = all.back();
    }
    state.counters["blinking"] = static_cast<double>(f.view->CurrentScene()->AlarmCount());
    SetZoom(CMapView::kInitialZoom);
}

} // namespace

BENCHMARK(BM_FullFrameOneToOne)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullFrameWholeMap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlinkFrames)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TimingApplication app(argc, argv);
    QTemporaryDir operatorRoot;
    QDir(operatorRoot.path()).mkpath("User/bench");
    CCipherKey::Set(QByteArray::fromHex("0123456789ABCDEF"));
    CDataManager::Instance()->SetProgramDir(operatorRoot.filePath("bin"));
    CDataManager::Instance()->SetOperator("bench", operatorRoot.filePath("User"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
