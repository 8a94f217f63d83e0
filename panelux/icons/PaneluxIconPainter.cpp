// Paints the library's pictures into a folder: flat, simple shapes drawn with QPainter, so the
// pictures can be redrawn or restyled from this one file.
//   panelux_icon_painter <output folder>
// The pictures are committed under panelux/resources/images; run this after changing a shape.

#include <QColor>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QTextStream>

#include <cmath>
#include <functional>
#include <vector>

namespace {

// Shared palette: ink for normal pictures, blue for most pressed ones, red for stop, recording and
// the mute cross, green for sound waves and muted grey for the off states.
const QColor kInk(0x4a, 0x4f, 0x55);
const QColor kBlue(0x2f, 0x7f, 0xd1);
const QColor kRed(0xd9, 0x45, 0x3c);
const QColor kGreen(0x3a, 0xa7, 0x57);
const QColor kMuted(0x9a, 0x9d, 0xa1);

// Runs draw on an enlarged canvas, shrinks the result to w x h and writes it as a PNG. A failed
// write is printed and returned as false, leaving the caller to carry on with the other pictures.
bool Save(const QString& folder, const QString& name, int w, int h,
          const std::function<void(QPainter&)>& draw)
{
    // Drawn at four times the size and scaled down, for clean edges at 16 pixels.
    constexpr int scale = 4;
    // A 16 x 16 icon is painted on 64 x 64 pixels. The fill is needed because a new QImage holds
    // undefined pixels.
    QImage big(w * scale, h * scale, QImage::Format_ARGB32_Premultiplied);
    big.fill(Qt::transparent);
    {
        // The inner block destroys the painter before the image is read, so all drawing has
        // finished by then.
        QPainter p(&big);
        p.setRenderHint(QPainter::Antialiasing);
        // From here the callbacks use final pixel units with fractions, so an icon's drawing area
        // runs from 0 to 16 whatever the scale.
        p.scale(scale, scale);
        draw(p);
    }
    const QImage image = big.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                             .convertToFormat(QImage::Format_ARGB32);
    const QString path = QDir(folder).filePath(name);
    if (!image.save(path, "PNG")) {
        QTextStream(stderr) << "cannot write " << path << '\n';
        return false;
    }
    return true;
}

// Painted back to front: body and viewfinder bump, a white disc, then a smaller ink disc that
// leaves a white ring 1.4 wide as the lens.
void Camera(QPainter& p, const QColor& ink)
{
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawRoundedRect(QRectF(1.5, 4.5, 13, 9), 1.8, 1.8);
    p.drawRoundedRect(QRectF(5, 2.5, 6, 3), 1, 1);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(8, 9), 3.2, 3.2);
    p.setBrush(ink);
    p.drawEllipse(QPointF(8, 9), 1.8, 1.8);
}

void Speaker(QPainter& p, const QColor& ink)
{
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    QPolygonF cone;
    // A small box on the left that flares out to x = 8.5. The right half stays free for the waves
    // or the cross that the callers add.
    cone << QPointF(1.5, 6) << QPointF(4.5, 6) << QPointF(8.5, 2.5) << QPointF(8.5, 13.5)
         << QPointF(4.5, 10) << QPointF(1.5, 10);
    p.drawPolygon(cone);
}

void Square(QPainter& p, const QColor& ink)
{
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawRoundedRect(QRectF(3.5, 3.5, 9, 9), 1.5, 1.5);
}

void Triangles(QPainter& p, const QColor& ink, bool forward)
{
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    // Each triangle is 6.5 wide, so the first ends at 8.0 where the second begins, and the pair
    // spans 1.5 to 14.5. Only the side of the tip depends on forward.
    for (double x0 : {1.5, 8.0}) {
        QPolygonF t;
        if (forward)
            t << QPointF(x0, 3.5) << QPointF(x0 + 6.5, 8) << QPointF(x0, 12.5);
        else
            t << QPointF(x0 + 6.5, 3.5) << QPointF(x0, 8) << QPointF(x0 + 6.5, 12.5);
        p.drawPolygon(t);
    }
}

