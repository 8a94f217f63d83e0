// Orvane3: the video-surveillance operator program.

#include "core/lang/CInitLanguage.h"
#include "core/lang/CLanguageManage.h"
#include "core/store/CDataManager.h"
#include "shell/CCrashHandler.h"
#include "shell/CEndAtExit.h"
#include "core/util/CUnixSignalWatcher.h"
#include "core/util/DataRoot.h"
#include "core/util/PrivateFiles.h"
#include "shell/CLogBridge.h"
#include "shell/CMainWidget.h"

#include "devices/users/CUserDeviceModel.h"
#include "shell/CMyApplication.h"
#include "shell/CScreenshotTour.h"
#include "shell/CSingleInstance.h"
#include "shell/CStartUp.h"
#include "shell/CWindowDestroyWatcher.h"
#include "shell/LoginDialog.h"
#include "shell/widgets/CPromptService.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QPointer>
#include <QProcess>
#include <QTextStream>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <memory>
#include <unistd.h>

namespace {

Q_LOGGING_CATEGORY(lcEntry, "orvane.shell.entry")

// A start that an earlier instance's end outlasted.
constexpr int kStillEndingExitCode = 1;

const char* const kUsage =
    "Usage: Orvane3 [options]\n"
    "The video-surveillance operator program: log in as an operator, then watch, play back and\n"
    "manage the operator's devices.\n"
    "\n"
    "Options:\n"
    "  --screenshot FILE   once the main window shows, save a picture of it to FILE (PNG) and quit;\n"
    "                      without a display the window is drawn off screen\n"
    "  --screenshots DIR   once the main window shows, save a picture of every tab, of each section\n"
    "                      of a tab and of the main dialogs into the folder DIR (PNG), then quit\n"
    "  --settle-ms N       with --screenshot(s): wait N ms after the window shows (default 3000)\n"
    "  --quit-when-shown   quit as soon as the main window shows, printing \"shown after N ms\"\n"
    "  -Auto               started again by a restart (the program passes it itself)\n"
    "  -h, --help          this text\n"
    "\n"
    "Operator data lives in ../User beside the program folder, or in ~/.local/share/Orvane3/User\n"
    "when that folder is not writable (ORVANE_DATA_ROOT names another folder holding User/).\n"
    "A second start without arguments shows the running program's window and ends with code 123.\n"
    "A start while the program is still ending waits for that end in a window that can cancel it\n"
    "(90 s at most; then it says so and ends with code 1).\n"
    "SIGTERM, SIGINT and SIGHUP end it as its close button does (layout saved, recordings closed),\n"
    "and so does the loss of its display.\n";

struct Options {
    QString screenshot;
    QString screenshots;
    int settleMs = 3000;
    bool quitWhenShown = false;
};

bool HasDisplay()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

// Reads the options before any Qt object exists, so --help works without a display.
bool ParseOptions(int argc, char** argv, Options* options, int* exitCode)
{
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (!std::strcmp(a, "-h") || !std::strcmp(a, "--help")) {
            std::fputs(kUsage, stdout);
            *exitCode = 0;
            return false;
        }
        if (!std::strcmp(a, "--screenshot") && i + 1 < argc) {
            options->screenshot = QString::fromLocal8Bit(argv[++i]);
        } else if (!std::strcmp(a, "--screenshots") && i + 1 < argc) {
            options->screenshots = QString::fromLocal8Bit(argv[++i]);
        } else if (!std::strcmp(a, "--settle-ms") && i + 1 < argc) {
            options->settleMs = std::max(0, std::atoi(argv[++i]));
        } else if (!std::strcmp(a, "--quit-when-shown")) {
            options->quitWhenShown = true;
        } else if (!std::strcmp(a, "-Auto")) {
            // a restart: nothing more to do here
        } else {
            std::fprintf(stderr, "Orvane3: unknown option %s\n\n%s", a, kUsage);
            *exitCode = 2;
            return false;
        }
    }
    return true;
}

