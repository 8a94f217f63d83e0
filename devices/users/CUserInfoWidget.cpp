/*
 * Shows one operator account as a foldable card and writes the account and its device list to
 * disk. Refresh carries the data from m_userInfo and m_deviceList into the labels, the table and
 * m_rows. Adding or removing a row leaves m_deviceList alone until SaveDevices rebuilds it from
 * m_rows, so a Refresh in between drops such changes. Both save methods refuse to write unless the
 * logged-in operator is the administrator. Activation of the panel is passed on to the page with
 * the card itself as the argument.
 */
#include "devices/users/CUserInfoWidget.h"

#include "core/lang/CInitLanguage.h"
#include "core/store/CDataManager.h"
#include "core/store/FixedText.h"
#include "core/store/XMLDeviceInfo.h"
#include "devices/users/CPersonnelManagePage.h"
#include "devices/users/OperatorFolders.h"
#include "shell/widgets/CElasticWnd.h"

#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLoggingCategory>
#include <QPixmap>
#include <QSettings>
#include <QTableWidget>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcOperatorCard, "orvane.devices.operators")

namespace {

QString Tr(const char* key) { return CInitLanguage::Instance()->Translate(QString::fromUtf8(key)); }

// Taking the array by reference lets the compiler deduce its size, so a plain pointer, whose field
// size is unknown, does not compile here.
template <size_t N>
QString FieldText(const char (&text)[N])
{
    return QString::fromUtf8(text, static_cast<qsizetype>(FixedTextLength(text)));
}

// Any type other than 2 and 3 is shown as a DVR, unknown values included.
QString DeviceTypeText(int devType)
{
    switch (devType) {
    case 2: return Tr("Dev.IPC");
    case 3: return Tr("Dev.Decoder");
    default: return Tr("Dev.DVR");
    }
}

QLabel* Caption(const char* key, QWidget* parent)
{
    auto* label = new QLabel(Tr(key), parent);
    label->setStyleSheet(QStringLiteral("color:rgb(175, 175, 175)"));
    return label;
}

}  // namespace

CUserInfoWidget::CUserInfoWidget(bool lockExpanded, QWidget* parent)
    : QFrame(parent), m_lockExpanded(lockExpanded), m_deviceList(std::make_shared<XMLDeviceInfo>())
{
    BuildForm();
    // Has to follow BuildForm, which creates m_panel.
    connect(m_panel, &CElasticWnd::sig_activeWidget, this, &CUserInfoWidget::slot_activeWidget);
}

CUserInfoWidget::~CUserInfoWidget() = default;

