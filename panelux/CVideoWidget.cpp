/*
 * Builds one grid cell, a title bar over a video surface, and translates between that surface and
 * the grid. Surface signals come up through the slots here and leave again with the cell's window
 * number, while the grid's orders arrive as signals of the cell that the constructor ties to its
 * virtual slots. makeTitleButton and reportClicks are building blocks for subclasses: the first
 * creates a button without placing it in a layout, the second wires its clicks.
 */
#include "CVideoWidget.h"

#include "QSubWidget.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The selectors match object names, so the names set in the constructor must stay in step with
// them or the cell loses its look.
const char* const kCellStyle =
    "#CVideoWidget {"
    "  border: 1px outset gray; border-radius: 6px;"
    "  background: qlineargradient(x1:0, y1:0, x2:0, y2:1,"
    "    stop:0 rgb(249, 249, 249), stop:1 rgb(221, 218, 217));"
    "}"
    "#TitleWidget {"
    "  border: none; border-bottom: 1px solid #b8b5b4;"
    "  border-top-left-radius: 6px; border-top-right-radius: 6px;"
    "  background: qlineargradient(x1:0, y1:0, x2:0, y2:1,"
    "    stop:0 rgb(249, 249, 249), stop:1 rgb(221, 218, 217));"
    "}"
    "#TitleWidget QLabel { color: #333333; background: transparent; }"
    "#TitleWidget QToolButton { border: none; background: transparent; }"
    "#TitleWidget QToolButton:hover { border: 1px solid #b8b5b4; border-radius: 3px; }"
    "#TitleWidget QToolButton:pressed { background: rgba(0, 0, 0, 30); }";

} // namespace

CVideoWidget::CVideoWidget(QWidget* parent, int index)
    : QFrame(parent)
    , m_wndIndex(index)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setObjectName(QStringLiteral("CVideoWidget"));
    setStyleSheet(QLatin1String(kCellStyle));

    m_mainLayout = new QVBoxLayout(this);
    m_mainLayout->setSpacing(2);
    m_mainLayout->setContentsMargins(0, 0, 0, 0);

    m_titleBar = new QWidget(this);
    m_titleBar->setObjectName(QStringLiteral("TitleWidget"));
    m_titleBar->setAttribute(Qt::WA_StyledBackground);
    m_titleBar->setFixedHeight(25);
    m_titleLayout = new QHBoxLayout(m_titleBar);
    m_titleLayout->setSpacing(16);
    m_titleLayout->setContentsMargins(6, 0, 6, 0);
    m_titleLabel = new QLabel(m_titleBar);
    m_titleLabel->setObjectName(QStringLiteral("titleLabel"));
    m_titleLayout->addWidget(m_titleLabel);
    m_titleLayout->addStretch();
    m_mainLayout->addWidget(m_titleBar);

    auto* inner = new QVBoxLayout;
    inner->setContentsMargins(3, 3, 3, 3);
    m_surface = new QSubWidget(this, index);
    m_surface->setObjectName(QStringLiteral("SubWidget"));
    inner->addWidget(m_surface);
    m_mainLayout->addLayout(inner);
    m_active = false;

    connect(m_surface, &QSubWidget::action, this, &CVideoWidget::slot_onMousePress);
    connect(m_surface, &QSubWidget::sig_sendPtzCommand, this, &CVideoWidget::slot_sendPtzCommand);
    connect(m_surface, &QSubWidget::sig_rightBtnClick, this, &CVideoWidget::slot_OnMouseRightClick);
    connect(m_surface, &QSubWidget::DoubleClickVideoWidget, this, &CVideoWidget::slot_dbVideoWidget);
    // Pointers to virtual slots still dispatch virtually, so these connections, though made in the
    // base constructor, reach a subclass's override once the object is built.
    connect(this, &CVideoWidget::sig_setBtnCheck, this, &CVideoWidget::slot_setBtnCheck);
    connect(this, &CVideoWidget::sig_resetWnd, this, &CVideoWidget::slot_resetWnd);
    connect(this, &CVideoWidget::sig_wndMesInfo, this, &CVideoWidget::slot_wndMesInfo);
}

CPictureArea* CVideoWidget::PictureArea() const
{
    return m_surface->PictureArea();
}

QString CVideoWidget::TitleText() const
{
    return m_titleLabel->text();
}

void CVideoWidget::SetActive(bool on)
{
    m_active = on;
    m_surface->SetActive(on);
    m_surface->update();
}

// Nothing to check here; a kind with checkable buttons overrides this.
void CVideoWidget::slot_setBtnCheck(Btn_type_EX, bool) {}

// Clears the surface's mouse mode and message and the title, but leaves the active state as it is.
void CVideoWidget::slot_resetWnd()
{
    m_surface->Reset();
    m_titleLabel->clear();
}

void CVideoWidget::slot_wndMesInfo(WndMessage_type type, int, QString strParam2)
{
    // Types without a branch, such as WND_MSG_PROGRESS, are dropped here.
    if (type == WND_MSG_TITLE)
        m_titleLabel->setText(strParam2);
    else if (type == WND_MSG_MESSAGE)
        m_surface->SetMessage(strParam2);
}

void CVideoWidget::slot_onMousePress(QSubWidget* pWidget)
{
    emit sig_activWnd(pWidget->WindowNumber());
}

void CVideoWidget::slot_OnMouseRightClick()
{
    // Activation goes first, so a directly connected receiver has handled it before the right
    // click arrives.
    emit sig_activWnd(m_wndIndex);
    emit sig_OnMouseRightBtnClick(m_wndIndex);
}

void CVideoWidget::slot_dbVideoWidget(int, int nParam)
{
    // The surface's own number is ignored because both were built with the same index. nParam is 1
    // in rectangle mode, otherwise 0.
    emit sig_dbWndclick(m_wndIndex, nParam);
}

void CVideoWidget::slot_sendPtzCommand(int nCommand, int nType)
{
    emit sig_sendPtzCommand(m_wndIndex, nCommand, nType);
}

QToolButton* CVideoWidget::makeTitleButton(const QString& objectName, const QString& icon,
                                           const QString& checkedIcon)
{
    auto* button = new QToolButton(m_titleBar);
    button->setObjectName(objectName);
    button->setFocusPolicy(Qt::NoFocus);
    button->setMaximumSize(18, 18);
    button->setIconSize(QSize(16, 16));
    QIcon pictures(icon);
    if (!checkedIcon.isEmpty()) {
        button->setCheckable(true);
        // The On picture shows while the button is checked, so setChecked alone swaps the icon.
        pictures.addFile(checkedIcon, QSize(), QIcon::Normal, QIcon::On);
    }
    button->setIcon(pictures);
    return button;
}

void CVideoWidget::reportClicks(QAbstractButton* button, Btn_type_EX type, bool activateFirst)
{
    // setChecked does not emit clicked, so a state set by code is not reported back as a press.
    connect(button, &QAbstractButton::clicked, this, [this, type, activateFirst] {
        if (activateFirst)
            emit sig_activWnd(m_wndIndex);
        emit sig_OnBtnClick(m_wndIndex, type);
    });
}