void Folder(QPainter& p, const QColor& ink)
{
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    QPainterPath path;
    // Clockwise from the top left: the tab runs to x = 6, then slopes down to the lower top edge
    // of the folder.
    path.moveTo(1.5, 3.5);
    path.lineTo(6, 3.5);
    path.lineTo(7.5, 5);
    path.lineTo(14.5, 5);
    path.lineTo(14.5, 13);
    path.lineTo(1.5, 13);
    path.closeSubpath();
    p.drawPath(path);
    // Translucent white lightens whatever ink lies below, so the stripe needs no colour of its own
    // for each variant.
    p.setBrush(QColor(255, 255, 255, 90));
    p.drawRect(QRectF(1.5, 6.5, 13, 1));
}

void SaveDisk(QPainter& p, const QColor& ink)
{
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawRoundedRect(QRectF(2, 2, 12, 12), 1.5, 1.5);
    // White shutter at the top and label at the bottom; the last rectangle puts ink back over the
    // shutter as its slot.
    p.setBrush(Qt::white);
    p.drawRect(QRectF(4.5, 2, 7, 4.5));
    p.drawRoundedRect(QRectF(4, 9, 8, 5), 0.8, 0.8);
    p.setBrush(ink);
    p.drawRect(QRectF(9, 2.8, 1.6, 2.8));
}

void Gear(QPainter& p, const QColor& ink)
{
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    // The teeth are drawn around a moved origin; the restore brings back icon coordinates, which
    // the hub and the hole are given in.
    p.save();
    p.translate(8, 8);
    // Eight turns of 45 degrees make a full circle. A tooth reaches from 7.2 in to 3.2 from the
    // centre, so it overlaps the hub of radius 4.8 and leaves no gap.
    for (int i = 0; i < 8; ++i) {
        p.drawRoundedRect(QRectF(-1.5, -7.2, 3, 4), 0.6, 0.6);
        p.rotate(45);
    }
    p.restore();
    p.drawEllipse(QPointF(8, 8), 4.8, 4.8);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(8, 8), 2, 2);
}

// The split pictures: a miniature of the layout on a button face, pressed in when chosen.
void SplitButton(QPainter& p, int layout, bool pressed)
{
    // The gradient runs over the full height of 25, so the face is tied to the 41 x 25 size that
    // main passes.
    QLinearGradient face(0, 0, 0, 25);
    face.setColorAt(0, pressed ? QColor(200, 203, 207) : QColor(252, 252, 252));
    face.setColorAt(1, pressed ? QColor(226, 228, 231) : QColor(224, 221, 220));
    p.setPen(QPen(pressed ? QColor(0x8f, 0x93, 0x98) : QColor(0xc2, 0xbf, 0xbe), 1));
    p.setBrush(face);
    // The half-pixel offset keeps the 1-wide outline wholly inside the picture: it covers 0 to 41
    // across and 0 to 25 down.
    p.drawRoundedRect(QRectF(0.5, 0.5, 40, 24), 2, 2);
    if (pressed) {
        // A faint dark line just inside the top edge acts as the shadow of a sunken button.
        p.setPen(QPen(QColor(0, 0, 0, 40), 1));
        p.drawLine(QPointF(1.5, 1.5), QPointF(39.5, 1.5));
    }

    const QColor ink = pressed ? kBlue : kInk;
    const QRectF area(11.5, 4.5, 18, 16);
    // Cells in grid units of the layout: {column, row, columns, rows} over a grid of g x g.
    struct Cell { int c, r, w, h; };
    // An unknown layout leaves this empty, so only the button face is drawn; g stays 1 to keep the
    // divisions below valid.
    std::vector<Cell> cells;
    int g = 1;
    switch (layout) {
    case 1: g = 1; cells = {{0, 0, 1, 1}}; break;
    case 2: g = 2; cells = {{0, 0, 1, 1}, {1, 0, 1, 1}, {0, 1, 1, 1}, {1, 1, 1, 1}}; break;
    case 3:
        g = 3;
        // One 2 x 2 cell and five single ones around its right and bottom fill the 3 x 3 grid: six
        // windows.
        cells = {{0, 0, 2, 2}, {2, 0, 1, 1}, {2, 1, 1, 1}, {0, 2, 1, 1}, {1, 2, 1, 1}, {2, 2, 1, 1}};
        break;
    case 4:
        g = 4;
        // One 3 x 3 cell and seven single ones fill the 4 x 4 grid: eight windows.
        cells = {{0, 0, 3, 3}, {3, 0, 1, 1}, {3, 1, 1, 1}, {3, 2, 1, 1},
                 {0, 3, 1, 1}, {1, 3, 1, 1}, {2, 3, 1, 1}, {3, 3, 1, 1}};
        break;
    case 5:
    case 6:
        // Even grids, 3 x 3 for layout 5 and 4 x 4 for layout 6.
        g = layout == 5 ? 3 : 4;
        for (int r = 0; r < g; ++r)
            for (int c = 0; c < g; ++c)
                cells.push_back({c, r, 1, 1});
        break;
    default: break;
    }
    const double gap = 1.2;
    // Adding one gap before dividing makes the last cell end on the area's edge. For g = 3 the
    // step is 19.2 / 3 = 6.4: a single cell is 5.2 wide, a double one 11.6, and 11.6 + 1.2 + 5.2 =
    // 18.
    const double cw = (area.width() + gap) / g;
    const double ch = (area.height() + gap) / g;
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    for (const Cell& cell : cells) {
        p.drawRoundedRect(QRectF(area.left() + cell.c * cw, area.top() + cell.r * ch,
                                 cell.w * cw - gap, cell.h * ch - gap),
                          0.6, 0.6);
    }
}

