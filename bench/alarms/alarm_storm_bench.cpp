// An alarm storm through the operator program: devsim devices raise alarms at a steady rate
// (200 a second for 30 s by default) on channels and alarm inputs that are each used again only
// after their alarm has ended; the main window records every alarm (accept-all setting) in the
// notice list, the ticker and the log database.
//
//   alarm_storm_bench [--rate N] [--seconds S] [--devices D]
//
// Prints the GUI thread's longest stall (the longest gap between ticks of a 5 ms timer while the
// storm and its draining run), how long the log took to hold every alarm, and whether any was
// lost. Runs offscreen; talks only to devsim on 127.0.7.x.
#include "alarms/notice/CAlarmNoticeWidget.h"
#include "core/cipher/CCipherKey.h"
#include "core/db/CLogDatabase.h"
#include "core/hub/AlarmRecords.h"
#include "core/store/CDataManager.h"
#include "core/store/FixedText.h"
#include "engine/sdk/CSdkManager.h"
#include "liveview/handles/CRealPlayHandle.h"
#include "shell/CMainWidget.h"
#include "shell/widgets/CScriptedPrompts.h"
#include "tools/devsim/core/CDeviceSimulator.h"
#include "tools/devsim/core/CSimDevice.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kChannels = 32;
constexpr int kInputs = 16;
// A source must not be raised again sooner than this, or its new alarm could fall together with
// the previous one; main sizes the number of devices by it.
constexpr int kReuseSeconds = 13;  // past the 10 s hold and the 1 s alarm cycles

// A missing name or value gives the fallback. Text that is not a number becomes 0, which the
// callers' std::max then lifts to their minimum.
int Arg(const QStringList& args, const QString& name, int fallback)
{
    const int i = static_cast<int>(args.indexOf(name));
    return i >= 0 && i + 1 < args.size() ? args[i + 1].toInt() : fallback;
}

struct Source {
    std::string device;
    int kind;
    int channel;
};

int LoggedAlarms()
{
    // One buffer serves the four queries in turn, as only the row counts matter. A kind
    // contributes at most 20000 to the total.
    std::vector<ALARM_INFO> rows(20000);
    int total = 0;
    for (int kind : {ALARM_KIND_INPUT, ALARM_KIND_MOTION, ALARM_KIND_VIDEO_BLIND, ALARM_KIND_VIDEO_LOSS}) {
        ALARM_LOG_QUERY q;
        q.deviceId = 0;
        q.channel = -1;
        q.kind = kind;
        q.begin = 0;
        q.end = 4'000'000'000LL;
        q.limit = static_cast<int32_t>(rows.size());
        q.out = rows.data();
        // A negative result counts as no rows, so a failed query cannot lower the sum of the
        // others.
        total += std::max(0, CDataManager::Instance()->GetLogDatabase()->QueryAlarms(q));
    }
    return total;
}

}  // namespace

