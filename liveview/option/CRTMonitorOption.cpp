#include "liveview/option/CRTMonitorOption.h"

#include "core/hub/ProcessCmd.h"
#include "liveview/page/CLiveActions.h"
#include "liveview/tree/CDeviceTreeWidget.h"

#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

CRTMonitorOption::CRTMonitorOption(QWidget* parent) : QScrollArea(parent)
{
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
    auto* title = new QToolButton(m_content);
    title->setText(CLiveActions::Tr("Right.Device List"));
    title->setToolButtonStyle(Qt::ToolButtonTextOnly);
    title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    title->setEnabled(false);
    m_layout->addWidget(title);
    m_layout->addWidget(m_deviceTree, 1);
}

CRTMonitorOption::~CRTMonitorOption() = default;

QWidget* CRTMonitorOption::AddSection(const QString& titleKey, QWidget* content, bool expanded, bool visible)
{
    auto* title = new QToolButton(m_content);
    title->setText(CLiveActions::Tr(titleKey.toUtf8().constData()));
    title->setCheckable(true);
    title->setChecked(expanded);
    title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    content->setParent(m_content);
    content->setVisible(expanded && visible);
    title->setVisible(visible);
    connect(title, &QToolButton::toggled, content, &QWidget::setVisible);
    m_layout->addWidget(title);
    m_layout->addWidget(content);
    return title;
}

int CRTMonitorOption::RouteLiveMessage(const PROCESS_MSG& notice)
{
    switch (notice.type) {
    case NOTICE_LOG_LINE:
        return 0;
    case NOTICE_COLOR:
        QMetaObject::invokeMethod(this, [this, notice] { emit sig_ColorNotice(notice); }, Qt::QueuedConnection);
        return 0;
    default:
        return m_deviceTree->OnDeviceStateNotice(notice);
    }
}

int CRTMonitorOption::RouteDeviceMessage(const PROCESS_MSG& request, const PROCESS_MSG& reply)
{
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
    event->accept();
}