void CUserInfoWidget::BuildForm()
{
    setObjectName(QStringLiteral("CUserInfoWidget"));
    resize(539, 301);
    // The selector names this object, so the border and background stay on the card. Without it
    // the child widgets would take them over too, and a changed object name would lose the style.
    setStyleSheet(QStringLiteral("QWidget#CUserInfoWidget{\n\tborder:1px solid rgb(176, 176, 176);\n"
                                 "\tborder-radius:6px;\n\tbackground:rgb(241, 242, 243)\n}"));

    m_baseInfoWidget = new QWidget(this);
    m_baseInfoWidget->setObjectName(QStringLiteral("m_baseInfoWidget"));
    m_baseInfoWidget->setMinimumHeight(67);
    m_baseInfoWidget->setMaximumHeight(76);
    auto* grid = new QGridLayout(m_baseInfoWidget);
    m_lbPicture = new QLabel(m_baseInfoWidget);
    m_lbPicture->setObjectName(QStringLiteral("m_lbPicture"));
    m_lbPicture->setFixedSize(67, 67);
    m_lbPicture->setStyleSheet(QStringLiteral("border:3px solid gray"));
    grid->addWidget(m_lbPicture, 0, 0, 3, 1);
    // Puts a caption in the given column and its value label in the next, and stores the label in
    // the member passed by reference. The caption's object name is the value's plus 1, as in
    // m_lbUserName1. Column 0 is taken by the picture across all three rows, so pairs start at
    // column 1.
    const auto pair = [&](const char* key, QLabel*& value, const char* name, int row, int column) {
        QLabel* caption = Caption(key, m_baseInfoWidget);
        caption->setObjectName(QString::fromLatin1(name) + QLatin1Char('1'));
        value = new QLabel(m_baseInfoWidget);
        value->setObjectName(QString::fromLatin1(name));
        grid->addWidget(caption, row, column);
        grid->addWidget(value, row, column + 1);
    };
    pair("User.UserName", m_lbUserName, "m_lbUserName", 0, 1);
    pair("User.Type", m_lbNameType, "m_lbNameType", 0, 3);
    pair("User.Powers", m_lbPower, "m_lbPower", 1, 1);
    pair("User.Phone", m_lbPhone, "m_lbPhone", 2, 1);
    grid->setColumnStretch(4, 1);

    m_tableDevice = new QTableWidget(0, 3, this);
    m_tableDevice->setObjectName(QStringLiteral("m_tableDevice"));
    m_tableDevice->setHorizontalHeaderLabels({Tr("User.Device Name"), Tr("User.Device Ip"), Tr("User.Device Type")});
    m_tableDevice->setColumnWidth(0, 300);
    m_tableDevice->setColumnWidth(1, 300);
    m_tableDevice->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tableDevice->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tableDevice->setAlternatingRowColors(true);
    m_tableDevice->verticalHeader()->hide();
    m_tableDevice->setStyleSheet(QStringLiteral(
        "QTableWidget{alternate-background-color: rgb(223,223,225);background: rgb(239,239,241);}"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_panel = new CElasticWnd(this);
    m_panel->SetSpacing(6);
    m_panel->SetMargin(0);
    m_panel->SetTitleWidget(m_baseInfoWidget);
    m_panel->SetContentWidget(m_tableDevice);
    m_panel->SetExpanded(false);
    m_panel->SetLockExpanded(m_lockExpanded);
    layout->addWidget(m_panel);
}

bool CUserInfoWidget::eventFilter(QObject* watched, QEvent* event) { return QFrame::eventFilter(watched, event); }

// Changes only the stored account; the labels keep their old texts until Refresh runs.
void CUserInfoWidget::SetUserInfo(const CUserInfoXml& info) { m_userInfo.CopyFrom(&info); }

QString CUserInfoWidget::UserTypeText(int userType)
{
    return Tr(userType == 1 ? "User.System manager" : "User.Normal user");
}

QString CUserInfoWidget::RightsText(int userPower)
{
    static const char* const kKeys[8] = {"User.Real Monitor",  "User.Playback",      "User.PTZCtrl",
                                         "User.BackUp",        "User.Device Manage", "User.Decode Manage",
                                         "User.Alarm Link",    "User.E-map"};
    QString text;
    // Bits above 7 are ignored. A value of 19 has bits 0, 1 and 4 set and gives the texts for live
    // view, playback and device management, with a space before the second and a comma before the
    // third.
    for (int bit = 0; bit < 8; ++bit) {
        if (!((static_cast<uint32_t>(userPower) >> bit) & 1u))
            continue;
        if (bit > 0)
            text += bit == 4 ? QStringLiteral(",") : QStringLiteral(" ");
        text += Tr(kKeys[bit]);
    }
    return text;
}

void CUserInfoWidget::Refresh()
{
    // Both the map and the table are emptied, because AddDeviceRow skips every address still in
    // m_rows and the table would otherwise stay blank.
    m_rows.clear();
    m_tableDevice->setRowCount(0);
    m_lbUserName->setText(FieldText(m_userInfo.UserName));
    m_lbPhone->setText(FieldText(m_userInfo.UserPhone));
    m_lbNameType->setText(m_accountFileMissing ? Tr("User.No account file") : UserTypeText(m_userInfo.UserType));
    const QString picture = FieldText(m_userInfo.PicturePath);
    if (!picture.isEmpty()) {
        QPixmap pixmap(picture);
        if (!pixmap.isNull())
            m_lbPicture->setPixmap(pixmap.scaled(m_lbPicture->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
    m_lbPower->setText(RightsText(m_userInfo.UserPower));
    DEVICE_INFO device{};
    for (int r = m_deviceList->GetFirstDevice(&device); r == 0; r = m_deviceList->GetNextDevice(&device)) {
        AddDeviceRow(device);
        // Zeroed before the next read, so that a field the next entry does not fill cannot show
        // the previous device's value.
        device = DEVICE_INFO{};
    }
}

void CUserInfoWidget::AddDeviceRow(DEVICE_INFO device)
{
    const std::string key(device.Adress, FixedTextLength(device.Adress));
    // Rows are unique by address: the first device with an address stays and later ones are
    // dropped.
    if (m_rows.count(key))
        return;
    m_rows.emplace(key, device);
    const int row = m_tableDevice->rowCount();
    m_tableDevice->insertRow(row);
    m_tableDevice->setItem(row, 0, new QTableWidgetItem(FieldText(device.DevName)));
    m_tableDevice->setItem(row, 1, new QTableWidgetItem(FieldText(device.Adress)));
    m_tableDevice->setItem(row, 2, new QTableWidgetItem(DeviceTypeText(device.DevType)));
}

void CUserInfoWidget::RemoveDeviceRow(const QString& address)
{
    // Column 1 holds the address. AddDeviceRow admits an address once, so the search can stop at
    // the first hit; an unknown address changes nothing. The row and its m_rows entry must go
    // together, or SaveDevices would write the device again.
    for (int row = 0; row < m_tableDevice->rowCount(); ++row) {
        const QTableWidgetItem* item = m_tableDevice->item(row, 1);
        if (item && item->text() == address) {
            m_tableDevice->removeRow(row);
            m_rows.erase(address.toStdString());
            return;
        }
    }
}

void CUserInfoWidget::SetPage(CPersonnelManagePage* page)
{
    if (page == m_page)
        return;
    // Drops the old page's connection so that one activation does not reach two pages. m_page is a
    // QPointer and turns null when the page is destroyed, in which case there is nothing to
    // disconnect.
    if (m_page)
        disconnect(this, &CUserInfoWidget::sig_activeWidger, m_page, nullptr);
    m_page = page;
    if (page)
        connect(this, &CUserInfoWidget::sig_activeWidger, page, &CPersonnelManagePage::slot_activeWidger);
}

void CUserInfoWidget::SetAccountFileMissing(bool missing)
{
    m_accountFileMissing = missing;
    Refresh();
}

void CUserInfoWidget::SetExpanded(bool expanded) { m_panel->SetExpanded(expanded); }

// Asks whether the table would show if the panel did, so the answer is right even while the card
// or its tab is hidden.
bool CUserInfoWidget::IsExpanded() const { return m_tableDevice->isVisibleTo(m_panel); }

QString CUserInfoWidget::NameText() const { return m_lbUserName->text(); }
QString CUserInfoWidget::TypeText() const { return m_lbNameType->text(); }
QString CUserInfoWidget::PowerText() const { return m_lbPower->text(); }
QString CUserInfoWidget::PhoneText() const { return m_lbPhone->text(); }
const QPixmap CUserInfoWidget::Picture() const { return m_lbPicture->pixmap(); }

void CUserInfoWidget::slot_activeWidget() { emit sig_activeWidger(this); }

void CUserInfoWidget::slot_SingleDevice(QString strIp, bool bDel)
{
    if (bDel) {
        m_userInfo.DelDevice(strIp.toUtf8().constData());
        RemoveDeviceRow(strIp);
        return;
    }
    // Adding takes the store's current record for the address; an address the store does not know
    // is ignored.
    if (const auto device = CDataManager::Instance()->GetDeviceByAddress(strIp.toUtf8().constData()))
        AddDeviceRow(*device);
}

void CUserInfoWidget::slot_AllDevice(bool, int) {}

bool CUserInfoWidget::SaveUserInfo()
{
    if (!CDataManager::Instance()->IsAdmin()) {
        qCWarning(lcOperatorCard) << "refused to write an account: the operator is not the administrator";
        return false;
    }
    const QString folder = OperatorFolders::FolderOf(FieldText(m_userInfo.UserName));
    // mkpath also succeeds when the folder already exists, so this fails only for a name that
    // gives no folder or a folder that cannot be made.
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        qCWarning(lcOperatorCard) << "no folder for the account" << FieldText(m_userInfo.UserName);
        return false;
    }
    const QString file = folder + QStringLiteral("/userinfo.xml");
    if (m_userInfo.SaveFile(QFile::encodeName(file).constData()) != 0) {
        qCWarning(lcOperatorCard) << "could not write" << file;
        return false;
    }
    // Runs after userinfo.xml is written, so a failure here returns false with the new account
    // file already in place. Without a configuration path the step is skipped and the save still
    // counts as successful.
    if (m_userInfo.UserType == 1) {
        const QString ini = CDataManager::Instance()->ProgramConfigPath();
        if (!ini.isEmpty()) {
            QSettings settings(ini, QSettings::IniFormat);
            settings.setValue(QStringLiteral("Login/PW"), FieldText(m_userInfo.UserPassword));
            // Writes the value out now; without it a write error would not yet show in status().
            settings.sync();
            if (settings.status() != QSettings::NoError) {
                qCWarning(lcOperatorCard) << "could not write" << ini;
                return false;
            }
        }
    }
    return true;
}

bool CUserInfoWidget::SaveDevices(bool toOperatorFolder)
{
    if (!CDataManager::Instance()->IsAdmin()) {
        qCWarning(lcOperatorCard) << "refused to write a device list: the operator is not the administrator";
        return false;
    }
    // The list is rebuilt in the map's order, by address bytes, not in the order of the table.
    // Cards sharing this list get the new content as well.
    m_deviceList->Clear();
    bool ok = true;
    for (auto& [address, device] : m_rows) {
        // AddDevice returns 0 on failure. The remaining devices are still added and saved, but the
        // caller gets false.
        if (m_deviceList->AddDevice(&device) == 0)
            ok = false;
    }
    if (toOperatorFolder) {
        const QString folder = OperatorFolders::FolderOf(FieldText(m_userInfo.UserName));
        if (folder.isEmpty())
            return false;
        m_deviceList->SetPath(folder + QStringLiteral("/data.xml"));
    }
    if (m_deviceList->SaveFile() != 0) {
        qCWarning(lcOperatorCard) << "could not write" << m_deviceList->Path();
        return false;
    }
    return ok;
}

void CUserInfoWidget::ShareDeviceList(std::shared_ptr<XMLDeviceInfo> list)
{
    // Null is replaced because the other methods use m_deviceList without testing it.
    m_deviceList = list ? std::move(list) : std::make_shared<XMLDeviceInfo>();
    Refresh();
}

void CUserInfoWidget::LoadDevices(const QString& path)
{
    LoadDevicesQuiet(path);
    Refresh();
}

// Fills the list without touching the table or m_rows. Call Refresh before SaveDevices, which
// would otherwise overwrite the loaded entries with the old rows.
void CUserInfoWidget::LoadDevicesQuiet(const QString& path) { m_deviceList->LoadFile(path); }
