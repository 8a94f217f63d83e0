// Paints the pictures of the common controls and pages into a folder: flat, simple shapes drawn
// with QPainter, so the pictures can be redrawn or restyled from this one file.
//   widgets_icon_painter <output folder> [<run-tree Resources folder>]
// Writes <folder>/images, <folder>/buttons and <folder>/icon (the device tree's own icons and
// the program icon come with their libraries), and the login dialog's background and the title
// bars' logo pictures (which the program names from ../Resources) into the second folder. The
// pictures are committed under shell/widgets/resources and resources/Resources; run this after
// changing a shape.

#include <QColor>
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>
#include <QTextStream>

#include <cmath>
#include <functional>

namespace {

// The shared palette. Changing a value recolours the pictures that name it; gradients that spell
// out their own colours stay as they are.
const QColor kInk(0x4a, 0x4f, 0x55);
const QColor kBlue(0x2f, 0x7f, 0xd1);
const QColor kDeepBlue(0x1f, 0x5f, 0xa8);
const QColor kRed(0xd9, 0x45, 0x3c);
const QColor kGreen(0x3a, 0xa7, 0x57);
const QColor kMuted(0x9a, 0x9d, 0xa1);
const QColor kAmber(0xe8, 0xa3, 0x17);

using Draw = std::function<void(QPainter&)>;

// Cleared by Save when a picture can't be written and read once at the end of main, so one failure
// doesn't stop the remaining pictures.
bool g_ok = true;

// The draw function works in final pixels whatever the scale: in a 16 x 16 picture at scale 4, the
// point (8, 8) lands on (32, 32) of a 64 x 64 canvas. Scale 1 skips the resampling.
void Save(const QString& folder, const QString& name, int w, int h, const Draw& draw, int scale = 4)
{
    // Drawn larger and scaled down, for clean edges at small sizes.
    QImage big(w * scale, h * scale, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it must be cleared before shapes are blended onto
    // it.
    big.fill(Qt::transparent);
    {
        // The painter lives in its own block because it must be finished before the image is read
        // and scaled.
        QPainter p(&big);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.scale(scale, scale);
        draw(p);
    }
    // Painting and smooth scaling run on premultiplied alpha; the result is turned into plain
    // ARGB, the form in which PNG stores transparency.
    const QImage image = (scale == 1 ? big : big.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation))
                             .convertToFormat(QImage::Format_ARGB32);
    const QString path = QDir(folder).filePath(name);
    if (!image.save(path, "PNG")) {
        QTextStream(stderr) << "cannot write " << path << '\n';
        g_ok = false;
    }
}

QLinearGradient Vertical(double h, const QColor& top, const QColor& bottom)
{
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    return g;
}

// The round caps reach half the pen width past the rectangle, so leave room for them: from 2.5 to
// 9.5 with width 1.5, the ink covers 1.75 to 10.25.
void Cross(QPainter& p, const QRectF& r, const QColor& ink, double width)
{
    p.setPen(QPen(ink, width, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(r.topLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomLeft());
}

// The horizontal stroke is common to both signs and a plus adds the vertical one, so a plus and a
// minus in the same rectangle line up exactly.
void PlusMinus(QPainter& p, const QRectF& r, const QColor& ink, double width, bool plus)
{
    p.setPen(QPen(ink, width, Qt::SolidLine, Qt::RoundCap));
    const QPointF c = r.center();
    p.drawLine(QPointF(r.left(), c.y()), QPointF(r.right(), c.y()));
    if (plus)
        p.drawLine(QPointF(c.x(), r.top()), QPointF(c.x(), r.bottom()));
}

// The "not logged in" mark: a small red cross on a white disc at the lower right.
void OfflineMark(QPainter& p)
{
    // Made for 16 x 16 pictures and drawn last, over the finished shape. The white disc is 0.7
    // larger in radius than the red one, and that rim separates the mark from the picture below.
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(12, 12), 3.8, 3.8);
    p.setBrush(kRed);
    p.drawEllipse(QPointF(12, 12), 3.1, 3.1);
    p.setPen(QPen(Qt::white, 1.1, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(10.6, 10.6), QPointF(13.4, 13.4));
    p.drawLine(QPointF(13.4, 10.6), QPointF(10.6, 13.4));
}

// Without a pen the fill ends at the corners. Pen and brush stay changed afterwards, so a caller
// that goes on drawing must set its own or wrap the call in save and restore.
void Triangle(QPainter& p, const QPolygonF& corners, const QColor& fill)
{
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawPolygon(corners);
}

void Camera(QPainter& p, const QColor& ink, bool crossed)
{
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawRoundedRect(QRectF(1.5, 5, 10, 7.5), 1.5, 1.5);
    // The lens hood starts at x 11, inside the body that ends at 11.5, so no gap shows between
    // them.
    p.drawPolygon(QPolygonF({QPointF(11, 7.5), QPointF(14.5, 5.5), QPointF(14.5, 12), QPointF(11, 10)}));
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(5, 8.7), 1.6, 1.6);
    // The mark leaves the ink alone; a greyed camera needs kMuted from the caller as well.
    if (crossed)
        OfflineMark(p);
}

void Recorder(QPainter& p, const QColor& ink, bool crossed)
{
    // A recorder box with a row of lights.
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawRoundedRect(QRectF(1, 5, 14, 7), 1.5, 1.5);
    // Slightly transparent white lets a little of the ink through, which tints the slot to match
    // the box.
    p.setBrush(QColor(255, 255, 255, 220));
    p.drawRect(QRectF(3, 7.5, 6, 1.2));
    // The offline mark reaches up to y 8.2 while this light starts at 7.3, so a sliver of it stays
    // visible above the mark and has to turn grey too.
    p.setBrush(crossed ? kMuted : kGreen);
    p.drawEllipse(QPointF(12, 8.5), 1.2, 1.2);
    p.setBrush(ink);
    // Two feet, directly below the box that ends at y 12.
    p.drawRect(QRectF(2.5, 12, 1.5, 1.5));
    p.drawRect(QRectF(12, 12, 1.5, 1.5));
    if (crossed)
        OfflineMark(p);
}

void DomeCamera(QPainter& p, const QColor& ink, bool crossed)
{
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawRect(QRectF(2, 3, 12, 2));
    QPainterPath dome;
    // The path starts where the arc does: 180 degrees on an ellipse centred at (8, 5) is (3, 5).
    // The sweep of 180 runs counter-clockwise through the lowest point (8, 11) to (13, 5). Another
    // start point would add a connecting line.
    dome.moveTo(3, 5);
    dome.arcTo(QRectF(3, -1, 10, 12), 180, 180);
    dome.closeSubpath();
    p.drawPath(dome);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(8, 7.5), 1.8, 1.8);
    if (crossed)
        OfflineMark(p);
}

void Bell(QPainter& p, const QColor& ink)
{
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    QPainterPath bell;
    // The outline climbs the left side, crosses the top and comes down on the right. Each control
    // point has its mirror image about x = 8, such as (4, 8) and (12, 8), so change both sides
    // together.
    bell.moveTo(3, 12);
    bell.cubicTo(4.5, 10.5, 4, 8, 4.5, 6);
    bell.cubicTo(5, 3.5, 11, 3.5, 11.5, 6);
    bell.cubicTo(12, 8, 11.5, 10.5, 13, 12);
    bell.closeSubpath();
    p.drawPath(bell);
    // The clapper's top touches the bell's lower edge at y 12.
    p.drawEllipse(QPointF(8, 13.3), 1.5, 1.3);
    p.drawEllipse(QPointF(8, 3), 1, 1);
}

void Gear(QPainter& p, const QColor& ink)
{
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    for (int i = 0; i < 8; ++i) {
        // Saving and restoring around each tooth keeps the turns from adding up; tooth i stands at
        // exactly i * 45 degrees.
        p.save();
        p.translate(8, 8);
        p.rotate(i * 45);
        // A tooth runs from radius 7 down to 4 and the disc drawn later has radius 5, so the two
        // overlap by 1 and the tooth shows for 2.
        p.drawRect(QRectF(-1.3, -7, 2.6, 3));
        p.restore();
    }
    p.drawEllipse(QPointF(8, 8), 5, 5);
    // Clear mode erases to transparent whatever the brush colour, which makes the hub a real hole.
    // It has to come last: the mode stays set, and later shapes would erase as well.
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.drawEllipse(QPointF(8, 8), 2, 2);
}

// The sign chooses what stands in the glass: 0 nothing, a positive value a plus, a negative one a
// minus.
void Magnifier(QPainter& p, const QColor& ink, int sign)
{
    p.setPen(QPen(ink, 1.6));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(6.5, 6.5), 4.5, 4.5);
    p.setPen(QPen(ink, 2.4, Qt::SolidLine, Qt::RoundCap));
    // The handle starts 4.95 from the glass's centre, within the ring's stroke that ends at 5.3,
    // so the two join.
    p.drawLine(QPointF(10, 10), QPointF(14, 14));
    if (sign != 0)
        PlusMinus(p, QRectF(4.5, 4.5, 4, 4), ink, 1.3, sign > 0);
}

