/*
 * Turns mouse events on the picture area into signals, according to the mouse mode. The
 * constructor installs an event filter on the picture, which hands presses, moves and releases to
 * the pictureMouse methods and keeps the size used for zones up to date. A press records the state
 * that later moves, timer ticks and the release work from, so a drag is always read against its
 * press. The surface itself paints only the border.
 */
#include "QSubWidget.h"

#include "CPictureArea.h"
#include "PaneluxTypes.h"
#include "PtzZone.h"

#include <QCursor>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QResizeEvent>
#include <QTimerEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace {

// One cursor per PTZ zone, hot spot at the picture's centre; built on first use because cursors
// need the GUI application.
const QCursor& ZoneCursor(int zone)
{
    // The zone number is the index, so the names must stay in the order of PTZ_ZONE.
    static const std::array<QCursor, 9> cursors = [] {
        const char* const names[9] = {"ptzcenter",  "ptzup",        "ptzdown",
                                      "ptzleft",    "ptzright",     "ptzleftup",
                                      "ptzleftdown", "ptzrightup",  "ptzrightdown"};
        std::array<QCursor, 9> built;
        for (int i = 0; i < 9; ++i)
            built[i] = QCursor(QPixmap(QStringLiteral(":/resources/images/%1.png").arg(QLatin1String(names[i]))));
        return built;
    }();
    return cursors[std::clamp(zone, 0, 8)];
}

} // namespace

QSubWidget::QSubWidget(QWidget* parent, int index)
    : QFrame(parent)
    , m_wndIndex(index)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(0);
    layout->setSizeConstraint(QLayout::SetMaximumSize);

    m_picture = new CPictureArea(this);
    layout->addWidget(m_picture);
    // Mouse events over the picture go to the picture, not to this frame, so they are caught
    // there, with positions in the picture's coordinates.
    m_picture->installEventFilter(this);
}

void QSubWidget::SetActive(bool active)
{
    m_active = active;
    update();
}

void QSubWidget::SetMouseMode(int mode)
{
    // At most one of the two flags is ever set, so the handlers can test them in turn.
    m_ptzMode = mode == WND_MOUSE_PTZ;
    m_rectMode = mode != WND_MOUSE_NONE && mode != WND_MOUSE_PTZ;
}

int QSubWidget::MouseMode() const
{
    if (m_ptzMode)
        return WND_MOUSE_PTZ;
    return m_rectMode ? WND_MOUSE_RECTANGLE : WND_MOUSE_NONE;
}

void QSubWidget::SetMessage(const QString& text)
{
    m_message = text;
    // The picture area covers the surface's inside, so the message is drawn there, on top of
    // whatever the renderer painted.
    m_picture->SetMessage(text);
    update();
}

void QSubWidget::Reset()
{
    SetMouseMode(WND_MOUSE_NONE);
    SetMessage(QString());
    m_picture->update();
}

void QSubWidget::slot_BufferChange(ulong, int, int) {}

void QSubWidget::takeSize(QSize size)
{
    // A picture of 400 x 300 gives halves of 200 and 150 and a dead zone of 40 and 30 either side
    // of the centre, a fifth of each dimension. Integer division drops the remainder.
    m_halfWidth = size.width() / 2;
    m_halfHeight = size.height() / 2;
    m_deadZoneX = m_halfWidth / 5;
    m_deadZoneY = m_halfHeight / 5;
}

bool QSubWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_picture)
        return QFrame::eventFilter(watched, event);

    switch (event->type()) {
    case QEvent::MouseButtonPress:
        pictureMousePress(static_cast<QMouseEvent*>(event));
        break;
    case QEvent::MouseButtonRelease:
        pictureMouseRelease(static_cast<QMouseEvent*>(event));
        break;
    case QEvent::MouseMove:
        pictureMouseMove(static_cast<QMouseEvent*>(event));
        break;
    case QEvent::Enter:
        // With tracking on, moves arrive without a button held, so the PTZ cursor can follow a
        // hovering pointer.
        m_picture->setMouseTracking(true);
        m_picture->setCursor(Qt::PointingHandCursor);
        break;
    case QEvent::Leave:
        m_picture->setMouseTracking(false);
        break;
    case QEvent::Resize:
        takeSize(static_cast<QResizeEvent*>(event)->size());
        break;
    default:
        break;
    }
    // Never consumed: the picture area and the widgets above still see every event.
    return false;
}

int QSubWidget::zoneAt(QPoint pos) const
{
    return PtzZoneFor(pos.x() - m_halfWidth, pos.y() - m_halfHeight, m_deadZoneX, m_deadZoneY);
}

