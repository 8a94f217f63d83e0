// Every text of the main window's tabs, pages, sections, dialogs and pop-ups fits its widget with
// the shipped English texts at the smallest window size the program is made for (1280 x 800),
// with a simulated DVR logged in behind them. A text that does not fit is named with its widget.

#include "core/cipher/CCipherKey.h"
#include "core/lang/CInitLanguage.h"
#include "core/store/CDataManager.h"
#include "core/store/FixedText.h"
#include "engine/sdk/CSdkManager.h"
#include "liveview/handles/CRealPlayHandle.h"
#include "liveview/ptz/CPtzFuncSetWidgetEx.h"
#include "liveview/ptz/CPtzFunctionSetWidget.h"
#include "liveview/ptz/PTZContralWidget.h"
#include "liveview/display/CDisplayWidget.h"
#include "liveview/page/CLiveMonitorPage.h"
#include "liveview/tools/CToolsMoreWidget.h"
#include "liveview/tools/CToolsWidget.h"
#include "core/hub/CRuntimeState.h"
#include "panelux/CPanelux.h"
#include "playback/search/CDevRecordSearchWidget.h"
#include "shell/CMainWidget.h"
#include "shell/LoginDialog.h"
#include "alarms/link/CAlarmLinkagePage.h"
#include "alarms/link/CAlarmSourceList.h"
#include "shell/widgets/CElasticWnd.h"
#include "shell/widgets/CMyFilterTreeView.h"
#include "shell/widgets/CMyListItem.h"
#include "shell/widgets/CMyToolBox.h"
#include "shell/widgets/CPushButton.h"
#include "shell/widgets/CScriptedPrompts.h"
#include "shell/widgets/CToolBoxItem.h"
#include "settings/business/CBusManagePage.h"
#include "settings/storage/CStorePlanPage.h"
#include "settings/tvwall/CGridPanel.h"
#include "settings/tvwall/CGridPanelItem.h"
#include "settings/tvwall/CMyLabel.h"
#include "settings/tvwall/CTVWall.h"
#include "settings/tvwall/CTVWallOption.h"
#include "settings/tvwall/CTVWallPage.h"
#include "devices/tree/Tree_Item_Node.h"
#include "devices/users/CPersonnelManagePage.h"
#include "devices/users/CUserInfoWidget.h"
#include "liveview/tour/CMyTreeForChTour.h"
#include "support/DeviceLogin.h"
#include "support/TestStore.h"
#include "support/TestWait.h"
#include "tools/devsim/core/CDeviceSimulator.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 800;
constexpr int kWaitMs = 60000;  // only a failing run waits this long

QString RunBin()
{
    return qEnvironmentVariable("ORVANE_RUN_DIR") + QStringLiteral("/bin");
}

void Settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

bool SpinUntil(const std::function<bool()>& done)
{
    return testwait::SpinUntil(done, kWaitMs);
}

// "QLabel m_lbName in CAlarmLinkagePage": enough to find the widget in the code.
QString Describe(const QWidget* w)
{
    QString text = QString::fromLatin1(w->metaObject()->className());
    if (!w->objectName().isEmpty())
        text += ' ' + w->objectName();
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
        if (!p->objectName().isEmpty() && !p->objectName().startsWith(QLatin1String("qt_"))) {
            text += QStringLiteral(" in ") + p->objectName();
            break;
        }
    }
    return text;
}

int TextWidth(const QFontMetrics& fm, const QString& text)
{
    int width = 0;
    for (const QString& line : text.split('\n'))
        width = std::max(width, fm.horizontalAdvance(line));
    return width;
}

// Collects the texts that do not fit, one line each, without repeats.
class FitChecker {
public:
    void CheckWindow(QWidget* top)
    {
        Check(top);
        for (QWidget* w : top->findChildren<QWidget*>())
            Check(w);
    }
    void CheckAllWindows()
    {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible())
                CheckWindow(top);
    }
    const std::set<std::string>& Faults() const { return m_faults; }
    // The faults one to a line, for a failure's message.
    std::string Listed() const
    {
        std::string lines;
        for (const std::string& f : m_faults)
            lines += "\n  " + f;
        return lines;
    }

