// The tour pages without the engine: the task editor's name checks, window counts and stay
// times, the task list's saving and removal, and the refusals while a task runs as the tour.

#include "HandleFixture.h"

#include "core/formats/monitorscheme/XMLMonitorScheme.h"
#include "core/lang/CInitLanguage.h"
#include "liveview/tour/CMonitorPlanTable.h"
#include "liveview/tour/CMonitorPlanWidget.h"
#include "liveview/tour/CMonitorTaskList.h"
#include "liveview/tour/CMyTreeForChTour.h"
#include "liveview/tour/CPlanTaskContralWidget.h"
#include "liveview/tour/CProjectCommandHandler.h"
#include "liveview/tour/CTourPlanList.h"
#include "liveview/tour/CTourPlanListItem.h"
#include "liveview/tools/CToolsWidget.h"
#include "shell/widgets/CScriptedPrompts.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMimeData>
#include <QDropEvent>
#include <QFile>
#include <QFontMetrics>
#include <QImage>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

namespace {

// Drives the tour editor, the task list, the plan panel, the tools page and the decoder tour tree
// as widgets, and checks what they leave in the monitor scheme, the message prompts and the log
// queue. Most tests seed the scheme first, then build the pages, so that the list or panel finds
// the tasks there. Edits go from a window's table into the task being edited, and reach the scheme
// only when a save succeeds. The hub's tour flag and name are the shared state that blocks
// changes. Expected texts pass through the translation table, so the checks hold whichever
// language is loaded.
QString Tr(const char* key) { return CInitLanguage::Instance()->Translate(QString::fromUtf8(key)); }

// The list and the editor are made by Build() and not by SetUp(), so a test can fill the scheme or
// set the hub's tour state before the pages read them.
class TourPagesTest : public HandleFixture {
protected:
    void SetUp() override
    {
        HandleFixture::SetUp();
        // Loading also ties the scheme to this path: a later SaveFile() without arguments writes
        // here, which the test with the unwritable file relies on.
        m_store->GetMonitorScheme()->LoadFile(m_root.filePath("User/tester/MonitorScheme.xml").toUtf8().constData());
        m_device = AddDevice(false);
    }
    void TearDown() override
    {
        // As members the widgets would otherwise live until the fixture's destructor, after
        // HandleFixture::TearDown(). The editor goes first because the list hands it its items.
        m_editor.reset();
        m_list.reset();
        // The handler is a singleton that owns the tour runner; releasing it keeps one test's
        // runner from reaching the next.
        CProjectCommandHandler::Release();
        HandleFixture::TearDown();
    }
    // The business page's wiring of the list and the editor.
    void Build()
    {
        m_list = std::make_unique<CMonitorTaskList>();
        m_editor = std::make_unique<CMonitorPlanWidget>();
        QObject::connect(m_list.get(), &CListManageBase::itemCreated, m_editor.get(), &CMonitorPlanWidget::newTaskCreated);
        // currentItemChanged is overloaded, so the version carrying the item has to be picked
        // explicitly for the connect to compile.
        QObject::connect(m_list.get(), qOverload<CMyListItem*>(&CMyCtrlList::currentItemChanged), m_editor.get(),
                         &CMonitorPlanWidget::changeCurrentTask);
        QObject::connect(m_editor.get(), &CMonitorPlanWidget::taskNameChanged, m_list.get(),
                         &CMonitorTaskList::setCurrentItemText);
        // The editor emits saveAll after its own save has gone through; the list then stores the
        // tasks it holds.
        QObject::connect(m_editor.get(), &CMonitorPlanWidget::saveAll, m_list.get(), &CMonitorTaskList::onSaveTasks);
    }
    // Puts a task straight into the scheme in memory, past the editor's checks and without writing
    // the file. It needs at least one window, because the channel goes into window 0.
    XMLTask* StoreTask(const char* name, int windows)
    {
        XMLTask* task = m_store->GetMonitorScheme()->NewTask(name, windows);
        task->SetWindowCount(windows);
        task->GetWindow(0)->AddChannel(m_device, 1, 1, 20, 0);
        return task;
    }
    // Drops a channel into a window's table, as the tree's drag would.
    void Drop(int window, int channel)
    {
        // The editor's tables count from 1 and the task's windows from 0: a drop into table 7 ends
        // up in GetWindow(6).
        CMonitorPlanTable* table = m_editor->WindowTable(window);
        // A failed ASSERT leaves only this helper; the calling test runs on.
        ASSERT_TRUE(table);
        ASSERT_TRUE(table->AddChannel(m_device, channel));
        // Adding a row changes the table alone. This slot carries the tables and the chosen window
        // count into the edited task.
        m_editor->slot_updateTempTask();
    }
    // Looks in the scheme, not in the editor or the list, so null means that no task of that name
    // has been stored.
    XMLTask* Stored(const char* name) { return m_store->GetMonitorScheme()->FindTaskByName(name); }

