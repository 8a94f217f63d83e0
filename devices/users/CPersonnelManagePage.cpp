/*
 * Shows the operator accounts as a column of cards and lets the administrator add, change and
 * delete them. The Add and Modify handlers fill one shared edit card, the form fields and the
 * check marks of the device tree, then set m_nEditMode, by which the OK handler picks the save
 * method. Modify and Delete act on m_pActiveCard, which the cards report through
 * slot_activeWidger. Saving and deleting touch the user list, the account folder and the cards in
 * a fixed order, so that a failed write to the list file can be rolled back from a clone.
 */
#include "devices/users/CPersonnelManagePage.h"

#include "core/cipher/CPasswordCheck.h"
#include "core/cipher/CRenewedKeyAccounts.h"
#include "core/lang/CInitLanguage.h"
#include "core/store/CDataManager.h"
#include "core/store/FixedText.h"
#include "core/store/XMLDeviceInfo.h"
#include "devices/manage/CDeviceOperations.h"
#include "devices/users/CUserDeviceModel.h"
#include "devices/users/CUserInfoWidget.h"
#include "devices/users/OperatorFolders.h"
#include "shell/widgets/CMyToolBox.h"
#include "shell/widgets/CPromptService.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QSpacerItem>
#include <QStandardItem>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>
#include <memory>

Q_LOGGING_CATEGORY(lcOperatorPage, "orvane.devices.operators")

namespace {

QString Tr(const char* key) { return CInitLanguage::Instance()->Translate(QString::fromUtf8(key)); }

// Taking the array by reference keeps its size known to FixedTextLength, so a field is decoded as
// UTF-8 up to the length found there, not by a search for a zero beyond it.
template <size_t N>
QString FieldText(const char (&text)[N])
{
    return QString::fromUtf8(text, static_cast<qsizetype>(FixedTextLength(text)));
}

// The rights buttons in bit order: object name, text key, shown.
struct RightButton {
    const char* name;
    const char* key;
    bool shown;
};
// The index is the bit number in UserPower, so m_btnPtz at index 2 stands for 1 << 2 = 4.
// Reordering the rows would change what the stored rights of existing accounts mean; the place on
// the form is set apart from this, by kPlace in BuildForm.
constexpr RightButton kRightButtons[8] = {
    {"m_btnMonitor", "User.MonitorPlan", true},   {"m_btnPlayback", "User.Playback", true},
    {"m_btnPtz", "User.PTZCtrl", true},           {"m_btnBackUp", "User.Backup", true},
    {"m_btnDeviceMag", "User.DeviceManage", false}, {"m_btnDecod", "User.DecodeCtrl", false},
    {"m_btnAlarm", "User.AlarmLink", true},       {"m_btnEmap", "User.E-map", true},
};

// Limits typing in the name field and is tested again in SaveNewOperator, so both places stay in
// step.
constexpr int kMaxNameLength = 16;
constexpr int kMaxPasswordLength = 32;

QPushButton* BottomButton(const char* name, QWidget* parent)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setFixedSize(100, 24);
    return button;
}

}  // namespace

// BuildForm must run before anything else here that touches a form widget, and the cards are
// loaded only once their column exists. The edit card is made first, as a child of the page, and
// moves into the layout further down.
CPersonnelManagePage::CPersonnelManagePage(QWidget* parent) : QWidget(parent)
{
    m_pEditCard = new CUserInfoWidget(true, this);
    m_pEditCard->setObjectName(QStringLiteral("m_pEditCard"));
    BuildForm();
    InitText();
    // The model is a single shared instance, so check marks live in it and not in this page; that
    // is why Add and Modify clear them before use.
    m_deviceTree->setModel(CUserDeviceModel::Instance());

    m_regionWidget->hide();
    m_pToolBox->setCurrentItem(0);
    m_deviceTree->setEnabled(false);
    m_deviceTree->setHeaderHidden(true);
    // The box has this one entry. Add and Modify rewrite the text at index 0 instead of choosing
    // among entries.
    m_cmbUserType->addItem(Tr("User.Normal user"), 0);
    // BuildForm has already put the form and the button bar into this layout, so inserting at 0
    // and 1 places the card list and the edit card above them. The two take turns in the same
    // space: whichever is shown gets the stretch.
    verticalLayout_4->insertWidget(0, m_pCardArea, 1);
    verticalLayout_4->insertWidget(1, m_pEditCard, 1);
    m_pEditCard->hide();

    m_btnUpdate->hide();
    m_editWidget->hide();
    m_btnOk->hide();
    m_btnCancel->hide();
    // Bit 4 is hidden here and bit 5 in InitText. Hidden buttons still take part in
    // SetRightButtons and RightsFromButtons, so an account that has these rights keeps them when
    // it is edited.
    m_rightButtons[4]->hide();

    LoadUserCards();

    connect(m_btnAdd, &QPushButton::clicked, this, &CPersonnelManagePage::slot_OnBtnAdd);
    connect(m_btnDelete, &QPushButton::clicked, this, &CPersonnelManagePage::slot_OnBtdDel);
    connect(m_btnEdit, &QPushButton::clicked, this, &CPersonnelManagePage::slot_OnBtnEdit);
    connect(m_btnOk, &QPushButton::clicked, this, &CPersonnelManagePage::slot_OnBtnOK);
    connect(m_btnCancel, &QPushButton::clicked, this, &CPersonnelManagePage::slot_OnBtnCancel);
    connect(m_btnUpdate, &QPushButton::clicked, this, &CPersonnelManagePage::slot_OnBtnUpdate);
    connect(m_btnEdit_2, &QPushButton::clicked, this, &CPersonnelManagePage::slot_OnBtnEdit2);
    connect(m_deviceTree, &QTreeView::clicked, this, &CPersonnelManagePage::slot_OnClickTree);
    // Carries the check changes found by slot_OnClickTree to the edit card, whose device list the
    // save methods write.
    connect(this, &CPersonnelManagePage::sig_SingleDevice, m_pEditCard, &CUserInfoWidget::slot_SingleDevice);
    // Upper case may be typed here; SaveNewOperator lowers it. The validator does not stop an
    // empty field from being submitted by the OK button, so the name is checked again on saving.
    m_editUserName->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[a-zA-Z0-9]+$")), m_editUserName));
    m_editPhone->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9-]+$")), m_editPhone));
}