private:
    void Fault(const QWidget* w, const QString& text, int need, int room)
    {
        m_faults.insert(QStringLiteral("%1: \"%2\" needs %3 px, has %4")
                            .arg(Describe(w), QString(text).replace('\n', ' '))
                            .arg(need)
                            .arg(room)
                            .toStdString());
    }

    void Check(QWidget* w)
    {
        if (!w->isVisible() || w->width() <= 0 || w->height() <= 0)
            return;
        if (auto* label = qobject_cast<QLabel*>(w))
            CheckLabel(label);
        else if (auto* box = qobject_cast<QCheckBox*>(w))
            CheckBySizeHint(box, box->text());
        else if (auto* radio = qobject_cast<QRadioButton*>(w))
            CheckBySizeHint(radio, radio->text());
        else if (auto* tool = qobject_cast<QToolButton*>(w))
            CheckToolButton(tool);
        else if (auto* push = qobject_cast<QPushButton*>(w))
            CheckPushButton(push);
        else if (auto* tabs = qobject_cast<QTabBar*>(w))
            CheckTabs(tabs);
        else if (auto* header = qobject_cast<QHeaderView*>(w))
            CheckHeader(header);
        else if (auto* combo = qobject_cast<QComboBox*>(w))
            CheckCombo(combo);
        else if (auto* group = qobject_cast<QGroupBox*>(w))
            CheckGroup(group);
        else if (auto* tree = qobject_cast<QTreeView*>(w))
            CheckTreeRows(tree);
        CheckShownWhole(w);
    }

    // A text or a button that fits its own widget is still cut when what surrounds it hides part
    // of that widget: a parent too small for it, or a sibling drawn over it. What a person can
    // scroll to, and the ticker's running text, are not cut.
    void CheckShownWhole(QWidget* w)
    {
        QString text;
        QRect shown = w->rect();
        if (auto* label = qobject_cast<QLabel*>(w)) {
            text = label->text();
            if (text.trimmed().isEmpty() || Qt::mightBeRichText(text) || label->textFormat() == Qt::RichText ||
                label->wordWrap())
                return;
            shown = QStyle::alignedRect(label->layoutDirection(), label->alignment(),
                                        label->fontMetrics().size(0, text).boundedTo(label->contentsRect().size()),
                                        label->contentsRect());
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            // A tab bar's or a line edit's own buttons come and go with their widget's room.
            if (qobject_cast<QTabBar*>(w->parentWidget()) || w->inherits("QLineEditIconButton"))
                return;
            text = button->text().isEmpty() ? button->toolTip() : button->text();
        } else {
            return;
        }
        for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
            if (p->inherits("CRollingSubtitles"))
                return;
            if (const auto* area = qobject_cast<const QAbstractScrollArea*>(p)) {
                const QScrollBar* bars[] = {area->horizontalScrollBar(), area->verticalScrollBar()};
                const Qt::ScrollBarPolicy policies[] = {area->horizontalScrollBarPolicy(), area->verticalScrollBarPolicy()};
                for (int i = 0; i < 2; ++i)
                    if (policies[i] != Qt::ScrollBarAlwaysOff && bars[i]->maximum() > 0)
                        return;
            }
        }
        const QRect hidden = QRegion(shown).subtracted(w->visibleRegion()).boundingRect();
        if (!hidden.isEmpty() && std::max(hidden.width(), hidden.height()) > 2)
            m_faults.insert(QStringLiteral("%1: \"%2\" is cut off by what surrounds it (%3 x %4 px of %5 x %6 hidden)")
                                .arg(Describe(w), QString(text).replace('\n', ' '))
                                .arg(hidden.width())
                                .arg(hidden.height())
                                .arg(shown.width())
                                .arg(shown.height())
                                .toStdString());
    }

    void CheckLabel(QLabel* label)
    {
        const QString text = label->text();
        if (text.trimmed().isEmpty() || Qt::mightBeRichText(text) || label->textFormat() == Qt::RichText)
            return;
        const QFontMetrics fm = label->fontMetrics();
        const QRect room = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(),
                                                          -label->margin());
        if (label->wordWrap()) {
            const int need = label->heightForWidth(label->width());
            if (need > label->height())
                Fault(label, text, need, label->height());
            return;
        }
        int indent = label->indent();
        if (indent < 0)
            indent = label->frameWidth() > 0 ? fm.horizontalAdvance(QLatin1Char('x')) / 2 : 0;
        const int need = TextWidth(fm, text) + ((label->alignment() & (Qt::AlignLeft | Qt::AlignRight)) ? indent : 0);
        if (need > room.width())
            Fault(label, text, need, room.width());
        else if (fm.height() > room.height() + 2)
            Fault(label, text, fm.height(), room.height());
    }

    // A check box or radio button's size hint is its indicator, spacing and text.
    void CheckBySizeHint(QAbstractButton* button, const QString& text)
    {
        if (text.isEmpty())
            return;
        if (button->width() < button->sizeHint().width())
            Fault(button, text, button->sizeHint().width(), button->width());
    }

    static int IconRoom(const QAbstractButton* button)
    {
        return button->icon().isNull() ? 0 : button->iconSize().width() + 4;
    }

    void CheckToolButton(QToolButton* button)
    {
        const QString text = button->text();
        // A button that shows a picture and no text says what it does in its tool tip. The
        // tool box's headers and the lists' rows draw their texts themselves; a tab bar's or a
        // line edit's own buttons are Qt's.
        const bool showsText =
            !text.isEmpty() && !(button->toolButtonStyle() == Qt::ToolButtonIconOnly && !button->icon().isNull());
        if (!showsText && button->toolTip().isEmpty() && !button->inherits("CMyToolButton") &&
            !qobject_cast<QTabBar*>(button->parentWidget()) && !button->inherits("QLineEditIconButton"))
            m_faults.insert(QStringLiteral("%1: a picture button without a tool tip").arg(Describe(button)).toStdString());
        // "Icon only" shows the text after all when there is no icon.
        if (text.isEmpty() || (button->toolButtonStyle() == Qt::ToolButtonIconOnly && !button->icon().isNull()))
            return;
        // A tool button inside a tab bar or a header is the widget's own scroller.
        if (qobject_cast<QTabBar*>(button->parentWidget()))
            return;
        const int icon = button->toolButtonStyle() == Qt::ToolButtonTextBesideIcon ? IconRoom(button) : 0;
        const int need = TextWidth(button->fontMetrics(), text) + icon;
        const int room = button->contentsRect().width() - 2;
        if (need > room)
            Fault(button, text, need, room);
    }

    void CheckPushButton(QPushButton* button)
    {
        const QString text = button->text();
        if (text.isEmpty())
            return;
        const int need = TextWidth(button->fontMetrics(), text) + IconRoom(button);
        const int room = button->contentsRect().width() - 6;
        if (need > room)
            Fault(button, text, need, room);
    }

    void CheckTabs(QTabBar* bar)
    {
        const int space = bar->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, bar);
        for (int i = 0; i < bar->count(); ++i) {
            if (!bar->isTabVisible(i))
                continue;
            const int need = TextWidth(bar->fontMetrics(), bar->tabText(i)) + space / 2 +
                             (bar->tabIcon(i).isNull() ? 0 : bar->iconSize().width() + 4);
            if (need > bar->tabRect(i).width())
                Fault(bar, bar->tabText(i), need, bar->tabRect(i).width());
        }
    }

    void CheckHeader(QHeaderView* header)
    {
        if (header->orientation() != Qt::Horizontal || !header->model())
            return;
        const int margin = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
        for (int i = 0; i < header->count(); ++i) {
            if (header->isSectionHidden(i) || header->sectionSize(i) <= 0)
                continue;
            const QString text = header->model()->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString();
            if (text.isEmpty())
                continue;
            // A section cut off by the view's right edge is scrolled to, not clipped.
            if (header->sectionViewportPosition(i) + header->sectionSize(i) > header->viewport()->width() &&
                header->sectionViewportPosition(i) >= header->viewport()->width())
                continue;
            QFont font = header->font();
            font.setBold(header->highlightSections() && header->selectionModel() &&
                         header->selectionModel()->columnIntersectsSelection(i, header->rootIndex()));
            const int need = QFontMetrics(font).horizontalAdvance(text) + margin;
            if (need > header->sectionSize(i))
                Fault(header, text, need, header->sectionSize(i));
        }
    }

    void CheckCombo(QComboBox* combo)
    {
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.editable = combo->isEditable();
        option.frame = combo->hasFrame();
        const QRect field =
            combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
        const int room = field.width();
        for (int i = 0; i < combo->count(); ++i) {
            const QString text = combo->itemText(i);
            const int need = combo->fontMetrics().horizontalAdvance(text) +
                             (combo->itemIcon(i).isNull() ? 0 : combo->iconSize().width() + 4);
            if (need > room)
                Fault(combo, text, need, room);
        }
        // A box squeezed below its line's height cuts its text off at the bottom.
        if (!combo->currentText().isEmpty() && combo->fontMetrics().height() > field.height() + 2)
            m_faults.insert(QStringLiteral("%1: \"%2\" needs %3 px of height, has %4")
                                .arg(Describe(combo), combo->currentText())
                                .arg(combo->fontMetrics().height())
                                .arg(field.height())
                                .toStdString());
    }

    // The rows a tree shows, each in the room its column gives it ("Cha..." is cut short). Rows
    // out of view and below closed rows are not drawn; a column wider than the view is scrolled.
    void CheckTreeRows(QTreeView* tree)
    {
        const QAbstractItemModel* model = tree->model();
        if (!model)
            return;
        const QRect view = tree->viewport()->rect();
        std::vector<QModelIndex> parents{tree->rootIndex()};
        while (!parents.empty()) {
            const QModelIndex parent = parents.back();
            parents.pop_back();
            for (int row = 0; row < model->rowCount(parent); ++row) {
                if (tree->isRowHidden(row, parent))
                    continue;
                for (int column = 0; column < model->columnCount(parent); ++column) {
                    const QModelIndex index = model->index(row, column, parent);
                    const QString text = index.data(Qt::DisplayRole).toString();
                    const QRect room = tree->visualRect(index);
                    if (tree->isColumnHidden(column) || text.isEmpty() || !room.intersects(view))
                        continue;
                    const int need = tree->sizeHintForIndex(index).width();
                    if (need > room.width())
                        Fault(tree, text, need, room.width());
                }
                const QModelIndex first = model->index(row, 0, parent);
                if (tree->isExpanded(first))
                    parents.push_back(first);
            }
        }
    }

    void CheckGroup(QGroupBox* group)
    {
        const QString text = group->title();
        if (text.isEmpty())
            return;
        const int need = group->fontMetrics().horizontalAdvance(text) + (group->isCheckable() ? 20 : 0) + 8;
        if (need > group->width())
            Fault(group, text, need, group->width());
    }

    std::set<std::string> m_faults;
};