    // Keeps the messages the pages raise. Last() would still return an earlier step's message, so
    // tests clear it before a step whose prompts they count or compare.
    CScriptedPrompts m_prompts;
    int m_device = 0;
    std::unique_ptr<CMonitorTaskList> m_list;
    std::unique_ptr<CMonitorPlanWidget> m_editor;
};

TEST_F(TourPagesTest, TaskNamesAreCheckedBeforeAnythingIsStored)
{
    StoreTask("taken", 1);
    Build();
    m_list->newItem();
    ASSERT_TRUE(m_editor->isEnabled());
    EXPECT_EQ(m_editor->NameEdit()->text(), Tr("New MonitorTask"));
    struct Case {
        QString name;
        const char* warning;  // null: stored
    };
    // The length is counted in UTF-8 bytes: 63 are accepted and 64 refused, and 60 characters of 3
    // bytes each fail at 180. The accepted name comes last because storing it changes the task
    // count and the edited task for whatever follows.
    const Case cases[] = {
        {QString(), "Tip.Task name is empty or longer than 64!"},
        {QString(64, 'a'), "Tip.Task name is empty or longer than 64!"},
        {QString(60, QChar(0x4E2D)), "Tip.Task name is empty or longer than 64!"},  // 180 bytes
        {QStringLiteral("taken"), "Tip.This task has exits!"},
        {QString(63, 'b'), nullptr},
    };
    for (const Case& c : cases) {
        m_prompts.ClearPrompts();
        m_editor->NameEdit()->setText(c.name);
        const size_t before = m_store->GetMonitorScheme()->TaskCount();
        EXPECT_EQ(m_editor->SaveCurrentTask(), c.warning == nullptr) << c.name.toStdString();
        if (c.warning) {
            EXPECT_EQ(m_prompts.Last(CScriptedPrompts::Kind::Message).text, Tr(c.warning));
            EXPECT_EQ(m_store->GetMonitorScheme()->TaskCount(), before);
        } else {
            EXPECT_EQ(m_prompts.Count(CScriptedPrompts::Kind::Message), 0);
            ASSERT_TRUE(Stored(QString(63, 'b').toUtf8().constData()));
            // The row's text follows through taskNameChanged, which the editor sends to the list.
            EXPECT_EQ(m_list->CurrentItem()->Text(), c.name);
        }
    }
    // The log line ends with the name in brackets.
    const auto lines = Queued();
    // back() on an empty vector is undefined, so the test has to stop here if nothing was logged.
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(QString::fromUtf8(lines.back().Text().data()).endsWith("[" + QString(63, 'b') + "]"));
}

TEST_F(TourPagesTest, FewerWindowsTrimTheTaskAtTheNextEditAndReturningWindowsShowTheTask)
{
    Build();
    m_list->newItem();
    m_editor->NameEdit()->setText("nine");
    m_editor->WindowCountCombo()->setCurrentText("9");
    // There is one tab more than there are windows: 9 windows give 10 tabs, 4 give 5.
    EXPECT_EQ(m_editor->TabBar()->count(), 10);
    Drop(1, 0);
    Drop(7, 2);
    ASSERT_TRUE(m_editor->SaveCurrentTask());
    XMLTask* stored = Stored("nine");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->GetWindowCount(), 9);
    ASSERT_TRUE(stored->GetWindow(6));
    EXPECT_EQ(stored->GetWindow(6)->Channels().size(), 1u);

