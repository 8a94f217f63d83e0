#pragma once

#include "core/hub/ProcessMsg.h"
#include "liveview/ptz/PtzDialogCommon.h"
#include "shell/widgets/CTitleDialog.h"

struct PTZ_PRESET;
class CEladticTitle;
class QComboBox;
class QLineEdit;
class QSpinBox;
class QTableWidget;
class QToolButton;

// The preset, cruise and pattern dialog for a channel of a factory-2 device: it lists the presets
// and cruises the store holds for the channel (reading them from the device once when the store
// has none), sets and deletes presets, edits cruises, and hands the scan and pattern buttons'
// codes to the PTZ panel through sig_btnClicked. Non-modal; the close button hides it.
//
// Threads: GUI thread. OnResult takes copies the PTZ panel hands over on the GUI thread.
class CPtzFunctionSetWidget : public CTitleDialog {
    Q_OBJECT

public:
    explicit CPtzFunctionSetWidget(QWidget* parent = nullptr);
    ~CPtzFunctionSetWidget() override;

    int SetChannel(int windowIndex, int deviceId, int channel);
    int OnResult(const PROCESS_MSG& request, const PROCESS_MSG& reply);

signals:
    void sig_btnClicked(int nCommand, int nStop);
    // A set-preset went out under this request id (the PTZ panel watches for its answer).
    void sig_PresetSetSent(int32_t requestId);

public slots:
    void slot_OnbtnSetLeft() { emit sig_btnClicked(41, 0); }
    void slot_OnBtnSetRight() { emit sig_btnClicked(42, 0); }
    void slot_OnBtnStartSet() { emit sig_btnClicked(45, 0); }
    void slot_OnBtnStopSet() { emit sig_btnClicked(46, 0); }
    void slot_OnBtnAddpoint();
    void slot_OnBtnDelpoint();
    void slot_OnBtnAddTracepoint();
    void slot_OnBtnDelTracepoint();
    void slot_OnBtnClearTrace();
    void slot_OnTraceValueChanged(int cruise);
    void slot_OnTablePointListSel(int row, int column);
    void slot_OnBtnPreset();
    void slot_OnBtnTour();

public:
    // The form, by the object names the dialog's code uses (tests drive them).
    PtzUi::ScanPatternSection m_scan;
    CEladticTitle* m_lbPreset = nullptr;
    CEladticTitle* m_lbTour = nullptr;
    QWidget* m_widgetPreset = nullptr;
    QSpinBox* m_spinPoint = nullptr;
    QLineEdit* m_editName = nullptr;
    QSpinBox* m_spinTime = nullptr;
    QSpinBox* m_spinSpeed = nullptr;
    QToolButton* m_btnAddPoint = nullptr;
    QToolButton* m_btnDelPoint = nullptr;
    QTableWidget* m_tablePoint = nullptr;
    QWidget* m_widgetTrace = nullptr;
    QSpinBox* m_spinTrace = nullptr;
    QComboBox* m_cmbPointNum = nullptr;
    QToolButton* m_btnClear = nullptr;
    QToolButton* m_btnAddPoint_2 = nullptr;
    QToolButton* m_btnDelPoint_2 = nullptr;
    QTableWidget* m_tableTrace = nullptr;

private:
    void BuildForm();
    void LoadPresets();
    void AddPresetRow(const PTZ_PRESET& preset);
    void RemovePresetRow(int number);
    void RemoveCruiseRows(int number);
    void LoadCruise(int cruise);
    void Send(PROCESS_MSG& request);
    // The dialog's window plays live: commands may go out.
    bool CanCommand() const;

    int m_nWndIndex = -1;
    int m_lDevID = 0;
    int m_nChannel = 0;
};