// The walker itself: each kind of widget with a text too long for it is named, the same widgets
// with room are not.
TEST(TextFitChecker, NamesEachKindOfClippedText)
{
    const QString text = QStringLiteral("Download this file");
    QWidget window;
    window.resize(600, 400);
    auto* label = new QLabel(text, &window);
    auto* push = new QPushButton(text, &window);
    auto* tool = new QToolButton(&window);
    tool->setText(text);
    auto* box = new QCheckBox(text, &window);
    auto* combo = new QComboBox(&window);
    combo->addItem(text);
    auto* table = new QTableWidget(1, 1, &window);
    table->setHorizontalHeaderLabels({text});
    auto* tree = new QTreeWidget(&window);
    tree->setHeaderHidden(true);
    new QTreeWidgetItem(tree, {text});
    const std::vector<QWidget*> widgets = {label, push, tool, box, combo, tree};
    int y = 0;
    for (QWidget* w : widgets) {
        w->setGeometry(0, y, 40, 24);
        y += 30;
    }
    table->setGeometry(0, y, 200, 100);
    table->setColumnWidth(0, 30);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    FitChecker narrow;
    narrow.CheckWindow(&window);
    EXPECT_EQ(narrow.Faults().size(), widgets.size() + 1) << narrow.Listed();
    for (const std::string& f : narrow.Faults())
        EXPECT_NE(f.find("Download this file"), std::string::npos) << f;

    for (QWidget* w : widgets)
        w->resize(w->sizeHint().width() + 40, 24);
    table->setColumnWidth(0, 180);
    FitChecker wide;
    wide.CheckWindow(&window);
    EXPECT_TRUE(wide.Faults().empty()) << wide.Listed();
}