void QSubWidget::pictureMousePress(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_leftHeld = true;
        // The cell becomes the active window before any command of the press goes out.
        emit action(this);
        if (m_ptzMode) {
            // The zone of the press itself: the pointer may not have moved over the picture
            // since the mode was set.
            m_currentZone = zoneAt(event->position().toPoint());
            m_picture->setCursor(ZoneCursor(m_currentZone));
            // A press in the centre starts zone 0, and an unmoved release then stops zone 0, so
            // receivers see both.
            m_startedZone = m_currentZone;
            emit sig_sendPtzCommand(m_startedZone, PTZ_ACTION_START);
        } else if (m_rectMode) {
            m_startPoint = event->position().toPoint();
            // Marks a press that has not moved yet; the timer reports nothing until a move
            // replaces it.
            m_currentPoint = QPoint(-1, -1);
            // A timer still running would lose its id to the new one and could no longer be
            // killed.
            stopRectangleTimer();
            m_timerId = startTimer(kRectangleReportMs);
        }
    }
    if (event->button() == Qt::RightButton)
        emit sig_rightBtnClick();
}

void QSubWidget::pictureMouseRelease(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The hold and the timer end before any signal goes out, so a receiver that runs an event loop
    // gets no further rectangle ticks.
    m_leftHeld = false;
    stopRectangleTimer();
    if (m_ptzMode) {
        emit sig_sendPtzCommand(m_startedZone, PTZ_ACTION_STOP);
        m_startedZone = 0;
    } else if (m_rectMode) {
        // After a press without a move the end point is still (-1, -1).
        emit sig_selectRegion(m_wndIndex, m_startPoint, m_currentPoint);
        m_startPoint = QPoint(0, 0);
        m_currentPoint = QPoint(0, 0);
        // Receivers drawing the rectangle take the null pair as "clear it".
        emit sig_RectanglePoint(m_wndIndex, m_startPoint, m_currentPoint);
    }
}

void QSubWidget::pictureMouseMove(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (m_ptzMode) {
        ptzMove(pos);
    } else if (m_leftHeld && m_rectMode) {
        // A drag may run beyond the picture while the button is held, so the corner is kept at its
        // edge: x = 450 on a 400-wide picture becomes 400.
        m_currentPoint = QPoint(std::clamp(pos.x(), 0, 2 * m_halfWidth),
                                std::clamp(pos.y(), 0, 2 * m_halfHeight));
    }
}

void QSubWidget::ptzMove(QPoint pos)
{
    // Outside the picture is only seen while the button holds the mouse grab.
    if (pos.x() < 0 || pos.y() < 0 || pos.x() > 2 * m_halfWidth || pos.y() > 2 * m_halfHeight) {
        m_picture->setCursor(Qt::ArrowCursor);
        // Leaving the picture ends the running movement. With the started zone back at 0, a drag
        // that returns to a direction starts it afresh.
        emit sig_sendPtzCommand(m_startedZone, PTZ_ACTION_STOP);
        m_startedZone = 0;
        m_currentZone = 0;
        return;
    }

    const int zone = zoneAt(pos);
    m_currentZone = zone;
    m_picture->setCursor(ZoneCursor(zone));

    // Commands go out on zone changes only, never on every move.
    if ((zone == m_startedZone && zone != 0) || !m_leftHeld)
        return;
    // Dragging from up to left-up sends stop 1, then start 5. Dragging into the centre sends only
    // the stop and leaves 0 as the started zone.
    if (m_startedZone > 0) {
        emit sig_sendPtzCommand(m_startedZone, PTZ_ACTION_STOP);
        m_startedZone = zone;
    }
    if (zone > 0) {
        emit sig_sendPtzCommand(zone, PTZ_ACTION_START);
        m_startedZone = zone;
    }
}

void QSubWidget::stopRectangleTimer()
{
    if (m_timerId != 0) {
        killTimer(m_timerId);
        m_timerId = 0;
    }
}

void QSubWidget::timerEvent(QTimerEvent* event)
{
    // Timers other than the rectangle's belong to the base class; the test for 0 covers the time
    // when none runs.
    if (event->timerId() != m_timerId || m_timerId == 0) {
        QFrame::timerEvent(event);
        return;
    }
    // Besides the unmoved marker, this skips a corner clamped to the left or top edge, where a
    // coordinate is 0.
    if (m_leftHeld && m_currentPoint.x() > 0 && m_currentPoint.y() > 0)
        emit sig_RectanglePoint(m_wndIndex, m_startPoint, m_currentPoint);
}

void QSubWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second value tells receivers whether rectangle mode was on.
    if (event->button() == Qt::LeftButton)
        emit DoubleClickVideoWidget(m_wndIndex, m_rectMode ? 1 : 0);
    QFrame::mouseDoubleClickEvent(event);
}

void QSubWidget::enterEvent(QEnterEvent* event)
{
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    QFrame::enterEvent(event);
}

void QSubWidget::leaveEvent(QEvent* event)
{
    setMouseTracking(false);
    QFrame::leaveEvent(event);
}

void QSubWidget::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    QPen pen = painter.pen();
    pen.setStyle(Qt::SolidLine);
    // A 2-pixel pen centred on 1 and on w - 1 or h - 1 fills just the margin the layout leaves
    // around the picture area.
    pen.setWidth(2);
    pen.setColor(m_active ? QColor(Qt::cyan) : QColor(Qt::gray));
    painter.setPen(pen);
    const int w = width();
    const int h = height();
    painter.drawLine(1, 0, 1, h);
    painter.drawLine(w - 1, 0, w - 1, h);
    painter.drawLine(0, 1, w, 1);
    painter.drawLine(0, h - 1, w, h - 1);
}
