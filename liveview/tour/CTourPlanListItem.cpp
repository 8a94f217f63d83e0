#include "liveview/tour/CTourPlanListItem.h"

#include <QPainter>
#include <QSizePolicy>
#include <QToolButton>

#include <algorithm>

namespace {
constexpr int kNameLeft = 6;   // where the name starts, as the list's other rows indent theirs
constexpr int kNameGap = 6;    // room kept between the name and the switch
}  // namespace

CTourPlanListItem::CTourPlanListItem(const QString& text, QWidget* list) : CMyListItem(text, list)
{
    setObjectName(QStringLiteral("CTourPlanListItem"));
    setCheckable(false);
    setFixedHeight(19);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setStyleSheet(QStringLiteral(
        "QToolButton#CTourPlanListItem{background:qlineargradient(x1:0,y1:0,x2:0,y2:1,stop:0 #f4f4f4,stop:1 #dcdcdc);"
        "border:none;text-align:left;padding-left:4px;}"
        "QToolButton#CTourPlanListItem:hover{background:qlineargradient(x1:0,y1:0,x2:0,y2:1,stop:0 #d8e8fb,stop:1 #9fc3ec);}"));

    m_BtnExecute = new QToolButton(this);
    m_BtnExecute->setObjectName(QStringLiteral("m_BtnExecute"));
    m_BtnExecute->setGeometry(200, 1, 31, 17);
    m_BtnExecute->setMinimumSize(31, 17);
    m_BtnExecute->setMaximumSize(31, 17);
    m_BtnExecute->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    m_BtnExecute->setCheckable(true);
    m_BtnExecute->setChecked(false);
    m_BtnExecute->setStyleSheet(QStringLiteral(
        "QToolButton{background-image:url(:/resources/images/off.png);border:none;border-radius:5px;}"
        "QToolButton:checked{background-image:url(:/resources/images/on.png);}"));
    connect(m_BtnExecute, &QToolButton::clicked, this, &CTourPlanListItem::slot_executeTourChanged);
    // A name too long for the row is shortened there; the tip shows it whole.
    setToolTip(text);
}

CTourPlanListItem::~CTourPlanListItem() = default;

bool CTourPlanListItem::IsOn() const { return m_BtnExecute->isChecked(); }

void CTourPlanListItem::SetOn(bool on) { m_BtnExecute->setChecked(on); }

void CTourPlanListItem::slot_executeTourChanged(bool on) { emit sig_TourChanged(Data(kPositionRole).toInt(), on); }

// The plain tool-button behaviour: no close cross to hit or draw.
void CTourPlanListItem::mousePressEvent(QMouseEvent* event) { QToolButton::mousePressEvent(event); }
void CTourPlanListItem::mouseReleaseEvent(QMouseEvent* event) { QToolButton::mouseReleaseEvent(event); }
void CTourPlanListItem::mouseMoveEvent(QMouseEvent* event) { QToolButton::mouseMoveEvent(event); }

void CTourPlanListItem::paintEvent(QPaintEvent* event)
{
    QToolButton::paintEvent(event);
    QPainter painter(this);
    const QRect room(kNameLeft, 0, std::max(0, m_BtnExecute->x() - kNameGap - kNameLeft), height());
    painter.setPen(palette().color(QPalette::ButtonText));
    painter.drawText(room, Qt::AlignLeft | Qt::AlignVCenter, fontMetrics().elidedText(Text(), Qt::ElideRight, room.width()));
}

void CTourPlanListItem::resizeEvent(QResizeEvent* event)
{
    QToolButton::resizeEvent(event);
    // The switch keeps to the right end however wide the list makes the row.
    m_BtnExecute->move(qMax(0, width() - m_BtnExecute->width() - 10), 1);
}
