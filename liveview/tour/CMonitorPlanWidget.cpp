/*
 * Edits one tour task through a form, a tab bar and one channel table per window. The task passed
 * in by changeCurrentTask is shared with the task list and changed in place: table edits reach it
 * through slot_updateTempTask, while SaveCurrentTask copies it into the scheme and has the scheme
 * written. Tab 0 shows all windows and tab n shows window n, whose table and all-windows row both
 * sit at index n - 1. Tables are made on demand and kept when the window count shrinks, so the tab
 * count, not the number of tables, tells which windows are in use.
 */
#include "liveview/tour/CMonitorPlanWidget.h"

#include "core/formats/monitorscheme/XMLMonitorScheme.h"
#include "core/store/CDataManager.h"
#include "devices/tree/CMyDeviceListModel.h"
#include "liveview/tour/CMonitorPlanTable.h"
#include "liveview/tour/CMonitorTaskList.h"
#include "liveview/tour/TourTexts.h"
#include "shell/widgets/CMyCtrlTable.h"
#include "shell/widgets/CMyFilterTreeView.h"
#include "shell/widgets/CMyTableItem.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QSpinBox>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

using TourTexts::Tr;

namespace {
constexpr int kNameBytes = 63;  // the 64-byte name field with its terminator

QString AllRowText(int window)
{
    if (window == 1)
        return QStringLiteral("%1%2").arg(Tr("Monitor.Windows")).arg(1);
    return QStringLiteral("%1 %2").arg(Tr("Monitor.Window")).arg(window);
}
}  // namespace

CMonitorPlanWidget::CMonitorPlanWidget(QWidget* parent) : QWidget(parent)
{
    BuildForm();
    setEnabled(false);

    // The proxy is this page's own layer over the shared device model; with dynamic sorting off it
    // does not re-sort or re-filter by itself when the source data changes.
    m_proxy = new QSortFilterProxyModel(this);
    m_proxy->setDynamicSortFilter(false);
    m_proxy->setSourceModel(CMyDeviceListModel::Instance());
    m_treeView->setModel(m_proxy);
    m_treeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_treeView->setDragDropMode(QAbstractItemView::DragOnly);
    m_treeView->setDragEnabled(true);
    m_treeView->setTextElideMode(Qt::ElideNone);
    m_treeView->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);

    // Filling the combo selects "1", which matches the initial m_wndNum. The signals are connected
    // only at the end of the constructor, so changeWndNum does not run before the tables and tabs
    // exist.
    m_WndNumComboBox->addItems({QStringLiteral("1"), QStringLiteral("4"), QStringLiteral("9"), QStringLiteral("16")});

    m_tabBar = new QTabBar(this);
    m_tabBar->setFixedHeight(24);
    m_tabBar->setExpanding(false);
    m_tabBar->setUsesScrollButtons(true);
    m_grid->addWidget(m_tabBar, 1, 0, 1, 2);

    m_allTable = new CMyCtrlTable(m_center);
    m_allTable->SetHeaderLabels({Tr("Monitor.Window")});
    m_allTable->setAcceptDrops(false);
    // The starting state is one table, one all-windows row and two tabs. changeWndNum relies on
    // this match, since it works out the windows in use from the tab count minus one.
    CreateTable();
    SetCurrentView(m_allTable);
    m_tabBar->addTab(Tr("Monitor.AllWindows"));
    m_tabBar->addTab(QStringLiteral("%1 %2").arg(Tr("Monitor.Window")).arg(1));

    RetranslateTexts();
    connect(m_WndNumComboBox, &QComboBox::currentTextChanged, this, &CMonitorPlanWidget::changeWndNum);
    connect(m_tabBar, &QTabBar::currentChanged, this, &CMonitorPlanWidget::changeCurrentWnd);
    connect(m_hourSpin, &QSpinBox::editingFinished, this, &CMonitorPlanWidget::onHourMinSpanEdited);
    connect(m_minSpin, &QSpinBox::editingFinished, this, &CMonitorPlanWidget::onHourMinSpanEdited);
    connect(m_OKBtn, &QToolButton::clicked, this, &CMonitorPlanWidget::on_OKBtn_clicked);
    connect(m_clearBtn, &QToolButton::clicked, this, &CMonitorPlanWidget::on_clearBtn_clicked);
    connect(m_saveAllBtn, &QToolButton::clicked, this, &CMonitorPlanWidget::on_saveAllBtn_clicked);
}

CMonitorPlanWidget::~CMonitorPlanWidget() = default;

