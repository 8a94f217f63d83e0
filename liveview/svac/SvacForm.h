#pragma once

#include <QString>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class CTitleDialog;

// The form both SVAC display dialogs share: display mode, decode password and ROI frame, with
// OK and Cancel. The password field takes at most 16 bytes (what the play library uses).
struct SvacForm {
    static constexpr int kPasswordBytes = 16;

    QLabel* m_lbShowType = nullptr;
    QComboBox* m_cmbShowType = nullptr;
    QLabel* m_lbPassword = nullptr;
    QLineEdit* m_edPassWord = nullptr;
    QCheckBox* m_ckROI = nullptr;
    QPushButton* m_btnOK = nullptr;
    QPushButton* m_btnCancel = nullptr;
    QGridLayout* grid = nullptr;

    void Build(CTitleDialog* dialog, const char* objectName);
    // Combo entry of a stored show type (entries by item data).
    void SelectShowType(int showType);
    int ShowType() const;
    // The password as UTF-8 into a zeroed 256-byte field (never more than 16 bytes).
    void WritePassword(char (&field)[256]) const;
};
