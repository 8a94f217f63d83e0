/*
 * Turns mouse activity into start and stop signals for the button's id, with a bold font as
 * feedback. In normal mode the press sends the start and sets m_held; the release, or ReleaseHeld
 * when no release can come, sends the stop. In toggle mode only the release reports, from the
 * checked state. Until SetId is called no sig_btnClick goes out.
 */
#include "shell/widgets/CPushButton.h"

#include <QMouseEvent>

CPushButton::CPushButton(QWidget* parent) : QToolButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    connect(this, &CPushButton::sig_btnChecked, this, &CPushButton::setChecked);
}

CPushButton::CPushButton(const QString&, QWidget* parent) : QToolButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

void CPushButton::SetId(int id)
{
    m_id = id;
    m_idSet = true;
}

void CPushButton::SetToggleMode(bool toggle)
{
    // Done before the mode changes: a release in toggle mode reports the checked state and leaves
    // m_held alone, so the pending stop must go out now.
    if (toggle && !m_toggleMode)
        ReleaseHeld();
    m_toggleMode = toggle;
}

void CPushButton::setChecked(bool checked)
{
    SetBold(checked);
    QAbstractButton::setChecked(checked);
}

void CPushButton::EmitChecked(bool checked)
{
    emit sig_btnChecked(checked);
}

void CPushButton::SetBold(bool bold)
{
    QFont boldness = font();
    boldness.setBold(bold);
    setFont(boldness);
}

void CPushButton::ReleaseHeld()
{
    if (!m_held)
        return;
    // Cleared before the signal, so a slot that hides or disables the button does not trigger a
    // second stop from here.
    m_held = false;
    SetBold(false);
    emit sig_btnClick(m_id, Stopped);
}

void CPushButton::mousePressEvent(QMouseEvent* event)
{
    QToolButton::mousePressEvent(event);
    SetBold(true);
    if (m_idSet && !m_toggleMode) {
        m_held = true;
        emit sig_btnClick(m_id, Started);
    }
}

void CPushButton::mouseReleaseEvent(QMouseEvent* event)
{
    // The base class toggles a checkable button here, so isChecked() below gives the new state.
    QToolButton::mouseReleaseEvent(event);
    SetBold(false);
    if (!m_idSet)
        return;
    if (m_toggleMode) {
        emit sig_btnClick(m_id, isChecked() ? Started : Stopped);
        return;
    }
    m_held = false;
    emit sig_btnClick(m_id, Stopped);
}

void CPushButton::enterEvent(QEnterEvent* event)
{
    m_hover = true;
    QToolButton::enterEvent(event);
}

void CPushButton::leaveEvent(QEvent* event)
{
    m_hover = false;
    QToolButton::leaveEvent(event);
}

void CPushButton::hideEvent(QHideEvent* event)
{
    // The release will never come to a hidden button.
    ReleaseHeld();
    QToolButton::hideEvent(event);
}

void CPushButton::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange && !isEnabled())
        ReleaseHeld();
    QToolButton::changeEvent(event);
}