// A split-layout picture: cells of the video grid in a rounded frame.
void LayoutPicture(QPainter& p, double w, double h, int layout, bool checked)
{
    p.setPen(Qt::NoPen);
    p.setBrush(Vertical(h, checked ? QColor(0x5a, 0x9b, 0xe0) : QColor(0xfb, 0xfb, 0xfb),
                        checked ? kDeepBlue : QColor(0xdc, 0xdd, 0xdf)));
    p.drawRect(QRectF(0, 0, w, h));
    const QColor cell = checked ? QColor(255, 255, 255) : kInk;
    // The cells get a fixed 18 x 15 area in the middle, whatever the picture's size. In a 41 x 23
    // picture it runs from (11.5, 4) to (29.5, 19).
    const QRectF area(w / 2 - 9, h / 2 - 7.5, 18, 15);
    p.setBrush(cell);
    // Takes fractions of the area and trims half a pixel from each side, which leaves a gap of one
    // pixel between neighbours. With two columns in a 41-pixel picture, the cells cover x 12 to 20
    // and 21 to 29.
    auto box = [&](double x, double y, double cw, double ch) {
        p.drawRect(QRectF(area.x() + x * area.width() + 0.5, area.y() + y * area.height() + 0.5,
                          cw * area.width() - 1, ch * area.height() - 1));
    };
    // An n by n grid. The fixed trim weighs more as n grows: at n = 6 a cell is only 2 x 1.5
    // pixels.
    auto grid = [&](int n) {
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c)
                box(double(c) / n, double(r) / n, 1.0 / n, 1.0 / n);
    };
    switch (layout) {
    case 1: box(0, 0, 1, 1); break;
    case 4: grid(2); break;
    case 6: // one big cell and five small ones
        box(0, 0, 2.0 / 3, 2.0 / 3);
        // The right column takes the corner cell, so the bottom row needs only two: 1 + 3 + 2 = 6.
        for (int i = 0; i < 3; ++i) box(2.0 / 3, i / 3.0, 1.0 / 3, 1.0 / 3);
        for (int i = 0; i < 2; ++i) box(i / 3.0, 2.0 / 3, 1.0 / 3, 1.0 / 3);
        break;
    case 8: // one big cell and seven small ones
        box(0, 0, 0.75, 0.75);
        // Built the same way in quarters: 1 + 4 + 3 = 8 cells.
        for (int i = 0; i < 4; ++i) box(0.75, i / 4.0, 0.25, 0.25);
        for (int i = 0; i < 3; ++i) box(i / 4.0, 0.75, 0.25, 0.25);
        break;
    case 9: grid(3); break;
    case 16: grid(4); break;
    case 25: grid(5); break;
    case 36: grid(6); break;
    // Any other number leaves the plain background without cells, and no error is reported.
    default: break;
    }
}

