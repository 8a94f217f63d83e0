#pragma once

#include "shell/widgets/CListManageBase.h"

#include <map>
#include <memory>

class XMLTask;

// The tour tasks of the monitor scheme, one row each, with an add button. Every row owns an
// editable copy of its task (or a new task not yet in the scheme, id -1), which the task
// editor changes in place; the row's user value holds the task's address for the editor.
// Save all writes every row's task into the scheme and MonitorScheme.xml.
class CMonitorTaskList : public CListManageBase {
    Q_OBJECT
public:
    explicit CMonitorTaskList(QWidget* parent = nullptr);
    ~CMonitorTaskList() override;

    CMyListItem* AddItem(const QString& text) override;
    using CListManageBase::AddItem;
    // The task a row carries, or null.
    static XMLTask* TaskOf(const CMyListItem* row);

public slots:
    void setCurrentItemText(const QString& text);
    virtual void removeItem(CMyListItem* row);
    // The scheme writer's result (0 success); -1 when two rows carry the same name.
    int onSaveTasks();

private:
    void LoadTasks();
    int SaveTasks();

    std::map<const CMyListItem*, std::unique_ptr<XMLTask>> m_tasks;
};
