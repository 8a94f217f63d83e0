/*
 * Slides a label leftwards across the widget again and again. Relayout turns the sizes of widget
 * and label into travel, duration and end positions; Start plays the animation and sets a timer
 * whose ticks announce the next item and replay it. Call Relayout after changing the label, since
 * nothing here watches its size.
 */
#include "shell/widgets/CRollingSubtitles.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QTimerEvent>

CRollingSubtitles::CRollingSubtitles(QWidget* parent) : QWidget(parent)
{
    m_label = new QLabel(QString(112, QLatin1Char(' ')), this);
    m_label->setAlignment(Qt::AlignLeft);
    m_label->adjustSize();
    m_animation = new QPropertyAnimation(m_label, "geometry", this);
    Relayout();
    connect(this, &CRollingSubtitles::sig_nextItem, this, &CRollingSubtitles::slot_nextItem);
}

CRollingSubtitles::~CRollingSubtitles()
{
    if (m_timerId)
        Stop();
}

void CRollingSubtitles::Start()
{
    m_animation->stop();
    m_animation->start();
    m_interval = m_travel * kRepeatMsPerPixel;
    // At least 1 ms, because a zero timer would fire on every pass of the event loop.
    m_timerId = startTimer(std::max(1, m_interval));
}

void CRollingSubtitles::Stop()
{
    m_animation->stop();
    if (m_timerId)
        killTimer(m_timerId);
    m_timerId = 0;
}

void CRollingSubtitles::Relayout()
{
    // Read before the animation changes: a running one puts its current (old-sized) value back
    // on the label as soon as its duration changes.
    const QSize label = m_label->size();
    // A widget 400 wide with a label 200 wide travels 600: from x 400 to x -200 in 6000 ms, with a
    // new pass every 7200 ms.
    m_travel = width() + label.width();
    m_animation->setDuration(m_travel * kPassMsPerPixel);
    const QRect start(width(), (height() - label.height()) / 2, label.width(), label.height());
    m_animation->setStartValue(start);
    m_animation->setEndValue(start.translated(-m_travel, 0));
    // Start derives the interval from m_travel, so a running ticker must restart to pick up the
    // new one.
    if (m_timerId > 0) {
        Stop();
        Start();
    }
}

void CRollingSubtitles::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_timerId) {
        QWidget::timerEvent(event);
        return;
    }
    // Sent before the replay, so a directly connected slot can set the text for the coming pass.
    emit sig_nextItem();
    m_animation->stop();
    m_animation->start();
}

void CRollingSubtitles::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Relayout();
}

void CRollingSubtitles::mousePressEvent(QMouseEvent* event)
{
    if (event->buttons() == Qt::LeftButton)
        emit sig_mousePress();
    QWidget::mousePressEvent(event);
}