TEST(TextFitChecker, NamesAPictureButtonWithoutAToolTip)
{
    QWidget window;
    window.resize(200, 100);
    auto* picture = new QToolButton(&window);
    picture->setObjectName(QStringLiteral("zoomIn"));
    picture->setIcon(QApplication::style()->standardIcon(QStyle::SP_ArrowUp));
    picture->setGeometry(0, 0, 24, 24);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    FitChecker bare;
    bare.CheckWindow(&window);
    ASSERT_EQ(bare.Faults().size(), 1u);
    EXPECT_NE(bare.Faults().begin()->find("QToolButton zoomIn"), std::string::npos) << *bare.Faults().begin();
    picture->setToolTip(QStringLiteral("Zoom in"));
    FitChecker tipped;
    tipped.CheckWindow(&window);
    EXPECT_TRUE(tipped.Faults().empty());
}

// A text or a button that fits itself but is cut by its parent, or covered by a sibling drawn
// over it, is named; the same inside a list a person can scroll is not.
TEST(TextFitChecker, NamesWhatItsSurroundingsCut)
{
    QWidget window;
    window.resize(400, 300);
    auto* shortBox = new QWidget(&window);
    shortBox->setGeometry(0, 0, 200, 30);
    auto* label = new QLabel(QStringLiteral("Timed recording"), shortBox);
    label->setGeometry(0, 20, 150, 20);  // its lower half below the box
    auto* button = new QToolButton(&window);
    button->setText(QStringLiteral("More"));
    button->setGeometry(0, 60, 80, 22);
    auto* cover = new QWidget(&window);  // a status bar over the button's lower part
    cover->setAutoFillBackground(true);
    cover->setGeometry(0, 75, 400, 25);
    auto* scrolled = new QScrollArea(&window);
    scrolled->setGeometry(0, 120, 200, 60);
    auto* list = new QWidget;
    list->resize(180, 200);
    (new QLabel(QStringLiteral("Far down the list"), list))->setGeometry(0, 170, 150, 20);
    scrolled->setWidget(list);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    FitChecker checker;
    checker.CheckWindow(&window);
    const std::string found = checker.Listed();
    ASSERT_EQ(checker.Faults().size(), 2u) << found;
    EXPECT_NE(found.find("\"Timed recording\" is cut off"), std::string::npos) << found;
    EXPECT_NE(found.find("\"More\" is cut off"), std::string::npos) << found;

    shortBox->resize(200, 45);
    cover->move(0, 85);
    FitChecker roomy;
    roomy.CheckWindow(&window);
    EXPECT_TRUE(roomy.Faults().empty()) << roomy.Listed();
}

// For a person to look at: ORVANE_TEXTFIT_PICTURES=<folder> keeps a picture of each window at
// each step of the walk.
void SavePictures(const QString& name)
{
    static int step = 0;
    const QString folder = qEnvironmentVariable("ORVANE_TEXTFIT_PICTURES");
    if (folder.isEmpty())
        return;
    int n = 0;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible())
            top->grab().save(QStringLiteral("%1/%2-%3-%4.png").arg(folder, name).arg(step).arg(n++));
    ++step;
}

