#pragma once

#include "core/hub/ProcessMsg.h"
#include "liveview/ptz/PtzDialogCommon.h"
#include "shell/widgets/CTitleDialog.h"

struct PTZ_PRESET;
class CEladticTitle;
class QLabel;
class QLineEdit;
class QSpinBox;
class QTableWidget;
class QToolButton;

// The PTZ setting dialog for devices of every factory but 2: presets are set and deleted without
// being listed, and a cruise point carries its own dwell time, speed and index. The cruise table
// and the speed field are shown for factories 4 and 6 only; on factory 6 only a cruise's last
// point may be deleted. Non-modal; the close button hides it.
//
// Threads: GUI thread.
class CPtzFuncSetWidgetEx : public CTitleDialog {
    Q_OBJECT

public:
    // The dialog's width when what it shows needs no more.
    static constexpr int kWidth = 324;

    explicit CPtzFuncSetWidgetEx(QWidget* parent = nullptr);
    ~CPtzFuncSetWidgetEx() override;

    int SetChannel(int windowIndex, int deviceId, int channel);
    int OnResult(const PROCESS_MSG& request, const PROCESS_MSG& reply);
    int PointIndex() const { return m_nPointIndex; }
    int DevFac() const { return m_nDevFac; }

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
    void slot_OnListSelected(int row, int column);

public:
    PtzUi::ScanPatternSection m_scan;
    CEladticTitle* m_lbPreset = nullptr;
    CEladticTitle* m_lbTour = nullptr;
    QWidget* m_widgetPreset = nullptr;
    QSpinBox* m_spinPoint = nullptr;
    QLineEdit* m_editName = nullptr;
    QToolButton* m_btnAddPoint = nullptr;
    QToolButton* m_btnDelPoint = nullptr;
    QWidget* m_widgetTrace = nullptr;
    QSpinBox* m_spinTrace = nullptr;
    QSpinBox* m_spinPoint2 = nullptr;
    QLineEdit* m_editName_2 = nullptr;  // dwell time of a cruise point
    QLabel* m_lbSpeed = nullptr;
    QLineEdit* m_editSpeed = nullptr;
    QToolButton* m_btnClear = nullptr;
    QToolButton* m_btnAddPoint_2 = nullptr;
    QToolButton* m_btnDelPoint_2 = nullptr;
    QTableWidget* m_tableTrace = nullptr;

private:
    void BuildForm();
    void LoadCruise(int cruise);
    void AddCruiseRow(const PTZ_PRESET& point);
    void RemoveCruiseRow(int number, int pointIndex);
    bool ShowsCruiseTable() const { return m_nDevFac == 4 || m_nDevFac == 6; }
    // Sizes the dialog to what it shows, at least kWidth wide.
    void FitToContent();

    int m_nWndIndex = -1;
    int m_lDevID = 0;
    int m_nChannel = 0;
    int m_nDevFac = 0;
    int m_nPointIndex = 0;
};
