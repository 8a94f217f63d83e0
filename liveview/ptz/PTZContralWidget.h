#pragma once

#include "core/hub/ProcessMsg.h"

#include <QFrame>

struct PTZ_PRESET;
class CMySlider;
class CPTZButtons;
class CPresetAnswerWatch;
class CPtzFuncSetWidgetEx;
class CPtzFunctionSetWidget;
class CPushButton;
class QComboBox;
class QLabel;

// The PTZ section of the live side panel: direction pad, lens buttons, speed slider, preset and
// cruise selectors and the run toggles of the camera in the active live window. Every button
// hands its code to CRealPlayHandle::PtzControl; the selectors and the slider only store their
// values in the hub. The side panel calls RefreshForWindow when the active live window changes
// and OnPtzReply with every reply to 252-261 (GUI thread, request and reply copied).
//
// A set-preset is answered yes (the lists take the preset), no ("not set"), or not in time: then
// the operator is told that the preset may or may not be set, and a yes that comes later still
// brings the preset into the lists.
//
// Threads: GUI thread.
class PTZContralWidget : public QFrame {
    Q_OBJECT

public:
    explicit PTZContralWidget(QWidget* parent = nullptr);
    ~PTZContralWidget() override;

    void RefreshForWindow(int window);
    void OnPtzReply(const PROCESS_MSG& request, const PROCESS_MSG& reply);
    void RefreshPresetNames(int window, bool query);
    void EnableControls(bool enable, int devFac);

    int GetSpeed() const;
    int GetPresetNo() const;
    int GetCruiseNo() const;

    // The pieces, for the side panel's layout and for tests that drive them.
    CPtzFunctionSetWidget* PresetDialog() const { return m_presetDialog; }
    CPresetAnswerWatch* PresetAnswers() const { return m_presetAnswers; }
    CPtzFuncSetWidgetEx* ExtendedDialog() const { return m_extendedDialog; }
    CPTZButtons* Pad() const { return m_pad; }
    CPushButton* ZoomIn() const { return m_zoomIn; }
    CPushButton* ZoomOut() const { return m_zoomOut; }
    CPushButton* FocusIn() const { return m_focusIn; }
    CPushButton* FocusOut() const { return m_focusOut; }
    CPushButton* IrisIn() const { return m_irisIn; }
    CPushButton* IrisOut() const { return m_irisOut; }
    CPushButton* GotoPreset() const { return m_gotoPreset; }
    CPushButton* CruiseToggle() const { return m_cruise; }
    CPushButton* ScanToggle() const { return m_scan; }
    CPushButton* PatternToggle() const { return m_pattern; }
    CPushButton* LightToggle() const { return m_light; }
    CPushButton* WiperToggle() const { return m_wiper; }
    CPushButton* ConfigButton() const { return m_config; }
    CMySlider* SpeedSlider() const { return m_speed; }
    QLabel* SpeedLabel() const { return m_speedValue; }
    QComboBox* PresetSelector() const { return m_presetSelector; }
    QComboBox* CruiseSelector() const { return m_cruiseSelector; }

public slots:
    void slot_btnClicked(int nCommand, int nStop);
    void slot_btnConfig();
    void slot_SpeedValueChange(int nValue);
    void slot_PointValueChange(int nValue);
    void slot_CruiseValueChange(int nValue);

private:
    void BuildForm();
    void InitControls();
    // Every button that shows a picture or a switch says in its tip what it does.
    void SetToolTips();
    void SetPresetItemText(const PTZ_PRESET& preset);
    void ResetPresetEntries();
    // Checks the one run toggle the channel's stored run state names and unchecks the others.
    void ShowRunState(int deviceId, int channel, bool withAuxiliaries);
    // A preset or cruise change the operator asked for in a setting dialog and the device did
    // not carry out (refused, or not reached) is said, not taken silently for a saved one.
    void ReportRefusedChange(const PROCESS_MSG& request, const PROCESS_MSG& reply);
    // A set-preset the device has not answered in time: what it did is not known.
    void ReportUnansweredPreset();
    void Warn(const char* key);
    CPushButton* MakeLensButton(const char* icon);
    CPushButton* MakeToggle();

    CPtzFunctionSetWidget* m_presetDialog = nullptr;
    CPtzFuncSetWidgetEx* m_extendedDialog = nullptr;
    CPresetAnswerWatch* m_presetAnswers = nullptr;
    CPTZButtons* m_pad = nullptr;
    CPushButton* m_zoomIn = nullptr;
    CPushButton* m_zoomOut = nullptr;
    CPushButton* m_focusIn = nullptr;
    CPushButton* m_focusOut = nullptr;
    CPushButton* m_irisIn = nullptr;
    CPushButton* m_irisOut = nullptr;
    CMySlider* m_speed = nullptr;
    QLabel* m_speedValue = nullptr;
    QComboBox* m_presetSelector = nullptr;
    CPushButton* m_gotoPreset = nullptr;
    QComboBox* m_cruiseSelector = nullptr;
    CPushButton* m_cruise = nullptr;
    CPushButton* m_config = nullptr;
    CPushButton* m_scan = nullptr;
    CPushButton* m_pattern = nullptr;
    CPushButton* m_light = nullptr;
    CPushButton* m_wiper = nullptr;
};