// The round PTZ pad: a ring of eight arrows between radius 25 and 62 around a centre button.
void PtzPad(QPainter& p, const QColor& ringTop, const QColor& ringBottom, const QColor& arrows)
{
    // The centre of a 127 x 127 picture. Radius 62 plus half the pen comes to 62.5, which leaves a
    // margin of one pixel.
    const QPointF c(63.5, 63.5);
    p.setPen(QPen(QColor(0x8a, 0x8e, 0x94), 1));
    p.setBrush(Vertical(127, ringTop, ringBottom));
    p.drawEllipse(c, 62, 62);
    p.setPen(QPen(QColor(255, 255, 255, 120), 1));
    for (int i = 0; i < 8; ++i) {
        // The angle runs clockwise from the top, hence sine for x and negative cosine for y. The
        // offset of 22.5 degrees puts the dividing lines halfway between the arrows, which stand
        // at multiples of 45.
        const double a = (22.5 + 45 * i) * M_PI / 180;
        p.drawLine(c + QPointF(26 * std::sin(a), -26 * std::cos(a)), c + QPointF(61 * std::sin(a), -61 * std::cos(a)));
    }
    for (int i = 0; i < 8; ++i) {
        p.save();
        p.translate(c);
        // One arrow is defined pointing up, with its tip 52 from the centre, and turned into each
        // of the eight directions.
        p.rotate(45 * i);
        Triangle(p, QPolygonF({QPointF(0, -52), QPointF(-6, -42), QPointF(6, -42)}), arrows);
        p.restore();
    }
    p.setPen(QPen(QColor(0x8a, 0x8e, 0x94), 1));
    // The button covers only y 38.5 to 88.5 of this 127-pixel gradient, so it shows the middle 40%
    // or so. The ring's colours are swapped here, which sets the button off from the ring.
    p.setBrush(Vertical(127, ringBottom.lighter(115), ringTop));
    p.drawEllipse(c, 25, 25);
    p.setPen(Qt::NoPen);
    p.setBrush(arrows);
    p.drawEllipse(c, 6, 6);
}