class TextFit : public ::testing::Test {
public:
    int DeviceId() const { return deviceId; }
    int DecoderId() const { return decoderId; }
    QString UserDir() const { return dir.filePath(QStringLiteral("User")); }
    // The next dialog run through the prompt service is checked while it shows, then closed as
    // a person who only looked would close it.
    void CheckTheNextDialog()
    {
        prompts.AnswerDialog([this](QDialog& dialog) {
            Settle();
            dialogChecker.CheckWindow(&dialog);
            SavePictures(QString::fromLatin1(dialog.metaObject()->className()));
            ++dialogsChecked;
        });
    }
    int DialogsChecked() const { return dialogsChecked; }

protected:
    void SetUp() override
    {
        ASSERT_FALSE(dir.path().isEmpty()) << "no temporary folder";
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("User")));
        // The shipped English texts, as the program entry loads them.
        QFile config(dir.filePath(QStringLiteral("User/Config.ini")));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write("[Basic]\nLanguage=English\n");
        config.close();
        CInitLanguage::Instance()->Init(RunBin());
        ASSERT_TRUE(CInitLanguage::Instance()->LoadLanguage(config.fileName()));
        CPanelux::SetLanguageFile(CInitLanguage::Instance()->GetCurrentLanguageFile());

        // A DVR whose channels fill the trees and lists, and a decoder for the TV wall.
        const std::tuple<const char*, devsim::DeviceKind, const char*, int> devices[] = {
            {"dvr-textfit", devsim::DeviceKind::Dvr, "127.0.4.21", 8},
            {"dec-textfit", devsim::DeviceKind::Decoder, "127.0.4.22", 4}};
        for (const auto& [name, kind, host, channels] : devices) {
            devsim::DeviceSpec spec;
            spec.name = name;
            spec.kind = kind;
            spec.host = host;
            spec.channels = channels;
            spec.accounts.push_back({"admin", "textfit-test"});
            std::string error;
            ASSERT_TRUE(simulator.AddDevice(spec, error)) << error;
        }
        CSdkManager::SetWarningPresenter([](const QString&, const QString&) {});

        // The main window reads the operator's files itself: the key is the installation's own,
        // kept beside the language in Config.ini.
        ASSERT_TRUE(dir.Open(QStringLiteral("admin"), TestStore::KeyFrom::Installation));
        CDataManager* store = dir.Store();
        store->LoadAll();
        store->GetUserInfo()->UserPower = -1;
        deviceId = AddTestDevice(TestDevice("dvr-textfit", "127.0.4.21")
                                     .Password("textfit-test")
                                     .Port(simulator.Port("dvr-textfit"))
                                     .Channels(8));
        ASSERT_GT(deviceId, 0);
        decoderId = AddTestDevice(TestDevice("dec-textfit", "127.0.4.22")
                                      .Password("textfit-test")
                                      .Port(simulator.Port("dec-textfit"))
                                      .Channels(0)
                                      .Type(DEVICE_TYPE_DECODER));
        ASSERT_GT(decoderId, 0);
        for (const TestDevice& more : moreDevices)
            ASSERT_GT(AddTestDevice(more), 0) << more.name;
        ASSERT_EQ(store->SaveDeviceFile(), 0);

        CSdkManager::Adopt(std::make_unique<CSdkManager>(RunBin()));
        main = std::make_unique<CMainWidget>(nullptr);
        firstSize = main->size();
        main->resize(kWidth, kHeight);
        main->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
        Settle();
    }
    void TearDown() override
    {
        main.reset();
        CSdkManager::SetWarningPresenter(nullptr);
        dir.Close();
    }

    // Opens every section of the widgets that hold sections, one after the other, and checks
    // the windows with each one open.
    void CheckWithEverySectionOpen(FitChecker* checker, const QString& name)
    {
        checker->CheckAllWindows();
        SavePictures(name);
        std::set<QObject*> done;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (!top->isVisible())
                continue;
            for (CMyToolBox* box : top->findChildren<CMyToolBox*>()) {
                if (!box->isVisible() || !done.insert(box).second)
                    continue;
                for (int i = 0; i < box->Count(); ++i) {
                    QTest::mouseClick(box->Header(i), Qt::LeftButton);
                    Settle();
                    checker->CheckAllWindows();
                    SavePictures(name);
                }
            }
            for (QTabWidget* tabs : top->findChildren<QTabWidget*>()) {
                if (!tabs->isVisible() || !done.insert(tabs).second)
                    continue;
                for (int i = 0; i < tabs->count(); ++i) {
                    tabs->setCurrentIndex(i);
                    Settle();
                    checker->CheckAllWindows();
                    SavePictures(name);
                }
            }
            for (CElasticWnd* section : top->findChildren<CElasticWnd*>()) {
                if (!section->isVisible() || section->IsExpanded() || !done.insert(section).second)
                    continue;
                section->SetExpanded(true);
                Settle();
                checker->CheckAllWindows();
                SavePictures(name);
            }
        }
    }

    // Stored beside the two simulated devices before the main window reads the store.
    std::vector<TestDevice> moreDevices;
    // The size the program opens its main window with.
    QSize firstSize;
    TestStore dir;
    devsim::CDeviceSimulator simulator;
    CScriptedPrompts prompts;
    std::unique_ptr<CMainWidget> main;
    int deviceId = 0;
    int decoderId = 0;
    FitChecker dialogChecker;
    int dialogsChecked = 0;
};

struct PageCase {
    const char* name;
    std::function<void(TextFit*, CMainWidget*)> open;
};

void PrintTo(const PageCase& page, std::ostream* out)
{
    *out << page.name;
}

void OpenTab(CMainWidget* main, int tab)
{
    QTest::mouseClick(main->TabButton(tab), Qt::LeftButton);
}

void OpenBusinessSection(CMainWidget* main, int section)
{
    OpenTab(main, MAIN_TAB_BUSINESS);
    Settle();
    for (CMyToolBox* box : main->findChildren<CMyToolBox*>())
        if (box->isVisible() && box->Count() > section)
            QTest::mouseClick(box->Header(section), Qt::LeftButton);
    Settle();
}

