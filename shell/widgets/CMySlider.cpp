/*
 * Wraps a slider and two step buttons and raises valueChanged for operator actions. Drags come in
 * through sliderMoved, groove clicks through slot_actionTriggered and the buttons through Step;
 * the slider's own valueChanged is left unconnected, which is what keeps setValue and SetRange
 * silent.
 */
#include "shell/widgets/CMySlider.h"
#include "core/lang/CInitLanguage.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QSlider>
#include <QToolButton>

namespace {

QToolButton* MakeStepButton(QWidget* parent, const QString& name, const QString& icon)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setMinimumSize(16, 16);
    button->setMaximumSize(16, 16);
    button->setStyleSheet(QStringLiteral(
        "QToolButton{border: 1px outset rgb(158, 158, 158);\n"
        "\tbackground-image:url(:/resources/images/button_gray.png);\n"
        "\tborder-radius:3px;}\nQToolButton:pressed {border-style: inset;}"));
    button->setIcon(QIcon(icon));
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

CMySlider::CMySlider(QWidget* parent) : QWidget(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("CMySlider"));
    resize(400, 21);
    m_layout = new QHBoxLayout(this);
    m_layout->setObjectName(QStringLiteral("horizontalLayout"));
    m_layout->setSpacing(2);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSizeConstraint(QLayout::SetMinAndMaxSize);
    m_btnSub = MakeStepButton(this, QStringLiteral("m_btnSub"), QStringLiteral(":/resources/icon/sub.png"));
    m_btnSub->setToolTip(CInitLanguage::Instance()->Translate(QStringLiteral("Tip.Less")));
    m_hSlider = new QSlider(Qt::Horizontal, this);
    m_hSlider->setObjectName(QStringLiteral("m_hSlider"));
    m_hSlider->setFocusPolicy(Qt::NoFocus);
    // During a drag value() keeps the old number until the handle is let go, so a slot that reads
    // Value() then lags behind; the signal's argument has the new position.
    m_hSlider->setTracking(false);
    m_btnPlus = MakeStepButton(this, QStringLiteral("m_btnPlus"), QStringLiteral(":/resources/icon/plus.png"));
    m_btnPlus->setToolTip(CInitLanguage::Instance()->Translate(QStringLiteral("Tip.More")));
    m_layout->addWidget(m_btnSub);
    m_layout->addWidget(m_hSlider);
    m_layout->addWidget(m_btnPlus);
    setWindowTitle(QCoreApplication::translate("CMySlider", "Form"));

    connect(m_hSlider, &QSlider::sliderMoved, this, &CMySlider::valueChanged);
    connect(m_hSlider, &QSlider::actionTriggered, this, &CMySlider::slot_actionTriggered);
    // The slot names also fit Qt's on_object_signal pattern. Calling connectSlotsByName here as
    // well would connect them twice, and one click would step by 2.
    connect(m_btnPlus, &QToolButton::clicked, this, &CMySlider::on_m_btnPlus_clicked);
    connect(m_btnSub, &QToolButton::clicked, this, &CMySlider::on_m_btnSub_clicked);
}

CMySlider::~CMySlider() = default;

int CMySlider::Value() const
{
    return m_hSlider->value();
}

void CMySlider::SetRange(int min, int max)
{
    m_hSlider->setRange(min, max);
}

void CMySlider::setValue(int value)
{
    m_hSlider->setValue(value);
}

// sliderPosition is read because the slider sends actionTriggered before it updates value().
void CMySlider::slot_actionTriggered(int action)
{
    // A click on the groove moves by a page; the slider reports the position it goes to.
    if (action == QAbstractSlider::SliderPageStepAdd || action == QAbstractSlider::SliderPageStepSub)
        emit valueChanged(m_hSlider->sliderPosition());
}

// setValue keeps within the range, so the value is read back for the signal: at 100 in a range of
// 0 to 100, plus stays at 100 and still emits 100.
void CMySlider::Step(int delta)
{
    m_hSlider->setValue(m_hSlider->value() + delta);
    emit valueChanged(m_hSlider->value());
}

void CMySlider::on_m_btnPlus_clicked()
{
    Step(1);
}

void CMySlider::on_m_btnSub_clicked()
{
    Step(-1);
}