void Toggle(QPainter& p, bool on)
{
    p.setPen(QPen(on ? kGreen.darker(120) : QColor(0xa0, 0xa3, 0xa8), 1));
    p.setBrush(on ? kGreen : QColor(0xd8, 0xda, 0xdd));
    p.drawRoundedRect(QRectF(0.5, 0.5, 30, 16), 8, 8);
    p.setPen(QPen(QColor(0, 0, 0, 40), 1));
    p.setBrush(Qt::white);
    // The knob's two positions mirror each other in the 31-pixel picture: 31 - 8.5 = 22.5.
    p.drawEllipse(QPointF(on ? 22.5 : 8.5, 8.5), 6.3, 6.3);
}

void ArrowOut(QPainter& p, const QColor& ink, bool outward)
{
    // Small arrows towards (enlarge) or away from (narrow) the corners.
    p.setPen(QPen(ink, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The arrow for the upper right corner is drawn relative to the centre and repeated in quarter
    // turns.
    for (int i = 0; i < 4; ++i) {
        p.save();
        p.translate(8, 8);
        p.rotate(90 * i);
        if (outward) {
            // The outward tip (5.5, -5.5) lies at (13.5, 2.5) in the picture before any turn.
            p.drawLine(QPointF(2, -2), QPointF(5.5, -5.5));
            p.drawPolyline(QPolygonF({QPointF(2.5, -5.5), QPointF(5.5, -5.5), QPointF(5.5, -2.5)}));
        } else {
            // Same shaft, but the head sits at the inner end, near the centre.
            p.drawLine(QPointF(5.5, -5.5), QPointF(2, -2));
            p.drawPolyline(QPolygonF({QPointF(2, -5), QPointF(2, -2), QPointF(5, -2)}));
        }
        p.restore();
    }
}

void Lens(QPainter& p, const QColor& ink, bool enlarge)
{
    // Focus: a target; enlarge adds a plus, narrow a minus.
    p.setPen(QPen(ink, 1.3));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(7, 8), 5.5, 5.5);
    p.drawEllipse(QPointF(7, 8), 2, 2);
    // The sign's centre is about 8.2 from the lens's centre, more than the radius 5.5 plus the arm
    // of 2, so the sign stays clear of the rim.
    PlusMinus(p, QRectF(11.5, 1, 4, 4), ink, 1.3, enlarge);
}

void Aperture(QPainter& p, const QColor& ink, bool enlarge)
{
    p.setPen(QPen(ink, 1.2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(7, 8), 5.5, 5.5);
    for (int i = 0; i < 6; ++i) {
        // Each blade runs from the rim at angle a to radius 2.2 at an angle 1.2 radians further
        // on. That slant leaves an opening in the middle: blade 0 goes from (12.5, 8) to about
        // (7.8, 10.05).
        const double a = i * M_PI / 3;
        p.drawLine(QPointF(7 + 5.5 * std::cos(a), 8 + 5.5 * std::sin(a)),
                   QPointF(7 + 2.2 * std::cos(a + 1.2), 8 + 2.2 * std::sin(a + 1.2)));
    }
    PlusMinus(p, QRectF(11.5, 1, 4, 4), ink, 1.3, enlarge);
}

void HourGrid(QPainter& p)
{
    // The week grid's background: seven day bands of 30 pixels from (36, 28), hour marks
    // 00 to 24 above and below, the half-hour columns of the table laid over it.
    static constexpr int kColumns[48] = {13, 12, 13, 13, 12, 12, 13, 13, 12, 12, 13, 13, 12, 12, 13, 13,
                                         12, 12, 13, 13, 12, 12, 13, 13, 12, 12, 13, 13, 13, 11, 13, 13,
                                         13, 11, 13, 13, 13, 11, 13, 13, 13, 11, 13, 13, 13, 11, 13, 13};
    p.setPen(Qt::NoPen);
    p.setBrush(Vertical(265, QColor(0xfd, 0xfd, 0xfd), QColor(0xee, 0xef, 0xf1)));
    p.drawRect(0, 0, 638, 265);
    // The table area ends at y 238, which leaves 27 pixels below it for the ticks and the lower
    // hour labels.
    const double top = 28, bottom = 28 + 7 * 30, left = 36;
    // The bands go down before any line, since they would cover lines drawn earlier.
    for (int row = 0; row < 7; ++row) {
        p.setBrush(row % 2 ? QColor(0xf4, 0xf6, 0xf9) : QColor(0xff, 0xff, 0xff));
        p.drawRect(QRectF(left, top + 30 * row, 601, 30));
    }
    QFont font(QStringLiteral("Sans"));
    // A size in pixels keeps the labels the same height whatever the screen's resolution setting.
    font.setPixelSize(10);
    p.setFont(font);
    double x = left;
    // 48 columns need 49 lines. The widths add up to 601, so the last line falls on x = 36 + 601 =
    // 637, the right end of the bands.
    for (int col = 0; col <= 48; ++col) {
        // Even columns are full hours, with a darker line, ticks and labels; column 17 is half
        // past eight and gets only a light line.
        const bool hour = col % 2 == 0;
        p.setPen(QPen(hour ? QColor(0xb0, 0xb4, 0xba) : QColor(0xdd, 0xe0, 0xe4), 1));
        // The half pixel centres a one-pixel line on a pixel column; on a whole coordinate
        // antialiasing would smear it over two.
        p.drawLine(QPointF(x + 0.5, top), QPointF(x + 0.5, bottom));
        if (hour) {
            p.setPen(QPen(kInk, 1));
            p.drawLine(QPointF(x + 0.5, top - 4), QPointF(x + 0.5, top));
            p.drawLine(QPointF(x + 0.5, bottom), QPointF(x + 0.5, bottom + 4));
            // Pads to two digits: column 18 gives "09".
            const QString text = QStringLiteral("%1").arg(col / 2, 2, 10, QLatin1Char('0'));
            p.drawText(QRectF(x - 10, 8, 20, 14), Qt::AlignCenter, text);
            p.drawText(QRectF(x - 10, bottom + 6, 20, 14), Qt::AlignCenter, text);
        }
        if (col < 48)
            x += kColumns[col];
    }
    p.setPen(QPen(QColor(0xb0, 0xb4, 0xba), 1));
    for (int row = 0; row <= 7; ++row)
        p.drawLine(QPointF(left, top + 30 * row + 0.5), QPointF(left + 601, top + 30 * row + 0.5));
}

void AddButton(QPainter& p)
{
    // The add button's picture sits 20 pixels in (its margin); the button's text follows the plus.
    p.setPen(QPen(QColor(0xb8, 0xbc, 0xc2), 1));
    p.setBrush(Vertical(30, QColor(0xfd, 0xfd, 0xfd), QColor(0xe4, 0xe6, 0xe9)));
    p.drawRoundedRect(QRectF(0.5, 2.5, 164, 25), 4, 4);
    p.setPen(Qt::NoPen);
    p.setBrush(kGreen);
    p.drawEllipse(QPointF(14, 15), 7, 7);
    // The plus shares the disc's centre (14, 15), so the two have to be moved together.
    PlusMinus(p, QRectF(10.5, 11.5, 7, 7), Qt::white, 1.8, true);
}

void LoginBackground(QPainter& p)
{
    // 428 x 308: a blue title band over a light panel, a few video cells as a watermark.
    constexpr double w = 428, h = 308, band = 64;
    QLinearGradient title = Vertical(band, QColor(0x3d, 0x8e, 0xe0), kDeepBlue);
    p.fillRect(QRectF(0, 0, w, band), title);
    // This gradient is measured from the top of the whole picture, so at the panel's upper edge it
    // is already 64 / 308, about 21%, along.
    p.fillRect(QRectF(0, band, w, h - band), Vertical(h, QColor(0xfb, 0xfc, 0xfd), QColor(0xe2, 0xe6, 0xeb)));
    // The dark dividing line lies on the panel's first two rows and must follow the panel's fill.
    p.fillRect(QRectF(0, band, w, 2), QColor(0x17, 0x4c, 0x88));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 28));
    // Three columns from x 310 end at 414 and two rows from y 8 end at 56, inside the 64-pixel
    // band.
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            p.drawRoundedRect(QRectF(w - 118 + c * 36, 8 + r * 26, 32, 22), 3, 3);
    p.setBrush(QColor(0x1f, 0x5f, 0xa8, 14));
    // These nine cells end at (412, 294), inside the border. An alpha of 14 out of 255 keeps them
    // faint.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            p.drawRoundedRect(QRectF(w - 150 + c * 46, band + 120 + r * 38, 42, 34), 4, 4);
    // The border comes last so that neither fill covers it; the half-pixel inset keeps it one
    // sharp pixel wide.
    p.setPen(QPen(QColor(0xa9, 0xb0, 0xb9), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(0.5, 0.5, w - 1, h - 1));
}

void TitleLogoBand(QPainter& p)
{
    // 230 x 40 behind the title's logo text (which the program writes in the current language):
    // a soft light fading to the right, so the text stays readable on any title colour.
    QLinearGradient glow(0, 0, 230, 0);
    // Both ends are white and only the alpha falls, from 34 to 0, so halfway, at x 115, it is 17.
    glow.setColorAt(0, QColor(255, 255, 255, 34));
    glow.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillRect(QRectF(0, 0, 230, 40), glow);
}

void LensLogo(QPainter& p)
{
    // 64 x 64: a camera lens, the map window's emblem.
    p.setPen(Qt::NoPen);
    p.setBrush(kDeepBlue);
    // The discs go from large to small because each covers the middle of the one before. Radii 26,
    // 18 and 10 leave rings 8 pixels wide.
    p.drawEllipse(QPointF(32, 32), 26, 26);
    p.setBrush(QColor(0x3d, 0x8e, 0xe0));
    p.drawEllipse(QPointF(32, 32), 18, 18);
    p.setBrush(QColor(0x10, 0x2a, 0x4a));
    p.drawEllipse(QPointF(32, 32), 10, 10);
    p.setBrush(QColor(255, 255, 255, 190));
    // A reflection, set off towards the upper left and slightly transparent.
    p.drawEllipse(QPointF(27, 27), 3.5, 3.5);
}

} // namespace

