/*
 * Gives a wall cell 30 by 30 pixels as both preferred and minimum size, and swaps the whole style
 * sheet when focus comes or goes, before QLabel handles the event.
 */
#include "settings/tvwall/CMyLabel.h"

CMyLabel::CMyLabel(QWidget* parent) : QLabel(parent) {}

QSize CMyLabel::sizeHint() const { return QSize(30, 30); }

QSize CMyLabel::minimumSizeHint() const { return QSize(30, 30); }

void CMyLabel::mousePressEvent(QMouseEvent* event) { QLabel::mousePressEvent(event); }

void CMyLabel::focusInEvent(QFocusEvent* event)
{
    setStyleSheet(QStringLiteral("QLabel{border:1px solid lightgreen;}"));
    QLabel::focusInEvent(event);
}

void CMyLabel::focusOutEvent(QFocusEvent* event)
{
    setStyleSheet(QStringLiteral("QLabel{border:1px solid gray;}"));
    QLabel::focusOutEvent(event);
}