// A PTZ cursor: an arrow from the centre towards the direction (dx, dy), white with a dark
// outline so it reads on any picture.
void PtzArrow(QPainter& p, double dx, double dy)
{
    // The arrow is laid out pointing right around the centre of the 32 x 32 picture and then
    // turned. Both atan2 here and the painter's rotation work with y downwards, so (0, -1) gives
    // -90 degrees and points up. Only the direction of (dx, dy) counts, not its length.
    p.translate(16, 16);
    p.rotate(std::atan2(dy, dx) * 180.0 / 3.14159265358979);
    QPolygonF arrow;
    arrow << QPointF(13, 0) << QPointF(4, -8) << QPointF(4, -3.5) << QPointF(-9, -3.5)
          << QPointF(-9, 3.5) << QPointF(4, 3.5) << QPointF(4, 8);
    p.setPen(QPen(QColor(0x26, 0x2a, 0x2e), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::white);
    p.drawPolygon(arrow);
}

void PtzCentre(QPainter& p)
{
    // The same circle is stroked twice: 4 wide in dark, then 2 wide in white, which leaves a dark
    // rim of 1 on either side. The ring's inside stays transparent up to the dot.
    p.setPen(QPen(QColor(0x26, 0x2a, 0x2e), 4));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(16, 16), 9, 9);
    p.setPen(QPen(Qt::white, 2));
    p.drawEllipse(QPointF(16, 16), 9, 9);
    p.setPen(QPen(QColor(0x26, 0x2a, 0x2e), 1));
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(16, 16), 3, 3);
}

} // namespace

