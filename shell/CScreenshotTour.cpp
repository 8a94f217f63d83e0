/*
 * Works through a queue of steps, each of which shows something, waits, takes its picture and puts
 * it away. The constructor queues tabs, live page extras and dialogs; RunNext takes one step from
 * the front and calls itself again through the event loop after the wait. Steps for tool box
 * sections join only while the tour runs, when their tab's step ends. A step with nothing to show
 * is skipped, and finished comes once the queue is empty or the main window is gone.
 */
#include "shell/CScreenshotTour.h"

#include "alarms/notice/CAlarmNoticeWidget.h"
#include "alarms/video/CAlarmVideoDlg.h"
#include "core/store/CDataManager.h"
#include "emap/window/CEMapDlg.h"
#include "liveview/tools/CToolsWidget.h"
#include "shell/CMainWidget.h"
#include "shell/LoginDialog.h"
#include "shell/ShellPages.h"
#include "shell/widgets/CElasticWnd.h"
#include "shell/widgets/CMyToolBox.h"
#include "shell/widgets/CToolBoxItem.h"

#include <QCursor>
#include <QDir>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTimer>
#include <QToolButton>

Q_LOGGING_CATEGORY(lcScreenshots, "orvane.shell.screenshots")

namespace {

// A name part made of letters, digits and dashes only.
QString Slug(const QString& text)
{
    // Lower case comes first because the pattern keeps only a-z and 0-9. "Alarm & Log " becomes
    // "alarm-log-" and then "alarm-log"; a title without Latin letters or digits becomes empty.
    QString slug = text.toLower();
    slug.replace(QRegularExpression(QStringLiteral("[^a-z0-9]+")), QStringLiteral("-"));
    return slug.remove(QRegularExpression(QStringLiteral("^-+|-+$")));
}

QString TabName(int tab)
{
    return Slug(QString::fromLatin1(ShellPages::TabButtonName(tab)).remove(QStringLiteral("tabpage_")));
}

// A dialog window shown over the main window for its picture, hidden again afterwards.
template <typename T>
QWidget* ShowOver(CMainWidget* main, bool mainSize)
{
    // Null when the main window has no such dialog, which makes RunNext skip the step.
    T* dialog = main->findChild<T*>();
    if (!dialog)
        return nullptr;
    if (mainSize)
        dialog->setGeometry(main->geometry());
    dialog->show();
    dialog->raise();
    return dialog;
}

template <typename T>
void HideOf(CMainWidget* main)
{
    // Looked up again instead of remembered from the show, so a dialog deleted meanwhile does no
    // harm.
    if (T* dialog = main->findChild<T*>())
        dialog->hide();
}

// The foldable side-panel section that holds `content`.
CElasticWnd* SectionOf(QWidget* content)
{
    // Starts at the widget itself and climbs its parents, so the innermost section is found.
    for (QWidget* w = content; w; w = w->parentWidget())
        if (auto* section = qobject_cast<CElasticWnd*>(w))
            return section;
    return nullptr;
}

}  // namespace

CScreenshotTour::CScreenshotTour(CMainWidget* main, const QString& folder, const QString& userDir, int stepMs,
                                 QObject* parent)
    : QObject(parent), m_main(main), m_folder(folder), m_userDir(userDir), m_stepMs(stepMs)
{
    for (int tab = 0; tab < MAIN_TAB_COUNT; ++tab)
        AddTabSteps(tab);
    AddMonitorSteps();
    AddDialogSteps();
}

CScreenshotTour::~CScreenshotTour() = default;

void CScreenshotTour::Start(int settleMs)
{
    if (!QDir().mkpath(m_folder)) {
        qCWarning(lcScreenshots) << "cannot make the folder" << m_folder;
        m_failed << m_folder;
        // Sent from the event loop, not from within Start, so a caller that connects right after
        // Start still gets it.
        QTimer::singleShot(0, this, [this] { emit finished(false); });
        return;
    }
    QTimer::singleShot(settleMs, this, &CScreenshotTour::RunNext);
}

void CScreenshotTour::AddTabSteps(int tab)
{
    // A tab that may not be opened gets no step, and so none for its sections either.
    if (!CMainWidget::MayOpenTab(tab))
        return;
    Step step;
    step.name = TabName(tab);
    step.show = [this, tab]() -> QWidget* {
        m_main->slot_ChangePage(tab);
        return m_main;
    };
    // Runs after the tab's picture, when the page has been opened and its tool box can be
    // searched.
    step.hide = [this, tab] { AddSectionSteps(tab); };
    m_steps.push_back(std::move(step));
}

void CScreenshotTour::AddSectionSteps(int tab)
{
    QWidget* page = m_main ? m_main->Page(tab) : nullptr;
    CMyToolBox* box = page ? page->findChild<CMyToolBox*>() : nullptr;
    if (!box)
        return;
    const int shown = box->CurrentIndex();
    // In the tool box's order, before every later step.
    for (int i = box->Count() - 1; i >= 0; --i) {
        // The open section is already in the tab's own picture.
        if (i == shown)
            continue;
        const QString title = box->Header(i) ? Slug(box->Header(i)->text()) : QString();
        Step step;
        // A title that slugs to nothing is replaced by the section's index, which keeps the names
        // of such sections apart.
        step.name = QStringLiteral("%1-%2").arg(TabName(tab), title.isEmpty() ? QString::number(i) : title);
        step.show = [this, box = QPointer<CMyToolBox>(box), i]() -> QWidget* {
            if (!box)
                return nullptr;
            box->setCurrentItem(i);
            return m_main;
        };
        // Pushing to the front while counting down gives rising order: with three sections and 0
        // open, 2 goes in first and 1 before it, so 1 and 2 run ahead of the next tab.
        m_steps.push_front(std::move(step));
    }
}