// Shows a window the main window owns (hidden until something pops it up).
void ShowOwned(const char* className)
{
    QWidget* w = nullptr;
    for (QWidget* candidate : QApplication::allWidgets())
        if (candidate->inherits(className))
            w = candidate;
    ASSERT_NE(w, nullptr) << className;
    w->show();
    w->raise();
}

// The playback window with a day of the device's records found, so that its result rows show.
void OpenPlaybackWithResults(CMainWidget* main)
{
    OpenTab(main, MAIN_TAB_PLAYBACK);
    Settle();
    QWidget* found = nullptr;
    for (QWidget* w : QApplication::allWidgets())
        if (w->inherits("CDevRecordSearchWidget"))
            found = w;
    auto* search = static_cast<CDevRecordSearchWidget*>(found);
    ASSERT_NE(search, nullptr);
    ASSERT_TRUE(SpinUntil([search] {
        return search->DeviceTree()->topLevelItemCount() > 0 && search->DeviceTree()->topLevelItem(0)->childCount() > 0;
    }));
    QTreeWidgetItem* channel = search->DeviceTree()->topLevelItem(0)->child(0);
    channel->setCheckState(0, Qt::Checked);
    emit search->DeviceTree()->itemClicked(channel, 0);
    const QDate day = QDate::currentDate().addDays(-1);
    search->DateBegin()->setDate(day);
    search->DateEnd()->setDate(day);
    QTest::mouseClick(search->SearchButton(), Qt::LeftButton);
    ASSERT_TRUE(SpinUntil([search] { return search->SearchButton()->isEnabled(); }));
}

// The alarm notice list with its log search open.
void OpenAlarmLogSearch()
{
    ShowOwned("CAlarmNoticeWidget");
    QToolButton* search = nullptr;
    for (QWidget* w : QApplication::allWidgets())
        if (w->objectName() == QLatin1String("m_btnSearch") && w->parentWidget() &&
            w->parentWidget()->objectName() == QLatin1String("widget"))
            search = qobject_cast<QToolButton*>(w);
    ASSERT_NE(search, nullptr);
    QTest::mouseClick(search, Qt::LeftButton);
}

// The alarm-linkage editor of the business tab, as it shows an alarm source clicked in the list
// beside it: a video channel of the DVR, whose alarm types fill the editor's "Alarm type" box.
void OpenAlarmLinkage(TextFit* test, CMainWidget* main)
{
    CDataManager* store = CDataManager::Instance();
    store->Lock();
    store->GetAlarmLinkConfig()->AddSource(static_cast<uint32_t>(test->DeviceId()), 1, 0);
    store->Unlock();
    OpenBusinessSection(main, BUS_SECTION_ALARMLINK);
    auto* sources = main->findChild<CAlarmSourceList*>();
    ASSERT_NE(sources, nullptr);
    ASSERT_EQ(sources->Count(), 1);
    QTest::mouseClick(sources->Item(0), Qt::LeftButton);
    Settle();
    auto* editor = main->findChild<CAlarmLinkagePage*>();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->isVisible());
    ASSERT_GT(editor->m_cmbAlarmType->count(), 0);
}

// The TV-wall page with one of the decoder's outputs chosen, so that its side panel shows the
// output's settings and tour list as read from the decoder.
void OpenTVWallOutput(TextFit* test, CMainWidget* main)
{
    OpenBusinessSection(main, BUS_SECTION_TVWALL);
    auto* page = main->findChild<CTVWallPage*>();
    auto* option = main->findChild<CTVWallOption*>();
    ASSERT_NE(page, nullptr);
    ASSERT_NE(option, nullptr);
    ASSERT_TRUE(page->isVisible());
    // A monitor drawn on the canvas with the decoder dropped on it, as in the wall's edit mode.
    CGridPanel* canvas = page->m_TVWall->canvas();
    canvas->setPixelSelection(QRect(40, 40, 241, 201));
    CGridPanelItem* monitor = canvas->addItem(false);
    ASSERT_NE(monitor, nullptr);
    canvas->clearSelection();
    ASSERT_TRUE(monitor->bindDropped({MakeTreeNode(TREE_NODE_DEVICE, test->DecoderId(), -1, 1)}));
    QTest::mouseClick(option->m_MonitorPlanModeBtn, Qt::LeftButton);
    Settle();
    // The decoder logged in, as it stands in the device tree. Each click on the screen reads the
    // output from the decoder, which has a second to answer; a read a loaded machine let run late
    // leaves the list empty with a warning, and a person clicks again.
    ASSERT_TRUE(testlogin::LogIn(test->DecoderId()));
    const QDeadlineTimer deadline(testwait::kLongWaitMs);
    bool shown = false;
    while (!shown && !deadline.hasExpired()) {
        QTest::mouseClick(monitor->screen(0), Qt::LeftButton);
        ASSERT_TRUE(SpinUntil([page] { return page->rightStack->isEnabled(); }));
        shown = page->m_treeChannelList->topLevelItemCount() > 0;
    }
    ASSERT_TRUE(shown) << "the output's settings were never read";
}

void ClickNamed(QWidget* within, const char* name)
{
    auto* button = within->findChild<QAbstractButton*>(QString::fromLatin1(name));
    ASSERT_NE(button, nullptr) << name;
    QTest::mouseClick(button, Qt::LeftButton);
    Settle();
}

