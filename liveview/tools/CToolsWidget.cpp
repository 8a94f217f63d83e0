/*
 * Stacks a row of exclusive tabs above one page area and creates each page when its tab is first
 * chosen. slot_tabChange does both the creation and the swap, and the constructor calls it once
 * for the colour page. RefreshForWindow hands a window change to the pages that exist.
 * OnColorNotice filters engine notices and emits sig_setColor, to which the colour page connects
 * itself when it is made.
 */
#include "liveview/tools/CToolsWidget.h"

#include "core/hub/CRuntimeState.h"
#include "core/hub/ProcessCmd.h"
#include "core/lang/CInitLanguage.h"
#include "liveview/tools/CChannelContralWidget.h"
#include "liveview/tools/CColorControlWidget.h"
#include "liveview/tools/CToolsMoreWidget.h"
#include "liveview/tour/CPlanTaskContralWidget.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QToolButton>

namespace {
constexpr int kTabHeight = 22;
// Room for the tallest page: the more page's rows need its whole minimum height.
constexpr int kPageHeight = 115;
// The side panel's sections share its width; the frame never asks for more than it has.
constexpr int kMaxWidth = 241;

QToolButton* MakeTab(QWidget* bar, const char* key)
{
    auto* tab = new QToolButton(bar);
    tab->setText(CInitLanguage::Instance()->Translate(QString::fromLatin1(key)));
    tab->setCheckable(true);
    tab->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    tab->setFixedHeight(kTabHeight);
    return tab;
}
}  // namespace

CToolsWidget::CToolsWidget(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("ToolsWidget"));
    // The height is fixed at 22 + 115 = 137, so changing tabs does not move the sections around
    // the frame.
    setFixedHeight(kTabHeight + kPageHeight);
    setMaximumWidth(kMaxWidth);
    setStyleSheet(QStringLiteral(
        "QFrame#ToolsWidget{background:qlineargradient(spread:pad, x1:0, y1:0, x2:0, y2:1,stop:0 rgba(255, 255, 255, "
        "255),stop:1 rgba(212, 212, 212, 255));}"));
    m_layout = new QGridLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);

    auto* bar = new QWidget(this);
    bar->setStyleSheet(QStringLiteral(
        "QToolButton{border:1px solid #a0a0a0;background:qlineargradient(x1:0,y1:0,x2:0,y2:1,stop:0 #f6f6f6,stop:1 "
        "#cfcfcf);}"
        "QToolButton:hover{background:qlineargradient(x1:0,y1:0,x2:0,y2:1,stop:0 #dbe9fb,stop:1 #a7c7ee);}"
        "QToolButton:checked{border-style:inset;background:qlineargradient(x1:0,y1:0,x2:0,y2:1,stop:0 #6c9bd6,stop:1 "
        "#3d6fb0);color:white;}"));
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(0, 0, 0, 0);
    barLayout->setSpacing(0);
    m_colorTab = MakeTab(bar, "Tools.ColorContral");
    m_planTab = MakeTab(bar, "Tools.PlanTask");
    m_moreTab = MakeTab(bar, "Tools.More");
    barLayout->addWidget(m_colorTab);
    barLayout->addWidget(m_planTab);
    barLayout->addWidget(m_moreTab);
    m_layout->addWidget(bar, 0, 0, 1, 4, Qt::AlignTop);

    m_group = new QButtonGroup(this);
    m_group->setExclusive(true);
    m_group->addButton(m_colorTab);
    m_group->addButton(m_planTab);
    m_group->addButton(m_moreTab);
    m_colorTab->setChecked(true);
    // setChecked does not emit buttonClicked, so the first page has to be made by a direct call.
    slot_tabChange(m_colorTab);
    connect(m_group, &QButtonGroup::buttonClicked, this, &CToolsWidget::slot_tabChange);
}

CToolsWidget::~CToolsWidget() = default;

// Pages are children of this frame and stay alive while hidden, so they keep their contents when
// the user changes tabs.
void CToolsWidget::slot_tabChange(QAbstractButton* btn)
{
    QWidget* page = nullptr;
    if (btn == m_planTab) {
        if (!m_planPage)
            m_planPage = new CPlanTaskContralWidget(this);
        page = m_planPage;
    } else if (btn == m_colorTab) {
        if (!m_colorPage)
            m_colorPage = new CColorControlWidget(this);
        page = m_colorPage;
    } else if (btn == m_moreTab) {
        if (!m_morePage) {
            m_morePage = new CToolsMoreWidget(this);
            // The new page has missed all earlier window changes, so it is given the active window
            // now.
            m_morePage->RefreshForWindow(CRuntimeState::Instance()->GetActiveLiveWnd());
            connect(m_morePage, &CToolsMoreWidget::sig_showAlarmPanelux, this, &CToolsWidget::slot_showAlarmPanelux);
            // Sent only once, at creation. A receiver that connects later has to fetch the page
            // from MorePage().
            emit sig_morePageCreated(m_morePage);
        }
        page = m_morePage;
    } else {
        // An unknown or null button leaves the current page in place.
        return;
    }
    // The old page must leave the layout as well as be hidden, or the cell would collect one item
    // per change. Clicking the tab already chosen passes through here too: its page is taken out,
    // put back and shown again.
    if (m_current) {
        m_current->hide();
        m_layout->removeWidget(m_current);
    }
    m_current = page;
    m_layout->addWidget(page, 1, 0, 1, 4);
    page->show();
}

void CToolsWidget::RefreshForWindow(int window)
{
    // A page that has not been made yet is skipped. The plan page is not told about window changes
    // here.
    if (m_colorPage)
        m_colorPage->RefreshForWindow(window);
    if (m_morePage)
        m_morePage->RefreshForWindow(window);
}

// Returns 0 in every case, so the caller cannot tell a used notice from an ignored one.
int CToolsWidget::OnColorNotice(const PROCESS_MSG* msg)
{
    if (!msg || msg->type != NOTICE_COLOR)
        return 0;
    CRuntimeState* hub = CRuntimeState::Instance();
    CPlayWndInfo* record = hub->GetLiveWnd(hub->GetActiveLiveWnd());
    if (!record)
        return 0;
    const PLAY_WND_STATE s = record->Get();
    // A notice can belong to another channel, for instance the answer to a query made just before
    // the active window changed; it must not move the sliders of the present one.
    if (msg->Get(MsgColor::DeviceId) != s.deviceId || msg->Get(MsgColor::Channel) != s.channel)
        return 0;
    // Emitting instead of calling the page lets Qt queue the values to the widget's thread when
    // the notice arrives on another one. Hue goes last, as slot_SetColorPose expects.
    emit sig_setColor(msg->Get(MsgColor::Brightness), msg->Get(MsgColor::Contrast),
                      msg->Get(MsgColor::Saturation), msg->Get(MsgColor::Hue));
    return 0;
}

void CToolsWidget::SetChannelPose(int value)
{
    if (m_channelPage)
        m_channelPage->slot_SetPose(value);
}

// Passes the more page's request on, so a receiver can connect to this frame before that page
// exists.
void CToolsWidget::slot_showAlarmPanelux() { emit sig_ShowAlarmPanelux(); }
