/*
 * Draws a fixed-height title strip whose text sits in a child label and whose fold triangle is
 * painted by the strip itself. A left press flips the checked state through setChecked, which
 * announces it and schedules a repaint; Triangle then derives the corners from that state, the
 * plain flag and the current width.
 */
#include "shell/widgets/CEladticTitle.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

CEladticTitle::CEladticTitle(QWidget*) : QLabel(nullptr)
{
    setStyleSheet(QStringLiteral("QLabel#title{font-size:12;color:#FFFFFF;}"));
    setMinimumHeight(kHeight);
    setMaximumHeight(kHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The layout makes this member label a child of the strip, which must not outlive it.
    layout->addWidget(&m_titleLabel);
    m_plain = true;
}

CEladticTitle::CEladticTitle(const QString& text, bool plain) : QLabel(nullptr), m_plain(plain)
{
    setObjectName(QStringLiteral("title"));
    m_titleLabel.setText(text);
    setStyleSheet(plain ? QStringLiteral("QFrame#title{font-size:12;color:#FFFFFF;}")
                        : QStringLiteral("QFrame#title{background-image:url(:/resources/images/eladtic.png);}"
                                         "QLabel{font-size:12;color:#FFFFFF;}"));
    setMinimumHeight(kHeight);
    setMaximumHeight(kHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 0, 0, 0);
    layout->addWidget(&m_titleLabel);
}

// The title label goes first, while the layout that holds it still lives.
CEladticTitle::~CEladticTitle() = default;

void CEladticTitle::SetText(const QString& text)
{
    // Also turns a strip built with plain false into a plain one, so its triangle becomes black
    // and moves up one pixel.
    m_plain = true;
    m_titleLabel.setText(text);
    QFont bold = m_titleLabel.font();
    bold.setBold(true);
    m_titleLabel.setFont(bold);
    m_titleLabel.adjustSize();
    // Measured after the font turned bold. A label 60 wide gives a strip of 78, and the open
    // triangle starts at 78 - 16 = 62.
    setFixedWidth(m_titleLabel.width() + 18);
}

void CEladticTitle::setChecked(bool value)
{
    m_checked = value;
    // Emitted even when the value is unchanged.
    emit checked(value);
    update();
}

QPolygon CEladticTitle::Triangle() const
{
    const int w = width();
    if (m_plain) {
        // At width 100 the open triangle is (84,8), (91,8), (87,12), pointing down; the folded one
        // has its tip at (90,9), pointing right.
        return m_checked ? QPolygon({QPoint(w - 16, 8), QPoint(w - 9, 8), QPoint(w - 13, 12)})
                         : QPolygon({QPoint(w - 10, 9), QPoint(w - 14, 5), QPoint(w - 14, 13)});
    }
    return m_checked ? QPolygon({QPoint(w - 16, 9), QPoint(w - 9, 9), QPoint(w - 13, 13)})
                     : QPolygon({QPoint(w - 10, 10), QPoint(w - 14, 6), QPoint(w - 14, 14)});
}

void CEladticTitle::paintEvent(QPaintEvent* event)
{
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addPolygon(Triangle());
        path.closeSubpath();
        painter.fillPath(path, m_plain ? Qt::black : Qt::gray);
    }
    // The inner block has ended the painter by now, before the base class handles the event.
    QWidget::paintEvent(event);
}

void CEladticTitle::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The state changes first, so checked is emitted before clicked and a clicked handler already
    // reads the new state.
    setChecked(!m_checked);
    emit clicked();
}