int main(int argc, char** argv)
{
    // Has to be set before QApplication is constructed, because the platform plugin is chosen
    // there.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    const int rate = std::max(1, Arg(args, "--rate", 200));
    const int seconds = std::max(1, Arg(args, "--seconds", 30));
    const int perDevice = kChannels * 3 + kInputs;
    // Rounds up to enough sources for the reuse time. At 200 a second that is 2600 sources; with
    // 112 per device it gives 24 devices and 2688 sources, so each one returns after about 13.4 s.
    // The --devices option can raise the number but not lower it.
    const int devices = std::max(Arg(args, "--devices", 0), (rate * kReuseSeconds + perDevice - 1) / perDevice);

    // The directories, key and configuration live in a temporary tree that is removed when main
    // returns.
    QTemporaryDir root;
    QDir(root.path()).mkpath(QStringLiteral("bin"));
    QDir(root.path()).mkpath(QStringLiteral("User/admin"));
    CCipherKey::LoadOrCreate(root.filePath(QStringLiteral("User/Config.ini")));
    // Warnings are swallowed, since nobody is there to answer them during the run.
    CSdkManager::SetWarningPresenter([](const QString&, const QString&) {});
    CScriptedPrompts prompts;

    devsim::CDeviceSimulator simulator;
    CDataManager* store = CDataManager::Instance();
    // The program and operator directories are set before LoadAll so that it works on the
    // temporary tree.
    store->SetProgramDir(root.filePath(QStringLiteral("bin")));
    store->SetOperator(QStringLiteral("admin"), root.filePath(QStringLiteral("User")));
    store->LoadAll();
    std::vector<int> ids;
    std::vector<Source> sources;
    for (int d = 0; d < devices; ++d) {
        devsim::DeviceSpec spec;
        spec.name = "storm" + std::to_string(d);
        // Each device gets a loopback address of its own, starting at 127.0.7.1.
        spec.host = "127.0.7." + std::to_string(d + 1);
        spec.channels = kChannels;
        spec.alarmInputs = kInputs;
        std::string error;
        if (!simulator.AddDevice(spec, error)) {
            std::fprintf(stderr, "devsim: %s\n", error.c_str());
            return 1;
        }
        DEVICE_INFO info{};
        CopyFixedText(info.DevName, spec.name.c_str());
        CopyFixedText(info.Adress, spec.host.c_str());
        CopyFixedText(info.UserName, "admin");
        CopyFixedText(info.PassWord, "admin");
        // The port is known only after AddDevice has started the simulated device.
        info.Port = simulator.Port(spec.name);
        info.TotalChannel = kChannels;
        info.AlarmChannel = kInputs;
        info.DevType = DEVICE_TYPE_DVR;
        ids.push_back(store->AddDevice(&info));
        // Adds 96 channel alarms, and the loop after it 16 input alarms: the 112 sources of
        // perDevice. Both counts must change together.
        for (int c = 0; c < kChannels; ++c)
            for (int kind : {devsim::kSimAlarmMotion, devsim::kSimAlarmVideoBlind, devsim::kSimAlarmVideoLoss})
                sources.push_back({spec.name, kind, c});
        for (int c = 0; c < kInputs; ++c)
            sources.push_back({spec.name, devsim::kSimAlarmInput, c});
    }
    store->m_sysConfig.AcceptAll = true;
    store->m_sysConfig.PopDialog = false;

    CSdkManager::Adopt(std::make_unique<CSdkManager>(QString::fromUtf8(ORVANE_BENCH_RUN_DIR) + QStringLiteral("/bin")));
    auto main = std::make_unique<CMainWidget>(nullptr);
    main->resize(1200, 800);
    main->show();
    for (int id : ids)
        CRealPlayHandle::Instance()->LoginDevice(id);
    QDeadlineTimer loginDeadline(60000);
    // A device counts as logged in once its handle is not 0; one that is gone from the store keeps
    // the answer false.
    const auto allLoggedIn = [&] {
        return std::all_of(ids.begin(), ids.end(), [&](int id) {
            const CDataManager::DevicePtr d = store->GetDevice(id);
            return d && d->LoginHandle != 0;
        });
    };
    // Events are handled while waiting, so work the logins post to the GUI thread can run.
    while (!allLoggedIn() && !loginDeadline.hasExpired())
        app.processEvents(QEventLoop::AllEvents, 20);
    if (!allLoggedIn()) {
        std::fprintf(stderr, "not every device logged in\n");
        return 1;
    }
    // Subtracted from later counts, so only alarms logged from here on belong to the storm.
    const int before = LoggedAlarms();

    // The GUI thread's pulse.
    QElapsedTimer pulse;
    pulse.start();
    qint64 lastTick = 0;
    qint64 worstGap = 0;
    std::vector<qint64> gaps;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = pulse.elapsed();
        // 0 means no tick has come yet; the first tick only sets the starting point.
        if (lastTick) {
            gaps.push_back(now - lastTick);
            worstGap = std::max(worstGap, now - lastTick);
        }
        lastTick = now;
    });
    // The ticks need the GUI thread's event loop. If a handler blocks it for 40 ms, the next tick
    // comes late and a gap of about 40 ms is recorded.
    ticker.start(5);

    const int total = rate * seconds;
    std::atomic<int> raised{0};
    std::atomic<bool> fed{false};
    std::thread feeder([&] {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < total; ++i) {
            // Each alarm has a fixed time counted from the start, so a late one does not delay
            // those after it. At 200 a second, alarm 3 is due at 15000 us. The 64-bit product is
            // needed: 1000000 times 6000 does not fit in an int.
            std::this_thread::sleep_until(start + std::chrono::microseconds(int64_t{1000000} * i / rate));
            // Goes round the sources in order, which gives every source the longest possible pause
            // before its next alarm.
            const Source& s = sources[static_cast<size_t>(i) % sources.size()];
            simulator.RaiseAlarm(s.device, s.kind, s.channel, true);
            simulator.RaiseAlarm(s.device, s.kind, s.channel, false);
            raised.fetch_add(1);
        }
        // Set after the last alarm; it ends the main thread's event loop below, so the join that
        // follows hardly waits.
        fed = true;
    });
    QElapsedTimer stormClock;
    stormClock.start();
    while (!fed)
        app.processEvents(QEventLoop::AllEvents, 20);
    feeder.join();
    const qint64 fedMs = stormClock.elapsed();
    QDeadlineTimer drain(120000);
    int logged = 0;
    // Ends when every alarm is logged or after 120 s. The count is a query on the GUI thread, so
    // its own time shows in the tick gaps; between two counts events are handled for 200 ms.
    while ((logged = LoggedAlarms() - before) < total && !drain.hasExpired()) {
        QElapsedTimer step;
        step.start();
        while (step.elapsed() < 200)
            app.processEvents(QEventLoop::AllEvents, 20);
    }
    const qint64 drainedMs = stormClock.elapsed();
    ticker.stop();
    std::sort(gaps.begin(), gaps.end());
    const qint64 medianGap = gaps.empty() ? 0 : gaps[gaps.size() / 2];
    // The index stays below the size for any non-empty list: with 1000 gaps it is 990.
    const qint64 p99Gap = gaps.empty() ? 0 : gaps[gaps.size() * 99 / 100];

    std::printf("alarm storm: %d alarms at %d/s over %d devices (%zu sources)\n", total, rate, devices, sources.size());
    std::printf("  raised in %.1f s, all logged after %.1f s\n", fedMs / 1000.0, drainedMs / 1000.0);
    std::printf("  logged %d of %d (%s)\n", logged, total, logged == total ? "nothing lost" : "LOST ALARMS");
    std::printf("  GUI thread: longest stall %lld ms, 99th percentile tick gap %lld ms, median %lld ms (5 ms timer)\n",
                static_cast<long long>(worstGap), static_cast<long long>(p99Gap), static_cast<long long>(medianGap));
    // The main window is destroyed here, while the application, the prompts and the simulator
    // still exist.
    main.reset();
    CSdkManager::SetWarningPresenter(nullptr);
    CCipherKey::Clear();
    // Exit code 2 means alarms were missing from the log when the wait ended; 1 is used for a
    // failed setup.
    return logged == total ? 0 : 2;
}