// The operators page with a second operator added through it, so a card stands in the list.
CPersonnelManagePage* OpenOperatorsWithACard(CMainWidget* main)
{
    OpenTab(main, MAIN_TAB_PERSONNEL);
    Settle();
    auto* page = main->findChild<CPersonnelManagePage*>();
    if (!page || !page->isVisible()) {
        ADD_FAILURE() << "no operators page";
        return nullptr;
    }
    ClickNamed(page, "m_btnAdd");
    const std::pair<const char*, const char*> fields[] = {
        {"m_editUserName", "operator2"}, {"m_edPassword", "textfit-2"}, {"m_edPasswordCheck", "textfit-2"}};
    for (const auto& [name, text] : fields)
        if (auto* edit = page->findChild<QLineEdit*>(QString::fromLatin1(name)))
            QTest::keyClicks(edit, QString::fromLatin1(text));
    ClickNamed(page, "m_btnOk");
    if (page->Cards().size() != 1) {
        ADD_FAILURE() << "the new operator has no card";
        return nullptr;
    }
    // The card chosen, as a person would before Modify or Delete.
    QTest::mouseClick(page->Cards().front()->Header(), Qt::LeftButton);
    Settle();
    return page;
}

// The operator's edit area (name, passwords, type, phone, rights) and its working card.
void OpenOperatorEdit(CMainWidget* main)
{
    CPersonnelManagePage* page = OpenOperatorsWithACard(main);
    ASSERT_NE(page, nullptr);
    ClickNamed(page, "m_btnEdit");
    ASSERT_EQ(page->EditMode(), CPersonnelManagePage::EDIT_MODIFY);
    ASSERT_TRUE(page->EditCard()->isVisible());
}

// The map editor's "Add picture" dialog.
void OpenAddMapPicture(TextFit* test, CMainWidget* main)
{
    OpenBusinessSection(main, BUS_SECTION_EMAP);
    test->CheckTheNextDialog();
    ClickNamed(main, "newMapSource");
    EXPECT_EQ(test->DialogsChecked(), 1);
}

// The alarm-linkage page's dialog that adds an alarm source.
void OpenAddAlarmSource(TextFit* test, CMainWidget* main)
{
    OpenBusinessSection(main, BUS_SECTION_ALARMLINK);
    auto* sources = main->findChild<CAlarmSourceList*>();
    ASSERT_NE(sources, nullptr);
    test->CheckTheNextDialog();
    QTest::mouseClick(sources->AddButton(), Qt::LeftButton);
    Settle();
    EXPECT_EQ(test->DialogsChecked(), 1);
}

// The login dialog, as the program shows it before the main window.
void OpenLogin(TextFit* test, CMainWidget*)
{
    LoginDialog login(test->UserDir());
    test->CheckTheNextDialog();
    login.ExecLogin();
    EXPECT_EQ(test->DialogsChecked(), 1);
}

// The PTZ settings window of a camera shown live in the active window, opened by the PTZ panel's
// settings button.
void OpenPtzSettings(TextFit* test, CMainWidget* main)
{
    OpenTab(main, MAIN_TAB_MONITOR);
    CRuntimeState* hub = CRuntimeState::Instance();
    CRealPlayHandle::Instance()->StartRealPlay(test->DeviceId(), 0, 1, 0, WND_OPEN_OPERATOR, true);
    ASSERT_TRUE(SpinUntil([hub] { return hub->GetLiveWnd(0)->Get().state == WND_STATE_LIVE; }));
    qobject_cast<CLiveMonitorPage*>(main->Page(MAIN_TAB_MONITOR))->Display()->slot_setActiveWnd(0);
    auto* ptz = main->findChild<PTZContralWidget*>();
    ASSERT_NE(ptz, nullptr);
    QTest::mouseClick(ptz->ConfigButton(), Qt::LeftButton);
    Settle();
    ASSERT_TRUE(ptz->ExtendedDialog()->isVisible() || ptz->PresetDialog()->isVisible());
}

// The live page's tools section opened by its title, on its "More" tab, beside the PTZ panel.
void OpenMoreTools(CMainWidget* main)
{
    OpenTab(main, MAIN_TAB_MONITOR);
    Settle();
    auto* tools = main->findChild<CToolsWidget*>();
    ASSERT_NE(tools, nullptr);
    CElasticWnd* section = nullptr;
    for (CElasticWnd* candidate : main->findChildren<CElasticWnd*>())
        if (candidate->ContentWidget() == tools)
            section = candidate;
    ASSERT_NE(section, nullptr);
    if (!section->IsExpanded())
        QTest::mouseClick(section->TitleWidget(), Qt::LeftButton);
    Settle();
    QTest::mouseClick(tools->MoreTab(), Qt::LeftButton);
    Settle();
    ASSERT_TRUE(tools->MorePage() && tools->MorePage()->isVisible());
    ASSERT_TRUE(main->findChild<PTZContralWidget*>()->isVisible()) << "the PTZ panel is open beside it";
}

