/*
 * Draws one labelled hot point and turns mouse input into signals and into position changes of its
 * XML element. The constructor reads the element into a text and a channel type, and the frame,
 * text and close rectangles are all computed from the width of that text. The signals carry the
 * key set through SetKey, so an item should get its key before the user can click it. A drag moves
 * only the item, and its position reaches the element when the button is released. While an alarm
 * runs, a timer switches the text colour.
 */
#include "emap/scene/CMapLabelItem.h"

#include "core/formats/xml/XmlAttributes.h"
#include "core/lang/CInitLanguage.h"
#include "core/store/CDataManager.h"

#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionGraphicsItem>
#include <QTimerEvent>

#include <cmath>

namespace {

constexpr int kBlinkIntervalMs = 400;

QString Tr(const char* key)
{
    return CInitLanguage::Instance()->Translate(QString::fromUtf8(key));
}

// Our own hot-point icons, drawn in place (18 x 23): a camera on a stand and an alarm bell.
void DrawCamera(QPainter* p, QPointF at)
{
    // Saving and restoring keeps the shift and the brush out of the painter that paint goes on to
    // use for the text.
    p->save();
    p->translate(at);
    p->setPen(QPen(Qt::black, 1));
    p->setBrush(QColor(70, 130, 220));
    p->drawRoundedRect(QRectF(1, 4, 12, 8), 2, 2);
    p->drawPolygon(QPolygonF({QPointF(13, 6), QPointF(17, 4), QPointF(17, 12), QPointF(13, 10)}));
    p->setBrush(Qt::gray);
    p->drawRect(QRectF(6, 12, 2, 8));
    p->drawRect(QRectF(3, 20, 8, 2));
    p->restore();
}

void DrawAlarm(QPainter* p, QPointF at)
{
    p->save();
    p->translate(at);
    p->setPen(QPen(Qt::black, 1));
    p->setBrush(QColor(230, 60, 50));
    QPainterPath bell;
    bell.moveTo(3, 16);
    bell.quadTo(4, 4, 9, 3);
    bell.quadTo(14, 4, 15, 16);
    bell.closeSubpath();
    p->drawPath(bell);
    p->drawRect(QRectF(1, 16, 16, 2));
    p->drawEllipse(QRectF(7, 18, 4, 4));
    p->restore();
}

void DrawClose(QPainter* p, const QRectF& r)
{
    p->save();
    p->setPen(QPen(Qt::white, 2));
    // Each line starts 4 units inside its corner, so a 16 x 16 rectangle gets a cross of 8 x 8.
    p->drawLine(r.topLeft() + QPointF(4, 4), r.bottomRight() - QPointF(4, 4));
    p->drawLine(r.topRight() + QPointF(-4, 4), r.bottomLeft() + QPointF(4, -4));
    p->restore();
}

} // namespace

CMapLabelItem::CMapLabelItem(tinyxml2::XMLElement* element, bool editable, QGraphicsItem* parent)
    : QGraphicsWidget(parent), m_element(element), m_text(QStringLiteral("new item")), m_editable(editable)
{
    // The frame shift and the close cross in paint depend on the hover state, which Qt tracks for
    // items that accept hover events.
    setAcceptHoverEvents(true);
    // The drawn label is cached, so a change of colour or state shows only after update() is
    // called.
    setCacheMode(QGraphicsItem::DeviceCoordinateCache);
    // The label keeps its size on screen at any zoom. setFlags replaces the whole set, so Qt's own
    // item moving is off and the mouse handlers below do the dragging.
    setFlags(QGraphicsItem::ItemIgnoresTransformations);
    m_fontMetrics = std::make_unique<QFontMetrics>(font());
    // Inside a constructor the call reaches this class's version even when a CMapImageItem is
    // being built, so that class sets its own text afterwards.
    UpdateText();
}

CMapLabelItem::~CMapLabelItem() = default;

void CMapLabelItem::UpdateText()
{
    uint32_t channel = 0;
    const bool hasChannel = XmlReadNumber(m_element, "channel", channel);
    // Channels are stored from 0 and shown from 1: a stored 3 reads as 4, and a missing channel
    // reads as 0.
    const int channelNumber = hasChannel ? static_cast<int>(channel) + 1 : 0;
    const int deviceId = XmlReadNumberOr0<int>(m_element, "id");
    // A missing channel type is a video channel, as the keys take it.
    uint32_t type = CHotPointKey::VIDEO_CHANNEL;
    XmlReadNumber(m_element, "channelType", type);
    m_channelType = type == 0 ? CHotPointKey::ALARM_INPUT : CHotPointKey::VIDEO_CHANNEL;

    const CDataManager::DevicePtr device = CDataManager::Instance()->GetDevice(deviceId);
    // A device the store does not know is shown by its id, for example "12:4".
    const QString name = device ? QString::fromUtf8(XmlFieldText(device->DevName).c_str()) : QString::number(deviceId);
    if (m_channelType != CHotPointKey::ALARM_INPUT)
        m_text = QStringLiteral("%1:%2").arg(name).arg(channelNumber);
    else
        m_text = QStringLiteral("%1:%2%3").arg(name, Tr("Emap.Alarm Channel")).arg(channelNumber);
}

