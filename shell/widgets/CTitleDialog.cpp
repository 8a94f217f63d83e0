/*
 * Replaces the system's window frame with a title bar of its own and leaves the area below to
 * derived dialogs, which add their widgets to the content layout. The close button calls
 * slot_Closewindow, which a derived dialog can override to end differently; here it only hides.
 * Mouse events go to m_drag, and Exec runs the dialog through the prompt service.
 */
#include "shell/widgets/CTitleDialog.h"
#include "core/lang/CInitLanguage.h"

#include "shell/widgets/CPromptService.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>

CTitleDialog::CTitleDialog(QWidget* parent) : QDialog(parent)
{
    // The style rule below selects by this name, so a derived class that changes its object name
    // loses the border and background.
    setObjectName(QStringLiteral("CTitleDialog"));
    setStyleSheet(QStringLiteral(
        "QDialog#CTitleDialog{border: 1px solid #cccccc;border-radius:6px;"
        "background:rgba(174,177,185, 255);}"));
    // A frameless window has no system bar to show the title or close it with, which is why the
    // bar built below carries both.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);

    m_mainLayout = new QVBoxLayout(this);
    m_mainLayout->setContentsMargins(0, 0, 0, 0);
    m_mainLayout->setSpacing(0);
    m_mainLayout->setAlignment(Qt::AlignTop);
    m_mainLayout->addWidget(&m_titleBar);

    auto* background = new QFrame(this);
    background->setObjectName(QStringLiteral("background"));
    background->setStyleSheet(QStringLiteral(
        "QFrame#background{border: 1px solid #cccccc;border-top:0px;"
        "border-bottom-left-radius:6px;border-bottom-right-radius:6px;"
        "background:rgba(174,177,185, 255);}"));
    m_mainLayout->addWidget(background);
    m_contentLayout = new QVBoxLayout(background);
    m_contentLayout->setContentsMargins(0, 0, 0, 0);
    m_contentLayout->setSpacing(0);

    auto* titleLayout = new QHBoxLayout(&m_titleBar);
    titleLayout->setSpacing(0);
    m_titleBar.setFixedHeight(kTitleBarHeight);
    m_titleBar.setObjectName(QStringLiteral("titlebar"));
    m_titleBar.setStyleSheet(QStringLiteral(
        "QFrame#titlebar{border: 0px outset gray;border-bottom: 1px solid #cccccc;"
        "border-top-left-radius:6px;border-top-right-radius:6px;"
        "background:qlineargradient(spread:pad, x1:0, y1:0, x2:0, y2:1, "
        "stop:0 rgba(249, 249, 249, 255),stop:1 rgba(221, 218, 217, 255));}"
        "QToolButton{border:0px;border-radius:3px;}QToolButton:hover{border:1px solid #cccccc;}"));
    titleLayout->setContentsMargins(6, 1, 1, 2);
    m_closeButton.setFixedSize(21, 21);
    m_closeButton.setIcon(QIcon(QStringLiteral(":/resources/images/close_gray.png")));
    m_closeButton.setObjectName(QStringLiteral("closeButton"));
    m_closeButton.setToolTip(CInitLanguage::Instance()->Translate(QStringLiteral("Tip.Close")));
    titleLayout->addWidget(&m_titleLabel);
    titleLayout->addWidget(&m_closeButton);
    // The slot is virtual, so this one connection also reaches an override such as the tip's.
    connect(&m_closeButton, &QToolButton::clicked, this, &CTitleDialog::slot_Closewindow);
}

// The members go before the dialog (close button, title, title bar), while their parent lives.
CTitleDialog::~CTitleDialog() = default;

void CTitleDialog::SetTitle(const QString& text)
{
    m_titleLabel.setText(text);
}

void CTitleDialog::SetCloseButtonVisible(bool visible)
{
    m_closeButton.setVisible(visible);
}

// Use this instead of exec(), so that an installed test service can answer the dialog without
// blocking.
int CTitleDialog::Exec()
{
    return CPromptService::Instance().ExecDialog(*this);
}

void CTitleDialog::slot_Closewindow()
{
    // Hiding also ends a running QDialog::exec(), which returns 0 (QDialog::Rejected) unless a
    // result was set; finished is not emitted.
    hide();
}

void CTitleDialog::mousePressEvent(QMouseEvent* event)
{
    m_drag.Press(*event, this);
}

void CTitleDialog::mouseMoveEvent(QMouseEvent* event)
{
    m_drag.Move(*event, this);
}

void CTitleDialog::mouseReleaseEvent(QMouseEvent* event)
{
    // The base class sees the release only when m_drag.Release returns true.
    if (m_drag.Release(*event))
        QWidget::mouseReleaseEvent(event);
}