// Creates the child widgets and leaves grid row 1 free for the tab bar, which the constructor adds
// afterwards. The layout given to m_center is the one SetCurrentView swaps the tables in and out
// of.
void CMonitorPlanWidget::BuildForm()
{
    m_grid = new QGridLayout(this);
    m_top = new QWidget(this);
    m_top->setObjectName(QStringLiteral("top"));
    m_center = new QWidget(this);
    m_center->setObjectName(QStringLiteral("center"));
    m_right = new QWidget(this);
    m_right->setObjectName(QStringLiteral("right"));
    m_bottom = new QWidget(this);
    m_bottom->setObjectName(QStringLiteral("bottom"));
    m_grid->addWidget(m_top, 0, 0, 1, 2);
    m_grid->addWidget(m_center, 2, 0);
    m_grid->addWidget(m_right, 2, 1);
    m_grid->addWidget(m_bottom, 3, 0, 1, 2);
    m_grid->setColumnStretch(0, 3);
    m_grid->setColumnStretch(1, 1);
    new QVBoxLayout(m_center);
    m_center->layout()->setContentsMargins(0, 0, 0, 0);

    // Names such as OKBtn fit the on_OKBtn_clicked slots, which the constructor connects by hand.
    // Calling QMetaObject::connectSlotsByName as well would run those slots twice for each click.
    auto named = [](QWidget* w, const char* name) {
        w->setObjectName(QString::fromLatin1(name));
        return w;
    };
    auto* top = new QHBoxLayout(m_top);
    m_lbPlanName = static_cast<QLabel*>(named(new QLabel(m_top), "m_lbPlanName"));
    m_TaskNameEdit = static_cast<QLineEdit*>(named(new QLineEdit(m_top), "TaskNameEdit"));
    m_lbWndNum = static_cast<QLabel*>(named(new QLabel(m_top), "m_lbWndNum"));
    m_WndNumComboBox = static_cast<QComboBox*>(named(new QComboBox(m_top), "WndNumComboBox"));
    m_lbStreamType = static_cast<QLabel*>(named(new QLabel(m_top), "m_lbStreamType"));
    m_StreamTypeComboBox = static_cast<QComboBox*>(named(new QComboBox(m_top), "StreamTypeComboBox"));
    m_lbStayTime = static_cast<QLabel*>(named(new QLabel(m_top), "m_lbStayTime"));
    m_hourSpin = static_cast<QSpinBox*>(named(new QSpinBox(m_top), "hourSpin"));
    m_lbHour = static_cast<QLabel*>(named(new QLabel(m_top), "m_lbHour"));
    m_minSpin = static_cast<QSpinBox*>(named(new QSpinBox(m_top), "minSpin"));
    m_lbMinute = static_cast<QLabel*>(named(new QLabel(m_top), "m_lbMinute"));
    m_secSpin = static_cast<QSpinBox*>(named(new QSpinBox(m_top), "secSpin"));
    m_lbSecond = static_cast<QLabel*>(named(new QLabel(m_top), "m_lbSecond"));
    for (QWidget* w : std::initializer_list<QWidget*>{m_lbPlanName, m_TaskNameEdit, m_lbWndNum, m_WndNumComboBox,
                                                      m_lbStreamType, m_StreamTypeComboBox, m_lbStayTime, m_hourSpin,
                                                      m_lbHour, m_minSpin, m_lbMinute, m_secSpin, m_lbSecond})
        top->addWidget(w);
    m_hourSpin->setRange(0, 23);
    m_minSpin->setRange(0, 59);
    // With hours and minutes at 0 the stay must last at least 10 seconds; onHourMinSpanEdited
    // lowers this minimum once either of them is above 0.
    m_secSpin->setRange(10, 59);
    m_secSpin->setValue(10);
    for (QSpinBox* spin : {m_hourSpin, m_minSpin, m_secSpin})
        spin->setContextMenuPolicy(Qt::NoContextMenu);

    auto* right = new QVBoxLayout(m_right);
    right->setContentsMargins(0, 0, 0, 0);
    m_treeView = static_cast<CMyFilterTreeView*>(named(new CMyFilterTreeView(m_right), "treeView"));
    m_addCameraBtn = static_cast<QPushButton*>(named(new QPushButton(m_right), "addCameraBtn"));
    m_addCameraBtn->hide();
    right->addWidget(m_treeView);
    right->addWidget(m_addCameraBtn);

    auto* bottom = new QHBoxLayout(m_bottom);
    bottom->addStretch();
    m_saveAllBtn = static_cast<QToolButton*>(named(new QToolButton(m_bottom), "saveAllBtn"));
    m_OKBtn = static_cast<QToolButton*>(named(new QToolButton(m_bottom), "OKBtn"));
    m_clearBtn = static_cast<QToolButton*>(named(new QToolButton(m_bottom), "clearBtn"));
    bottom->addWidget(m_saveAllBtn);
    bottom->addWidget(m_OKBtn);
    bottom->addWidget(m_clearBtn);
}

