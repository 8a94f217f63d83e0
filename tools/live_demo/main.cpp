// orvane_live_demo: live video from simulated devices in a grid of video windows, through the
// engine, the SDKs of the run tree and the window library. See CLiveDemoOptions::Usage.

#include "tools/live_demo/CLiveDemo.h"
#include "tools/live_demo/CLiveDemoOptions.h"
#include "core/util/CUnixSignalWatcher.h"

#include "core/log/CLogManager.h"
#include "core/log/LogMessageRouting.h"

#include <QApplication>
#include <QFileInfo>
#include <QMainWindow>
#include <QTextStream>
#include <QTimer>

#include <cstring>

int main(int argc, char** argv)
{
    // --help and a headless --screenshot must work before a display is looked for.
    bool screenshot = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "-h") || !std::strcmp(argv[i], "--help")) {
            QTextStream(stdout) << CLiveDemoOptions::Usage();
            return 0;
        }
        screenshot = screenshot || !std::strcmp(argv[i], "--screenshot");
    }
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        if (!screenshot) {
            QTextStream(stderr) << "orvane_live_demo: no display (neither DISPLAY nor WAYLAND_DISPLAY is set); "
                                   "use --screenshot FILE or xvfb-run\n";
            return 1;
        }
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }

    // Diagnostics of Qt, the engine, the SDKs and libavcodec go to the run tree's log folder from
    // the first line on; the console only hears about what keeps the demo from running.
    const QString programDir = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
    CLogManager::SetDefaultFileBase((programDir + QStringLiteral("/../log/ClienetLog")).toStdString());
    RouteMessagesToLog();

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("orvane_live_demo"));
    QTextStream err(stderr);

    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();
    if (arguments.contains(QStringLiteral("-h")) || arguments.contains(QStringLiteral("--help"))) {
        QTextStream(stdout) << CLiveDemoOptions::Usage();
        return 0;
    }
    QString error;
    const std::optional<LiveDemoOptions> options = CLiveDemoOptions::Parse(arguments, &error);
    if (!options) {
        err << "orvane_live_demo: " << error << "\n\n" << CLiveDemoOptions::Usage();
        return 2;
    }

    CLiveDemo demo(*options);
    if (!demo.Start(&error)) {
        err << "orvane_live_demo: " << error << Qt::endl;
        return 1;
    }

    CUnixSignalWatcher watcher;
    QObject::connect(&watcher, &CUnixSignalWatcher::sig_terminate, &app, [](int) { QApplication::quit(); });

    int result = 0;
    if (!options->screenshot.isEmpty()) {
        const QString file = options->screenshot;
        auto grab = [&demo, &result, file] {
            const QStringList problems = demo.Problems();
            for (const QString& line : problems)
                QTextStream(stderr) << "orvane_live_demo: " << line << Qt::endl;
            if (!demo.Window()->grab().save(file, "PNG")) {
                QTextStream(stderr) << "orvane_live_demo: cannot write " << file << Qt::endl;
                result = 1;
            } else {
                QTextStream(stdout) << "saved " << file << Qt::endl;
            }
            if (!problems.isEmpty())
                result = 1;
            QApplication::quit();
        };
        // The grab waits for every window's video, however long a loaded machine takes, up to
        // the limit; then it shows what there is and says what is missing.
        auto* limit = new QTimer(&demo);
        limit->setSingleShot(true);
        QObject::connect(limit, &QTimer::timeout, &demo, grab);
        limit->start(options->waitMs);
        QObject::connect(&demo, &CLiveDemo::sig_settled, &demo, [limit, grab, after = options->afterMs] {
            limit->stop();
            QTimer::singleShot(after, limit, grab);
        });
    }

    demo.Window()->show();
    const int loop = QApplication::exec();
    demo.Shutdown();
    RestoreConsoleMessages();
    CLogManager::Release();
    return result != 0 ? result : loop;
}
