#pragma once

#include "CVideoWidget.h"

class QLabel;
class QToolButton;

// A live cell. Its title bar is hidden: the live grid's tool bar stands in for its buttons, which
// still exist so that the grid can mirror the window's record and sound state into them.
class CMonitorWidget : public CVideoWidget
{
    Q_OBJECT

public:
    CMonitorWidget(QWidget* parent, int index);

public slots:
    void slot_setBtnCheck(Btn_type_EX btnType, bool bCheck) override;
    void slot_resetWnd() override;

private:
    QToolButton* m_audioButton = nullptr;
    QToolButton* m_stopButton = nullptr;
    QToolButton* m_recordButton = nullptr;
    QToolButton* m_captureButton = nullptr;
    QLabel* m_separator = nullptr;
};
