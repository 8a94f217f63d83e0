/*
 * Builds the fixed-width side column of the live page and passes hub messages on to its parts. The
 * constructor puts the device list on top and AddSection appends further foldable sections below
 * it. Colour notices and PTZ replies leave as queued signals, while other live notices, except log
 * lines, go straight to the device tree.
 */
#include "liveview/option/CRTMonitorOption.h"

#include "core/hub/ProcessCmd.h"
#include "liveview/page/CLiveActions.h"
#include "liveview/tree/CDeviceTreeWidget.h"
#include "shell/widgets/CEladticTitle.h"
#include "shell/widgets/CElasticWnd.h"

#include <QVBoxLayout>
#include <QWheelEvent>

CRTMonitorOption::CRTMonitorOption(QWidget* parent) : QScrollArea(parent)
{
    // Registered so that queued signal connections can copy the message type between threads.
    qRegisterMetaType<PROCESS_MSG>("PROCESS_MSG");
    setObjectName(QStringLiteral("CRTMonitorOption"));
    setFixedWidth(242);
    m_content = new QWidget(this);
    m_layout = new QVBoxLayout(m_content);
    m_layout->setSpacing(0);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setAlignment(Qt::AlignTop);
    setWidget(m_content);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    m_deviceTree = new CDeviceTreeWidget(m_content);
    // The device list cannot be folded away: it is the page's way in.
    auto* section = new CElasticWnd(m_content);
    section->SetTitleWidget(new CEladticTitle(CLiveActions::Tr("Right.Device List"), false));
    section->SetContentWidget(m_deviceTree);
    section->SetExpanded(true);
    section->SetCollapsible(false);
    // Stretch 1 gives the device list the height that the other sections, added without stretch,
    // leave over.
    m_layout->addWidget(section, 1);
}

CRTMonitorOption::~CRTMonitorOption() = default;

QWidget* CRTMonitorOption::AddSection(const QString& titleKey, QWidget* content, bool expanded, bool visible)
{
    auto* section = new CElasticWnd(m_content);
    section->SetTitleWidget(new CEladticTitle(CLiveActions::Tr(titleKey.toUtf8().constData()), false));
    section->SetContentWidget(content);
    section->SetExpanded(expanded);
    section->setVisible(visible);
    m_layout->addWidget(section);
    return section;
}

int CRTMonitorOption::RouteLiveMessage(const PROCESS_MSG& notice)
{
    switch (notice.type) {
    case NOTICE_LOG_LINE:
        return 0;
    case NOTICE_COLOR:
        // The lambda holds its own copy of the notice and runs later in this widget's thread. Qt
        // drops the call if the widget is destroyed first.
        QMetaObject::invokeMethod(this, [this, notice] { emit sig_ColorNotice(notice); }, Qt::QueuedConnection);
        return 0;
    default:
        return m_deviceTree->OnDeviceStateNotice(notice);
    }
}

int CRTMonitorOption::RouteDeviceMessage(const PROCESS_MSG& request, const PROCESS_MSG& reply)
{
    // The range test relies on the PTZ commands being numbered without foreign commands between
    // these two.
    if (request.type < CMD_PTZ_GET_PRESETS || request.type > CMD_PTZ_OTHER)
        return 0;
    QMetaObject::invokeMethod(this, [this, request, reply] { emit sig_PtzReply(request, reply); }, Qt::QueuedConnection);
    return 0;
}

void CRTMonitorOption::ChangeWndNum(int count)
{
    emit sig_ChangeWndNum(count);
}

void CRTMonitorOption::wheelEvent(QWheelEvent* event)
{
    // Accepting the event without scrolling keeps the column still and stops the wheel from
    // reaching the parent widget.
    event->accept();
}