const PageCase kPages[] = {
    {"Monitor", [](TextFit*, CMainWidget* m) { OpenTab(m, MAIN_TAB_MONITOR); }},
    {"MonitorMoreTools", [](TextFit*, CMainWidget* m) { OpenMoreTools(m); }},
    {"Playback", [](TextFit*, CMainWidget* m) { OpenPlaybackWithResults(m); }},
    {"Operators", [](TextFit*, CMainWidget* m) { OpenTab(m, MAIN_TAB_PERSONNEL); }},
    {"OperatorCards", [](TextFit*, CMainWidget* m) { ASSERT_NE(OpenOperatorsWithACard(m), nullptr); }},
    {"OperatorEdit", [](TextFit*, CMainWidget* m) { OpenOperatorEdit(m); }},
    {"Devices", [](TextFit*, CMainWidget* m) { OpenTab(m, MAIN_TAB_DEVICE); }},
    {"Business", [](TextFit*, CMainWidget* m) { OpenTab(m, MAIN_TAB_BUSINESS); }},
    {"TVWallOutput", [](TextFit* t, CMainWidget* m) { OpenTVWallOutput(t, m); }},
    {"System", [](TextFit*, CMainWidget* m) { OpenTab(m, MAIN_TAB_SYSTEM); }},
    {"RemoteConfiguration", [](TextFit* t, CMainWidget* m) { m->intPageRemoteCfg(t->DeviceId()); }},
    {"AlarmVideo", [](TextFit*, CMainWidget*) { ShowOwned("CAlarmVideoDlg"); }},
    {"AlarmNotices", [](TextFit*, CMainWidget*) { ShowOwned("CAlarmNoticeWidget"); }},
    {"AlarmLogSearch", [](TextFit*, CMainWidget*) { OpenAlarmLogSearch(); }},
    {"AlarmLinkage", [](TextFit* t, CMainWidget* m) { OpenAlarmLinkage(t, m); }},
    {"Map", [](TextFit*, CMainWidget*) { ShowOwned("CEMapDlg"); }},
    {"AddMapPictureDialog", [](TextFit* t, CMainWidget* m) { OpenAddMapPicture(t, m); }},
    {"AddAlarmSourceDialog", [](TextFit* t, CMainWidget* m) { OpenAddAlarmSource(t, m); }},
    {"LoginDialog", [](TextFit* t, CMainWidget* m) { OpenLogin(t, m); }},
    {"PtzSettings", [](TextFit* t, CMainWidget* m) { OpenPtzSettings(t, m); }},
};

class TextFitPages : public TextFit, public ::testing::WithParamInterface<PageCase> {};

TEST_P(TextFitPages, EveryTextFitsItsWidget)
{
    // The device is logged in, so its channels stand in the trees and lists.
    ASSERT_TRUE(testlogin::LogIn(deviceId));
    Settle();
    GetParam().open(this, main.get());
    Settle();
    FitChecker checker;
    CheckWithEverySectionOpen(&checker, QString::fromLatin1(GetParam().name));
    const std::string faults = checker.Listed() + dialogChecker.Listed();
    EXPECT_TRUE(faults.empty()) << "texts that do not fit at " << kWidth << "x" << kHeight << ":" << faults;
}

INSTANTIATE_TEST_SUITE_P(Pages, TextFitPages, ::testing::ValuesIn(kPages),
                         [](const ::testing::TestParamInfo<PageCase>& info) { return info.param.name; });

// Devices of 8 channels whose names are long, as a device found by a search or named by its
// address has them.
class TextFitLongNames : public TextFit {
protected:
    TextFitLongNames()
    {
        moreDevices = {TestDevice("DVR-Brennsdk-127.0.4.31", "127.0.4.31").Channels(8).Factory(3),
                       TestDevice("127.0.4.132", "127.0.4.132").Channels(8)};
    }
};

// The storage plan's device tree with every device opened: each device and channel reads
// whole, in the main window's first size (which the plan does not widen: it scrolls beside the
// tree) and at the smallest size the program is made for.
TEST_F(TextFitLongNames, TheStoragePlanTreeShowsEveryNameWhole)
{
    main->resize(firstSize);
    Settle();
    OpenBusinessSection(main.get(), BUS_SECTION_STORAGE);
    auto* plan = main->findChild<CStorePlanPage*>();
    ASSERT_NE(plan, nullptr);
    ASSERT_TRUE(plan->isVisible());
    // Opened as a person opens every device: the encoder group chosen, then "*".
    CMyFilterTreeView* tree = plan->DeviceTree();
    const QModelIndex encoders = tree->model()->index(0, 0);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(encoders).center());
    ASSERT_EQ(QApplication::focusWidget(), tree);
    QTest::keyClick(tree, Qt::Key_Asterisk);
    Settle();
    ASSERT_EQ(tree->model()->rowCount(encoders), 3);
    for (int row = 0; row < 3; ++row)
        ASSERT_TRUE(tree->isExpanded(tree->model()->index(row, 0, encoders))) << row;

    for (const QSize size : {firstSize, QSize(kWidth, kHeight)}) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        main->resize(size);
        Settle();
        EXPECT_EQ(main->width(), size.width());
        EXPECT_LE(main->minimumSizeHint().width(), size.width());
        FitChecker checker;
        checker.CheckWindow(plan);
        EXPECT_TRUE(checker.Faults().empty()) << checker.Listed();
        EXPECT_EQ(tree->horizontalScrollBar()->maximum(), 0) << "every name shows without scrolling the tree";
        SavePictures(QStringLiteral("StoragePlanLongNames"));
    }
}

}  // namespace
