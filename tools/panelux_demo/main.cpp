// Shows a live video window grid with made-up pictures, for a look at the library without the
// rest of the program.
//
//   panelux_demo [--cells N] [--kind live|alarm|playback] [--language FILE] [--screenshot FILE]
//
// The tool bar texts come from ../Language/English.ini beside the program unless --language
// names another file.
// --screenshot writes the window to FILE as PNG once it is on screen, then quits.

#include "CPanelux.h"
#include "DemoPicturePainter.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTextStream>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

namespace {

_WND_TYPE KindFromName(const QString& name)
{
    if (name == QLatin1String("alarm"))
        return WND_TYPE_ALARM;
    if (name == QLatin1String("playback"))
        return WND_TYPE_PLAYBACK;
    return WND_TYPE_LIVE;
}

int CellCountOf(_WND_TYPE kind)
{
    switch (kind) {
    case WND_TYPE_LIVE: return 36;
    case WND_TYPE_ALARM: return 9;
    default: return 4;
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Without a display, the help and a screenshot are drawn off screen; anything else would
    // need a window and is told so by Qt.
    const bool display = !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
                         !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
    for (int i = 1; i < argc && !display; ++i) {
        const QByteArray a(argv[i]);
        if (a == "-h" || a == "--help" || a == "--help-all" || a == "--screenshot" || a.startsWith("--screenshot="))
            qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("panelux_demo"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Video window grid demo"));
    parser.addHelpOption();
    const QCommandLineOption cellsOption(QStringLiteral("cells"), QStringLiteral("Shown cell count."),
                                         QStringLiteral("N"), QStringLiteral("16"));
    const QCommandLineOption kindOption(QStringLiteral("kind"), QStringLiteral("live, alarm or playback."),
                                        QStringLiteral("kind"), QStringLiteral("live"));
    const QCommandLineOption languageOption(QStringLiteral("language"),
                                            QStringLiteral("Language file for the tool bar texts (default ../Language/English.ini)."),
                                            QStringLiteral("file"));
    const QCommandLineOption screenshotOption(QStringLiteral("screenshot"),
                                              QStringLiteral("Write the window to a PNG file and quit."),
                                              QStringLiteral("file"));
    parser.addOptions({cellsOption, kindOption, languageOption, screenshotOption});
    parser.process(app);

    // The program's own language file in the run tree, unless another one is named.
    const QString language = parser.isSet(languageOption)
                                 ? parser.value(languageOption)
                                 : QApplication::applicationDirPath() + QStringLiteral("/../Language/English.ini");
    CPanelux::SetLanguageFile(language);

    const _WND_TYPE kind = KindFromName(parser.value(kindOption));
    const int cellCount = CellCountOf(kind);
    bool countOk = false;
    const int shown = parser.value(cellsOption).toInt(&countOk);
    if (!countOk || shown < 1 || shown > cellCount) {
        QTextStream(stderr) << "--cells must be 1 to " << cellCount << '\n';
        return 2;
    }

    QWidget page;
    page.setWindowTitle(QStringLiteral("Panelux demo"));
    page.resize(1200, 760);
    auto* layout = new QVBoxLayout(&page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* grid = new CPanelux(&page, kind, cellCount);
    layout->addWidget(grid);
    grid->SetShowWndNo(shown);

    // Pictures in most cells, as the renderers would draw them; the rest idle or connecting.
    const int withVideo = shown > 4 ? shown - 3 : shown;
    for (int i = 0; i < withVideo; ++i) {
        auto* target = static_cast<QWidget*>(grid->GetHWND(i));
        auto* painter = new DemoPicturePainter(QStringLiteral("Camera %1").arg(i + 1, 2, 10, QLatin1Char('0')),
                                               i + 1, target);
        target->installEventFilter(painter);
    }
    if (withVideo < shown)
        grid->SetMessage(withVideo, QStringLiteral("Connecting..."));
    grid->SetActiveWnd(shown > 5 ? 5 : 0);
    grid->SetToolBtnEnable(true);
    grid->SetWndBtnState(grid->GetCurrentWnd(), WND_BTN_RECORD, 1);
    grid->SetWndBtnState(grid->GetCurrentWnd(), WND_BTN_AUDIO, 1);
    grid->SetProgressValue(grid->GetCurrentWnd(), 6);

    QTextStream out(stdout);
    QObject::connect(grid, &CPanelux::sig_activeWnd, [&out](int w) { out << "active window " << w << Qt::endl; });
    QObject::connect(grid, &CPanelux::sig_OnWndBtnClick, [&out](int w, Btn_type_EX b) {
        out << "window " << w << " button " << int(b) << Qt::endl;
    });
    QObject::connect(grid, &CPanelux::sig_wndNumberChanged,
                     [&out](int n) { out << "split " << n << Qt::endl; });
    QObject::connect(grid, &CPanelux::sig_SendPtzCommand, [&out](int w, int zone, int type) {
        out << "window " << w << " PTZ zone " << zone << (type == 0 ? " start" : " stop") << Qt::endl;
    });

    page.show();

    int result = 0;
    if (parser.isSet(screenshotOption)) {
        const QString file = parser.value(screenshotOption);
        // Give the window system a moment to map and expose the window before grabbing it.
        QTimer::singleShot(500, &page, [&page, &result, file] {
            if (!page.grab().save(file, "PNG")) {
                QTextStream(stderr) << "cannot write " << file << '\n';
                result = 1;
            }
            QApplication::quit();
        });
    }
    const int loopResult = QApplication::exec();
    return result != 0 ? result : loopResult;
}