    m_editor->WindowCountCombo()->setCurrentText("4");
    EXPECT_EQ(m_editor->TabBar()->count(), 5);
    // The pointer is taken once and read again after later drops, so the editor must go on
    // changing this same object in place.
    XMLTask* edited = m_editor->EditedTask();
    EXPECT_TRUE(edited->GetWindow(6));  // nothing changes before the next edit
    // The combo alone only changed the tabs. This drop writes the task back with 4 windows, which
    // cuts GetWindow(4) to GetWindow(8) and adds channel 1 beside channel 0 in the first window.
    Drop(1, 1);
    EXPECT_EQ(edited->GetWindowCount(), 4);
    EXPECT_FALSE(edited->GetWindow(6));
    ASSERT_EQ(edited->GetWindow(0)->Channels().size(), 2u);

    // Window 7 comes back empty, as the task now holds it: its old row is not read back.
    m_editor->WindowCountCombo()->setCurrentText("9");
    EXPECT_TRUE(m_editor->WindowTable(7)->Rows().isEmpty());
    // Another write-back, now with 9 windows: GetWindow(6) exists again, and must be empty because
    // table 7 was.
    Drop(1, 3);
    EXPECT_TRUE(edited->GetWindow(6)->Channels().empty());

    // Stay time: 10 s at least without hours and minutes; one hour and 0 s gives 3600.
    m_editor->SecondSpin()->setValue(0);
    m_editor->onHourMinSpanEdited();
    EXPECT_EQ(m_editor->GetStayTimeText(), "10");
    // With the hour at 1 the seconds may be 0: 1 * 3600 + 0 * 60 + 0 = 3600. The slot is called
    // directly, so the check does not depend on which spin box signal leads to it.
    m_editor->HourSpin()->setValue(1);
    m_editor->onHourMinSpanEdited();
    m_editor->SecondSpin()->setValue(0);
    EXPECT_EQ(m_editor->GetStayTimeText(), "3600");
}

TEST_F(TourPagesTest, TheRunningTourCannotBeChangedSavedOrRemoved)
{
    StoreTask("patrol", 1);
    // The refusals hang on the hub's flag and name matching the task; no runner is started here.
    // Both are set before the row is selected, since selection is when the editor takes them in.
    m_hub->SetTourRunning(true);
    m_hub->SetTourName("patrol");
    Build();
    m_list->SetCurrentIndex(0);
    ASSERT_FALSE(m_editor->IsEditable());
    CMonitorPlanTable* table = m_editor->WindowTable(1);
    // Must stop the test on failure, because firstKey() below needs a map that is not empty.
    ASSERT_EQ(table->Rows().size(), 1);
    EXPECT_FALSE(table->IsEditable());

    bool ok = false;
    table->remove(table->Rows().firstKey(), ok);
    EXPECT_EQ(table->Rows().size(), 1);
    EXPECT_EQ(m_prompts.Last(CScriptedPrompts::Kind::Message).text, Tr("Tip.Please first stop the task!"));

    const QByteArray before = QByteArray::number(Stored("patrol")->GetWindow(0)->Channels().size());
    m_prompts.ClearPrompts();
    m_editor->on_saveAllBtn_clicked();
    EXPECT_EQ(m_prompts.Count(CScriptedPrompts::Kind::Message), 1);
    EXPECT_EQ(QByteArray::number(Stored("patrol")->GetWindow(0)->Channels().size()), before);

    m_list->removeItem(m_list->Item(0));
    EXPECT_EQ(m_list->Count(), 1);
    EXPECT_TRUE(Stored("patrol"));

    // Stopped: the next selection lets it change, and removing it logs and empties the editor.
    m_hub->SetTourRunning(false);
    m_hub->SetTourName("");
    // Row 0 is selected a second time, and that has to be enough for the editor to look at the hub
    // again.
    m_list->SetCurrentIndex(0);
    EXPECT_TRUE(m_editor->IsEditable());
    // Queued() also empties the queue, so the lines read after the removal are the removal's own.
    Queued();
    m_list->removeItem(m_list->Item(0));
    EXPECT_EQ(m_list->Count(), 0);
    EXPECT_FALSE(Stored("patrol"));
    EXPECT_FALSE(m_editor->isEnabled());
    const auto lines = Queued();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].type, NOTICE_LOG_LINE);
}

