#include "CVoiceControl.h"

#include <QSlider>
#include <QVBoxLayout>
#include <QWidgetAction>

CVoiceControl::CVoiceControl(QWidget* parent)
    : QMenu(parent)
{
    // The slider sits in the menu as its only entry, so the menu sizes and places it as any
    // pop-up and closes it on a click outside.
    auto* holder = new QWidget(this);
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(2, 2, 2, 2);
    m_slider = new QSlider(Qt::Vertical, holder);
    m_slider->setObjectName(QStringLiteral("voiceSlider"));
    m_slider->setFixedHeight(100);
    m_slider->setFocusPolicy(Qt::NoFocus);
    m_slider->setRange(1, 10);
    m_slider->setStyleSheet(QStringLiteral(
        "QSlider::groove:vertical { width: 5px; border-radius: 2px; background: #b8b5b4; }"
        "QSlider::add-page:vertical { width: 5px; border-radius: 2px; background: #3d8ed8; }"
        // The handle picture is the main program's; the plain handle shows when it is absent.
        "QSlider::handle:vertical {"
        "  image: url(:/resources/images/slideBlock.png);"
        "  height: 10px; margin: 0 -4px; border-radius: 3px; background: #5b6066;"
        "}"));
    layout->addWidget(m_slider, 0, Qt::AlignHCenter);

    auto* entry = new QWidgetAction(this);
    entry->setDefaultWidget(holder);
    addAction(entry);
}
