#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class CMonitorPlanTable;
class CMyCtrlTable;
class CMyFilterTreeView;
class CMyListItem;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QSortFilterProxyModel;
class QSpinBox;
class QTabBar;
class QToolButton;
class QPushButton;
class XMLTask;

// The editing page of one tour task: its name, window count, stream type and stay time, a
// tab per window with the window's channel table (channels are dragged in from the device
// tree), and save, save all and clear. It edits the task of the task list's current row in
// place; saving copies it into the monitor scheme and MonitorScheme.xml and writes an
// operation-log line. The task that runs as tour cannot be changed.
//
// The business page wires it to the task list: the list's itemCreated() to newTaskCreated(),
// currentItemChanged(CMyListItem*) to changeCurrentTask(), taskNameChanged(QString) to the
// list's setCurrentItemText(), saveAll() to the list's onSaveTasks().
class CMonitorPlanWidget : public QWidget {
    Q_OBJECT
public:
    explicit CMonitorPlanWidget(QWidget* parent = nullptr);
    ~CMonitorPlanWidget() override;

    // Stay time in seconds for dropped channels, as decimal text.
    QString GetStayTimeText() const;
    // 1 main stream, 2 sub stream.
    int GetStreamType() const;

    // Save current: true when the task went into the scheme.
    bool SaveCurrentTask();

    // For the business page and tests.
    XMLTask* EditedTask() const { return m_task; }
    int WindowCount() const { return m_wndNum; }
    bool IsEditable() const { return m_editable; }
    CMonitorPlanTable* WindowTable(int window) const;  // 1-based; null when not made yet
    QTabBar* TabBar() const { return m_tabBar; }
    QLineEdit* NameEdit() const { return m_TaskNameEdit; }
    QComboBox* WindowCountCombo() const { return m_WndNumComboBox; }
    QSpinBox* HourSpin() const { return m_hourSpin; }
    QSpinBox* MinuteSpin() const { return m_minSpin; }
    QSpinBox* SecondSpin() const { return m_secSpin; }

public slots:
    void changeWndNum(const QString& text);
    void changeCurrentWnd(int index);
    void newTaskCreated();
    void changeCurrentTask(CMyListItem* row);
    void onHourMinSpanEdited();
    void on_OKBtn_clicked();
    void slot_tableWndShow(CMonitorPlanTable* table);
    void slot_updateTempTask();
    void on_clearBtn_clicked();
    void on_saveAllBtn_clicked();
    void RefreshAllPlanTable();

signals:
    void taskNameChanged(const QString& name);
    void saveAll();

private:
    void BuildForm();
    void RetranslateTexts();
    CMonitorPlanTable* CreateTable();
    void LoadTask(bool isNew, XMLTask* task);
    void WriteTablesToTask();
    void ClearTables();
    void SetCurrentView(QWidget* view);

    QGridLayout* m_grid = nullptr;
    QWidget* m_top = nullptr;
    QWidget* m_center = nullptr;
    QWidget* m_right = nullptr;
    QWidget* m_bottom = nullptr;
    QLabel* m_lbPlanName = nullptr;
    QLineEdit* m_TaskNameEdit = nullptr;
    QLabel* m_lbWndNum = nullptr;
    QComboBox* m_WndNumComboBox = nullptr;
    QLabel* m_lbStreamType = nullptr;
    QComboBox* m_StreamTypeComboBox = nullptr;
    QLabel* m_lbStayTime = nullptr;
    QSpinBox* m_hourSpin = nullptr;
    QLabel* m_lbHour = nullptr;
    QSpinBox* m_minSpin = nullptr;
    QLabel* m_lbMinute = nullptr;
    QSpinBox* m_secSpin = nullptr;
    QLabel* m_lbSecond = nullptr;
    CMyFilterTreeView* m_treeView = nullptr;
    QPushButton* m_addCameraBtn = nullptr;
    QToolButton* m_saveAllBtn = nullptr;
    QToolButton* m_OKBtn = nullptr;
    QToolButton* m_clearBtn = nullptr;

    QTabBar* m_tabBar = nullptr;
    QWidget* m_currentView = nullptr;
    CMyCtrlTable* m_allTable = nullptr;
    QList<int> m_allRowIds;  // all-windows row of window i + 1
    QList<CMonitorPlanTable*> m_tables;
    QSortFilterProxyModel* m_proxy = nullptr;
    XMLTask* m_task = nullptr;
    bool m_isNew = false;
    int m_wndNum = 1;
    bool m_editable = true;
};