TEST_F(TourPagesTest, SaveAllRefusesTwoTasksOfOneName)
{
    Build();
    m_list->newItem();
    m_list->newItem();  // both "Monitor.New Task", never saved one by one
    // Saving is all or nothing: even the first task, whose name was still free in the scheme, is
    // not stored.
    EXPECT_EQ(m_list->onSaveTasks(), -1);
    EXPECT_EQ(m_store->GetMonitorScheme()->TaskCount(), 0u);
    EXPECT_EQ(m_prompts.Last(CScriptedPrompts::Kind::Message).text, Tr("Tip.This task has exits!"));
    // Renames the list's task object directly, without the editor, so that only the clash is gone
    // before the second try.
    CMonitorTaskList::TaskOf(m_list->Item(1))->SetName("second");
    EXPECT_EQ(m_list->onSaveTasks(), 0);
    EXPECT_EQ(m_store->GetMonitorScheme()->TaskCount(), 2u);
    // An id of -1 marks a task that the scheme has not stored yet; a successful save gives it a
    // real one.
    EXPECT_NE(CMonitorTaskList::TaskOf(m_list->Item(0))->GetId(), -1);
}

TEST_F(TourPagesTest, ARenamedTaskMayNotTakeAnotherTasksName)
{
    StoreTask("taken", 1);
    Build();
    m_list->newItem();
    QToolButton* saveCurrent = m_editor->findChild<QToolButton*>("OKBtn");
    ASSERT_TRUE(saveCurrent);
    m_editor->NameEdit()->setText("mine");
    QTest::mouseClick(saveCurrent, Qt::LeftButton);
    ASSERT_TRUE(Stored("mine"));
    // Kept to show that a later rename changes this stored task and does not create another.
    const int32_t id = Stored("mine")->GetId();

    // Saved once, the name box still takes a new name: another task's is refused.
    ASSERT_TRUE(m_editor->NameEdit()->isEnabled());
    m_prompts.ClearPrompts();
    m_editor->NameEdit()->setText("taken");
    QTest::mouseClick(saveCurrent, Qt::LeftButton);
    EXPECT_EQ(m_prompts.Last(CScriptedPrompts::Kind::Message).text, Tr("Tip.This task has exits!"));
    EXPECT_TRUE(Stored("mine"));
    EXPECT_EQ(m_store->GetMonitorScheme()->TaskCount(), 2u);
    // The first task put into the empty scheme gets id 1; the refused rename must not have
    // replaced it.
    EXPECT_EQ(Stored("taken")->GetId(), 1);

    // Its own name, or a free one, is fine.
    m_prompts.ClearPrompts();
    // "mine" goes first to show that a task does not clash with its own stored name; "evening"
    // then really renames it. Both must keep the id and leave the count at 2.
    for (const char* name : {"mine", "evening"}) {
        m_editor->NameEdit()->setText(name);
        QTest::mouseClick(saveCurrent, Qt::LeftButton);
        ASSERT_TRUE(Stored(name)) << name;
        EXPECT_EQ(Stored(name)->GetId(), id);
    }
    EXPECT_EQ(m_prompts.Count(CScriptedPrompts::Kind::Message), 0);
    EXPECT_EQ(m_store->GetMonitorScheme()->TaskCount(), 2u);
}