void CScreenshotTour::AddMonitorSteps()
{
    // The live side panel's tours: the Tools section open on its Tours tab.
    m_steps.push_back({QStringLiteral("monitor-tours"),
                       [this]() -> QWidget* {
                           m_main->slot_ChangePage(MAIN_TAB_MONITOR);
                           auto* tools = m_main->findChild<CToolsWidget*>();
                           if (!tools)
                               return nullptr;
                           // The tools may sit in a folded section, which has to open before the
                           // tab inside can be seen.
                           if (CElasticWnd* section = SectionOf(tools))
                               section->SetExpanded(true);
                           tools->PlanTab()->click();
                           return m_main;
                       },
                       [this] {
                           if (auto* tools = m_main->findChild<CToolsWidget*>())
                               tools->ColorTab()->click();
                       }});
    // Full screen with the pointer at the top edge, which brings the title area back.
    m_steps.push_back({QStringLiteral("monitor-full-screen"),
                       [this]() -> QWidget* {
                           m_main->slot_ChangePage(MAIN_TAB_MONITOR);
                           auto* button = m_main->findChild<QToolButton*>(QStringLiteral("m_btnFullScreen"));
                           if (!button)
                               return nullptr;
                           button->click();
                           // setPos takes screen coordinates, so the point is mapped first: in a
                           // window 1920 wide it is x 960, y 1, just inside the top edge.
                           QCursor::setPos(m_main->mapToGlobal(QPoint(m_main->width() / 2, 1)));
                           return m_main;
                       },
                       [this] {
                           // Also reached when the button was not found, hence the check before
                           // leaving full screen.
                           if (m_main->IsFullScreen())
                               m_main->on_m_btnFullScreen_clicked(false);
                           // Takes the pointer away from the top edge again for the steps that
                           // follow.
                           QCursor::setPos(m_main->mapToGlobal(QPoint(m_main->width() / 2, m_main->height() / 2)));
                       }});
}

void CScreenshotTour::AddDialogSteps()
{
    m_steps.push_back({QStringLiteral("login"),
                       [this]() -> QWidget* {
                           // Made for this step alone and owned by m_login until the reset deletes
                           // it; the other dialogs are looked up among the main window's children.
                           m_login = std::make_unique<LoginDialog>(m_userDir);
                           m_login->show();
                           return m_login.get();
                       },
                       [this] { m_login.reset(); }});
    m_steps.push_back({QStringLiteral("alarm-video"), [this] { return ShowOver<CAlarmVideoDlg>(m_main, false); },
                       [this] { HideOf<CAlarmVideoDlg>(m_main); }});
    m_steps.push_back({QStringLiteral("alarm-notices"), [this] { return ShowOver<CAlarmNoticeWidget>(m_main, false); },
                       [this] { HideOf<CAlarmNoticeWidget>(m_main); }});
    m_steps.push_back({QStringLiteral("map"), [this] { return ShowOver<CEMapDlg>(m_main, true); },
                       [this] { HideOf<CEMapDlg>(m_main); }});
    m_steps.push_back({QStringLiteral("remote-configuration"),
                       [this]() -> QWidget* {
                           const std::vector<CDataManager::DevicePtr> devices = CDataManager::Instance()->GetDevices();
                           // Needs at least one device and the right to open the device tab; the
                           // first device in the store's list is shown.
                           if (devices.empty() || !CMainWidget::MayOpenTab(MAIN_TAB_DEVICE))
                               return nullptr;
                           m_main->intPageRemoteCfg(devices.front()->ID);
                           return m_main;
                       },
                       [this] { m_main->slot_ChangePage(MAIN_TAB_MONITOR); }});
}

void CScreenshotTour::RunNext()
{
    if (!m_main || m_steps.empty()) {
        qCInfo(lcScreenshots) << m_saved.size() << "pictures saved in" << m_folder;
        // Only what is in m_failed makes the result false; a skipped step does not.
        emit finished(m_failed.isEmpty());
        return;
    }
    Step step = std::move(m_steps.front());
    // Removed before show and hide run, because hide may push new steps to the front and a later
    // pop would drop one of those.
    m_steps.pop_front();
    QWidget* target = step.show ? step.show() : nullptr;
    if (!target) {
        // Hide runs for a skipped step too, so it must cope with a show that did nothing or
        // stopped halfway.
        if (step.hide)
            step.hide();
        // Goes through the event loop, so a run of skipped steps does not nest calls.
        QTimer::singleShot(0, this, &CScreenshotTour::RunNext);
        return;
    }
    // The timer gets its own copy of the step, and with this as context it does not fire once the
    // tour is destroyed. A target deleted during the wait yields neither a picture nor a failure.
    QTimer::singleShot(m_stepMs, this, [this, step, target = QPointer<QWidget>(target)] {
        if (target)
            Take(step, target);
        if (step.hide)
            step.hide();
        // Comes after hide, so section steps just queued are the next to run.
        RunNext();
    });
}

void CScreenshotTour::Take(const Step& step, QWidget* target)
{
    const QString file = FileName(step.name);
    // The widget is rendered by itself, so other windows lying over it do not show in the picture.
    if (target->grab().save(file, "PNG")) {
        m_saved << file;
    } else {
        qCWarning(lcScreenshots) << "cannot write" << file;
        m_failed << file;
    }
}

QString CScreenshotTour::FileName(const QString& name)
{
    // Counts up before use, so the first picture is 01 and a seventh one called map is
    // "07-map.png". A failed write uses up its number, while a skipped step takes none.
    return QDir(m_folder).filePath(QStringLiteral("%1-%2.png").arg(++m_count, 2, 10, QLatin1Char('0')).arg(name));
}