void CMonitorPlanWidget::RetranslateTexts()
{
    m_lbPlanName->setText(Tr("Monitor.TaskName:"));
    m_lbWndNum->setText(Tr("Monitor.WindowsCount:"));
    m_lbStreamType->setText(Tr("Monitor.StreamType:"));
    m_lbStayTime->setText(Tr("Monitor.StayTime:"));
    m_lbHour->setText(Tr("Monitor.Hour"));
    m_lbMinute->setText(Tr("Monitor.Minute"));
    m_lbSecond->setText(Tr("Monitor.Second"));
    m_addCameraBtn->setText(Tr("Monitor.AddCameras"));
    m_saveAllBtn->setText(Tr("Monitor.SaveAll"));
    m_OKBtn->setText(Tr("Monitor.SaveCurrent"));
    m_clearBtn->setText(Tr("Monitor.Clear"));
    // GetStreamType derives its value from the entry's position, so main stream has to stay first.
    // Refilling the combo also sets the choice back to that first entry.
    m_StreamTypeComboBox->clear();
    m_StreamTypeComboBox->addItems({Tr("Monitor.MainStram"), Tr("Monitor.SubStram")});
}

// Appends the next window's table together with its all-windows row, so m_tables and m_allRowIds
// keep the same length and order. The window number is the list size after the append: the first
// table gets 1. The table stays hidden until SetCurrentView shows it.
CMonitorPlanTable* CMonitorPlanWidget::CreateTable()
{
    auto* table = new CMonitorPlanTable(this);
    table->hide();
    connect(table, &CMonitorPlanTable::sig_show, this, &CMonitorPlanWidget::slot_tableWndShow);
    connect(table, &CMonitorPlanTable::sig_itemChanged, this, &CMonitorPlanWidget::slot_updateTempTask);
    m_tables.append(table);
    table->SetWindowNumber(static_cast<int>(m_tables.size()));
    auto* row = new CMyTableItem(table, m_allTable);
    const int id = m_allTable->AddRow(row);
    row->SetTexts({AllRowText(table->WindowNumber())});
    // These rows stand for windows, which come and go with the window count and not by deletion.
    row->SetDeleteButtonVisible(false);
    m_allRowIds.append(id);
    return table;
}

CMonitorPlanTable* CMonitorPlanWidget::WindowTable(int window) const
{
    return window >= 1 && window <= m_tables.size() ? m_tables[window - 1] : nullptr;
}

// For example 1 h, 2 min and 30 s give 3600 + 120 + 30 = "3750".
QString CMonitorPlanWidget::GetStayTimeText() const
{
    return QString::number(m_hourSpin->value() * 3600 + m_minSpin->value() * 60 + m_secSpin->value());
}

int CMonitorPlanWidget::GetStreamType() const { return m_StreamTypeComboBox->currentIndex() + 1; }

// Holds only until a task is loaded, as LoadTask sets the flag again from the task's id.
void CMonitorPlanWidget::newTaskCreated() { m_isNew = true; }

void CMonitorPlanWidget::changeCurrentTask(CMyListItem* row)
{
    if (!row) {
        // Loading null first detaches the old task, so ClearTables empties only the rows and
        // leaves that task's channels alone. LoadTask also enables the page, hence the
        // setEnabled(false) after it.
        LoadTask(true, nullptr);
        ClearTables();
        m_task = nullptr;
        setEnabled(false);
        return;
    }
    XMLTask* task = CMonitorTaskList::TaskOf(row);
    if (!task)
        return;
    // The running tour is recognised by name, so the task's stored name is asked for and not the
    // text in the name field.
    const bool editable = !TourTexts::IsRunningTour(task->GetName());
    if (editable != m_editable) {
        m_editable = editable;
        RefreshAllPlanTable();
    }
    LoadTask(task->GetId() == -1, task);
    // changeWndNum loads only windows whose tabs it adds. Tables that already had a tab would
    // still show the previous task's channels without this loop.
    for (CMonitorPlanTable* table : std::as_const(m_tables))
        table->LoadFromTask(task);
    m_tabBar->setCurrentIndex(0);
    // QTabBar sends currentChanged only when the index really changes, so the view is also set
    // directly for the case that tab 0 was already current.
    changeCurrentWnd(0);
    for (CMyTableItem* r : m_allTable->Rows())
        r->ShowDetails(false);
}

