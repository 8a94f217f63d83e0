/*
 * Keeps map coordinates and widget pixels in step through one scale per axis. SetPixmap derives
 * the scales from the area size, and SetMarks, translate and EmitPoint then rely on them. Calls
 * therefore go SetAspect, SetPixmap, then scaled before translate, because translate centres the
 * outline by its current size. A press only emits translateto; the outline moves when translate is
 * called.
 */
#include "emap/view/CThumbnail.h"
#include "core/lang/CInitLanguage.h"

#include "emap/view/EmapIcons.h"

#include <QAbstractScrollArea>
#include <QGraphicsWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

#include <cmath>

CThumbnail::CThumbnail(QWidget* parent) : QWidget(parent)
{
    Reset();
}

void CThumbnail::Reset()
{
    setFixedSize(kButtonSize, kButtonSize);
    m_width = kAreaWidth;
    m_height = kAreaHeight;
    m_picture = QPixmap();
    m_zoom = 1.0;
    m_xScale = 1.0;
    m_yScale = 1.0;
    m_rect[0] = QPoint(0, 0);
    m_rect[1] = QPoint(m_width, 0);
    m_rect[2] = QPoint(m_width, m_height);
    m_rect[3] = QPoint(0, m_height);
    m_offset = QPoint(0, 0);
    m_marks.clear();
    // Reset also runs for a null picture, so the button and its connections are made only the
    // first time.
    if (m_toggle == nullptr) {
        m_toggle = new QToolButton(this);
        m_toggle->setObjectName(QStringLiteral("thumbnailToggle"));
        m_toggle->setToolTip(CInitLanguage::Instance()->Translate(QStringLiteral("Tip.Show or hide the overview")));
        m_toggle->setCheckable(true);
        m_toggle->setFixedSize(kButtonSize, kButtonSize);
        m_toggle->setChecked(false);
        m_toggle->setStyleSheet(QStringLiteral("QToolButton{border:0px;}"));
        m_toggle->setIconSize(QSize(kButtonSize, kButtonSize));
        m_toggle->setIcon(QIcon(EmapIcons::FoldCorner(false)));
        m_toggle->setWindowOpacity(0.8);
        m_toggle->move(0, 0);
        connect(m_toggle, &QToolButton::clicked, this, &CThumbnail::showHide);
        // clicked comes from the user alone, while toggled also follows setChecked, so the icon
        // tracks the checked state in both cases.
        connect(m_toggle, &QToolButton::toggled, m_toggle,
                [button = m_toggle](bool open) { button->setIcon(QIcon(EmapIcons::FoldCorner(open))); });
    }
    update();
}

void CThumbnail::SetPixmap(const QPixmap& picture)
{
    if (picture.isNull()) {
        Reset();
        return;
    }
    // The picture is stretched to the area, so the axes scale separately: 1000 x 600 in 200 x 150
    // gives 0.2 and 0.25.
    m_picture = picture.scaled(m_width, m_height, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    m_xScale = static_cast<double>(m_width) / picture.width();
    m_yScale = static_cast<double>(m_height) / picture.height();
    update();
}

// Changes the height only; the stored picture and m_yScale keep the old one until the next
// SetPixmap.
void CThumbnail::SetAspect(double ratio)
{
    m_height = static_cast<int>(m_width * ratio);
    if (m_toggle != nullptr && m_toggle->isChecked())
        setFixedSize(m_width + 1, m_height + 1);
}

void CThumbnail::scaled(double zoom)
{
    if (m_picture.isNull())
        return;
    m_zoom = zoom;
    int w = m_width;
    int h = m_height;
    // At zoom 2 a 200 x 150 area gets a 100 x 75 outline; below 1 the outline covers the whole
    // area.
    if (zoom >= 1.0) {
        w = static_cast<int>(m_width / zoom);
        h = static_cast<int>(m_height / zoom);
    }
    m_rect[0] = QPoint(0, 0);
    m_rect[1] = QPoint(w, 0);
    m_rect[2] = QPoint(w, h);
    m_rect[3] = QPoint(0, h);
    update();
}

void CThumbnail::translate(int x, int y)
{
    if (m_zoom < 1.0 || m_picture.isNull()) {
        m_offset = QPoint(0, 0);
    } else {
        const QPoint far = m_rect[2];
        // x and y are the map point to centre on. With scales 0.2 and 0.25 and a 100 x 75 outline,
        // (500, 300) gives the offset (50, 38).
        m_offset = QPoint(static_cast<int>(x * m_xScale - far.x() / 2), static_cast<int>(y * m_yScale - far.y() / 2));
    }
    update();
}

void CThumbnail::translate(QPoint pos)
{
    translate(pos.x(), pos.y());
}

void CThumbnail::showHide(bool show)
{
    if (show) {
        // One extra pixel leaves room for the outline's right and bottom edges, drawn at m_width
        // and m_height.
        setFixedSize(m_width + 1, m_height + 1);
    } else {
        setFixedSize(kButtonSize, kButtonSize);
        hide();
        this->show();
    }
}

// Marks are stored already scaled, so a picture of another size needs them set again. Item
// pointers must not be null.
void CThumbnail::SetMarks(const HotPointMap& items)
{
    m_marks.clear();
    for (auto it = items.constBegin(); it != items.constEnd(); ++it) {
        const QPointF at = it.value()->pos();
        m_marks.append(QPoint(static_cast<int>(std::lround(at.x()) * m_xScale),
                              static_cast<int>(std::lround(at.y()) * m_yScale)));
    }
}

void CThumbnail::updateItems(HotPointMap& items)
{
    SetMarks(items);
    update();
}

void CThumbnail::paintEvent(QPaintEvent*)
{
    if (m_picture.isNull())
        return;
    QPainter p(this);
    p.drawPixmap(QRect(0, 0, width(), height()), m_picture);
    p.save();
    // The offset applies to the outline alone; restore() undoes it before the marks are drawn.
    p.translate(m_offset);
    p.setPen(QPen(Qt::green, 1));
    p.drawPolygon(m_rect, 4);
    p.restore();
    p.setPen(QPen(Qt::red, 3));
    for (const QPoint& mark : m_marks)
        p.drawEllipse(mark, 3, 3);
}

void CThumbnail::EmitPoint(const QPointF& at)
{
    // An area height truncated to 0 makes the scale 0, which must not be divided by.
    if (m_xScale <= 0 || m_yScale <= 0)
        return;
    emit translateto(QPoint(static_cast<int>(std::lround(at.x() / m_xScale)), static_cast<int>(std::lround(at.y() / m_yScale))));
}

void CThumbnail::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        EmitPoint(event->position());
}

void CThumbnail::mouseMoveEvent(QMouseEvent* event)
{
    // A move event reports no button of its own, so the held buttons are tested.
    if (event->buttons() & Qt::LeftButton)
        EmitPoint(event->position());
}

void CThumbnail::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Folding and unfolding change the size, so re-anchoring here keeps the bottom-right corner in
    // place.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(parentWidget())) {
        const QSize viewport = area->viewport()->size();
        move(viewport.width() - width(), viewport.height() - height());
    }
}