QString StyleSheet()
{
    const QString appDir = QCoreApplication::applicationDirPath();
    QString style;
    QFile file(appDir + QStringLiteral("/../Resources/Style.conf"));
    if (file.open(QIODevice::ReadOnly | QIODevice::Text))
        style = QTextStream(&file).readAll();
    style += LoginDialog::ApplicationStyle(appDir);
    return style;
}

}  // namespace

int main(int argc, char** argv)
{
    QElapsedTimer sinceStart;
    sinceStart.start();
    Options options;
    int exitCode = 0;
    if (!ParseOptions(argc, argv, &options, &exitCode))
        return exitCode;
    if (!HasDisplay()) {
        if (options.screenshot.isEmpty() && options.screenshots.isEmpty() && !options.quitWhenShown) {
            std::fputs("Orvane3: no display (neither DISPLAY nor WAYLAND_DISPLAY is set). Use --screenshot FILE\n"
                       "to draw the window off screen, or run it under xvfb-run.\n", stderr);
            return 1;
        }
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }

    // From here on a termination signal waits for the event loop, which ends the program in order.
    CUnixSignalWatcher::Catch();

    // The data folder holds the cipher key and enciphered passwords: nothing in it is for other
    // users, whatever umask the program was started with, and an older version's files are
    // closed now. Recordings, snapshots and downloads the operator sends elsewhere follow the
    // umask the program was started with.
    KeepNewFilesPrivate();
    const QString programDir = ProgramDirectory(argv[0]);
    const DataRoot root = ResolveDataRoot(programDir);
    SetDataFolder(root.dataRoot);
    TightenTree(root.userDir);
    TightenTree(root.dataRoot + QStringLiteral("/log"));
    // Relative paths of the program (its log folder) lie in the data root, never in whatever
    // folder it was started from.
    if (::chdir(QFile::encodeName(root.dataRoot).constData()) != 0)
        std::fprintf(stderr, "Orvane3: cannot use %s\n", QFile::encodeName(root.dataRoot).constData());
    CLogBridge::Install();

    CStartUp startUp(root);
    startUp.ReadSettings();

    CMyApplication app(argc, argv);
    // SIGTERM, SIGINT and SIGHUP end the program as its close button does; before the main window
    // exists there is nothing to close, and every dialog and prompt ends at once (no later one
    // waits: the event loops are told to quit), so the program ends with 0 as a refused login does.
    CUnixSignalWatcher endSignals;
    QPointer<CMainWidget> window;
    int endSignal = 0;
    QObject::connect(&endSignals, &CUnixSignalWatcher::sig_terminate, &app, [&endSignal, &window](int sig) {
        if (endSignal == 0)
            qCInfo(lcEntry) << "ending on" << CUnixSignalWatcher::Name(sig);
        endSignal = sig;
        if (window)
            window->CloseFromOutside();
        else
            QCoreApplication::exit(0);
    });
    CCrashHandler::Install(QFile::encodeName(CrashReportFolder() + QStringLiteral("/Test.dmp")).constData());
    QCoreApplication::setApplicationName(QStringLiteral("Orvane3.0"));
    app.setStyleSheet(StyleSheet());

    // An earlier instance is still writing the operator's files: this start waits for it in
    // sight rather than run beside it, or end unseen.
    if (app.EarlierInstanceEnding()) {
        switch (app.WaitForEarlierInstance()) {
        case CMyApplication::EarlierEnd::Ended:
            break;
        case CMyApplication::EarlierEnd::HandedOver:
            return CSingleInstance::kHandOverExitCode;
        case CMyApplication::EarlierEnd::Cancelled:
            qCInfo(lcEntry) << "the start was cancelled while an earlier instance was ending";
            return 0;
        case CMyApplication::EarlierEnd::StillEnding:
            qCWarning(lcEntry) << "an earlier instance is still ending; this start ends";
            CPromptService::Instance().Message(nullptr, QMessageBox::Information,
                                               CInitLanguage::Instance()->Translate(QStringLiteral("System.Prompt")),
                                               CInitLanguage::Instance()->Translate(QStringLiteral(
                                                   "System.The program is still ending. Start it again in a moment.")));
            return kStillEndingExitCode;
        }
    }

    if (!startUp.LogIn())
        return 0;
    if (endSignal != 0) {
        // Logged in, but ended before the window: the operator's store goes as a close lets it go.
        CDataManager::Release();
        return 0;
    }

    // Losing the display ends the program too: Qt's display plugin calls exit(), and the main
    // window's end runs first, without the display, as a termination signal ends it.
    CEndAtExit endAtExit([&app](bool displayLost) {
        if (displayLost)
            qCWarning(lcEntry) << "the display was lost; the program ends in order";
        else
            qCWarning(lcEntry) << "exit() was called before the program's close; it ends in order";
        if (g_pMainWidget)
            g_pMainWidget->EndWithoutDisplay();
        // Its socket file goes as at any end (the application object never ends here).
        app.Instance()->Close();
        qCInfo(lcEntry) << "the end without the display is done";
    });
    std::unique_ptr<CMainWidget> main = startUp.OpenMainWindow(CLanguageManage::instance());
    QObject::connect(&app, &CMyApplication::resetApp, main.get(), [w = main.get()](const QString&) {
        qCInfo(lcEntry) << "another start asked for the window";
        w->showNormal();
        w->raise();
        w->activateWindow();
    });
    // Destroyed by another program, the window would leave the program running unseen (and every
    // later start handing over to it): it ends as its close button ends it.
    auto* destroyWatch = new CWindowDestroyWatcher(main.get());
    QObject::connect(destroyWatch, &CWindowDestroyWatcher::sig_destroyed, main.get(), [w = main.get()] {
        qCWarning(lcEntry) << "another program destroyed the main window; the program ends";
        w->CloseFromOutside();
    });
    window = main.get();
    // A signal taken while the window was being built.
    if (endSignal != 0)
        QMetaObject::invokeMethod(main.get(), &CMainWidget::CloseFromOutside, Qt::QueuedConnection);

    int result = 0;
    if (options.quitWhenShown) {
        QTimer::singleShot(0, main.get(), [&sinceStart, w = main.get()] {
            std::printf("shown after %lld ms\n", static_cast<long long>(sinceStart.elapsed()));
            std::fflush(stdout);
            w->on_closeBtn_clicked(false);
        });
    } else if (!options.screenshots.isEmpty()) {
        // Owned by the main window: it goes with it.
        auto* tour = new CScreenshotTour(main.get(), options.screenshots, root.userDir, 800, main.get());
        QObject::connect(tour, &CScreenshotTour::finished, main.get(),
                         [&result, tour, folder = options.screenshots, w = main.get()](bool ok) {
            std::printf("saved %lld pictures in %s\n", static_cast<long long>(tour->Saved().size()),
                        QFile::encodeName(folder).constData());
            if (!ok) {
                std::fprintf(stderr, "Orvane3: cannot write %s\n", QFile::encodeName(tour->Failed().join(QStringLiteral(", "))).constData());
                result = 1;
            }
            std::fflush(stdout);
            w->on_closeBtn_clicked(false);
        });
        tour->Start(options.settleMs);
    } else if (!options.screenshot.isEmpty()) {
        QTimer::singleShot(options.settleMs, main.get(), [&result, file = options.screenshot, w = main.get()] {
            if (w->grab().save(file, "PNG")) {
                std::printf("saved %s\n", QFile::encodeName(file).constData());
            } else {
                std::fprintf(stderr, "Orvane3: cannot write %s\n", QFile::encodeName(file).constData());
                result = 1;
            }
            std::fflush(stdout);
            w->on_closeBtn_clicked(false);
        });
    }

    int loop = QApplication::exec();
    // A restart that a termination signal overtook is no restart: the program ends.
    if (loop == CMyApplication::RESTART_EXIT_CODE && endSignal != 0)
        loop = 0;
    if (loop == CMyApplication::RESTART_EXIT_CODE)
        QProcess::startDetached(QCoreApplication::applicationFilePath(), {QStringLiteral("-Auto")});
    main.reset();
    // The operator page's device model outlives its page; both are gone now.
    CUserDeviceModel::Release();
    return result != 0 ? result : loop;
}
