#pragma once

#include "core/formats/users/CUserInfoXml.h"
#include "core/store/DeviceInfo.h"

#include <QFrame>
#include <QPointer>

#include <map>
#include <memory>
#include <string>

class CElasticWnd;
class CPersonnelManagePage;
class QLabel;
class QTableWidget;
class XMLDeviceInfo;

// One operator account as a card: a header with picture, name, type, rights and phone over a
// foldable table of the operator's devices. The card holds the account (userinfo.xml) and the
// operator's device list (data.xml), and writes both; the page decides everything else and puts
// the password into the account already enciphered.
//
// Device lists may be shared between cards (ShareDeviceList): the document lives as long as the
// last card holding it.
//
// Threads: GUI thread only.
class CUserInfoWidget : public QFrame {
    Q_OBJECT
public:
    CUserInfoWidget(bool lockExpanded, QWidget* parent);
    ~CUserInfoWidget() override;

    // Takes a copy of every field and the device entries.
    void SetUserInfo(const CUserInfoXml& info);
    CUserInfoXml& UserInfo() { return m_userInfo; }
    const CUserInfoXml& UserInfo() const { return m_userInfo; }
    void Refresh();
    void AddDeviceRow(DEVICE_INFO device);
    void RemoveDeviceRow(const QString& address);
    void SetPage(CPersonnelManagePage* page);
    void SetExpanded(bool expanded);
    bool IsExpanded() const;

    // Writes userinfo.xml into the operator's folder (made when missing) and, for a system
    // manager, the enciphered password as Login/PW of ../User/Config.ini. False, with the
    // reason in the log, when the name is not a plain folder name, the logged-in operator is
    // not the administrator, or a file could not be written.
    bool SaveUserInfo();
    // Rewrites the device list from the table's rows (ids continue the list's counter) and
    // saves it: into the operator's folder when toOperatorFolder, else where it was loaded
    // from. False when nothing could be written.
    bool SaveDevices(bool toOperatorFolder);
    // Works on that list from now on (null: a new empty one), then refreshes.
    void ShareDeviceList(std::shared_ptr<XMLDeviceInfo> list);
    const std::shared_ptr<XMLDeviceInfo>& DeviceList() const { return m_deviceList; }
    void LoadDevices(const QString& path);
    void LoadDevicesQuiet(const QString& path);

    // A list entry whose userinfo.xml is missing: the card shows the entry's name and
    // "User.No account file" as its type, and the page lets it only be deleted.
    void SetAccountFileMissing(bool missing);
    bool IsAccountFileMissing() const { return m_accountFileMissing; }

    // For the page and tests: the texts the header shows.
    QString NameText() const;
    QString TypeText() const;
    QString PowerText() const;
    QString PhoneText() const;
    QTableWidget* DeviceTable() const { return m_tableDevice; }
    QWidget* Header() const { return m_baseInfoWidget; }
    const QPixmap Picture() const;

    // The rights text of a rights word (bits 0-7, in bit order).
    static QString RightsText(int userPower);
    static QString UserTypeText(int userType);

public slots:
    void slot_activeWidget();
    void slot_SingleDevice(QString strIp, bool bDel);
    void slot_AllDevice(bool bDel, int nDevType);

signals:
    void sig_activeWidger(CUserInfoWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildForm();

    QWidget* m_baseInfoWidget = nullptr;
    QLabel* m_lbPicture = nullptr;
    QLabel* m_lbUserName = nullptr;
    QLabel* m_lbNameType = nullptr;
    QLabel* m_lbPower = nullptr;
    QLabel* m_lbPhone = nullptr;
    QTableWidget* m_tableDevice = nullptr;
    CElasticWnd* m_panel = nullptr;
    QPointer<CPersonnelManagePage> m_page;
    bool m_lockExpanded = false;
    bool m_accountFileMissing = false;
    CUserInfoXml m_userInfo;
    std::shared_ptr<XMLDeviceInfo> m_deviceList;
    std::map<std::string, DEVICE_INFO> m_rows;
};