TEST_F(TourPagesTest, ATourFileThatCannotBeWrittenIsReportedAndTheSchemeStaysAsTheFile)
{
    StoreTask("patrol", 1);
    // Writes the file first, so that scheme and file agree before the failures begin and "patrol"
    // counts as saved.
    ASSERT_EQ(m_store->GetMonitorScheme()->SaveFile(), 0);
    // A folder where the file belongs: no write can succeed from here on.
    const QString file = m_root.filePath("User/tester/MonitorScheme.xml");
    // The file must go first, since mkpath() cannot make a folder where a file of that name
    // exists.
    ASSERT_TRUE(QFile::remove(file));
    ASSERT_TRUE(QDir().mkpath(file));
    Build();
    // Empties the log queue, so the check at the end of the failed steps covers all of them
    // together.
    Queued();
    const QString failed = Tr("Tip.The tours could not be saved!");

    // Save current of a new task.
    m_list->newItem();
    m_editor->NameEdit()->setText("night");
    QTest::mouseClick(m_editor->findChild<QToolButton*>("OKBtn"), Qt::LeftButton);
    EXPECT_EQ(m_prompts.Last(CScriptedPrompts::Kind::Message).text, failed);
    EXPECT_FALSE(Stored("night"));
    EXPECT_EQ(m_store->GetMonitorScheme()->TaskCount(), 1u);
    // The failed save is taken back completely: the task is out of the scheme and its id is -1
    // again, so the next save treats it as new.
    EXPECT_EQ(m_editor->EditedTask()->GetId(), -1);

    // Save all: the editor's save fails first and the list is not asked.
    m_prompts.ClearPrompts();
    QSignalSpy saveAll(m_editor.get(), &CMonitorPlanWidget::saveAll);
    QTest::mouseClick(m_editor->findChild<QToolButton*>("saveAllBtn"), Qt::LeftButton);
    EXPECT_EQ(m_prompts.Last(CScriptedPrompts::Kind::Message).text, failed);
    EXPECT_EQ(saveAll.count(), 0);

    // The list's own save all.
    m_prompts.ClearPrompts();
    EXPECT_NE(m_list->onSaveTasks(), 0);
    EXPECT_EQ(m_prompts.Last(CScriptedPrompts::Kind::Message).text, failed);
    EXPECT_EQ(m_store->GetMonitorScheme()->TaskCount(), 1u);
    // Item 1 is the unsaved "night", item 0 the stored "patrol"; after the failure each must still
    // have the id it had before.
    EXPECT_EQ(CMonitorTaskList::TaskOf(m_list->Item(1))->GetId(), -1);
    EXPECT_EQ(CMonitorTaskList::TaskOf(m_list->Item(0))->GetId(), Stored("patrol")->GetId());

    // Removing a stored task: it stays, in the list and in the scheme.
    m_prompts.ClearPrompts();
    m_list->removeItem(m_list->Item(0));
    EXPECT_EQ(m_prompts.Last(CScriptedPrompts::Kind::Message).text, failed);
    EXPECT_EQ(m_list->Count(), 2);
    EXPECT_TRUE(Stored("patrol"));
    EXPECT_TRUE(Queued().empty()) << "nothing logged as done";

    // Once the file can be written again, the same steps go through.
    ASSERT_TRUE(QDir(file).removeRecursively());
    // Selecting the row loads its task into the editor, so the name is typed after this and not
    // before.
    m_list->SetCurrentIndex(1);
    m_editor->NameEdit()->setText("night");
    QTest::mouseClick(m_editor->findChild<QToolButton*>("OKBtn"), Qt::LeftButton);
    EXPECT_TRUE(Stored("night"));
    // A second scheme object reads the file, so the result comes from the disk and not from the
    // tasks in memory.
    XMLMonitorScheme reread;
    ASSERT_EQ(reread.LoadFile(file.toUtf8().constData()), 0);
    EXPECT_TRUE(reread.FindTaskByName("night"));
}

TEST_F(TourPagesTest, PlanPanelShowsTheRunningTourAndASwitchWithoutATaskGoesOff)
{
    StoreTask("a", 1);
    StoreTask("b", 1);
    // Only the name is set, not the running flag: the row's switch follows the name alone.
    m_hub->SetTourName("b");  // restored from the saved layout
    CPlanTaskContralWidget panel;
    panel.show();
    CTourPlanList* list = panel.List();
    ASSERT_EQ(list->Count(), 2);
    EXPECT_FALSE(list->Row(0)->IsOn());
    EXPECT_TRUE(list->Row(1)->IsOn());

    // The panel built its rows when it was shown, so row 1 now stands for a task the scheme no
    // longer has.
    m_store->GetMonitorScheme()->DelTask(Stored("b")->GetId());  // changed since the rebuild
    // Puts the switch off without a click, so that the click below is an attempt to switch on.
    list->Row(1)->SetOn(false);
    list->Row(1)->ExecuteButton()->click();
    EXPECT_FALSE(list->Row(1)->IsOn());
    EXPECT_FALSE(CProjectCommandHandler::Instance()->Runner().HasTask());
    EXPECT_FALSE(m_hub->IsTourRunning());

    m_store->GetUserInfo()->UserPower = 0;  // without the live-view right the list stays as is
    panel.hide();
    panel.show();
    // The scheme holds only "a" by now, so a rebuild on show would have left 1 row; 2 rows prove
    // that none took place.
    EXPECT_EQ(list->Count(), 2);
}

