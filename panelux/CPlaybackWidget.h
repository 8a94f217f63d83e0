#pragma once

#include "CVideoWidget.h"

class QLabel;
class QSlider;
class QToolButton;

// A cell of the playback dialog. Two tool bars float over it while it is the active window and
// the pointer is over it: open, capture and save at the top; play, stop, the position slider,
// slow, fast and the speed at the bottom.
class CPlaybackWidget : public CVideoWidget
{
    Q_OBJECT

public:
    CPlaybackWidget(QWidget* parent, int index);

    void SetActive(bool on) override;

    // Text shown for a playback speed (1024 is normal speed); empty for an unknown speed.
    static QString SpeedText(int speed);

public slots:
    void slot_setBtnCheck(Btn_type_EX btnType, bool bCheck) override;
    void slot_resetWnd() override;
    void slot_wndMesInfo(WndMessage_type type, int nParam1, QString strParam2) override;

signals:
    // The operator released the position slider (0 to 1000).
    void sig_sliderMoved(int nValue);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QToolButton* makeBarButton(QWidget* bar, const QString& objectName, const QString& icon,
                               const QString& pressedIcon, bool checkable);
    void showToolBars(bool show);

    QToolButton* m_configButton = nullptr;
    QWidget* m_topToolBar = nullptr;
    QToolButton* m_openButton = nullptr;
    QToolButton* m_captureButton = nullptr;
    QToolButton* m_saveButton = nullptr;
    QWidget* m_playToolBar = nullptr;
    QToolButton* m_playButton = nullptr;
    QToolButton* m_stopButton = nullptr;
    QSlider* m_positionSlider = nullptr;
    QLabel* m_spacerLabel = nullptr;
    QToolButton* m_slowButton = nullptr;
    QToolButton* m_fastButton = nullptr;
    QLabel* m_speedLabel = nullptr;
    bool m_sliderHeld = false;  // progress is not applied under the operator's hand
};
