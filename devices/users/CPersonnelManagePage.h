#pragma once

#include <QMap>
#include <QModelIndex>
#include <QPersistentModelIndex>
#include <QWidget>

#include <memory>

class CMyToolBox;
class CUserInfoWidget;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QTreeView;
class QVBoxLayout;
class XMLDeviceInfo;

// The user-management tab: the administrator's operator accounts as a column of cards, an edit
// panel for a new or modified operator (name, password, phone, picture, rights) and the tree of
// every device in which the devices of the operator being edited are ticked.
//
// Hosting: construct it with any parent (or none); it needs no main window. It reads the data
// store's operator list and the operator folders in ../User when built, and posts one operation
// log line per change through the hub's UI queue. It shows cards only to the administrator, and
// every change it makes is refused unless the logged-in operator is the administrator, so a
// host may create it for anyone. The device tree is CUserDeviceModel::Instance(), which follows
// CDeviceEvents by itself.
//
// Threads: GUI thread only.
class CPersonnelManagePage : public QWidget {
    Q_OBJECT
public:
    // What OK saves.
    enum EditMode { EDIT_NONE = 0, EDIT_NEW = 1, EDIT_MODIFY = 3 };

    explicit CPersonnelManagePage(QWidget* parent = nullptr);
    ~CPersonnelManagePage() override;

    // For the host's tests and for tests: the parts a person works with.
    CUserInfoWidget* EditCard() const { return m_pEditCard; }
    CUserInfoWidget* ActiveCard() const { return m_pActiveCard; }
    // The list cards, top (newest) first.
    QList<CUserInfoWidget*> Cards() const;
    QTreeView* DeviceTree() const { return m_deviceTree; }
    int EditMode() const { return m_nEditMode; }
    QString PicturePath() const { return m_strPicPath; }

signals:
    void sig_SingleDevice(QString strIp, bool bDel);
    void sig_AllDevice(bool bDel, int nDevType);

public slots:
    void SetUIWidget(int nType);
    void slot_OnBtnAdd();
    void slot_OnBtdDel();
    void slot_OnBtnEdit();
    void slot_OnBtnOK();
    void slot_OnBtnCancel();
    void slot_OnBtnUpdate();
    void slot_OnClickTree(QModelIndex index);
    void slot_activeWidger(CUserInfoWidget* pWidget);
    void slot_OnBtnEdit2();

private:
    void BuildForm();
    void InitText();
    void LoadUserCards();
    void AddUserCard(CUserInfoWidget* card);
    void ShowUserDevices(XMLDeviceInfo* list);
    bool RemoveUserDir(const QString& name);
    // True for the administrator; otherwise warns and refuses.
    bool CheckAdmin();
    void Warn(const QString& text);
    int RightsFromButtons() const;
    void SetRightButtons(int userPower, bool enabled);
    void SaveNewOperator();
    void SaveModifiedOperator();
    void BackToBrowse();

    QWidget* m_regionWidget = nullptr;
    CMyToolBox* m_pToolBox = nullptr;
    QTreeView* m_deviceTree = nullptr;
    QVBoxLayout* verticalLayout_4 = nullptr;
    QScrollArea* m_pCardArea = nullptr;
    QWidget* m_pCardColumn = nullptr;
    CUserInfoWidget* m_pEditCard = nullptr;
    CUserInfoWidget* m_pActiveCard = nullptr;
    QWidget* m_editWidget = nullptr;
    QLabel* m_lbPic = nullptr;
    QPushButton* m_btnEdit_2 = nullptr;
    QLabel* m_lbUserName = nullptr;
    QLineEdit* m_editUserName = nullptr;
    QLabel* m_lbPassword = nullptr;
    QLineEdit* m_edPassword = nullptr;
    QLabel* m_lbPasswordRedefine = nullptr;
    QLineEdit* m_edPasswordCheck = nullptr;
    QLabel* m_lbType = nullptr;
    QComboBox* m_cmbUserType = nullptr;
    QLabel* m_lbphone = nullptr;
    QLineEdit* m_editPhone = nullptr;
    QLabel* m_lbPower = nullptr;
    QToolButton* m_rightButtons[8] = {};
    QPushButton* m_btnUpdate = nullptr;
    QPushButton* m_btnAdd = nullptr;
    QPushButton* m_btnDelete = nullptr;
    QPushButton* m_btnEdit = nullptr;
    QPushButton* m_btnOk = nullptr;
    QPushButton* m_btnCancel = nullptr;

    QMap<QPersistentModelIndex, Qt::CheckState> m_mapCheckState;
    int m_nEditMode = EDIT_NONE;
    QString m_strPicPath;
};
