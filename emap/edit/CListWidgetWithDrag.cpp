/*
 * Turns mouse input on the picture strip into drags and right-click signals. A left press records
 * the start point, and a long enough move from there starts a drag that carries the current
 * entry's address; the receiver can check that address with FindEntry.
 */
#include "emap/edit/CListWidgetWithDrag.h"

#include "emap/view/MyMimeData.h"

#include <QApplication>
#include <QDrag>
#include <QMouseEvent>

CMyListWidgetItem::CMyListWidgetItem(const QIcon& icon, const QString& text, QListWidget* view)
    : QListWidgetItem(icon, text, view, QListWidgetItem::Type)
{
}

CListWidgetWithDrag::CListWidgetWithDrag(QWidget* parent) : QListWidget(parent)
{
}

CMyListWidgetItem* CListWidgetWithDrag::FindEntry(const void* item) const
{
    // Compares addresses only, so a pointer to an entry deleted in the meantime gives null and is
    // never dereferenced.
    if (item == nullptr)
        return nullptr;
    for (int row = 0; row < count(); ++row) {
        if (static_cast<const void*>(this->item(row)) == item)
            return dynamic_cast<CMyListWidgetItem*>(this->item(row));
    }
    return nullptr;
}

void CListWidgetWithDrag::mousePressEvent(QMouseEvent* event)
{
    // The base class goes first because it makes the pressed entry the current one, which the code
    // below and StartDrag use.
    QListWidget::mousePressEvent(event);
    if (event->button() == Qt::LeftButton) {
        m_startPos = event->position().toPoint();
    } else if (event->button() == Qt::RightButton) {
        if (auto* current = dynamic_cast<CMyListWidgetItem*>(currentItem()))
            emit itemRclicked(current);
    }
}

void CListWidgetWithDrag::mouseMoveEvent(QMouseEvent* event)
{
    // With a start distance of 10, a move by (6, 4) adds up to 10 and starts the drag.
    if ((event->buttons() & Qt::LeftButton) &&
        (event->position().toPoint() - m_startPos).manhattanLength() >= QApplication::startDragDistance())
        StartDrag();
    QListWidget::mouseMoveEvent(event);
}

void CListWidgetWithDrag::StartDrag()
{
    QListWidgetItem* item = currentItem();
    if (item == nullptr)
        return;
    auto* data = new MyMimeData; // the drag owns it
    data->setText(item->text());
    data->SetItem(item);
    auto* drag = new QDrag(this);
    if (!item->icon().isNull())
        drag->setPixmap(item->icon().pixmap(25, 25));
    drag->setMimeData(data);
    drag->exec(Qt::MoveAction);
}
