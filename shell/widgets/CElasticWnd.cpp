/*
 * Stacks a title over a content widget and folds the content by watching the title's mouse events
 * through an event filter. A left press goes through isExpanding, which sets the visibility and
 * returns the state to store, while SetExpanded sets content, title and state directly.
 */
#include "shell/widgets/CElasticWnd.h"

#include "shell/widgets/CEladticTitle.h"

#include <QMouseEvent>
#include <QVBoxLayout>

CElasticWnd::CElasticWnd(QWidget* parent) : QWidget(parent)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(1, 0, 1, 0);
    m_layout->setSpacing(0);
    m_layout->setAlignment(Qt::AlignTop);
}

CElasticWnd::~CElasticWnd() = default;

void CElasticWnd::SetTitleWidget(QWidget* title)
{
    // The panel owns its title: the former one is deleted here, so pointers to it become invalid.
    if (m_title) {
        m_layout->removeWidget(m_title);
        delete m_title;
    }
    m_title = title;
    if (m_title) {
        m_title->installEventFilter(this);
        // Index 0 keeps the title on top even when the content was set earlier.
        m_layout->insertWidget(0, m_title);
    }
}

void CElasticWnd::SetContentWidget(QWidget* content)
{
    if (m_content) {
        m_layout->removeWidget(m_content);
        delete m_content;
    }
    m_content = content;
    if (m_content)
        m_layout->addWidget(m_content);
}

void CElasticWnd::SetExpanded(bool value)
{
    if (m_content)
        m_content->setVisible(value);
    // Other kinds of title widget have no checked state to bring in line.
    if (auto* title = qobject_cast<CEladticTitle*>(m_title))
        title->setChecked(value);
    m_expanded = value;
}

bool CElasticWnd::isExpanding(bool expand)
{
    // With m_alwaysOpen set, a request to fold returns true and emits expanded again, so the
    // caller's stored state stays open.
    const bool visible = expand || m_alwaysOpen;
    if (m_content)
        m_content->setVisible(visible);
    if (visible)
        emit expanded(this);
    return visible;
}

void CElasticWnd::SetCollapsible(bool collapsible)
{
    m_alwaysOpen = !collapsible;
}

void CElasticWnd::SetLockExpanded(bool locked)
{
    m_locked = locked;
    // Unlocking leaves the panel open until the next press.
    if (locked)
        SetExpanded(true);
}

void CElasticWnd::SetSpacing(int spacing)
{
    m_layout->setSpacing(spacing);
}

void CElasticWnd::SetMargin(int margin)
{
    m_layout->setContentsMargins(margin, margin, margin, margin);
}

bool CElasticWnd::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_title &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (!m_locked)
            m_expanded = isExpanding(!m_expanded);
        // Sent for a locked panel too. The base filter then lets the event through, so the title
        // still handles its own press.
        emit sig_activeWidget();
    }
    return QWidget::eventFilter(watched, event);
}