TEST_F(TourPagesTest, TourRowsOfTheLivePagesToolsShowTheirTasksNames)
{
    const QString shortName = QStringLiteral("Front gate");
    const QString longName = QStringLiteral("Night round of the car park, the loading bays and the back door");
    StoreTask(shortName.toUtf8().constData(), 1);
    StoreTask(longName.toUtf8().constData(), 1);
    CToolsWidget tools;
    tools.show();
    QTest::mouseClick(tools.PlanTab(), Qt::LeftButton);
    ASSERT_NE(tools.PlanPage(), nullptr);
    CTourPlanList* list = tools.PlanPage()->List();
    ASSERT_EQ(list->Count(), 2);
    // Lets pending layout and show events run, since the row's size and the switch's position are
    // read below.
    QCoreApplication::processEvents();

    for (int i = 0; i < 2; ++i) {
        CTourPlanListItem* row = list->Row(i);
        const QString name = i == 0 ? shortName : longName;
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(row->isVisible());
        // The dark pixels of the row's text, left of its switch.
        const QImage image = row->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // Pixel columns of the grabbed image are compared with widget coordinates, which agree at
        // a device pixel ratio of 1.
        const int switchLeft = row->ExecuteButton()->x();
        int first = -1;
        int last = -1;
        for (int x = 0; x < image.width(); ++x) {
            for (int y = 0; y < image.height(); ++y) {
                // Columns are the outer loop, so the first hit is the leftmost dark column and the
                // latest hit the rightmost: hits at 12, 13 and 80 give first 12 and last 80.
                if (x < switchLeft && qGray(image.pixel(x, y)) < 110) {
                    first = first < 0 ? x : first;
                    last = x;
                }
            }
        }
        ASSERT_GE(first, 0) << "the row shows no name";
        // At least one column before the switch must stay free: with the switch at 150 the name
        // may reach column 148.
        EXPECT_LT(last, switchLeft - 1) << "the name runs under the switch";
        const int room = switchLeft - first;
        const int advance = row->fontMetrics().horizontalAdvance(name);
        // The ink of a text is slightly narrower than its advance because of the space around the
        // outer letters, hence the 3 pixels of slack: an advance of 60 needs 57 columns.
        if (advance < room)
            EXPECT_GE(last - first + 1, advance - 3) << "a name that fits is shown whole";
        else
            EXPECT_EQ(row->toolTip(), name) << "a long name can be read whole in its tip";
    }
}

TEST_F(TourPagesTest, DecoderTourTreeRefusesDropsUntilItsChannelWasRead)
{
    // The using declaration makes the event handler public, so the test can deliver a drop without
    // a real drag.
    struct OpenTree : CMyTreeForChTour {
        using CMyTreeForChTour::dropEvent;
    } tree;
    QSignalSpy dropped(&tree, &CMyTreeForChTour::itemDroped);
    QMimeData data;
    data.setData(QString::fromLatin1(kTreeNodeMimeType), QByteArray("x"));
    QDropEvent refused(QPointF(5, 5), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    tree.dropEvent(&refused);
    EXPECT_FALSE(refused.isAccepted());
    EXPECT_EQ(m_prompts.Last(CScriptedPrompts::Kind::Message).text, Tr("Tip.Please select a channel!"));
    EXPECT_EQ(m_prompts.Last(CScriptedPrompts::Kind::Message).title, Tr("Prompt"));
    // Accepting, a drop from outside the program carries no node and reports none.
    tree.m_acceptDrops = true;
    m_prompts.ClearPrompts();
    // No drag is under way, so Qt reports no source widget for the event, just as for a drop from
    // another program. The mime type alone must not be enough for itemDroped.
    QDropEvent outside(QPointF(5, 5), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    tree.dropEvent(&outside);
    EXPECT_EQ(m_prompts.Count(CScriptedPrompts::Kind::Message), 0);
    EXPECT_EQ(dropped.count(), 0);
}

}  // namespace
