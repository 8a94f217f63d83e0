/*
 * Adds the PTZ panel to the side panel and keeps it on the active live window, refreshing it when
 * another window becomes active or the active one changes. Replies reach it through the side
 * panel's signal.
 */
#include "core/hub/CRuntimeState.h"
#include "core/store/CDataManager.h"
#include "liveview/display/CDisplayWidget.h"
#include "liveview/handles/CRealPlayHandle.h"
#include "liveview/option/CRTMonitorOption.h"
#include "liveview/page/CLiveMonitorPage.h"
#include "liveview/ptz/PTZContralWidget.h"

void CLiveMonitorPage::AddPtzPanel(CRTMonitorOption* option, CDisplayWidget* display)
{
    auto* ptz = new PTZContralWidget;
    // The right is read once, here: a later change of rights does not show or hide the section by
    // itself.
    option->AddSection(QStringLiteral("Right.PTZ Control"), ptz, true, CDataManager::Instance()->HasRight(RIGHT_PTZ));
    QObject::connect(option, &CRTMonitorOption::sig_PtzReply, ptz, &PTZContralWidget::OnPtzReply);
    QObject::connect(display, &CDisplayWidget::sig_activeWnd, ptz, &PTZContralWidget::RefreshForWindow);
    QObject::connect(display, &CDisplayWidget::sig_refreshPanels, ptz, [ptz](int window) {
        if (window == CRuntimeState::Instance()->GetActiveLiveWnd())
            ptz->RefreshForWindow(window);
    });
    // A window that starts or stops showing live video changes what the panel may steer.
    QObject::connect(CRealPlayHandle::Instance(), &CRealPlayHandle::sig_RefreshWnd, ptz, [ptz](int window, int kind) {
        if (kind == CRealPlayHandle::REFRESH_LIVE && window == CRuntimeState::Instance()->GetActiveLiveWnd())
            ptz->RefreshForWindow(window);
    });
}

PTZContralWidget* CLiveMonitorPage::Ptz() const
{
    // Searches the side panel's children at any depth, so it gives null until AddPtzPanel has run.
    return m_option->findChild<PTZContralWidget*>();
}