CPersonnelManagePage::~CPersonnelManagePage() = default;

// Creates the widgets and layouts without texts, model or signal connections; InitText and the
// constructor add those. The tree goes to the left column, the cards, the form and the button bar
// to the right one.
void CPersonnelManagePage::BuildForm()
{
    setObjectName(QStringLiteral("CPersonnelManagePage"));
    resize(909, 523);
    auto* grid = new QGridLayout(this);
    grid->setSpacing(0);
    grid->setContentsMargins(0, 0, 0, 0);

    auto* options = new QWidget(this);
    options->setObjectName(QStringLiteral("Options"));
    options->setFixedWidth(210);
    auto* optionsLayout = new QVBoxLayout(options);
    optionsLayout->setContentsMargins(0, 0, 1, 0);
    m_regionWidget = new QWidget(options);
    m_regionWidget->setObjectName(QStringLiteral("m_regionWidget"));
    optionsLayout->addWidget(m_regionWidget);
    m_pToolBox = new CMyToolBox(options);
    optionsLayout->addWidget(m_pToolBox);
    m_deviceTree = new QTreeView(m_pToolBox);
    m_deviceTree->setObjectName(QStringLiteral("m_deviceTree"));
    m_pToolBox->AddItem(Tr("User.User Manager"), m_deviceTree);
    grid->addWidget(options, 0, 0);

    auto* column = new QWidget(this);
    column->setObjectName(QStringLiteral("widget"));
    verticalLayout_4 = new QVBoxLayout(column);
    verticalLayout_4->setObjectName(QStringLiteral("verticalLayout_4"));
    verticalLayout_4->setSpacing(0);
    verticalLayout_4->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(column, 0, 1);

    m_pCardArea = new QScrollArea(column);
    m_pCardArea->setStyleSheet(QStringLiteral("QScrollArea{border:0px;}"));
    m_pCardArea->setWidgetResizable(true);
    m_pCardColumn = new QWidget(m_pCardArea);
    m_pCardColumn->setObjectName(QStringLiteral("userlist"));
    // The selector names the object, so the grey background stays on the column and is not
    // inherited by the cards inside it.
    m_pCardColumn->setStyleSheet(QStringLiteral("QWidget#userlist{background:rgb(174,177,185);}"));
    auto* cardLayout = new QVBoxLayout(m_pCardColumn);
    // Keeps a few cards together at the top instead of spreading them over the height of the
    // scroll area.
    cardLayout->setAlignment(Qt::AlignTop);
    m_pCardArea->setWidget(m_pCardColumn);

    m_editWidget = new QWidget(column);
    m_editWidget->setObjectName(QStringLiteral("m_editWidget"));
    m_editWidget->setFixedHeight(166);
    auto* edit = new QGridLayout(m_editWidget);
    m_lbPic = new QLabel(m_editWidget);
    m_lbPic->setObjectName(QStringLiteral("m_lbPic"));
    m_lbPic->setFixedSize(76, 85);
    m_btnEdit_2 = new QPushButton(m_editWidget);
    m_btnEdit_2->setObjectName(QStringLiteral("m_btnEdit_2"));
    auto* picColumn = new QVBoxLayout();
    picColumn->addWidget(m_lbPic);
    picColumn->addWidget(m_btnEdit_2);
    // Spans five rows, so the picture and its button stand beside all the field and rights rows, 0
    // to 4.
    edit->addLayout(picColumn, 0, 0, 5, 1);
    const auto label = [this](const char* name) {
        auto* l = new QLabel(m_editWidget);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    const auto line = [this](const char* name, int maxLength) {
        auto* e = new QLineEdit(m_editWidget);
        e->setObjectName(QString::fromLatin1(name));
        e->setMaxLength(maxLength);
        return e;
    };
    m_lbUserName = label("m_lbUserName");
    m_editUserName = line("m_editUserName", kMaxNameLength);
    m_lbPassword = label("m_lbPassword");
    m_edPassword = line("m_edPassword", kMaxPasswordLength);
    m_edPassword->setEchoMode(QLineEdit::Password);
    m_lbPasswordRedefine = label("m_lbPasswordRedefine");
    m_edPasswordCheck = line("m_edPasswordCheck", kMaxPasswordLength);
    m_edPasswordCheck->setEchoMode(QLineEdit::Password);
    m_lbType = label("m_lbType");
    m_cmbUserType = new QComboBox(m_editWidget);
    m_cmbUserType->setObjectName(QStringLiteral("m_cmbUserType"));
    m_lbphone = label("m_lbphone");
    m_editPhone = line("m_editPhone", 16);
    m_lbPower = label("m_lbPower");
    edit->addWidget(m_lbUserName, 0, 1);
    edit->addWidget(m_editUserName, 0, 2, 1, 2);
    edit->addWidget(m_lbPassword, 0, 4);
    edit->addWidget(m_edPassword, 0, 6);
    edit->addWidget(m_lbPasswordRedefine, 1, 4);
    edit->addWidget(m_edPasswordCheck, 1, 6);
    edit->addWidget(m_lbType, 2, 1);
    edit->addWidget(m_cmbUserType, 2, 2, 1, 2);
    edit->addWidget(m_lbphone, 2, 4);
    edit->addWidget(m_editPhone, 2, 6);
    edit->addWidget(m_lbPower, 3, 1);
    // Row and column for each bit. Bits 6 and 7 come first in row 4 and the hidden bits 5 and 4
    // last, at columns 4 and 6, so hiding them leaves no gap between visible buttons.
    static constexpr int kPlace[8][2] = {{3, 2}, {3, 3}, {3, 4}, {3, 6}, {4, 6}, {4, 4}, {4, 2}, {4, 3}};
    for (int bit = 0; bit < 8; ++bit) {
        auto* button = new QToolButton(m_editWidget);
        button->setObjectName(QString::fromLatin1(kRightButtons[bit].name));
        button->setCheckable(true);
        button->setFixedSize(76, 20);
        m_rightButtons[bit] = button;
        edit->addWidget(button, kPlace[bit][0], kPlace[bit][1]);
    }

    auto* bottom = new QWidget(column);
    bottom->setObjectName(QStringLiteral("bottom"));
    bottom->setFixedHeight(36);
    auto* bar = new QHBoxLayout(bottom);
    // Takes up the free width and so pushes the buttons to the right edge.
    bar->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_btnUpdate = BottomButton("m_btnUpdate", bottom);
    m_btnAdd = BottomButton("m_btnAdd", bottom);
    m_btnDelete = BottomButton("m_btnDelete", bottom);
    m_btnEdit = BottomButton("m_btnEdit", bottom);
    m_btnOk = BottomButton("m_btnOk", bottom);
    m_btnCancel = BottomButton("m_btnCancel", bottom);
    for (QPushButton* b : {m_btnUpdate, m_btnAdd, m_btnDelete, m_btnEdit, m_btnOk, m_btnCancel})
        bar->addWidget(b);

    verticalLayout_4->addWidget(m_editWidget);
    verticalLayout_4->addWidget(bottom);
}

// Needs the widgets from BuildForm, since it writes straight into them.
void CPersonnelManagePage::InitText()
{
    m_lbUserName->setText(Tr("User.UserName"));
    m_lbPassword->setText(Tr("User.Password"));
    m_lbphone->setText(Tr("User.Phone"));
    m_lbType->setText(Tr("User.Type"));
    m_lbPower->setText(Tr("User.Powers"));
    m_lbPasswordRedefine->setText(Tr("User.Password Check"));
    m_btnEdit_2->setText(Tr("User.Modify"));
    m_btnUpdate->setText(Tr("User.Update"));
    m_btnAdd->setText(Tr("User.Add"));
    m_btnDelete->setText(Tr("User.Delete"));
    m_btnEdit->setText(Tr("User.Modify"));
    m_btnOk->setText(Tr("User.OK"));
    m_btnCancel->setText(Tr("User.Cancel"));
    for (int bit = 0; bit < 8; ++bit) {
        // A text 70 pixels wide gives 70 + 12 = 82; one of 60 gives 72 and so keeps the minimum of
        // 76.
        QToolButton* button = m_rightButtons[bit];
        button->setText(Tr(kRightButtons[bit].key));
        // As wide as its text needs, never narrower than the form's buttons.
        button->setFixedWidth(std::max(76, button->fontMetrics().horizontalAdvance(button->text()) + 12));
    }
    m_rightButtons[5]->hide();
}

// Reads the cards from the layout, so there is no second list to keep in step when a card is added
// or deleted. The order is that on screen, newest first, because AddUserCard inserts at the top.
QList<CUserInfoWidget*> CPersonnelManagePage::Cards() const
{
    QList<CUserInfoWidget*> cards;
    QLayout* layout = m_pCardColumn->layout();
    for (int i = 0; i < layout->count(); ++i) {
        if (auto* card = qobject_cast<CUserInfoWidget*>(layout->itemAt(i)->widget()))
            cards.append(card);
    }
    return cards;
}

void CPersonnelManagePage::Warn(const QString& text)
{
    CPromptService::Instance().Message(this, QMessageBox::Warning, Tr("System.Prompt"), text, QMessageBox::Ok);
}

// Guards the handlers that open the form, choose a picture, save or delete. The OK handler asks
// again although Add and Modify have asked already, so the right is tested at the moment of
// writing too. On refusal the operator has been told, and callers just return.
bool CPersonnelManagePage::CheckAdmin()
{
    if (CDataManager::Instance()->IsAdmin())
        return true;
    qCWarning(lcOperatorPage) << "refused a change of operator accounts: the operator is not the administrator";
    Warn(Tr("Tip.Only the administrator can manage users!"));
    return false;
}

// Makes one card per entry of the user list. It runs from the constructor and gives up early
// without a user folder, or when the logged-in name is not admin; the card column then stays
// empty.
void CPersonnelManagePage::LoadUserCards()
{
    const QString root = OperatorFolders::UserRoot();
    if (root.isEmpty()) {
        CPromptService::Instance().Message(nullptr, QMessageBox::Warning, Tr("System.Prompt"),
                                           Tr("Tip.Can't find the user!"), QMessageBox::Ok);
        return;
    }
    CDataManager* store = CDataManager::Instance();
    if (store->GetCurrentUserName() != QLatin1String("admin"))
        return;
    QStringList missing;
    CUserListXml* list = store->GetUserList();
    USER_LIST_ITEM item{};
    // A result of 0 means that item was filled; the first other value ends the walk, so an empty
    // list makes no cards.
    for (int r = list->GetFirstUser(&item); r == 0; r = list->GetNextUser(&item, false)) {
        const QString name = FieldText(item.UserName);
        const QString folder = OperatorFolders::FolderOf(name);
        const QString info = folder + QStringLiteral("/userinfo.xml");
        // The empty folder must be tested as well: info would then be the path /userinfo.xml,
        // which has nothing to do with this operator.
        if (folder.isEmpty() || !QFileInfo(info).isFile()) {
            // The entry stays: a folder that is missing now (a disk not mounted, a copy in
            // progress) must not cost the operator the account. Its card lets the
            // administrator remove the entry (and so free its name) when it is gone for good.
            qCWarning(lcOperatorPage) << "operator" << name << "has no account file; the entry is kept";
            missing.append(name);
            // Filled from the list entry alone. The id and the name are what slot_OnBtdDel needs
            // to remove the entry.
            CUserInfoXml record;
            record.UserID = item.UserID;
            CopyFixedText(record.UserName, item.UserName);
            auto* card = new CUserInfoWidget(false, m_pCardColumn);
            card->SetUserInfo(record);
            // slot_OnBtnEdit looks at this mark and refuses to open such a card.
            card->SetAccountFileMissing(true);
            AddUserCard(card);
            continue;
        }
        auto* card = new CUserInfoWidget(false, m_pCardColumn);
        card->UserInfo().LoadFile(QFile::encodeName(info).constData());
        card->LoadDevices(folder + QStringLiteral("/data.xml"));
        AddUserCard(card);
    }
    // One message after the loop names all the operators concerned, instead of one message for
    // each.
    if (!missing.isEmpty())
        Warn(Tr("Tip.These users have no account file:") + missing.join(QStringLiteral(", ")));
}

// Inserting at 0 puts the latest card on top, so list entries A, B, C appear as C, B, A. The cast
// holds because BuildForm gives the column a QVBoxLayout.
void CPersonnelManagePage::AddUserCard(CUserInfoWidget* card)
{
    card->SetPage(this);
    static_cast<QVBoxLayout*>(m_pCardColumn->layout())->insertWidget(0, card);
}

// Keeps at most one card active. With cards A and B, the calls A, B, B make A active, then
// collapse A and make B active, then leave none active. Modify and Delete refuse to run while
// there is none.
void CPersonnelManagePage::slot_activeWidger(CUserInfoWidget* pWidget)
{
    if (!m_pActiveCard) {
        m_pActiveCard = pWidget;
    } else if (pWidget == m_pActiveCard) {
        m_pActiveCard = nullptr;
    } else {
        // Only the previous card is collapsed here; the state of the reporting card itself is not
        // touched.
        m_pActiveCard->SetExpanded(false);
        m_pActiveCard = pWidget;
    }
}

// Switches between browsing (3 after OK, 4 after Cancel, treated alike) and the form (1 for a new
// operator, 2 for an existing one). The Add, Delete and Modify buttons are visible exactly when
// the form, OK and Cancel are not.
void CPersonnelManagePage::SetUIWidget(int nType)
{
    const bool browse = nType == 3 || nType == 4;
    // The name can be typed for a new operator only. Folder and list entry of an existing one go
    // by it, and SaveModifiedOperator never reads the field.
    if (nType == 1)
        m_editUserName->setEnabled(true);
    else if (nType == 2)
        m_editUserName->setEnabled(false);
    for (QWidget* w : {static_cast<QWidget*>(m_btnAdd), static_cast<QWidget*>(m_btnDelete),
                       static_cast<QWidget*>(m_btnEdit)})
        w->setVisible(browse);
    for (QWidget* w : {m_editWidget, static_cast<QWidget*>(m_btnOk), static_cast<QWidget*>(m_btnCancel)})
        w->setVisible(!browse);
    m_btnUpdate->hide();
}

// Checked buttons at bits 0 and 2 give 1 | 4 = 5. Visibility plays no part, so hidden buttons
// count as well.
int CPersonnelManagePage::RightsFromButtons() const
{
    int power = 0;
    for (int bit = 0; bit < 8; ++bit) {
        if (m_rightButtons[bit]->isChecked())
            power |= 1 << bit;
    }
    return power;
}

// The reverse of RightsFromButtons: a value of 5 checks buttons 0 and 2 and unchecks the other
// six. The shift is done on an unsigned value so that a negative one behaves the same for these
// bits.
void CPersonnelManagePage::SetRightButtons(int userPower, bool enabled)
{
    for (int bit = 0; bit < 8; ++bit) {
        m_rightButtons[bit]->setChecked((static_cast<uint32_t>(userPower) >> bit) & 1u);
        m_rightButtons[bit]->setEnabled(enabled);
    }
}

// Clears everything an earlier edit may have left in the shared widgets before the form is shown.
// Nothing is written until OK.
void CPersonnelManagePage::slot_OnBtnAdd()
{
    if (!CheckAdmin())
        return;
    m_deviceTree->setEnabled(true);
    CUserDeviceModel::Instance()->UncheckAll();
    m_pEditCard->SetUserInfo(CUserInfoXml());
    // Lets go of the list that the edit card may still share with an operator's card from an
    // earlier edit, so that devices checked for the new operator don't end up in that one's list.
    m_pEditCard->ShareDeviceList(nullptr);
    m_pEditCard->show();
    m_pCardArea->hide();
    // Has to go along with UncheckAll: a missing entry counts as unchecked in slot_OnClickTree, so
    // an old one would hide or invent a change.
    m_mapCheckState.clear();
    m_strPicPath.clear();
    m_lbPic->clear();
    SetUIWidget(1);
    for (QLineEdit* e : {m_editUserName, m_editPhone, m_edPassword, m_edPasswordCheck})
        e->clear();
    // Modify may have left the type text of another account here.
    m_cmbUserType->setItemText(0, Tr("User.Normal user"));
    SetRightButtons(0, true);
    m_nEditMode = EDIT_NEW;
}

// Makes the tree's check marks match the given list, and a null list leaves everything unchecked.
// Setting marks from here doesn't change the list, because sig_SingleDevice is sent only by a
// click.
void CPersonnelManagePage::ShowUserDevices(XMLDeviceInfo* list)
{
    CUserDeviceModel* model = CUserDeviceModel::Instance();
    model->UncheckAll();
    m_mapCheckState.clear();
    if (!list)
        return;
    DEVICE_INFO device{};
    for (int r = list->GetFirstDevice(&device); r == 0; r = list->GetNextDevice(&device)) {
        // A listed device that the tree does not have is passed over: it gets no mark, but its
        // entry stays in the list.
        if (QStandardItem* item = model->FindDevice(device.Adress, 0)) {
            // The state is remembered together with the mark. Otherwise the first click, which
            // unchecks the device, would find unchecked as the earlier state and be ignored.
            m_mapCheckState.insert(QPersistentModelIndex(item->index()), Qt::Checked);
            item->setCheckState(Qt::Checked);
        }
        // Starts the next round from a blank record, so no field of this device can carry over.
        device = DEVICE_INFO{};
    }
}

// Loads the active card into the edit card and the form. The checks come first, so a refusal
// leaves the page in browsing mode.
void CPersonnelManagePage::slot_OnBtnEdit()
{
    if (!CheckAdmin())
        return;
    if (!m_pActiveCard) {
        Warn(Tr("Tip.Please select one user!"));
        return;
    }
    const CUserInfoXml& info = m_pActiveCard->UserInfo();
    if (m_pActiveCard->IsAccountFileMissing()) {
        // Nothing to edit: writing the card would make an account without a password.
        Warn(Tr("Tip.These users have no account file:") + FieldText(info.UserName));
        return;
    }
    // For an account of type 1 the device tree and the rights are locked; phone, password and
    // picture can still be changed.
    const bool manager = info.UserType == 1;
    m_deviceTree->setEnabled(!manager);
    ShowUserDevices(m_pActiveCard->DeviceList().get());
    m_pEditCard->SetUserInfo(info);
    // Both cards now hold the same list object. SaveModifiedOperator has to reload it if writing
    // the devices fails.
    m_pEditCard->ShareDeviceList(m_pActiveCard->DeviceList());
    m_strPicPath = FieldText(info.PicturePath);
    // A picture that can't be loaded just leaves the label blank. The path stays in m_strPicPath,
    // so saving does not lose it.
    const QPixmap picture(m_strPicPath);
    if (picture.isNull())
        m_lbPic->clear();
    else
        m_lbPic->setPixmap(picture.scaled(m_lbPic->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    m_pEditCard->show();
    m_editUserName->setText(FieldText(info.UserName));
    m_editPhone->setText(FieldText(info.UserPhone));
    // The stored password is never shown: blank fields keep it, a new one replaces it.
    m_edPassword->clear();
    m_edPasswordCheck->clear();
    m_cmbUserType->setItemText(0, CUserInfoWidget::UserTypeText(info.UserType));
    SetRightButtons(info.UserPower, !manager);
    m_pCardArea->hide();
    SetUIWidget(2);
    m_nEditMode = EDIT_MODIFY;
}

// The view reports a click anywhere on an item, not just on its check box, so the current state is
// compared with the remembered one and only a real change goes on.
void CPersonnelManagePage::slot_OnClickTree(QModelIndex index)
{
    const auto node = TreeNodeOf(index);
    if (!node || !node->pItem)
        return;
    QStandardItem* item = node->pItem;
    const Qt::CheckState now = item->checkState();
    // A persistent index still points at the same item when rows are inserted or removed above it,
    // which a plain index would not.
    const QPersistentModelIndex key(item->index());
    const Qt::CheckState before = m_mapCheckState.value(key, Qt::Unchecked);
    if (now == before)
        return;
    m_mapCheckState.insert(key, now);
    // The second argument is true when the device was unchecked. Checking one sends its address
    // with false, unchecking it again sends true. A group has no address to send, so only its
    // state is remembered.
    if (node->nType != TREE_NODE_GROUP)
        emit sig_SingleDevice(QString::fromUtf8(node->szDevAddress), now == Qt::Unchecked);
}

// Picks a picture for the form. Only the path is kept, in m_strPicPath, and it reaches the account
// when OK is pressed.
void CPersonnelManagePage::slot_OnBtnEdit2()
{
    if (!CheckAdmin())
        return;
    const QString file = CPromptService::Instance().OpenFileName(this, Tr("Select File"), QDir::currentPath(),
                                                                 QStringLiteral("picture (*.jpg *.png *.jpeg)"));
    // Cancelling keeps the picture the operator has.
    if (file.isEmpty())
        return;
    const QPixmap picture(file);
    // The path is measured in UTF-8 bytes, as it is stored, and must leave one byte for the
    // closing zero: a path exactly as long as the field is refused, not cut short.
    if (picture.isNull() || file.toUtf8().size() >= static_cast<qsizetype>(sizeof(CUserInfoXml::PicturePath))) {
        Warn(Tr("Tip.Open file failed!"));
        return;
    }
    m_lbPic->setPixmap(picture.scaled(m_lbPic->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    m_strPicPath = file;
}

// The mode set by Add or Modify decides which save runs. In modify mode without an active card
// there is nothing to save to, and the page just returns to browsing.
void CPersonnelManagePage::slot_OnBtnOK()
{
    if (!CheckAdmin())
        return;
    if (m_nEditMode == EDIT_NEW)
        SaveNewOperator();
    else if (m_nEditMode == EDIT_MODIFY && m_pActiveCard)
        SaveModifiedOperator();
    else
        BackToBrowse();
}

// Makes all checks of the input before it changes anything, then fills the record, adds the list
// entry and writes the files. Each failure returns with the form still open, so the operator can
// correct the input and press OK again.
void CPersonnelManagePage::SaveNewOperator()
{
    const QString typed = m_editUserName->text();
    const QString phone = m_editPhone->text();
    const QString password = m_edPassword->text();
    if (password != m_edPasswordCheck->text()) {
        Warn(Tr("Tip.Please make sure the input password is right!"));
        return;
    }
    CDataManager* store = CDataManager::Instance();
    // Names become folders and log table names; login lower-cases what is typed.
    const QString name = typed.toLower();
    static const QRegularExpression kNameRule(QStringLiteral("^[a-z0-9]+$"));
    // The logged-in name is compared as well, so it is refused even if the list has no entry for
    // it. The result is reported only after the name itself has proved valid.
    const bool taken = store->GetUserList()->IsUserExist(name) ||
                       name.compare(store->GetCurrentUserName(), Qt::CaseInsensitive) == 0;
    // The pattern also refuses letters outside a to z, which lower-casing leaves in place. A name
    // for which FolderName gives nothing is refused too, since the account would have no folder.
    if (name.isEmpty() || name.size() > kMaxNameLength || !kNameRule.match(name).hasMatch() ||
        OperatorFolders::FolderName(name).isEmpty()) {
        Warn(Tr("Tip.Please input the user name!"));
        return;
    }
    if (taken) {
        Warn(Tr("Tip.The user exists,please change another name!"));
        return;
    }
    // A folder not in this list may still hold an account (staged, copied in, another
    // administrator's, or left by a damaged list): adding over it would replace its password
    // and empty its devices, so it is named and left alone.
    if (const QString existing = OperatorFolders::TakenFolder(name); !existing.isEmpty()) {
        const QFileInfo info(existing);
        const QString shown = QDir::toNativeSeparators(existing);
        // All three kinds refuse the name; they differ only in what the message tells the operator
        // to look at.
        switch (OperatorFolders::KindOfTaken(existing)) {
        case OperatorFolders::TAKEN_KIND::Folder:
            qCWarning(lcOperatorPage) << "refused to add" << name << "over the existing folder" << existing;
            Warn(Tr("Tip.The folder %1 already exists and is kept as it is; please choose another name.").arg(shown));
            break;
        case OperatorFolders::TAKEN_KIND::LinkToFile:
            qCWarning(lcOperatorPage) << "refused to add" << name << "where the link" << existing << "to the file"
                                      << info.canonicalFilePath() << "stands";
            Warn(Tr("Tip.The symbolic link %1 to the file %2 stands where the user's folder would be made and is kept as it is; please choose another name.")
                     .arg(shown, QDir::toNativeSeparators(info.canonicalFilePath())));
            break;
        case OperatorFolders::TAKEN_KIND::BrokenLink:
            qCWarning(lcOperatorPage) << "refused to add" << name << "where the broken link" << existing << "to"
                                      << info.symLinkTarget() << "stands";
            Warn(Tr("Tip.The broken symbolic link %1 (to %2, which is not there) stands where the user's folder would be made and is kept as it is; please choose another name.")
                     .arg(shown, QDir::toNativeSeparators(info.symLinkTarget())));
            break;
        }
        return;
    }
    if (const QString file = OperatorFolders::FileInPlace(name); !file.isEmpty()) {
        qCWarning(lcOperatorPage) << "refused to add" << name << "where the file" << file << "stands";
        Warn(Tr("Tip.The file %1 stands where the user's folder would be made and is kept as it is; please choose another name.")
                 .arg(QDir::toNativeSeparators(file)));
        return;
    }
    // For a new operator the password is required; in SaveModifiedOperator a blank one means
    // keeping the old.
    if (password.isEmpty()) {
        Warn(Tr("Tip.Please input the password!"));
        return;
    }
    // A reference to the edit card's own record, so what is filled in here is what SaveUserInfo
    // writes below.
    CUserInfoXml& record = m_pEditCard->UserInfo();
    // Enciphered under the installation's key, with the check that proves it after a lost key.
    if (!CPasswordCheck::SetPassword(record, name, password.toUtf8())) {
        Warn(Tr("Tip.Save user failed!"));
        return;
    }
    // The record outlives a failed attempt. Zeroing the whole field keeps the end of a longer
    // earlier name from staying behind a shorter one.
    std::memset(record.UserName, 0, sizeof record.UserName);
    std::memset(record.UserPhone, 0, sizeof record.UserPhone);
    std::memset(record.PicturePath, 0, sizeof record.PicturePath);
    CopyFixedText(record.UserName, name.toUtf8().constData());
    CopyFixedText(record.UserPhone, phone.toUtf8().constData());
    CopyFixedText(record.PicturePath, m_strPicPath.toUtf8().constData());
    record.UserType = 0;
    record.UserPower = RightsFromButtons();

    USER_LIST_ITEM item{};
    CopyFixedText(item.UserName, record.UserName);
    // Taken before AddUser, so that it shows the list without the new entry and can undo it.
    const std::unique_ptr<CUserListXml> before = store->GetUserList()->Clone();
    const int id = store->GetUserList()->AddUser(&item);
    if (id < 0) {
        Warn(Tr("Tip.The user exists,please change another name!"));
        return;
    }
    // The list hands out the id, and the record must have it before SaveUserInfo writes the
    // account file.
    record.UserID = static_cast<uint32_t>(id);
    // Asked before the saves, which may create the folder; afterwards a new folder could not be
    // told from an old one.
    const bool folderExisted = QFileInfo::exists(OperatorFolders::FolderOf(name));
    // The order matters: the list file is written last, and a failure earlier in the chain skips
    // the rest. So the name enters the list on disk only after both account files were saved.
    if (!m_pEditCard->SaveUserInfo() || !m_pEditCard->SaveDevices(true) || store->SaveUserList() != 0) {
        // Not done: the list is again what its file says, a folder made for the operator goes
        // (it would let the name log in without being listed), and nothing is logged.
        store->GetUserList()->CopyFrom(before.get());
        if (!folderExisted)
            OperatorFolders::RemoveOperatorFolder(name);
        Warn(Tr("Tip.Save user failed!"));
        return;
    }
    auto* card = new CUserInfoWidget(false, m_pCardColumn);
    card->SetUserInfo(record);
    card->ShareDeviceList(m_pEditCard->DeviceList());
    AddUserCard(card);
    m_deviceTree->setEnabled(false);
    CDeviceOperations::PostOperationLog(QStringLiteral("User.Add user"), name);
    BackToBrowse();
}

// Saves the form to the account of the active card. The name and the id stay as they are in the
// record, and the user list is not touched.
void CPersonnelManagePage::SaveModifiedOperator()
{
    const QString phone = m_editPhone->text();
    const QString password = m_edPassword->text();
    if (password != m_edPasswordCheck->text()) {
        Warn(Tr("Tip.Please make sure the input password is right!"));
        return;
    }
    CUserInfoXml& record = m_pEditCard->UserInfo();
    // With a blank password the test stops here and the record keeps the password it was loaded
    // with.
    if (!password.isEmpty()
        && !CPasswordCheck::SetPassword(record, OperatorFolders::FolderName(FieldText(record.UserName)), password.toUtf8())) {
        Warn(Tr("Tip.Save user failed!"));
        return;
    }
    std::memset(record.UserPhone, 0, sizeof record.UserPhone);
    std::memset(record.PicturePath, 0, sizeof record.PicturePath);
    CopyFixedText(record.UserPhone, phone.toUtf8().constData());
    CopyFixedText(record.PicturePath, m_strPicPath.toUtf8().constData());
    record.UserPower = RightsFromButtons();
    // The result is kept because the failure branch below must know whether the account file
    // already holds the new values.
    const bool infoSaved = m_pEditCard->SaveUserInfo();
    // A password set here is no longer one from before a renewal of a lost key: the account's
    // first login must not take another.
    if (infoSaved && !password.isEmpty())
        CRenewedKeyAccounts::Forget(OperatorFolders::UserRoot(), OperatorFolders::FolderName(FieldText(record.UserName)));
    // The devices are not written if the account file failed. In that case the active card is left
    // as it is and only the warning appears.
    if (!infoSaved || !m_pEditCard->SaveDevices(false)) {
        if (infoSaved) {
            // userinfo.xml took the change, data.xml did not: the card shows the account as
            // written and the device list (shared with the edit card) as its file still has it.
            m_pActiveCard->SetUserInfo(record);
            const std::shared_ptr<XMLDeviceInfo>& list = m_pEditCard->DeviceList();
            // A list file that cannot be read holds no device the operator could use.
            if (list->LoadFile(list->Path()) != 0)
                list->Clear();
            // The list was reloaded in place, inside the object the card already holds, so the
            // card has to be told to show it again.
            m_pActiveCard->Refresh();
        }
        Warn(Tr("Tip.Save user failed!"));
        return;
    }
    // The browsing card takes over the new values only now, when both files have been written.
    m_pActiveCard->SetUserInfo(record);
    m_pActiveCard->ShareDeviceList(m_pEditCard->DeviceList());
    CDeviceOperations::PostOperationLog(QStringLiteral("User.Edit user"), FieldText(record.UserName));
    BackToBrowse();
}

// Ends a successful save. The tree is locked again because its check marks belong to the account
// being edited, and while browsing there is none.
void CPersonnelManagePage::BackToBrowse()
{
    m_pEditCard->hide();
    m_pCardArea->show();
    SetUIWidget(3);
    m_deviceTree->setEnabled(false);
}

// Returns to browsing without calling a save method. Text left in the form does no harm, since Add
// clears the fields and Modify fills them anew.
void CPersonnelManagePage::slot_OnBtnCancel()
{
    m_pEditCard->hide();
    m_pCardArea->show();
    SetUIWidget(4);
    m_deviceTree->setEnabled(false);
}

void CPersonnelManagePage::slot_OnBtnUpdate() {}

// The result is false when the removal failed; slot_OnBtdDel then warns but does not bring the
// account back.
bool CPersonnelManagePage::RemoveUserDir(const QString& name)
{
    return OperatorFolders::RemoveOperatorFolder(name);
}

// Deletes in stages: the list file, then the store's entry and log tables, then the folder, and
// last the card. Up to the saving of the list file everything can be undone; after it the deletion
// runs to its end.
void CPersonnelManagePage::slot_OnBtdDel()
{
    if (!CheckAdmin())
        return;
    if (!m_pActiveCard) {
        Warn(Tr("Tip.Please select one user!"));
        return;
    }
    const CUserInfoXml& info = m_pActiveCard->UserInfo();
    if (info.UserType == 1) {
        Warn(Tr("Tip.Administrator can't be deleted!"));
        return;
    }
    // Copied out of the card, as is the id below, because info refers into the card and the name
    // is still needed for the log after the card is gone.
    const QString name = FieldText(info.UserName);
    // Cancel is the default button, so pressing Enter at once deletes nothing.
    const auto answer = CPromptService::Instance().Message(
        this, QMessageBox::Warning, Tr("System.Prompt"), Tr("Tip.Are you sure to delete the user :") + name,
        QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel);
    if (answer != QMessageBox::Ok)
        return;
    CDataManager* store = CDataManager::Instance();
    // The list file goes first: while it still names the operator, nothing else is removed
    // (folder, logs, card), and the list in memory stays as the file is.
    CUserListXml* list = store->GetUserList();
    // Serves twice: to undo a failed deletion, and to put the entry back for DeleteUser after the
    // file was saved without it.
    const std::unique_ptr<CUserListXml> before = list->Clone();
    const uint32_t userId = info.UserID;
    if (list->DelUser(userId) != 0 || store->SaveUserList() != 0) {
        list->CopyFrom(before.get());
        Warn(Tr("Tip.Delete user failed!"));
        return;
    }
    // Back in, so that the store drops the operator's log tables as it removes the entry.
    list->CopyFrom(before.get());
    store->DeleteUser(static_cast<int>(userId));
    const bool folderGone = RemoveUserDir(name);
    CUserInfoWidget* card = m_pActiveCard;
    // Cleared before the card goes, so that a later Modify or Delete finds no active card instead
    // of a deleted one.
    m_pActiveCard = nullptr;
    m_pCardColumn->layout()->removeWidget(card);
    // The object is destroyed only when control returns to the event loop; hiding it makes it
    // vanish from the page right away.
    card->deleteLater();
    card->hide();
    // A folder that could not be removed is reported, but the entry is already gone, so the
    // deletion is logged in either case.
    if (!folderGone)
        Warn(Tr("Tip.Delete user failed!"));
    CDeviceOperations::PostOperationLog(QStringLiteral("User.Del user"), name);
}
