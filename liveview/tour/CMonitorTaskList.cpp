#include "liveview/tour/CMonitorTaskList.h"

#include "core/formats/monitorscheme/XMLMonitorScheme.h"
#include "core/store/CDataManager.h"
#include "liveview/tour/TourTexts.h"
#include "shell/widgets/CMyListItem.h"

#include <set>
#include <string>
#include <utility>
#include <vector>

using TourTexts::Tr;

CMonitorTaskList::CMonitorTaskList(QWidget* parent) : CListManageBase(parent) { LoadTasks(); }

CMonitorTaskList::~CMonitorTaskList() = default;

XMLTask* CMonitorTaskList::TaskOf(const CMyListItem* row)
{
    return row ? reinterpret_cast<XMLTask*>(static_cast<quintptr>(row->m_userValue)) : nullptr;
}

CMyListItem* CMonitorTaskList::AddItem(const QString& text)
{
    CMyListItem* row = CListManageBase::AddItem(text);
    // Removal goes through this list, which owns the row's task.
    disconnect(row, &CMyListItem::close, this, &CMyCtrlList::removeItem);
    connect(row, &CMyListItem::close, this, &CMonitorTaskList::removeItem);
    auto task = std::make_unique<XMLTask>(-1, Tr("Monitor.New Task").toUtf8().constData(), 1);
    task->SetWindowCount(1);
    row->m_userValue = static_cast<qint64>(reinterpret_cast<quintptr>(task.get()));
    m_tasks[row] = std::move(task);
    return row;
}

void CMonitorTaskList::LoadTasks()
{
    XMLMonitorScheme* scheme = CDataManager::Instance()->GetMonitorScheme();
    for (XMLTask* task = scheme->GetFirstTask(); task; task = scheme->GetNextTask()) {
        CMyListItem* row = AddItem(QString::fromUtf8(task->GetName()));
        TaskOf(row)->CopyFrom(task);
    }
}

void CMonitorTaskList::setCurrentItemText(const QString& text)
{
    if (CMyListItem* row = CurrentItem())
        row->SetText(text);
}

void CMonitorTaskList::removeItem(CMyListItem* row)
{
    if (IndexOf(row) < 0)
        return;
    XMLTask* task = TaskOf(row);
    if (task && task->GetId() != -1) {
        if (TourTexts::IsRunningTour(task->GetName())) {
            TourTexts::Warn(nullptr, "Tip.Please first stop the task!");
            return;
        }
        XMLMonitorScheme* scheme = CDataManager::Instance()->GetMonitorScheme();
        XMLMonitorScheme before;
        before.CopyFrom(*scheme);
        scheme->DelTask(task->GetId());
        if (!TourTexts::WriteScheme(this, before))
            return;  // still in the file: the row stays
        TourTexts::LogOperation("Tip.Del monitor task", QString::fromUtf8(task->GetName()));
    }
    // The row goes before its task: the neighbour it makes current is loaded by the editor,
    // which must never see a freed task.
    auto owned = std::move(m_tasks[row]);
    m_tasks.erase(row);
    row->m_userValue = 0;
    CMyCtrlList::removeItem(row);
}

int CMonitorTaskList::onSaveTasks() { return SaveTasks(); }

int CMonitorTaskList::SaveTasks()
{
    // Two tasks of one name could not be told apart by the tour state: refuse before writing.
    std::set<std::string> names;
    for (CMyListItem* row : Rows()) {
        if (const XMLTask* task = TaskOf(row)) {
            if (!names.insert(task->GetName()).second) {
                TourTexts::Warn(this, "Tip.This task has exits!");
                return -1;
            }
        }
    }
    XMLMonitorScheme* scheme = CDataManager::Instance()->GetMonitorScheme();
    for (XMLTask* task = scheme->GetFirstTask(); task; task = scheme->GetNextTask()) {
        // A stored task that no row carries any more keeps its name; it must not clash either.
        bool carried = false;
        for (CMyListItem* row : Rows())
            if (const XMLTask* own = TaskOf(row); own && own->GetId() == task->GetId())
                carried = true;
        if (!carried && names.count(task->GetName())) {
            TourTexts::Warn(this, "Tip.This task has exits!");
            return -1;
        }
    }
    XMLMonitorScheme before;
    before.CopyFrom(*scheme);
    std::vector<std::pair<XMLTask*, int32_t>> ids;
    for (CMyListItem* row : Rows()) {
        XMLTask* task = TaskOf(row);
        if (!task)
            continue;
        ids.emplace_back(task, task->GetId());
        if (XMLTask* stored = task->GetId() != -1 ? scheme->FindTask(task->GetId()) : nullptr) {
            stored->CopyFrom(task);
            continue;
        }
        auto copy = task->Clone();
        XMLTask* added = copy.get();
        if (scheme->AddTask(std::move(copy)) == 0)
            task->SetId(added->GetId());
    }
    if (!TourTexts::WriteScheme(this, before)) {
        // The rows' tasks keep the ids the file knows them by (-1 for those it does not hold).
        for (auto& [task, id] : ids)
            task->SetId(id);
        return XMLMonitorScheme::SCHEME_IO_ERROR;
    }
    return 0;
}
