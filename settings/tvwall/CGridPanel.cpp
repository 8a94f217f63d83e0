/*
 * Lets the operator draw monitors on a grid and keeps the last accepted rectangle of each in
 * m_items, which the overlap test reads. A press, move and release build one selection in pixels
 * and in cells, addItem turns it into a widget, and the monitor then asks for moves, resizes and
 * its removal through signals. A new geometry must go to the widget and to m_items together, or
 * later overlap tests work on an old place.
 */
#include "settings/tvwall/CGridPanel.h"

#include "settings/tvwall/CGridPanelItem.h"
#include "settings/tvwall/CTVWall.h"

#include <QMouseEvent>
#include <QPainter>

CGridPanel::CGridPanel(CTVWall* owner) : QFrame(nullptr), m_owner(owner)
{
    // The style is tied to the object name so that the monitors, being child widgets, do not take
    // over the grey background.
    setObjectName(QStringLiteral("gridpanel"));
    setStyleSheet(QStringLiteral("QFrame#gridpanel{background:rgb(174,177,185);}"));
}

bool CGridPanel::overlaps(const QRect& rect, const CGridPanelItem* except) const
{
    for (auto it = m_items.cbegin(); it != m_items.cend(); ++it) {
        if (it.key() == except)
            continue;
        const QRegion common = it.value().intersected(rect);
        if (common.isEmpty())
            continue;
        const QRect bounds = common.boundingRect();
        // Neighbours may share one pixel line: a monitor over columns 0-60 and one starting at 60
        // have a common strip 1 wide, which passes. Starting at 40, the strip would be 21 wide and
        // counts.
        if (bounds.width() != 1 && bounds.height() != 1)
            return true;
    }
    return false;
}

CGridPanelItem* CGridPanel::addItem(bool checkSize)
{
    if (checkSize && (m_cellSelection.width() < 4 || m_cellSelection.height() < 4))
        return nullptr;
    // With nullptr no monitor is left out of the test. A band drawn to the left or upwards ends
    // before its start and is not valid.
    if (!m_pixelSelection.isValid() || overlaps(m_pixelSelection, nullptr))
        return nullptr;
    auto* item = new CGridPanelItem(this);
    item->setGeometry(m_pixelSelection);
    item->show();
    m_items.insert(item, QRegion(m_pixelSelection));
    connect(item, &CGridPanelItem::needMoveTo, this, qOverload<QWidget*, QRect&>(&CGridPanel::itemChangeGeometry));
    connect(item, qOverload<QWidget*, QRect, QRect>(&CGridPanelItem::itemSizeChanged), this,
            qOverload<QWidget*, QRect, QRect>(&CGridPanel::itemChangeGeometry));
    connect(item, &CGridPanelItem::itemRemoved, this, &CGridPanel::removeItem);
    connect(item, &CGridPanelItem::channelFocused, this, &CGridPanel::channelFocused);
    if (m_owner) {
        connect(item, &CGridPanelItem::decoderSeted, m_owner, &CTVWall::onDecoderSeted);
        connect(item, &CGridPanelItem::screenNumChanged, m_owner, &CTVWall::screenNumChanged);
    }
    return item;
}

void CGridPanel::clearSelection()
{
    m_pixelSelection = QRect();
    m_cellSelection = QRect();
}

void CGridPanel::setEditable(bool editable)
{
    for (CGridPanelItem* item : m_items.keys())
        item->setEditable(editable);
    m_editable = editable;
}

void CGridPanel::itemChangeGeometry(QWidget* widget, QRect& rect)
{
    auto* item = qobject_cast<CGridPanelItem*>(widget);
    if (!item || !m_items.contains(item))
        return;
    // Rounds the position down to the grid: left 47 becomes 40. A refused place leaves the monitor
    // where it is.
    const QRect snapped(rect.left() / kGrid * kGrid, rect.top() / kGrid * kGrid, rect.width(), rect.height());
    if (overlaps(snapped, item))
        return;
    item->setGeometry(snapped);
    m_items[item] = QRegion(snapped);
}

