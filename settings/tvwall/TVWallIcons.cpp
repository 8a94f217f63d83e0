/*
 * Paints the TV wall's icons in code on a transparent square pixmap, so no image files are needed.
 */
#include "settings/tvwall/TVWallIcons.h"

#include <QPainter>
#include <QPixmap>

namespace {

constexpr int kSize = 16;

QPixmap Blank()
{
    QPixmap pixmap(kSize, kSize);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

}  // namespace

namespace TVWallIcons {

QIcon Division(bool fourScreens)
{
    QPixmap pixmap = Blank();
    QPainter p(&pixmap);
    p.setPen(QPen(QColor(80, 80, 80), 1));
    p.setBrush(QColor(200, 210, 225));
    if (fourScreens) {
        // An outline one pixel wide makes drawRect(…, 5, 5) cover six pixels, so the squares fill
        // 2 to 7 and 8 to 13, touching without overlap, the same area as the single screen below.
        for (int row = 0; row < 2; ++row)
            for (int col = 0; col < 2; ++col)
                p.drawRect(2 + col * 6, 2 + row * 6, 5, 5);
    } else {
        p.drawRect(2, 2, 11, 11);
    }
    return QIcon(pixmap);
}

QIcon Close()
{
    QPixmap pixmap = Blank();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(120, 120, 120), 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(4, 4, 11, 11);
    p.drawLine(11, 4, 4, 11);
    return QIcon(pixmap);
}

}  // namespace TVWallIcons