// Puts a task into the form. The task may be null only when isNew is true, because the other
// branch reads its name and window count.
void CMonitorPlanWidget::LoadTask(bool isNew, XMLTask* task)
{
    setEnabled(true);
    // The task is in place before the combo moves, so the windows that come back show it.
    m_task = task;
    m_isNew = isNew;
    if (isNew) {
        m_TaskNameEdit->setText(Tr("New MonitorTask"));
        m_TaskNameEdit->setEnabled(true);
        m_WndNumComboBox->setCurrentIndex(0);
        changeWndNum(m_WndNumComboBox->currentText());
    } else {
        m_TaskNameEdit->setText(QString::fromUtf8(task->GetName()));
        m_TaskNameEdit->setEnabled(false);
        const int index = m_WndNumComboBox->findText(QString::number(task->GetWindowCount()));
        if (index >= 0)
            m_WndNumComboBox->setCurrentIndex(index);
        // The combo sends no signal when its text stays the same, so the count is applied here in
        // any case. A second call with the same count finds the tabs already matching and changes
        // none.
        changeWndNum(m_WndNumComboBox->currentText());
    }
}

// Matches tabs and all-windows rows to the chosen count. From 4 to 9, the tab bar holds 5 tabs, so
// windows 5 to 9 are added; back to 4, tabs 9 down to 5 are removed and their rows hidden. The
// task's own windows are not resized here but on the next table edit or save. Text that is not a
// positive number is ignored.
void CMonitorPlanWidget::changeWndNum(const QString& text)
{
    const int n = text.toInt();
    if (n <= 0)
        return;
    m_wndNum = n;
    const int tabs = m_tabBar->count() - 1;
    if (n > tabs) {
        while (m_tables.size() < n)
            CreateTable();
        for (int window = m_tabBar->count(); window <= n; ++window) {
            m_tabBar->addTab(QStringLiteral("%1 %2").arg(Tr("Monitor.Window")).arg(window));
            m_allTable->SetRowVisible(m_allRowIds[window - 1], true);
            // A window coming back shows what the task holds for it, never rows left behind.
            m_tables[window - 1]->LoadFromTask(m_task);
        }
    } else {
        while (m_tabBar->count() > n + 1) {
            const int last = m_tabBar->count() - 1;
            m_tabBar->removeTab(last);
            m_allTable->SetRowVisible(m_allRowIds[last - 1], false);
        }
    }
}

// Swaps the widget shown in the centre. The old view is only hidden and taken out of the layout,
// not deleted, as the tables are used again. Showing a channel table also makes it reload from the
// task through sig_show.
void CMonitorPlanWidget::SetCurrentView(QWidget* view)
{
    if (m_currentView) {
        m_currentView->hide();
        m_center->layout()->removeWidget(m_currentView);
    }
    m_currentView = view;
    m_center->layout()->addWidget(view);
    view->show();
}

// An index below 0 means the tab bar has no current tab, and the view then stays as it is.
void CMonitorPlanWidget::changeCurrentWnd(int index)
{
    if (index < 0)
        return;
    if (index == 0)
        SetCurrentView(m_allTable);
    else if (index <= m_tables.size())
        SetCurrentView(m_tables[index - 1]);
}

// Keeps the total stay from falling below 10 seconds: 1 min 0 s is accepted, while 0 min 5 s is
// raised to 10 s when the minutes go back to 0.
void CMonitorPlanWidget::onHourMinSpanEdited()
{
    if (m_hourSpin->value() > 0 || m_minSpin->value() > 0) {
        m_secSpin->setMinimum(0);
    } else {
        m_secSpin->setMinimum(10);
        if (m_secSpin->value() < 10)
            m_secSpin->setValue(10);
    }
}

void CMonitorPlanWidget::slot_tableWndShow(CMonitorPlanTable* table)
{
    if (table)
        table->LoadFromTask(m_task);
}

void CMonitorPlanWidget::slot_updateTempTask()
{
    if (!m_task)
        return;
    // The task may still have its former number of windows, so it is resized before the tables are
    // written to windows 0 to m_wndNum - 1.
    m_task->ResizeWindows(m_wndNum);
    WriteTablesToTask();
}

void CMonitorPlanWidget::WriteTablesToTask()
{
    for (int i = 0; i < m_wndNum && i < m_tables.size(); ++i)
        m_tables[i]->WriteToWindow(m_task->GetWindow(i));
}

