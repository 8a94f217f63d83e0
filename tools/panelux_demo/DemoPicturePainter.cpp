/*
 * Paints a fake camera picture into any widget it filters, just before that widget paints itself.
 * Each paint event is drawn afresh from the widget's current size, the seed and the camera name,
 * so nothing is cached and a resized cell gets a picture that fits.
 */
#include "DemoPicturePainter.h"

#include <QDateTime>
#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QWidget>

// The seed picks the hue, the building heights and the clock's seconds. It must not be negative,
// since a C++ remainder keeps the sign.
DemoPicturePainter::DemoPicturePainter(QString name, int seed, QObject* parent)
    : QObject(parent)
    , m_name(std::move(name))
    , m_seed(seed)
{
}

bool DemoPicturePainter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Paint)
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    const QRect r = widget->rect();
    QPainter p(widget);
    p.setRenderHint(QPainter::Antialiasing);

    // Sky, ground and a few buildings, tinted per camera so the cells tell apart.
    const int hue = (m_seed * 47) % 360;
    QLinearGradient sky(0, 0, 0, r.height());
    sky.setColorAt(0, QColor::fromHsv(hue, 90, 200));
    sky.setColorAt(0.6, QColor::fromHsv(hue, 40, 235));
    sky.setColorAt(0.61, QColor(88, 96, 90));
    sky.setColorAt(1, QColor(52, 58, 55));
    p.fillRect(r, sky);
    const int ground = r.height() * 61 / 100;
    // Heights run from 18 to 42 percent of the picture; seed 1 gives 24, 42, 30, 18 and 36.
    for (int i = 0; i < 5; ++i) {
        const int w = r.width() / 7;
        const int h = r.height() * (18 + ((m_seed + i * 3) % 5) * 6) / 100;
        const int x = r.width() * (4 + i * 19) / 100;
        p.fillRect(x, ground - h, w, h, QColor::fromHsv((hue + 180) % 360, 30, 110 + i * 12));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 236, 150, 170));
        for (int wy = ground - h + 6; wy + 5 < ground; wy += 11)
            for (int wx = x + 4; wx + 5 < x + w; wx += 9)
                p.drawRect(wx, wy, 4, 5);
    }

    // The on-screen display a camera burns into its picture.
    QFont font = widget->font();
    font.setPixelSize(qMax(9, r.height() / 14));
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    // A fixed clock keeps repeated screenshots alike.
    const QString stamp = QDateTime(QDate(2026, 12, 14), QTime(13, 45, m_seed % 60))
                              .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    p.drawText(r.adjusted(6, 4, -6, -4), Qt::AlignLeft | Qt::AlignTop, stamp);
    p.drawText(r.adjusted(6, 4, -6, -4), Qt::AlignRight | Qt::AlignBottom, m_name);
    // False lets the widget's own painting follow, on top of the picture.
    return false;
}
