#pragma once

#include <QMenu>

class QSlider;

// The volume pop-up of the monitor tool bar: a vertical slider from 1 to 10.
class CVoiceControl : public QMenu
{
    Q_OBJECT

public:
    explicit CVoiceControl(QWidget* parent = nullptr);

    QSlider* Slider() const { return m_slider; }

private:
    QSlider* m_slider = nullptr;
};
