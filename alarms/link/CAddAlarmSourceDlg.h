#pragma once

#include "shell/widgets/CTitleDialog.h"

class QComboBox;
class QLabel;
class QToolButton;

// The modal choice of a new alarm source: a device and one of its video channels or alarm
// inputs. OK accepts only a complete choice that the shared configuration does not hold yet;
// otherwise a line under the choice says why and the dialog stays open.
class CAddAlarmSourceDlg : public CTitleDialog {
    Q_OBJECT
public:
    explicit CAddAlarmSourceDlg(QWidget* parent = nullptr);
    ~CAddAlarmSourceDlg() override;

    // The accepted choice: device, channel within its kind, kind (0 video, 1 alarm input).
    long m_lDevID = 0;
    int m_nChannel = 0;
    int m_nChannelType = 0;

    QComboBox* DeviceCombo() const { return m_cmbDevice; }
    QComboBox* ChannelCombo() const { return m_cmbChannel; }
    QLabel* MessageLabel() const { return m_lbMessages; }
    QToolButton* OkButton() const { return m_btnOk; }
    QToolButton* CancelButton() const { return m_btnCancel; }

private slots:
    void slot_DeviceChanged(int nIndex);
    void slot_onOk();

private:
    void ShowMessage(const char* key);

    QComboBox* m_cmbDevice = nullptr;
    QComboBox* m_cmbChannel = nullptr;
    QLabel* m_lbMessages = nullptr;
    QToolButton* m_btnOk = nullptr;
    QToolButton* m_btnCancel = nullptr;
};
