// Paints the device trees' icons into a folder: flat shapes drawn with QPainter, so they can be
// redrawn or restyled from this one file.
//   device_icon_painter <output folder>
// The icons are committed under devices/resources/icon; run this after changing a shape.

#include <QColor>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QTextStream>

#include <functional>

namespace {

const QColor kInk(0x4a, 0x4f, 0x55);
const QColor kBlue(0x2f, 0x7f, 0xd1);
const QColor kGreen(0x3a, 0xa7, 0x57);
const QColor kRed(0xd9, 0x45, 0x3c);
const QColor kSand(0xd8, 0xb0, 0x5a);

bool Save(const QString& folder, const QString& name, const std::function<void(QPainter&)>& draw)
{
    // Drawn at four times the size and scaled down, for clean edges at 16 pixels.
    constexpr int kSize = 16;
    constexpr int kScale = 4;
    QImage big(kSize * kScale, kSize * kScale, QImage::Format_ARGB32_Premultiplied);
    big.fill(Qt::transparent);
    {
        QPainter p(&big);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(kScale, kScale);
        draw(p);
    }
    const QImage image =
        big.scaled(kSize, kSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_ARGB32);
    const QString path = QDir(folder).filePath(name);
    if (!image.save(path, "PNG")) {
        QTextStream(stderr) << "cannot write " << path << '\n';
        return false;
    }
    return true;
}

// A folder-like area marker for group rows.
void Area(QPainter& p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(kSand.darker(115));
    p.drawRoundedRect(QRectF(1.5, 3, 6, 3), 1, 1);
    p.setBrush(kSand);
    p.drawRoundedRect(QRectF(1.5, 4.5, 13, 9), 1.2, 1.2);
}

// A recorder box with a green light.
void Recorder(QPainter& p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawRoundedRect(QRectF(1, 5, 14, 7), 1.2, 1.2);
    p.setBrush(QColor(0xb8, 0xbc, 0xc2));
    p.drawRect(QRectF(3, 7.5, 6, 2));
    p.setBrush(kGreen);
    p.drawEllipse(QPointF(12, 8.5), 1.3, 1.3);
}

// A camera body on a stand, blue lens.
void Camera(QPainter& p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawPolygon(QPolygonF({QPointF(2, 4), QPointF(11, 4), QPointF(11, 10), QPointF(2, 10)}));
    p.drawPolygon(QPolygonF({QPointF(11, 5.5), QPointF(15, 3.5), QPointF(15, 10.5), QPointF(11, 8.5)}));
    p.drawRect(QRectF(5.5, 10, 2, 3));
    p.drawRect(QRectF(3.5, 13, 6, 1.5));
    p.setBrush(kBlue);
    p.drawEllipse(QPointF(6.5, 7), 1.8, 1.8);
}

// A bell for alarm inputs.
void Alarm(QPainter& p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(kRed);
    QPainterPath bell;
    bell.moveTo(8, 2);
    bell.cubicTo(12.5, 2, 12, 8, 14, 11.5);
    bell.lineTo(2, 11.5);
    bell.cubicTo(4, 8, 3.5, 2, 8, 2);
    p.drawPath(bell);
    p.drawEllipse(QPointF(8, 13), 1.6, 1.6);
}

}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        QTextStream(stderr) << "usage: device_icon_painter <output folder>\n";
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    bool ok = Save(folder, "Area.png", Area);
    ok = Save(folder, "DVRConnected.png", Recorder) && ok;
    ok = Save(folder, "CameraConnected.png", Camera) && ok;
    ok = Save(folder, "Alarm.png", Alarm) && ok;
    return ok ? 0 : 1;
}
