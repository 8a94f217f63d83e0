/*
 * Sends the current pane sizes after each show and resize, once the base class has handled the
 * event.
 */
#include "shell/widgets/CSplitter.h"

CSplitter::CSplitter(QWidget* parent) : QSplitter(parent) {}

void CSplitter::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    QList<int> current = sizes();
    emit splitterMoved(current);
}

void CSplitter::resizeEvent(QResizeEvent* event)
{
    QSplitter::resizeEvent(event);
    QList<int> current = sizes();
    emit splitterMoved(current);
}
