#pragma once

#include <QWidget>

class CMySlider;
class CToolsWidget;
class QGridLayout;
class QLabel;

// The colour page of the tool panel: brightness, hue, contrast and saturation of the active
// live window, 1 to 128 (64 leaves the picture as decoded). Every move of a slider sends all
// four values once; values the engine reports (NOTICE_COLOR) only move the sliders.
class CColorControlWidget : public QWidget {
    Q_OBJECT
public:
    explicit CColorControlWidget(CToolsWidget* parent);
    ~CColorControlWidget() override;

    // Asks the engine for the window's values when it shows live video, else shows 64 each.
    void RefreshForWindow(int window);

    CMySlider* BrightnessSlider() const { return m_sliders[0]; }
    CMySlider* HueSlider() const { return m_sliders[1]; }
    CMySlider* ContrastSlider() const { return m_sliders[2]; }
    CMySlider* SaturationSlider() const { return m_sliders[3]; }
    int ValueText(int row) const;  // the value label of row 0-3 (brightness, hue, contrast, saturation)

public slots:
    void slot_ColorChanged(int value);
    void slot_SetColorPose(int nlight, int nContrast, int nsaturation, int nHue);

private:
    QGridLayout* m_layout = nullptr;
    QLabel* m_labels[4] = {};
    CMySlider* m_sliders[4] = {};
    QLabel* m_values[4] = {};
};