QRectF CMapLabelItem::TextRect() const
{
    return QRectF(12, -20, m_fontMetrics->horizontalAdvance(m_text), 21);
}

QRectF CMapLabelItem::CloseRect() const
{
    // An empty rectangle contains no point, so the press handler cannot hit a close icon on a
    // read-only map.
    if (!m_editable)
        return QRectF(0, 0, 0, 0);
    return QRectF(m_fontMetrics->horizontalAdvance(m_text) + 10, -18, 16, 16);
}

void CMapLabelItem::PaintIcon(QPainter* painter)
{
    if (m_channelType != CHotPointKey::ALARM_INPUT)
        DrawCamera(painter, IconPos());
    else
        DrawAlarm(painter, IconPos());
}

QRectF CMapLabelItem::boundingRect() const
{
    // The area must hold everything paint draws. With a text 50 wide it runs from x -10 to 80,
    // around the icon from -8, the text from 12 to 62 and the close icon from 60 to 76.
    return QRectF(-10, -21, m_fontMetrics->horizontalAdvance(m_text) + 40, 26);
}

QPainterPath CMapLabelItem::shape() const
{
    QPainterPath path;
    path.addEllipse(boundingRect());
    return path;
}

void CMapLabelItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*)
{
    const bool pressed = option->state & QStyle::State_Sunken;
    const bool hovered = option->state & QStyle::State_MouseOver;
    const QRectF frame = boundingRect().adjusted(1, 1, -4, -4);
    painter->setPen(Qt::black);
    painter->setBrush(QBrush(Qt::black, Qt::SolidPattern));
    painter->setOpacity(0.6);
    // The shift moves the drawing only; shape and CloseRect stay in place for hit testing.
    if (pressed)
        painter->translate(2, 2);
    else if (hovered)
        painter->translate(-2, -2);
    painter->drawRoundedRect(frame, 3, 3, Qt::AbsoluteSize);
    painter->setOpacity(1.0);
    PaintIcon(painter);
    painter->setPen(QColor(m_textColor));
    painter->drawText(TextRect(), Qt::AlignLeft | Qt::AlignVCenter, m_text);
    if (m_editable && hovered)
        DrawClose(painter, CloseRect());
}

void CMapLabelItem::hoverLeaveEvent(QGraphicsSceneHoverEvent* event)
{
    update();
    QGraphicsWidget::hoverLeaveEvent(event);
}

void CMapLabelItem::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        const QPointF at(std::round(event->pos().x()), std::round(event->pos().y()));
        // This test comes before any drag state is set, because the signal makes the scene take
        // this item out.
        if (CloseRect().contains(at)) {
            emit itemRmoved(m_key);
            return; // the scene deletes this item
        }
        m_dragging = m_editable;
        m_pressPos = pos();
        m_pressScenePos = event->scenePos();
        emit Clicked();
        emit Clicked(m_key);
        emit Clicked(static_cast<void*>(this));
    } else if (event->button() == Qt::RightButton) {
        emit RClicked();
        emit RClicked(m_key);
        emit RClicked(static_cast<void*>(this));
    }
    // Accepting the press makes this item the mouse grabber, so it receives the moves and the
    // release, and the view does not start a hand drag.
    event->accept();
}

void CMapLabelItem::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    // The position is worked out from the press each time, so no error adds up. An item at (100,
    // 50), pressed at (103, 52) with the mouse now at (113, 60), goes to (110, 58).
    if (m_editable && m_dragging)
        setPos(m_pressPos + (event->scenePos() - m_pressScenePos));
}

void CMapLabelItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    m_dragging = false;
    if (m_editable && event->button() == Qt::LeftButton && m_element != nullptr) {
        XmlWriteInt(m_element, "posx", static_cast<int32_t>(std::lround(pos().x())));
        XmlWriteInt(m_element, "posy", static_cast<int32_t>(std::lround(pos().y())));
        emit itemMoved();
    }
    update();
}

void CMapLabelItem::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        emit DoubleClicked();
        emit DoubleClicked(m_key);
        emit DoubleClicked(static_cast<void*>(this));
    }
    update();
}

void CMapLabelItem::start(int)
{
    // Id 0 stands for no timer, so a second start keeps the running one.
    if (m_blinkTimerId == 0)
        m_blinkTimerId = startTimer(kBlinkIntervalMs);
}

void CMapLabelItem::stop(int)
{
    if (m_blinkTimerId != 0) {
        killTimer(m_blinkTimerId);
        m_blinkTimerId = 0;
    }
    m_textColor = Qt::white;
    update();
}

void CMapLabelItem::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_blinkTimerId) {
        QGraphicsWidget::timerEvent(event);
        return;
    }
    // The first tick turns white into yellow; later ticks alternate green and yellow.
    m_textColor = m_textColor == Qt::yellow ? Qt::green : Qt::yellow;
    update();
}

CMapImageItem::CMapImageItem(tinyxml2::XMLElement* element, bool editable, QGraphicsItem* parent)
    : CMapLabelItem(element, editable, parent)
{
    const char* name = XmlReadText(element, "name");
    m_text = QStringLiteral("%1:%2").arg(Tr("Map"), name != nullptr ? QString::fromUtf8(name) : QString());
}

void CMapImageItem::PaintIcon(QPainter* painter)
{
    DrawCamera(painter, IconPos());
}
