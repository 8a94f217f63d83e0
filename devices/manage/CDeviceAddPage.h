#pragma once

#include "core/store/DeviceChange.h"
#include "core/store/DeviceInfo.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QTableWidget;
class QTimer;
class QToolButton;

// Page modes: the open section of the device management page.
enum DEV_PAGE_MODE : int {
    DEV_PAGE_ENCODER = 0,
    DEV_PAGE_DECODER = 1,
    DEV_PAGE_SEARCH = 2,
};

// What the operator last started.
enum DEV_OPERATE_STATE : int {
    DEV_OPERATE_NONE = 0,
    DEV_OPERATE_ADD = 1,
    DEV_OPERATE_DELETE = 2,
    DEV_OPERATE_EDIT = 3,
    DEV_OPERATE_SEARCH = 4,
    DEV_OPERATE_SAVED = 5,
};

// The device editor: in modes 0 and 1 a table of the stored encoders or decoders with a form to
// add, modify, save and delete them; in mode 2 the devices the last search found, with check
// boxes, to add several at once.
//
// Passwords: a stored device's password is never put back into the form; an edit that leaves
// the password field empty keeps the stored one. Choosing the factory whose devices share the
// default password (setting "DeviceSearch/DefaultPassword") arms that password for Save
// without showing it.
//
// Threads: GUI thread only. Every prompt goes through the prompt service.
class CDeviceAddPage : public QWidget {
    Q_OBJECT
public:
    explicit CDeviceAddPage(QWidget* parent = nullptr);
    ~CDeviceAddPage() override;

    void SetPageMode(int mode);
    int PageMode() const { return m_nPageMode; }
    int Operate() const { return m_nOperate; }
    long SelectedDevice() const { return m_lSelDevID; }

    // The factory whose devices share the default device password.
    static constexpr int kDefaultPasswordFactory = 6;
    // How long the search feedback waits for the next family's answer or the search's end
    // before it gives up (the families are searched one after another, each for up to 3 s).
    static constexpr int kSearchWaitMs = 15000;

public slots:
    void slot_Onadd();
    void slot_Ondel();
    void slot_Onedit();
    void slot_Onreset();
    void slot_Onsearch();
    void slot_searchResult(int result, int fac);
    void slot_timerOut();
    void slot_OnListSelected(int row, int column);
    void slot_onCmbDevModel(int nIndex);
    void slot_OnChangeLoginType(int nIndex);

private:
    void BuildForm();
    void InitForm();
    void InitText();
    void SetButtonsVisible(int mode);
    void SetFormEnabled(bool enable, bool editing);
    // Empties the form and ends an add or edit that was not saved: Save is off, no row chosen.
    void ClearForm();
    void ShowDevices();
    void ShowDeviceInfo(long deviceId);
    void SelectDeviceType(int type);
    void ClearTable();
    void ShowSearchResults(int fac);
    void AppendSearchResults(int fac);
    void AppendRow(const DEVICE_INFO& device);
    void AddSearchedDevices();
    // The search runs (button disabled, busy bar shown) or has ended.
    void SetSearching(bool searching);
    void Warn(const char* titleKey, const QString& text);
    // True for a change that was made; otherwise the operator is told why and false.
    bool ChangeMade(const char* titleKey, DeviceChange outcome);
    QString Tr(const char* key) const;

public:
    // The form's widgets, named as their style sheets and tests know them.
    QTableWidget* m_tableWidget = nullptr;
    QWidget* m_devInfoWidget = nullptr;
    QWidget* m_btnWidget = nullptr;
    QLabel* labeldevname = nullptr;
    QLabel* labelmodel = nullptr;
    QLabel* labeldevtype = nullptr;
    QLabel* labeldevlogintype = nullptr;
    QLabel* labemac_serial = nullptr;
    QLabel* labeldevip = nullptr;
    QLabel* labeldevport = nullptr;
    QLabel* labeldevusername = nullptr;
    QLabel* labeldevpwd = nullptr;
    QLineEdit* m_devName = nullptr;
    QComboBox* m_cmbDevModel = nullptr;
    QComboBox* m_cmbDevType = nullptr;
    QComboBox* m_cmbLoginType = nullptr;
    QLineEdit* m_macAdd = nullptr;
    QLineEdit* m_devIp = nullptr;
    QLineEdit* m_devPort = nullptr;
    QLineEdit* m_userName = nullptr;
    QLineEdit* m_passWord = nullptr;
    QToolButton* m_btnsearch = nullptr;
    QToolButton* m_btnAdd = nullptr;
    QToolButton* m_btnEdit = nullptr;
    QToolButton* m_btnDel = nullptr;
    QToolButton* m_btnReset = nullptr;
    // Shown while a search runs: a moving bar and its text beside the search button.
    QWidget* m_searchBusy = nullptr;

private:
    QTimer* m_pSearchTimer = nullptr;
    int m_nPageMode = DEV_PAGE_ENCODER;
    long m_lSelDevID = 0;
    int m_nOperate = DEV_OPERATE_NONE;
    bool m_defaultPasswordArmed = false;
};
