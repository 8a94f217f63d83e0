/*
 * Carries tree entries from one tree to another by drag and drop. A left press stores the start
 * point, a long enough move packs the current item's entry into mime data and runs the drag, and
 * the receiving tree judges each enter, move and drop event by the same test. A drop only emits
 * entryDropped; the base class's drop handling is not called, so no item moves.
 */
#include "shell/widgets/QMyTreeWidget.h"

#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>

QMyTreeWidget::QMyTreeWidget(QWidget* parent) : QTreeWidget(parent)
{
    setAcceptDrops(true);
}

std::optional<TreeEntry> QMyTreeWidget::EntryOf(const QTreeWidgetItem* item)
{
    if (!item)
        return std::nullopt;
    if (auto entry = TreeEntryOf(item->data(0, kTreeNodeRole)))
        return entry;
    const QVariant deviceId = item->data(0, kTreeDeviceIdRole);
    if (!deviceId.isValid())
        return std::nullopt;
    const QVariant channel = item->data(0, kTreeChannelRole);
    // Device id 7 alone gives {1, 7, 0}; with channel 3 it gives {2, 7, 3}.
    return TreeEntry{channel.isValid() ? TreeEntryChannel : TreeEntryDevice, deviceId.toInt(),
                     channel.isValid() ? channel.toInt() : 0};
}

bool QMyTreeWidget::AcceptsDrag(const QObject* source, const QMimeData* data) const
{
    // A drag from another program has no source; a drag of ours always carries its entry.
    const auto* tree = qobject_cast<const QMyTreeWidget*>(source);
    return tree && tree != this && TreeEntryFromMime(data).has_value();
}

void QMyTreeWidget::mousePressEvent(QMouseEvent* event)
{
    // The base class goes first because it makes the pressed item current, and the signal below
    // reports currentItem().
    QTreeWidget::mousePressEvent(event);
    if (event->buttons() == Qt::LeftButton)
        m_dragStart = event->position().toPoint();
    else if (event->buttons() == Qt::RightButton && currentItem())
        emit RclickDeviceTree(currentItem(), 0);
}

void QMyTreeWidget::mouseMoveEvent(QMouseEvent* event)
{
    // The distance adds both axes: with a limit of 10, going from (10, 10) to (14, 17) counts 4 +
    // 7 = 11 and starts a drag.
    if ((event->buttons() & Qt::LeftButton) &&
        (event->position().toPoint() - m_dragStart).manhattanLength() >= QApplication::startDragDistance()) {
        const std::optional<TreeEntry> entry = EntryOf(currentItem());
        if (entry) {
            auto* drag = new QDrag(this); // Qt's drag machinery deletes it
            const QIcon icon = currentItem()->icon(0);
            if (!icon.isNull())
                drag->setPixmap(icon.pixmap(25, 25));
            drag->setMimeData(MakeTreeEntryMime(*entry));
            RunDrag(drag);
        }
    }
    QTreeWidget::mouseMoveEvent(event);
}

void QMyTreeWidget::RunDrag(QDrag* drag)
{
    drag->exec(Qt::MoveAction);
}

bool QMyTreeWidget::Judge(QDropEvent* event)
{
    if (!AcceptsDrag(event->source(), event->mimeData())) {
        event->ignore();
        return false;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
    return true;
}

void QMyTreeWidget::dragEnterEvent(QDragEnterEvent* event)
{
    Judge(event);
}

void QMyTreeWidget::dragMoveEvent(QDragMoveEvent* event)
{
    Judge(event);
}

void QMyTreeWidget::dropEvent(QDropEvent* event)
{
    if (Judge(event)) {
        if (const auto entry = TreeEntryFromMime(event->mimeData()))
            emit entryDropped(*entry);
    }
}