void CGridPanel::itemChangeGeometry(QWidget* widget, QRect, QRect)
{
    auto* item = qobject_cast<CGridPanelItem*>(widget);
    if (!item || !m_items.contains(item))
        return;
    // The widget already has its new size here, so a refused resize is undone from m_items. The
    // size is rounded down too: 87 x 61 becomes 80 x 60.
    const QRect g = item->geometry();
    const QRect snapped(g.x() / kGrid * kGrid, g.y() / kGrid * kGrid, g.width() / kGrid * kGrid,
                        g.height() / kGrid * kGrid);
    if (snapped.width() < kGrid || snapped.height() < kGrid || overlaps(snapped, item)) {
        item->setGeometry(m_items.value(item).boundingRect());
        return;
    }
    item->setGeometry(snapped);
    m_items[item] = QRegion(snapped);
}

void CGridPanel::removeItem(CGridPanelItem* item)
{
    // A second request made before the deferred deletion stops here.
    if (!m_items.contains(item))
        return;
    m_items.remove(item);
    item->leaveIndex();
    // The request may come from inside the monitor's own event handling: it goes once that
    // has returned.
    item->hide();
    item->deleteLater();
}

void CGridPanel::setShowMessage(const QString& text, int decoderId, int screen)
{
    for (CGridPanelItem* item : m_items.keys()) {
        // Going through 32 bits keeps a negative id from being sign-extended where ulong has 64
        // bits. Id 0 means no decoder, so unbound monitors get no text.
        if (item->decoderId() == static_cast<ulong>(static_cast<uint32_t>(decoderId)) && item->decoderId() != 0)
            item->setMessage(text, screen);
    }
}

void CGridPanel::changeScreenNum(ulong decoderId, int count)
{
    for (CGridPanelItem* item : m_items.keys()) {
        if (item->decoderId() == decoderId)
            item->setScreenNum(count);
    }
}

void CGridPanel::mousePressEvent(QMouseEvent* event)
{
    if (!m_editable) {
        QFrame::mousePressEvent(event);
        return;
    }
    const QPoint p = event->position().toPoint();
    const int cx = p.x() / kGrid;
    const int cy = p.y() / kGrid;
    m_pixelSelection = QRect(kGrid * cx, kGrid * cy, kGrid, kGrid);
    m_cellSelection = QRect(cx, cy, 1, 1);
    update();
}

void CGridPanel::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_editable || m_pixelSelection.isNull() || event->buttons() == Qt::NoButton) {
        QFrame::mouseMoveEvent(event);
        return;
    }
    const QPoint p = event->position().toPoint();
    const int cx = p.x() / kGrid;
    const int cy = p.y() / kGrid;
    // The edge goes to the first pixel of the cell under the mouse, while the cell count includes
    // that cell: from cell 0 to cell 3 gives 61 pixels and 4 cells, the least that addItem(true)
    // takes.
    m_pixelSelection.setRight(kGrid * cx);
    m_pixelSelection.setBottom(kGrid * cy);
    m_cellSelection.setRight(cx);
    m_cellSelection.setBottom(cy);
    update();
}

void CGridPanel::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_editable || m_pixelSelection.isNull()) {
        QFrame::mouseReleaseEvent(event);
        return;
    }
    // addItem reads the selection, so it is cleared afterwards, also when no monitor was made; the
    // null rectangle then keeps later moves from stretching it.
    addItem(true);
    clearSelection();
    update();
}

void CGridPanel::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.setPen(QPen(Qt::white, 1, Qt::DotLine));
    for (int x = kGrid; x < width(); x += kGrid)
        painter.drawLine(x, 0, x, height());
    for (int y = kGrid; y < height(); y += kGrid)
        painter.drawLine(0, y, width(), y);
    if (m_pixelSelection.isValid()) {
        painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
        painter.drawRect(m_pixelSelection);
    }
}

void CGridPanel::resizeEvent(QResizeEvent* event) { QFrame::resizeEvent(event); }
