#pragma once

#include "panelux/PaneluxTypes.h"

#include <QWidget>

class QGridLayout;
class QHBoxLayout;
class QLabel;
class QSlider;
class QToolButton;

// Record, screenshot, listen and stop buttons and a volume slider for the live window that
// was active when the strip was made (it does not follow later changes). Built on a window
// that shows nothing, every control stays disabled.
//
// The main window connects sig_paneluxmessage to its window-button handling and sig_setVoice
// to its volume setter; the values are those of the grid's own buttons.
class CChannelContralWidget : public QWidget {
    Q_OBJECT
public:
    explicit CChannelContralWidget(QWidget* parent = nullptr);
    ~CChannelContralWidget() override;

    int Window() const { return m_window; }
    QToolButton* RecordButton() const { return m_btnRecord; }
    QToolButton* ScreenshotButton() const { return m_btnScreenshot; }
    QToolButton* ListenButton() const { return m_btnListenning; }
    QToolButton* StopButton() const { return m_btnStop; }
    QSlider* VolumeSlider() const { return m_SlidermVolume; }

public slots:
    void slot_onRecordClick();
    void slot_onCaptureClick();
    void slot_onAudioClick();
    void slot_onStopClick();
    void slot_OnSliderMove(int value);
    void slot_SetPose(int value);

signals:
    void sig_paneluxmessage(int nWndIndex, Btn_type_EX btnType);
    void sig_setVoice(int window, int volume);

private:
    QGridLayout* m_gridLayout = nullptr;
    QLabel* m_lbRecord = nullptr;
    QToolButton* m_btnRecord = nullptr;
    QLabel* m_lbScreenshot = nullptr;
    QToolButton* m_btnScreenshot = nullptr;
    QHBoxLayout* m_horizontalLayout = nullptr;
    QLabel* m_lbVolume = nullptr;
    QSlider* m_SlidermVolume = nullptr;
    QLabel* m_lbVolumeValue = nullptr;
    QLabel* m_lbListenning = nullptr;
    QToolButton* m_btnListenning = nullptr;
    QToolButton* m_btnStop = nullptr;
    QLabel* m_lbStop = nullptr;
    int m_window = -1;
};
