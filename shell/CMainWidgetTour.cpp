// The main window's tour menu and its log-out slot.
#include "shell/CMainWidget.h"

#include "core/formats/monitorscheme/XMLMonitorScheme.h"
#include "core/hub/CRuntimeState.h"
#include "core/hub/ProcessCmd.h"
#include "core/lang/CInitLanguage.h"
#include "core/store/CDataManager.h"
#include "core/util/CClock.h"
#include "engine/tour/CProcessMonitorProject.h"
#include "liveview/tour/CProjectCommandHandler.h"
#include "shell/widgets/CMyToolButton.h"
#include "shell/widgets/CPromptService.h"

#include <QAction>
#include <QCursor>
#include <QMenu>

namespace {

// The task at a position of the stored order (the menu's actions carry positions, so a scheme
// edited while the menu was open can at worst pick the task now at that place, never a freed one).
XMLTask* TaskAt(XMLMonitorScheme& scheme, int position)
{
    int n = 0;
    for (XMLTask* task = scheme.GetFirstTask(); task; task = scheme.GetNextTask(), ++n) {
        if (n == position)
            return task;
    }
    return nullptr;
}

}  // namespace

void CMainWidget::slot_TourTaskChanged(CMyToolButton* pbtn)
{
    if (!pbtn)
        return;
    CRuntimeState* hub = CRuntimeState::Instance();
    if (pbtn->isChecked()) {
        CProjectCommandHandler::Instance()->Runner().Stop();
        hub->SetTourRunning(false);
        hub->SetTourName(QString());
        pbtn->setChecked(false);
        return;
    }
    XMLMonitorScheme* scheme = CDataManager::Instance()->GetMonitorScheme();
    if (!scheme || !scheme->GetFirstTask())
        return;
    QMenu menu(this);
    int position = 0;
    for (XMLTask* task = scheme->GetFirstTask(); task; task = scheme->GetNextTask(), ++position) {
        QAction* action = menu.addAction(QString::fromUtf8(task->GetName()));
        action->setData(position);
    }
    m_tourButton = pbtn;
    if (QAction* chosen = CPromptService::Instance().ExecMenu(menu, QCursor::pos()))
        slot_MenuTrigger(chosen);
}

void CMainWidget::slot_MenuTrigger(QAction* pAction)
{
    if (!pAction)
        return;
    XMLMonitorScheme* scheme = CDataManager::Instance()->GetMonitorScheme();
    XMLTask* task = scheme ? TaskAt(*scheme, pAction->data().toInt()) : nullptr;
    if (!task)
        return;
    if (m_tourButton)
        m_tourButton->setChecked(true);
    CProcessMonitorProject& runner = CProjectCommandHandler::Instance()->Runner();
    runner.SetTask(task, true);
    runner.Start();
    CRuntimeState* hub = CRuntimeState::Instance();
    hub->SetTourRunning(true);
    hub->SetTourName(QString::fromUtf8(task->GetName()));
}

void CMainWidget::slot_closeMainDlg()
{
    PROCESS_MSG line = PROCESS_MSG::Make(NOTICE_LOG_LINE, MSG_KIND_NOTICE);
    line.Set(MsgLogLine::LineKind, MsgLogLine::kOperationLine);
    line.Set(MsgLogLine::Time, static_cast<int32_t>(CClock::Current().UtcSeconds()));
    line.SetText((CInitLanguage::Instance()->Translate(QStringLiteral("Tip.Loginout System"))
                  + QStringLiteral("[%1]").arg(CDataManager::Instance()->GetCurrentUserName()))
                     .toUtf8()
                     .toStdString());
    InsertOperateLog(line);
    // The close button's path: recordings stopped, the backup program's files closed and listed,
    // the layout saved; the shutdown follows when the window goes.
    on_closeBtn_clicked(false);
}
