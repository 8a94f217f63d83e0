/*
 * Builds a fixed text panel inside the titled dialog and slides the window up from the bottom of
 * the primary screen's available area. The constructor records the area and the size and starts
 * the timer; each tick moves the window one step, and the last one stops the timer. Closing goes
 * through slot_Closewindow, which ends the dialog and deletes it.
 */
#include "shell/widgets/CTipMessageWidget.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QResizeEvent>
#include <QScreen>
#include <QTextEdit>
#include <QVBoxLayout>

CTipMessageWidget::CTipMessageWidget(QWidget* parent) : CTitleDialog(parent)
{
    auto* inner = new QWidget;
    inner->setObjectName(QStringLiteral("CPtzFunctionSetWidgetback"));
    inner->setStyleSheet(QStringLiteral("#CPtzFunctionSetWidgetback{background:rgba(0,0,0,0)}"));
    inner->resize(300, 160);
    inner->setMinimumSize(300, 160);
    // setStyleSheet replaces the whole sheet, so the earlier rule is carried over in front.
    inner->setStyleSheet(inner->styleSheet() + QStringLiteral(
        "QWidget#CTipMessageWidget{\nborder:1px;\nborder-top:1px solid rgb(176, 176, 176);\n"
        "background:qlineargradient(spread:pad, x1:0, y1:0, x2:0, y2:1, "
        "stop:0 rgba(255, 255, 255, 255),stop:1 rgba(212, 212, 212, 255));\n}\n"));
    m_textEdit = new QTextEdit(inner);
    m_textEdit->setObjectName(QStringLiteral("textEdit"));
    m_textEdit->setGeometry(0, 30, 300, 80);
    m_textEdit->setMinimumSize(300, 80);
    m_textEdit->setMaximumSize(300, 80);
    m_textEdit->setStyleSheet(QStringLiteral("border:0px;\nbackground:rgba(221, 218, 217, 0)"));
    m_textEdit->setReadOnly(true);
    inner->setWindowTitle(QCoreApplication::translate("CTipMessageWidget", "CTipMessageWidget"));

    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(windowFlags() | Qt::WindowMinimizeButtonHint);
    m_textEdit->setAlignment(Qt::AlignJustify);
    ContentLayout()->addWidget(inner);

    connect(&m_timer, &QTimer::timeout, this, &CTipMessageWidget::slot_TimerOut);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        m_available = screen->availableGeometry();
    adjustSize();
    // A hidden widget gets its resize event only when it is shown, so the size is taken here for
    // the first steps.
    m_own = geometry();
    if (!m_timer.isActive())
        m_timer.start(kStepIntervalMs);
}

CTipMessageWidget::~CTipMessageWidget()
{
    m_timer.stop();
}

void CTipMessageWidget::SetText(const QString& text)
{
    m_textEdit->setText(text);
}

QString CTipMessageWidget::Text() const
{
    return m_textEdit->toPlainText();
}

void CTipMessageWidget::slot_Closewindow()
{
    done(0);
    close(); // deletes the tip
}

void CTipMessageWidget::slot_TimerOut()
{
    // With a height of 200 each step is 10 pixels: the first tick puts the top 10 above the bottom
    // edge, the twentieth 200.
    move(m_available.right() - m_own.width(),
         m_available.bottom() - (m_own.height() / kSteps) * m_step);
    // Compares before counting on, so the tick with step 20 still moves the window and then stops;
    // m_step ends at 21.
    if (m_step++ == kSteps)
        m_timer.stop();
}

void CTipMessageWidget::resizeEvent(QResizeEvent*)
{
    m_own = geometry();
}
