/*
 * Paints the small icons of the map view in code, each on a fresh transparent pixmap from Blank,
 * so they need a running GUI application. Only MapIcon looks for an image resource first and
 * paints its own picture when there is none.
 */
#include "emap/view/EmapIcons.h"

#include <QFile>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kSize = 14;
const QColor kInk(52, 84, 150);

QPixmap Blank(int size = kSize)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

} // namespace

namespace EmapIcons {

QIcon ArrowIcon(Arrow direction)
{
    QPixmap pixmap = Blank();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    // With the origin in the middle, one upward triangle serves all directions. Rotation is
    // clockwise: for Right the tip (0, -5) turns to (5, 0), which is pixel position (12, 7).
    p.translate(kSize / 2.0, kSize / 2.0);
    const int quarterTurns = direction == Arrow::Up ? 0 : direction == Arrow::Right ? 1 : direction == Arrow::Down ? 2 : 3;
    p.rotate(90.0 * quarterTurns);
    p.drawPolygon(QPolygonF({QPointF(0, -5), QPointF(5, 3), QPointF(-5, 3)}));
    return QIcon(pixmap);
}

QIcon ZoomIcon(bool larger)
{
    QPixmap pixmap = Blank();
    QPainter p(&pixmap);
    p.setPen(QPen(kInk, 2));
    p.drawLine(QPointF(2, 7), QPointF(12, 7));
    // The bar alone is a minus; the upright stroke makes it a plus.
    if (larger)
        p.drawLine(QPointF(7, 2), QPointF(7, 12));
    return QIcon(pixmap);
}

QPixmap FoldCorner(bool open)
{
    QPixmap pixmap = Blank(15);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::darkGray, 1));
    p.setBrush(QColor(235, 235, 235));
    // Half-pixel edges let the 1-wide pen fill whole pixels, 0 to 14, and stay sharp under
    // antialiasing.
    p.drawRect(QRectF(0.5, 0.5, 14, 14));
    p.setBrush(kInk);
    p.setPen(Qt::NoPen);
    if (open) // points to the bottom-right: fold the thumbnail away
        p.drawPolygon(QPolygonF({QPointF(12, 12), QPointF(12, 5), QPointF(5, 12)}));
    else // points to the top-left: unfold it
        p.drawPolygon(QPolygonF({QPointF(3, 3), QPointF(10, 3), QPointF(3, 10)}));
    return pixmap;
}

QIcon CameraIcon()
{
    QPixmap pixmap = Blank(16);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(QColor(70, 130, 220));
    p.drawRoundedRect(QRectF(1, 4, 10, 7), 2, 2);
    // Starts at x = 11, where the body ends (1 + 10), so the two shapes join.
    p.drawPolygon(QPolygonF({QPointF(11, 6), QPointF(15, 4), QPointF(15, 11), QPointF(11, 9)}));
    return QIcon(pixmap);
}

QIcon MapIcon()
{
    static const QString shared = QStringLiteral(":/resources/icon/map.png");
    // Tested on each call, so a resource registered later is still picked up.
    if (QFile::exists(shared))
        return QIcon(shared);
    QPixmap pixmap = Blank(16);
    QPainter p(&pixmap);
    p.setPen(QPen(kInk, 1));
    p.setBrush(QColor(200, 225, 190));
    // Top and bottom edges zigzag by 2 pixels to suggest a folded sheet.
    p.drawPolygon(QPolygonF({QPointF(1, 3), QPointF(6, 1), QPointF(10, 3), QPointF(15, 1), QPointF(15, 13),
                             QPointF(10, 15), QPointF(6, 13), QPointF(1, 15)}));
    return QIcon(pixmap);
}

} // namespace EmapIcons
