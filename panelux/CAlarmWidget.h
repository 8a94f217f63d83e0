#pragma once

#include "CVideoWidget.h"

class QToolButton;

// A cell of the pop-up alarm video window: a title bar with a stop button.
class CAlarmWidget : public CVideoWidget
{
    Q_OBJECT

public:
    CAlarmWidget(QWidget* parent, int index);

public slots:
    // An alarm cell shows no button state.
    void slot_setBtnCheck(Btn_type_EX btnType, bool bCheck) override;

private:
    QToolButton* m_stopButton = nullptr;
};