int main(int argc, char** argv)
{
    // Without a chosen platform the tool runs offscreen, so it needs no display. This must come
    // before the application object, which reads the variable when it is built.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Checked after the application is built, because Qt takes the options it knows out of argc
    // and argv. Exit code 2 means wrong usage, 1 a folder or picture that could not be written.
    if (argc != 2) {
        QTextStream(stderr) << "usage: panelux_icon_painter <output folder>\n";
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    // mkpath also creates missing parents and succeeds when the folder already exists.
    if (!QDir().mkpath(out)) {
        QTextStream(stderr) << "cannot create " << out << '\n';
        return 1;
    }

    bool ok = true;
    auto icon = [&](const QString& name, const std::function<void(QPainter&)>& draw) {
        // Save stands first so that it still runs after an earlier failure; with ok in front, &&
        // would skip the remaining pictures.
        ok = Save(out, name, 16, 16, draw) && ok;
    };

    icon("stop.png", [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(kRed);
        p.drawRoundedRect(QRectF(2.5, 2.5, 11, 11), 2, 2);
    });
    icon("snapshot.png", [](QPainter& p) { Camera(p, kInk); });
    icon("record.png", [](QPainter& p) {
        p.setPen(QPen(kRed, 1.4));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(8, 8), 6.2, 6.2);
        p.setPen(Qt::NoPen);
        p.setBrush(kRed);
        p.drawEllipse(QPointF(8, 8), 3.8, 3.8);
    });
    // Same geometry as record.png in grey, so switching between the two changes only the colour.
    icon("unrecord.png", [](QPainter& p) {
        p.setPen(QPen(kMuted, 1.4));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(8, 8), 6.2, 6.2);
        p.setPen(Qt::NoPen);
        p.setBrush(kMuted);
        p.drawEllipse(QPointF(8, 8), 3.8, 3.8);
    });
    icon("audio.png", [](QPainter& p) {
        Speaker(p, kInk);
        p.setPen(QPen(kGreen, 1.4, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree from three o'clock. Starting at -60 and
        // spanning 120 centres both waves on the right, facing away from the cone.
        p.drawArc(QRectF(6.5, 5, 5, 6), -60 * 16, 120 * 16);
        p.drawArc(QRectF(5.5, 2.5, 9, 11), -60 * 16, 120 * 16);
    });
    icon("unaudio.png", [](QPainter& p) {
        Speaker(p, kMuted);
        p.setPen(QPen(kRed, 1.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(10.5, 5.5), QPointF(14.5, 10.5));
        p.drawLine(QPointF(14.5, 5.5), QPointF(10.5, 10.5));
    });
    icon("configIcon.png", [](QPainter& p) { Gear(p, kInk); });
    icon("play_open.png", [](QPainter& p) { Folder(p, kInk); });
    icon("play_open_press.png", [](QPainter& p) { Folder(p, kBlue); });
    icon("play_screenshot.png", [](QPainter& p) { Camera(p, kInk); });
    icon("play_screenshot_press.png", [](QPainter& p) { Camera(p, kBlue); });
    icon("play_save.png", [](QPainter& p) { SaveDisk(p, kInk); });
    icon("play_save_press.png", [](QPainter& p) { SaveDisk(p, kRed); });
    icon("pause.png", [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(kInk);
        p.drawRoundedRect(QRectF(3.5, 2.5, 3.2, 11), 0.8, 0.8);
        p.drawRoundedRect(QRectF(9.3, 2.5, 3.2, 11), 0.8, 0.8);
    });
    icon("play.png", [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(kBlue);
        QPolygonF t;
        t << QPointF(4, 2.5) << QPointF(13.5, 8) << QPointF(4, 13.5);
        p.drawPolygon(t);
    });
    icon("stop_normal.png", [](QPainter& p) { Square(p, kInk); });
    icon("stop_press.png", [](QPainter& p) { Square(p, kBlue); });
    icon("slow_normal.png", [](QPainter& p) { Triangles(p, kInk, false); });
    icon("slow_press.png", [](QPainter& p) { Triangles(p, kBlue, false); });
    icon("fast_normal.png", [](QPainter& p) { Triangles(p, kInk, true); });
    icon("fast_press.png", [](QPainter& p) { Triangles(p, kBlue, true); });

    // Writes twelve pictures, from button1_normal.png to button6_press.png.
    for (int layout = 1; layout <= 6; ++layout) {
        for (bool pressed : {false, true}) {
            const QString name = QStringLiteral("button%1_%2.png")
                                     .arg(layout)
                                     .arg(pressed ? QStringLiteral("press") : QStringLiteral("normal"));
            ok = Save(out, name, 41, 25, [layout, pressed](QPainter& p) { SplitButton(p, layout, pressed); })
                 && ok;
        }
    }

    // Directions are in screen terms, so -1 in dy is up. The base names are the ones ZoneCursor in
    // QSubWidget.cpp loads, so a rename has to be made in both places.
    const struct { const char* name; double dx, dy; } arrows[] = {
        {"ptzup.png", 0, -1},       {"ptzdown.png", 0, 1},       {"ptzleft.png", -1, 0},
        {"ptzright.png", 1, 0},     {"ptzleftup.png", -1, -1},   {"ptzleftdown.png", -1, 1},
        {"ptzrightup.png", 1, -1},  {"ptzrightdown.png", 1, 1}};
    for (const auto& arrow : arrows) {
        ok = Save(out, QLatin1String(arrow.name), 32, 32,
                  [arrow](QPainter& p) { PtzArrow(p, arrow.dx, arrow.dy); })
             && ok;
    }
    ok = Save(out, QStringLiteral("ptzcenter.png"), 32, 32, PtzCentre) && ok;

    return ok ? 0 : 1;
}
