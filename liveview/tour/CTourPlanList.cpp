/*
 * Builds one row for each task of the monitor scheme and turns a row's switch into starting or
 * stopping the tour runner. A row carries its task's position, not a pointer, so a click walks the
 * scheme afresh. The hub keeps the running state, and a rebuild sets the switches from it.
 */
#include "liveview/tour/CTourPlanList.h"

#include "core/formats/monitorscheme/XMLMonitorScheme.h"
#include "core/hub/CRuntimeState.h"
#include "core/store/CDataManager.h"
#include "core/store/SystemConfig.h"
#include "liveview/tour/CProjectCommandHandler.h"
#include "liveview/tour/CTourPlanListItem.h"

CTourPlanList::CTourPlanList(QWidget* parent) : CMyCtrlList(parent) {}

CTourPlanList::~CTourPlanList() = default;

CTourPlanListItem* CTourPlanList::Row(int index) const { return qobject_cast<CTourPlanListItem*>(Item(index)); }

void CTourPlanList::slot_itemUpdate()
{
    // Without the right the rows already present stay as they are.
    if (!CDataManager::Instance()->HasRight(RIGHT_REAL_MONITOR))
        return;
    Clear();
    FillFromScheme();
}

void CTourPlanList::FillFromScheme()
{
    XMLMonitorScheme* scheme = CDataManager::Instance()->GetMonitorScheme();
    const QByteArray running = CRuntimeState::Instance()->GetTourName().toUtf8();
    int position = 0;
    for (XMLTask* task = scheme->GetFirstTask(); task; task = scheme->GetNextTask(), ++position) {
        auto* row = new CTourPlanListItem(QString::fromUtf8(task->GetName()), this);
        row->SetOn(!running.isEmpty() && running == QByteArray(task->GetName()));
        row->SetData(CTourPlanListItem::kPositionRole, position);
        connect(row, &CTourPlanListItem::sig_TourChanged, this, &CTourPlanList::slot_changeTourPlan);
        AddItem(row);
    }
}

void CTourPlanList::StopTour()
{
    CProjectCommandHandler::Instance()->Runner().Stop();
    CRuntimeState* hub = CRuntimeState::Instance();
    hub->SetTourRunning(false);
    hub->SetTourName(QString());
}

void CTourPlanList::slot_changeTourPlan(int data, bool bexecute)
{
    if (!bexecute) {
        StopTour();
        return;
    }
    CTourPlanListItem* chosen = nullptr;
    for (int i = 0; i < Count(); ++i) {
        CTourPlanListItem* row = Row(i);
        if (!row)
            continue;
        if (row->Data(CTourPlanListItem::kPositionRole).toInt() == data) {
            chosen = row;
            continue;
        }
        // SetOn does not emit clicked, so switching the old row off does not come back into this
        // slot; the tour has to be stopped here.
        if (row->IsOn()) {
            row->SetOn(false);
            StopTour();
        }
    }
    XMLMonitorScheme* scheme = CDataManager::Instance()->GetMonitorScheme();
    XMLTask* task = scheme->GetFirstTask();
    // With data 2 this steps twice and ends on the third task; a scheme that has become shorter
    // ends in null.
    for (int position = 0; task && position < data; ++position)
        task = scheme->GetNextTask();
    // A negative position skips the loop and leaves the first task selected, hence the separate
    // test.
    if (!task || data < 0) {
        // The scheme changed since the rows were built: nothing runs, so the switch goes off.
        if (chosen)
            chosen->SetOn(false);
        return;
    }
    CProcessMonitorProject& runner = CProjectCommandHandler::Instance()->Runner();
    // The runner gets its task before it is started.
    runner.SetTask(task, true);
    runner.Start();
    CRuntimeState* hub = CRuntimeState::Instance();
    hub->SetTourRunning(true);
    hub->SetTourName(QString::fromUtf8(task->GetName()));
}