int main(int argc, char** argv)
{
    // HourGrid's text needs Qt's font system, which requires this object. It also removes Qt's own
    // options from argv, so the argument checks below see only what is left.
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        QTextStream(stderr) << "usage: widgets_icon_painter <output folder>\n";
        // Exit code 2 means wrong usage; 1 is kept for pictures that could not be written.
        return 2;
    }
    const QDir root(QString::fromLocal8Bit(argv[1]));
    const QString images = root.filePath(QStringLiteral("images"));
    const QString buttons = root.filePath(QStringLiteral("buttons"));
    const QString icons = root.filePath(QStringLiteral("icon"));
    // mkpath also creates missing parents and accepts a folder that exists. A folder that can't be
    // made shows up later as failed saves.
    for (const QString& folder : {images, buttons, icons})
        QDir().mkpath(folder);

    // ---- images: frames, drawers, lists -------------------------------------------------------
    Save(images, "close_gray.png", 12, 12, [](QPainter& p) { Cross(p, QRectF(2.5, 2.5, 7, 7), kInk, 1.5); });
    // CToolBoxItem loads this picture and stretches it to its own size, so 200 x 30 is only a base
    // size.
    Save(images, "drawer_hover.png", 200, 30, [](QPainter& p) {
        QLinearGradient g = Vertical(30, QColor(0x6c, 0xad, 0xec), kDeepBlue);
        // The extra stop bends the gradient through kBlue at half height, y 15.
        g.setColorAt(0.5, kBlue);
        p.fillRect(QRectF(0, 0, 200, 30), g);
    }, 1);
    Save(images, "arrow_left.png", 8, 12,
         [](QPainter& p) { Triangle(p, QPolygonF({QPointF(7, 1), QPointF(1, 6), QPointF(7, 11)}), Qt::white); });
    Save(images, "arrow_left_green.png", 8, 12,
         [](QPainter& p) { Triangle(p, QPolygonF({QPointF(7, 1), QPointF(1, 6), QPointF(7, 11)}), kGreen); });
    Save(images, "eladtic.png", 240, 20, [](QPainter& p) {
        p.fillRect(QRectF(0, 0, 240, 20), Vertical(20, QColor(0x6f, 0x78, 0x84), QColor(0x4b, 0x52, 0x5c)));
    }, 1);
    Save(images, "button_blue_100X25.png", 100, 25, [](QPainter& p) {
        p.fillRect(QRectF(0, 0, 100, 25), Vertical(25, QColor(0x5a, 0x9b, 0xe0), kDeepBlue));
    }, 1);
    Save(images, "button_gray.png", 64, 32, [](QPainter& p) {
        p.fillRect(QRectF(0, 0, 64, 32), Vertical(32, QColor(0xfa, 0xfa, 0xfa), QColor(0xd6, 0xd8, 0xdb)));
    }, 1);
    Save(images, "downarrow.png", 9, 6,
         [](QPainter& p) { Triangle(p, QPolygonF({QPointF(0.5, 0.5), QPointF(8.5, 0.5), QPointF(4.5, 5.5)}), kInk); });
    Save(images, "search.png", 16, 16, [](QPainter& p) { Magnifier(p, kInk, 0); });
    Save(images, "slideBlock.png", 12, 12, [](QPainter& p) {
        p.setPen(QPen(kDeepBlue, 1));
        p.setBrush(Vertical(12, QColor(0xfd, 0xfd, 0xfd), QColor(0xc9, 0xdc, 0xf2)));
        p.drawEllipse(QPointF(6, 6), 5.3, 5.3);
    });

    // ---- images: PTZ pad, toggles, status pictures --------------------------------------------
    Save(images, "PTZButton.png", 127, 127,
         [](QPainter& p) { PtzPad(p, QColor(0xf7, 0xf8, 0xfa), QColor(0xd3, 0xd6, 0xdb), kInk); }, 2);
    // The three pad pictures differ only in colour. Their shared geometry keeps the arrows in
    // place when one picture replaces another.
    Save(images, "PTZButton_hover.png", 127, 127,
         [](QPainter& p) { PtzPad(p, QColor(0xe3, 0xf0, 0xfd), QColor(0xb4, 0xd2, 0xf3), kDeepBlue); }, 2);
    Save(images, "PTZButton_press.png", 127, 127,
         [](QPainter& p) { PtzPad(p, QColor(0x5a, 0x9b, 0xe0), kDeepBlue, Qt::white); }, 2);
    Save(images, "on.png", 31, 17, [](QPainter& p) { Toggle(p, true); });
    Save(images, "off.png", 31, 17, [](QPainter& p) { Toggle(p, false); });
    Save(images, "alarm.png", 16, 16, [](QPainter& p) { Bell(p, kRed); });
    Save(images, "block.png", 16, 16, [](QPainter& p) {
        // A paused job: two bars in an amber circle.
        p.setPen(Qt::NoPen);
        p.setBrush(kAmber);
        p.drawEllipse(QPointF(8, 8), 7, 7);
        p.setBrush(Qt::white);
        // The bars span 5.3 to 7.3 and 8.7 to 10.7, evenly about x = 8.
        p.drawRect(QRectF(5.3, 4.5, 2, 7));
        p.drawRect(QRectF(8.7, 4.5, 2, 7));
    });
    Save(images, "camera_gray.png", 16, 16, [](QPainter& p) { Camera(p, kMuted, false); });
    // Scale 1 because HourGrid already sets its lines on whole pixels.
    Save(images, "storeplanback.png", 638, 265, HourGrid, 1);
    // Each layout yields a plain and a checked picture, such as 4.png and 4checked.png.
    for (int layout : {1, 4, 6, 9, 16}) {
        const QString name = QString::number(layout);
        Save(images, name + ".png", 41, 23, [layout](QPainter& p) { LayoutPicture(p, 41, 23, layout, false); });
        Save(images, name + "checked.png", 41, 23, [layout](QPainter& p) { LayoutPicture(p, 41, 23, layout, true); });
    }
    // "7" is the eight-window layout's picture.
    Save(images, "7.png", 41, 23, [](QPainter& p) { LayoutPicture(p, 41, 23, 8, false); });
    Save(images, "7checked.png", 41, 23, [](QPainter& p) { LayoutPicture(p, 41, 23, 8, true); });

    // ---- buttons ----------------------------------------------------------------------------------
    Save(buttons, "Button_Add.png", 165, 30, AddButton);
    // Layouts 25 and 36 follow the same naming but go into the buttons folder, not images.
    for (int layout : {25, 36}) {
        const QString name = QString::number(layout);
        Save(buttons, name + ".png", 41, 23, [layout](QPainter& p) { LayoutPicture(p, 41, 23, layout, false); });
        Save(buttons, name + "checked.png", 41, 23, [layout](QPainter& p) { LayoutPicture(p, 41, 23, layout, true); });
    }

    // ---- icon ---------------------------------------------------------------------------------------
    Save(icons, "sub.png", 10, 10, [](QPainter& p) { PlusMinus(p, QRectF(2, 2, 6, 6), kInk, 1.5, false); });
    Save(icons, "plus.png", 10, 10, [](QPainter& p) { PlusMinus(p, QRectF(2, 2, 6, 6), kInk, 1.5, true); });
    Save(icons, "zoomin.png", 16, 16, [](QPainter& p) { Magnifier(p, kInk, +1); });
    Save(icons, "zoomout.png", 16, 16, [](QPainter& p) { Magnifier(p, kInk, -1); });
    Save(icons, "div1.png", 16, 16, [](QPainter& p) {
        p.setPen(QPen(kInk, 1.4));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(2, 3, 12, 10));
    });
    Save(icons, "div4.png", 16, 16, [](QPainter& p) {
        p.setPen(QPen(kInk, 1.4));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(2, 3, 12, 10));
        // The two lines cross at (8, 8), the middle of the frame from (2, 3) to (14, 13).
        p.drawLine(QPointF(8, 3), QPointF(8, 13));
        p.drawLine(QPointF(2, 8), QPointF(14, 8));
    });
    Save(icons, "DVRDisConnected.png", 16, 16, [](QPainter& p) { Recorder(p, kMuted, true); });
    Save(icons, "CamearDisconnected.png", 16, 16, [](QPainter& p) { Camera(p, kMuted, true); });
    Save(icons, "IPC.png", 16, 16, [](QPainter& p) { DomeCamera(p, kBlue, false); });
    Save(icons, "IPCDiscon.png", 16, 16, [](QPainter& p) { DomeCamera(p, kMuted, true); });
    Save(icons, "map.png", 16, 16, [](QPainter& p) {
        p.setPen(QPen(kInk, 1.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(QColor(0xe3, 0xee, 0xf9));
        p.drawPolygon(QPolygonF({QPointF(1.5, 3.5), QPointF(5.5, 2), QPointF(10.5, 3.5), QPointF(14.5, 2),
                                 QPointF(14.5, 13), QPointF(10.5, 14.5), QPointF(5.5, 13), QPointF(1.5, 14.5)}));
        // The folds join corners of the outline above, so moving one of those corners means moving
        // its fold too.
        p.drawLine(QPointF(5.5, 2), QPointF(5.5, 13));
        p.drawLine(QPointF(10.5, 3.5), QPointF(10.5, 14.5));
        p.setPen(Qt::NoPen);
        p.setBrush(kRed);
        p.drawEllipse(QPointF(8, 7.5), 2, 2);
    });
    Save(icons, "config.png", 16, 16, [](QPainter& p) { Gear(p, kInk); });
    Save(icons, "preset_jump.png", 16, 16, [](QPainter& p) {
        p.setPen(QPen(kInk, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawLine(QPointF(2, 8), QPointF(9, 8));
        p.drawPolyline(QPolygonF({QPointF(6, 5), QPointF(9, 8), QPointF(6, 11)}));
        p.setPen(Qt::NoPen);
        p.setBrush(kBlue);
        p.drawEllipse(QPointF(12.5, 8), 2.3, 2.3);
    });
    Save(icons, "image_narrow.png", 16, 16, [](QPainter& p) { ArrowOut(p, kInk, false); });
    Save(icons, "image_enlarg.png", 16, 16, [](QPainter& p) { ArrowOut(p, kInk, true); });
    Save(icons, "focus_narrow.png", 16, 16, [](QPainter& p) { Lens(p, kInk, false); });
    Save(icons, "focus_enlarg.png", 16, 16, [](QPainter& p) { Lens(p, kInk, true); });
    Save(icons, "aperture_narrow.png", 16, 16, [](QPainter& p) { Aperture(p, kInk, false); });
    Save(icons, "aperture_enlarg.png", 16, 16, [](QPainter& p) { Aperture(p, kInk, true); });
    Save(icons, "close_white.png", 16, 16, [](QPainter& p) {
        p.setPen(Qt::NoPen);
        // The half-transparent dark disc keeps the white cross visible on light backgrounds.
        p.setBrush(QColor(0, 0, 0, 150));
        p.drawEllipse(QPointF(8, 8), 7, 7);
        Cross(p, QRectF(5, 5, 6, 6), Qt::white, 1.6);
    });
    // The second folder is optional; without it these pictures are skipped and the run still
    // counts as a success.
    if (argc > 2) {
        const QString runResources = QString::fromLocal8Bit(argv[2]);
        QDir().mkpath(runResources);
        Save(runResources, "loginDlg_back.png", 428, 308, LoginBackground, 1);
        // The title bars name their logo picture after the language (the only one shipped).
        Save(runResources, "VOREzarEriz_English.png", 230, 40, TitleLogoBand, 1);
        Save(runResources, "logo.png", 64, 64, LensLogo, 1);
    }
    // Any failed save makes the exit code 1, so a calling script can notice an incomplete set.
    return g_ok ? 0 : 1;
}