// Empties the windows in view: all those in use on the all-windows tab, otherwise just the current
// one, so tab 3 clears index 2. Rows and task channels are cleared together, since a reload would
// bring the rows back from the task. Without a task only the rows go; if the task lacks the
// window, nothing is touched.
void CMonitorPlanWidget::ClearTables()
{
    auto clearWindow = [&](int i) {
        if (i < 0 || i >= m_tables.size())
            return;
        XMLWindow* window = m_task ? m_task->GetWindow(i) : nullptr;
        if (m_task && !window)
            return;
        m_tables[i]->Clear();
        if (window)
            window->ClearChannels();
    };
    if (m_currentView == m_allTable) {
        for (int i = 0; i < m_wndNum; ++i)
            clearWindow(i);
    } else {
        clearWindow(m_tabBar->currentIndex() - 1);
    }
}

void CMonitorPlanWidget::on_clearBtn_clicked() { ClearTables(); }

void CMonitorPlanWidget::on_OKBtn_clicked() { SaveCurrentTask(); }

// Checks the name, then copies the edited task into the scheme and writes it. Channel edits are
// already in the task by then, so the tables are not read again. It returns true only after the
// write succeeded, and on_saveAllBtn_clicked depends on that.
bool CMonitorPlanWidget::SaveCurrentTask()
{
    if (!m_task)
        return false;
    const QString name = m_TaskNameEdit->text();
    const QByteArray utf8 = name.toUtf8();
    // The limit counts UTF-8 bytes as well as characters: 21 characters of three bytes each make
    // 63 and pass, 22 make 66 and are refused.
    if (name.isEmpty() || name.size() > kNameBytes || utf8.size() > kNameBytes) {
        TourTexts::Warn(this, "Tip.Task name is empty or longer than 64!");
        return false;
    }
    XMLMonitorScheme* scheme = CDataManager::Instance()->GetMonitorScheme();
    // Tours are told apart by name (menu, tour state, layout restore): a new name must not be
    // another stored task's, whether the task is new or renamed after its first save.
    const XMLTask* sameName = scheme->FindTaskByName(utf8.constData());
    // A stored task that finds itself under its own name has the same id and passes.
    if (sameName && (m_isNew || sameName->GetId() != m_task->GetId())) {
        TourTexts::Warn(this, "Tip.This task has exits!");
        return false;
    }
    emit taskNameChanged(name);
    m_task->SetName(utf8.constData());
    if (TourTexts::IsRunningTour(m_task->GetName())) {
        TourTexts::Warn(this, "Tip.Please first stop the task!");
        return false;
    }
    m_task->ResizeWindows(m_wndNum);
    // The copy has to be taken before the scheme is changed, as WriteScheme is given the earlier
    // state along with the task's new one.
    XMLMonitorScheme before;
    before.CopyFrom(*scheme);
    const int32_t previousId = m_task->GetId();
    XMLTask* stored = m_isNew ? nullptr : scheme->FindTask(m_task->GetId());
    const bool added = !stored;
    if (stored) {
        stored->CopyFrom(m_task);
    } else {
        // A task the scheme no longer holds is stored again rather than lost.
        auto copy = m_task->Clone();
        // The pointer is taken before the move empties copy. The edited task then takes over the
        // stored copy's id, by which the next save finds it and updates it instead of adding
        // another.
        XMLTask* own = copy.get();
        if (scheme->AddTask(std::move(copy)) != 0) {
            TourTexts::Warn(this, "Tip.Create task failed!");
            return false;
        }
        m_task->SetId(own->GetId());
    }
    if (!TourTexts::WriteScheme(this, before)) {
        // Not stored: the task stays what it was, new or not, with its edits in the editor.
        m_task->SetId(previousId);
        return false;
    }
    TourTexts::LogOperation(added ? "Tip.Add new monitor task" : "Tip.Edit monitor task", name);
    // From here on a save updates the stored task. The name field stays open until the task is
    // loaded again, so a rename can still follow.
    m_isNew = false;
    return true;
}

void CMonitorPlanWidget::on_saveAllBtn_clicked()
{
    // The list's save starts only once the current task is stored; a refused name or a failed
    // write stops both.
    if (SaveCurrentTask())
        emit saveAll();
}

// Each table checks its own copy of the flag on drops and removals, so a change of m_editable
// takes effect only when it is passed on to them.
void CMonitorPlanWidget::RefreshAllPlanTable()
{
    for (CMonitorPlanTable* table : std::as_const(m_tables))
        table->SetEditable(m_editable);
}
