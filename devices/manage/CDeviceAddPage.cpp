/*
 * Shows the stored devices in a table with a form below it for adding, editing and deleting them;
 * in search mode the form is hidden and the table is given over to search results. SetPageMode
 * picks the mode, empties the form and refills the table. A click on a row copies that device into
 * the locked form, Add or Edit unlocks it, and Save checks the input, builds a DEVICE_INFO and
 * hands it to CDeviceOperations. Between those clicks m_nOperate remembers which change is pending
 * and m_lSelDevID which device was picked.
 */
#include "devices/manage/CDeviceAddPage.h"

#include "core/hub/ProcessCmd.h"
#include "core/lang/CInitLanguage.h"
#include "core/store/CDataManager.h"
#include "core/store/FixedText.h"
#include "devices/manage/CDeviceOperations.h"
#include "devices/manage/DevicePageRows.h"
#include "devices/manage/DeviceTextChecks.h"
#include "devices/manage/CSerialCheck.h"
#include "engine/ddns/CDdnsClient.h"
#include "engine/modules/CConfigureMdl.h"
#include "engine/router/CCommandBus.h"
#include "shell/widgets/CPromptService.h"

#include <QComboBox>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace devicepage;

namespace {

constexpr const char* kDefaultPort = "34567";
// Replaces kDefaultPort when the chosen model is of kDefaultPasswordFactory.
constexpr const char* kDefaultPasswordPort = "6666";
// One width per column, in the same order as kHeaderKeys and the texts in AppendRow. A new column
// has to be added in all three places and in the hard-coded counts of 6. The last width gives way
// to the stretched last section.
constexpr int kColumnWidths[] = {150, 70, 70, 200, 95, 190};
constexpr const char* kHeaderKeys[] = {"Dev.Device Name",      "Dev.Device Model", "Dev.Device Type",
                                       "Dev.Device Domain/IP", "Dev.Device Port",  "Dev.Device MACSerial"};

// Copies UTF-8 text into a fixed field; false (field untouched) when it does not fit whole.
template <size_t N>
bool PutField(char (&field)[N], const QString& text)
{
    // The limit counts UTF-8 bytes, not characters, and keeps one byte for the terminator: a
    // 16-byte field takes at most 15 bytes, so 6 characters of 3 bytes each (18) are refused. An
    // embedded NUL is refused because it would cut the text short for a reader that stops at the
    // terminator.
    const QByteArray bytes = text.toUtf8();
    if (bytes.size() >= static_cast<qsizetype>(N) || bytes.contains('\0'))
        return false;
    // The field may hold an older, longer text when a stored record is edited; clearing it first
    // leaves no tail behind the new one and supplies the terminator.
    std::memset(field, 0, N);
    std::memcpy(field, bytes.constData(), static_cast<size_t>(bytes.size()));
    return true;
}

QToolButton* MakeButton(QWidget* parent, const char* name)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setFixedSize(100, 24);
    return button;
}

}  // namespace

CDeviceAddPage::CDeviceAddPage(QWidget* parent) : QWidget(parent)
{
    // BuildForm creates the widgets that the calls below use, so it has to come first. The
    // connections come last, so that filling the combo boxes in InitForm does not run the slots.
    BuildForm();
    m_nOperate = DEV_OPERATE_NONE;
    SetFormEnabled(false, false);
    m_pSearchTimer = nullptr;
    InitForm();
    m_lSelDevID = 0;
    connect(m_btnAdd, &QToolButton::clicked, this, &CDeviceAddPage::slot_Onadd);
    connect(m_btnDel, &QToolButton::clicked, this, &CDeviceAddPage::slot_Ondel);
    connect(m_btnEdit, &QToolButton::clicked, this, &CDeviceAddPage::slot_Onedit);
    connect(m_btnReset, &QToolButton::clicked, this, &CDeviceAddPage::slot_Onreset);
    connect(m_btnsearch, &QToolButton::clicked, this, &CDeviceAddPage::slot_Onsearch);
    // activated fires for a choice made by the user, not for setCurrentIndex. ShowDeviceInfo can
    // therefore select a model without slot_onCmbDevModel resetting the port and password.
    connect(m_cmbDevModel, &QComboBox::activated, this, &CDeviceAddPage::slot_onCmbDevModel);
    connect(m_tableWidget, &QTableWidget::cellClicked, this, &CDeviceAddPage::slot_OnListSelected);
    // Unlike activated, currentIndexChanged also fires when code changes the index. Methods that
    // set the login type must fill the address, port and serial fields afterwards, because the
    // slot overwrites them.
    connect(m_cmbLoginType, &QComboBox::currentIndexChanged, this, &CDeviceAddPage::slot_OnChangeLoginType);
}

CDeviceAddPage::~CDeviceAddPage() = default;

QString CDeviceAddPage::Tr(const char* key) const { return CInitLanguage::Instance()->Translate(QString::fromUtf8(key)); }

void CDeviceAddPage::Warn(const char* titleKey, const QString& text)
{
    CPromptService::Instance().Message(this, QMessageBox::Warning, Tr(titleKey), text, QMessageBox::Ok);
}

// Turns the outcome of a store change into a yes or no for the caller, after telling the user why
// it was refused. Callers write the operation log after a true result, so a refused change leaves
// no log entry.
bool CDeviceAddPage::ChangeMade(const char* titleKey, DeviceChange outcome)
{
    if (outcome == DeviceChange::Done)
        return true;
    const XMLDeviceInfo& file = CDataManager::Instance()->DeviceFile();
    Warn(titleKey, CDeviceOperations::RefusalText(outcome, file.Path(), file.LastWriteError()));
    return false;
}

void CDeviceAddPage::BuildForm()
{
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);

    m_tableWidget = new QTableWidget(this);
    m_tableWidget->setObjectName(QStringLiteral("m_tableWidget"));
    // Rows are picked by mouse: slot_OnListSelected hangs on cellClicked, and without focus the
    // arrow keys cannot move the current row away from the device shown in the form.
    m_tableWidget->setFocusPolicy(Qt::NoFocus);
    m_tableWidget->setAlternatingRowColors(true);
    m_tableWidget->horizontalHeader()->setHighlightSections(false);
    m_tableWidget->horizontalHeader()->setMinimumSectionSize(27);
    m_tableWidget->horizontalHeader()->setStretchLastSection(true);
    m_tableWidget->verticalHeader()->setDefaultSectionSize(25);
    layout->addWidget(m_tableWidget, 1);

    m_devInfoWidget = new QWidget(this);
    m_devInfoWidget->setObjectName(QStringLiteral("m_devInfoWidget"));
    auto* grid = new QGridLayout(m_devInfoWidget);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setSpacing(8);
    grid->setContentsMargins(15, 5, 15, 5);
    // These three helpers create a widget, store it in the member passed by reference and return
    // it, so that creation and placement fit in one addWidget call.
    auto label = [&](QLabel*& member, const char* name) {
        member = new QLabel(m_devInfoWidget);
        member->setObjectName(QString::fromLatin1(name));
        return member;
    };
    // maxLength counts characters, while the record fields are limited in bytes, so text that fits
    // the edit box can still be refused by PutField on Save.
    auto edit = [&](QLineEdit*& member, const char* name, int maxLength) {
        member = new QLineEdit(m_devInfoWidget);
        member->setObjectName(QString::fromLatin1(name));
        member->setMaxLength(maxLength);
        return member;
    };
    auto combo = [&](QComboBox*& member, const char* name) {
        member = new QComboBox(m_devInfoWidget);
        member->setObjectName(QString::fromLatin1(name));
        member->setMinimumWidth(83);
        return member;
    };
    grid->addWidget(label(labeldevname, "labeldevname"), 0, 0);
    grid->addWidget(edit(m_devName, "m_devName", 16), 0, 1, 1, 3);
    grid->addWidget(label(labelmodel, "labelmodel"), 1, 0);
    grid->addWidget(combo(m_cmbDevModel, "m_cmbDevModel"), 1, 1);
    grid->addWidget(label(labeldevtype, "labeldevtype"), 1, 2);
    grid->addWidget(combo(m_cmbDevType, "m_cmbDevType"), 1, 3);
    grid->addWidget(label(labeldevlogintype, "labeldevlogintype"), 2, 0);
    grid->addWidget(combo(m_cmbLoginType, "m_cmbLoginType"), 2, 1);
    grid->addWidget(label(labemac_serial, "labemac_serial"), 2, 2);
    // This box serves two purposes: it shows the MAC of a device reached by IP or domain and takes
    // the serial number of one reached by serial. slot_OnChangeLoginType switches its label to
    // match.
    grid->addWidget(edit(m_macAdd, "m_macAdd", 32), 2, 3);
    grid->addWidget(label(labeldevip, "labeldevip"), 3, 0);
    grid->addWidget(edit(m_devIp, "m_devIp", 64), 3, 1);
    grid->addWidget(label(labeldevport, "labeldevport"), 3, 2);
    grid->addWidget(edit(m_devPort, "m_devPort", 10), 3, 3);
    grid->addWidget(label(labeldevusername, "labeldevusername"), 4, 0);
    grid->addWidget(edit(m_userName, "m_userName", 64), 4, 1);
    grid->addWidget(label(labeldevpwd, "labeldevpwd"), 4, 2);
    grid->addWidget(edit(m_passWord, "m_passWord", 64), 4, 3);
    m_passWord->setEchoMode(QLineEdit::Password);
    // The validator limits typing, but an unfinished entry such as an empty box can still be read
    // and setText bypasses it, so slot_Onreset checks the range again.
    m_devPort->setValidator(new QIntValidator(1, 65535, m_devPort));
    // Typing a password replaces the armed default password.
    connect(m_passWord, &QLineEdit::textEdited, this, [this] { m_defaultPasswordArmed = false; });
    layout->addWidget(m_devInfoWidget);

    m_btnWidget = new QWidget(this);
    m_btnWidget->setObjectName(QStringLiteral("m_btnWidget"));
    m_btnWidget->setMinimumHeight(36);
    auto* buttons = new QHBoxLayout(m_btnWidget);
    buttons->setSpacing(5);
    buttons->setContentsMargins(0, 0, 20, 0);
    buttons->addStretch(1);
    m_searchBusy = new QWidget(m_btnWidget);
    m_searchBusy->setObjectName(QStringLiteral("m_searchBusy"));
    auto* busyLayout = new QHBoxLayout(m_searchBusy);
    busyLayout->setContentsMargins(0, 0, 0, 0);
    auto* busyText = new QLabel(Tr("Dev.Searching for devices..."), m_searchBusy);
    auto* busyBar = new QProgressBar(m_searchBusy);
    busyBar->setRange(0, 0);  // no known end: the bar moves to and fro
    busyBar->setTextVisible(false);
    busyBar->setFixedSize(100, 12);
    busyLayout->addWidget(busyText);
    busyLayout->addWidget(busyBar);
    m_searchBusy->hide();
    buttons->addWidget(m_searchBusy);
    buttons->addWidget(m_btnsearch = MakeButton(m_btnWidget, "m_btnsearch"));
    buttons->addWidget(m_btnAdd = MakeButton(m_btnWidget, "m_btnAdd"));
    buttons->addWidget(m_btnEdit = MakeButton(m_btnWidget, "m_btnEdit"));
    buttons->addWidget(m_btnDel = MakeButton(m_btnWidget, "m_btnDel"));
    buttons->addWidget(m_btnReset = MakeButton(m_btnWidget, "m_btnReset"));
    layout->addWidget(m_btnWidget);

    m_tableWidget->setStyleSheet(QStringLiteral(
        "QTableWidget{border:1px solid #CCCCCC;alternate-background-color:rgb(223,223,225);"
        "background:rgb(239,239,241);}"));
    m_devInfoWidget->setStyleSheet(QStringLiteral("#m_devInfoWidget{background:rgb(241,242,243);}"));
    m_btnWidget->setStyleSheet(QStringLiteral(
        "#m_btnWidget{border-top:1px solid #CCCCCC;background:qlineargradient(x1:0,y1:0,x2:0,y2:1,"
        "stop:0 rgb(250,250,251),stop:1 rgb(232,233,235));}"));
}

void CDeviceAddPage::InitForm()
{
    m_devIp->clear();
    m_devName->clear();
    m_userName->clear();
    m_passWord->clear();
    m_devPort->clear();
    // The columns must exist before their widths and the header labels are set; InitText at the
    // end supplies the labels.
    m_tableWidget->setColumnCount(6);
    m_tableWidget->setRowCount(0);
    for (int c = 0; c < 6; ++c)
        m_tableWidget->setColumnWidth(c, kColumnWidths[c]);
    m_tableWidget->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tableWidget->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tableWidget->setEditTriggers(QAbstractItemView::NoEditTriggers);
    InitText();
}

void CDeviceAddPage::InitText()
{
    labeldevname->setText(Tr("Dev.Device name:"));
    labelmodel->setText(Tr("Dev.Model:"));
    labeldevtype->setText(Tr("Dev.Device type:"));
    labeldevlogintype->setText(Tr("Dev.Login type:"));
    labemac_serial->setText(Tr("Dev.Device MAC:"));
    labeldevip->setText(Tr("Dev.Device Domain/IP:"));
    labeldevport->setText(Tr("Dev.Device port:"));
    labeldevusername->setText(Tr("Dev.User name:"));
    labeldevpwd->setText(Tr("Dev.PassWord:"));
    m_btnsearch->setText(Tr("Dev.AutoSearch"));
    m_btnAdd->setText(Tr("Dev.Add"));
    m_btnEdit->setText(Tr("Dev.Modify"));
    m_btnDel->setText(Tr("Dev.Delete"));
    m_btnReset->setText(Tr("Dev.Save"));

    m_cmbDevModel->clear();
    CDataManager* store = CDataManager::Instance();
    DEVFAC_INFO fac{};
    // The store hands out the factories one at a time and returns 0 while there is another. The
    // factory number goes along as item data, which Save and findData use instead of the list
    // position.
    for (int r = store->FirstDevFacInfo(&fac); r == 0; r = store->NextDevFacInfo(&fac))
        m_cmbDevModel->addItem(CInitLanguage::Instance()->Translate(FieldText(fac.description)), fac.factory);

    {
        // Clearing and refilling changes the current index; unblocked, that would run
        // slot_OnChangeLoginType and overwrite the port and serial fields.
        const QSignalBlocker block(m_cmbLoginType);
        m_cmbLoginType->clear();
        // The position in this list is used as the login type itself: ShowDeviceInfo passes bIp to
        // setCurrentIndex and Save stores currentIndex as bIp. Each entry must therefore sit at
        // the index equal to its DEVICE_LOGIN constant.
        m_cmbLoginType->addItem(Tr("Dev.IP"), DEVICE_LOGIN_IP);
        m_cmbLoginType->addItem(Tr("Dev.Domain"), DEVICE_LOGIN_DOMAIN);
        m_cmbLoginType->addItem(Tr("Dev.Serial"), DEVICE_LOGIN_DDNS);
    }
    m_cmbLoginType->setCurrentIndex(0);
    QStringList headers;
    for (const char* key : kHeaderKeys)
        headers << Tr(key);
    m_tableWidget->setHorizontalHeaderLabels(headers);
}

void CDeviceAddPage::SetPageMode(int mode)
{
    // Set before the lists are filled, because ShowDevices reads m_nPageMode to decide which
    // devices belong.
    m_nPageMode = mode;
    // The form belongs to the list it was filled from: in another list it would show a device
    // that list does not hold, and a Save still armed there would store it as that list's kind
    // (the type list now offers only this list's types).
    ClearForm();
    // Has to follow ClearForm: a login type change there runs slot_OnChangeLoginType, which
    // enables the address and port again, and this call reads the login type to decide about
    // m_macAdd.
    SetFormEnabled(false, false);
    SetButtonsVisible(mode);
    m_cmbDevType->clear();
    if (mode == DEV_PAGE_ENCODER) {
        m_cmbDevType->addItem(Tr("Dev.DVR"), DEVICE_TYPE_DVR);
        m_cmbDevType->addItem(Tr("Dev.IPC"), DEVICE_TYPE_IPC);
        ShowDevices();
    } else if (mode == DEV_PAGE_DECODER) {
        m_cmbDevType->addItem(Tr("Dev.NVR"), DEVICE_TYPE_DECODER);
        ShowDevices();
    } else {
        ShowSearchResults(-1);
        // The timer pointer starts out null, hence the test before isActive. A search still
        // running when the user comes back to this mode is shown as busy again.
        SetSearching(m_pSearchTimer && m_pSearchTimer->isActive());
    }
}

void CDeviceAddPage::ClearForm()
{
    // Comes first because leaving the serial type runs slot_OnChangeLoginType, which writes the
    // default port; the loop below then empties that box too.
    m_cmbLoginType->setCurrentIndex(DEVICE_LOGIN_IP);
    labeldevip->setText(Tr("Dev.Device Domain/IP:"));
    for (QLineEdit* edit : {m_devName, m_devIp, m_devPort, m_userName, m_passWord, m_macAdd})
        edit->clear();
    m_passWord->setPlaceholderText(QString());
    m_defaultPasswordArmed = false;
    m_btnReset->setEnabled(false);
    m_lSelDevID = 0;
    // Drops a pending add or edit, so a later Save finds DEV_OPERATE_NONE and returns at once.
    if (m_nOperate == DEV_OPERATE_ADD || m_nOperate == DEV_OPERATE_EDIT)
        m_nOperate = DEV_OPERATE_NONE;
}

void CDeviceAddPage::SetButtonsVisible(int mode)
{
    const bool search = mode == DEV_PAGE_SEARCH;
    m_btnDel->setVisible(!search);
    m_btnEdit->setVisible(!search);
    m_btnReset->setVisible(!search);
    m_devInfoWidget->setVisible(!search);
    m_btnsearch->setVisible(search);
    // Only hiding is done here; whether the busy bar shows in search mode is left to SetSearching.
    if (!search)
        m_searchBusy->hide();
    // Add serves every mode: slot_Onadd adds the searched devices in search mode and opens an
    // empty form otherwise.
    m_btnAdd->setVisible(true);
}

// Locks or unlocks the form as a whole. With editing set, the address, device type and login type
// stay locked, which leaves the name, model, port and account open to change. m_macAdd follows the
// login type instead of the enable flag.
void CDeviceAddPage::SetFormEnabled(bool enable, bool editing)
{
    for (QWidget* w : std::initializer_list<QWidget*>{m_devIp, m_devPort, m_devName, m_userName, m_passWord,
                                                     m_cmbDevModel, m_cmbDevType, m_cmbLoginType})
        w->setEnabled(enable);
    m_macAdd->setEnabled(false);
    if (enable && editing) {
        m_devIp->setEnabled(false);
        m_cmbDevType->setEnabled(false);
        m_macAdd->setEnabled(false);
        m_cmbLoginType->setEnabled(false);
    }
    if (m_cmbLoginType->currentIndex() == DEVICE_LOGIN_DDNS)
        m_macAdd->setEnabled(true);
}

void CDeviceAddPage::ClearTable()
{
    if (m_tableWidget->rowCount() > 0) {
        m_tableWidget->clearContents();
        m_tableWidget->setRowCount(0);
    }
}

// Adds a row of display texts. A factory the store does not know gets a fixed fallback name, and a
// type other than IPC, decoder or HVR is shown as DVR. The device ID is not set here; ShowDevices
// attaches it.
void CDeviceAddPage::AppendRow(const DEVICE_INFO& device)
{
    const int row = m_tableWidget->rowCount();
    m_tableWidget->insertRow(row);
    DEVFAC_INFO fac{};
    const QString model = CDataManager::Instance()->GetDevFacInfo(device.DevFac, &fac) == 0
                              ? CInitLanguage::Instance()->Translate(FieldText(fac.description))
                              : Tr("Dev.Zuvi");
    const char* typeKey = device.DevType == DEVICE_TYPE_IPC       ? "Dev.IPC"
                          : device.DevType == DEVICE_TYPE_DECODER ? "Dev.NVR"
                          : device.DevType == DEVICE_TYPE_HVR     ? "Dev.HVR"
                                                                  : "Dev.DVR";
    const QString texts[] = {FieldText(device.DevName), model, Tr(typeKey), FieldText(device.Adress),
                             QString::number(device.Port), FieldText(device.MAC)};
    for (int c = 0; c < 6; ++c)
        m_tableWidget->setItem(row, c, new QTableWidgetItem(texts[c]));
}

void CDeviceAddPage::ShowDevices()
{
    ClearTable();
    for (const CDataManager::DevicePtr& device : CDataManager::Instance()->GetDevices()) {
        const bool decoder = device->DevType == DEVICE_TYPE_DECODER;
        // Skips the devices of the other list. On the encoder page the left side is true, so
        // decoders are skipped; on the decoder page it is false, so everything but decoders is. An
        // HVR thus appears among the encoders.
        if ((m_nPageMode == DEV_PAGE_ENCODER) == decoder)
            continue;
        AppendRow(*device);
        // The first cell carries the device ID, which select, edit and delete read back to find
        // the device.
        m_tableWidget->item(m_tableWidget->rowCount() - 1, 0)->setData(kIdRole, qlonglong(device->ID));
    }
}

void CDeviceAddPage::slot_OnListSelected(int row, int)
{
    if (m_nPageMode == DEV_PAGE_SEARCH)
        return;
    // A click on a row gives up an unfinished add or edit: the form is locked and Save disabled
    // before the fields are overwritten with the clicked device.
    SetFormEnabled(false, false);
    m_btnReset->setEnabled(false);
    const QTableWidgetItem* item = m_tableWidget->item(row, 0);
    if (!item)
        return;
    m_lSelDevID = static_cast<long>(item->data(kIdRole).toLongLong());
    ShowDeviceInfo(m_lSelDevID);
}

void CDeviceAddPage::ShowDeviceInfo(long deviceId)
{
    const CDataManager::DevicePtr device = CDataManager::Instance()->GetDevice(static_cast<int>(deviceId));
    if (!device)
        return;
    // Must come before the other fields: a changed index runs slot_OnChangeLoginType, which clears
    // m_macAdd, rewrites the port and sets the general address label.
    m_cmbLoginType->setCurrentIndex(device->bIp);
    labeldevip->setText(Tr(device->bIp == DEVICE_LOGIN_DOMAIN ? "Dev.Device Domain:"
                           : device->bIp == DEVICE_LOGIN_DDNS ? "Dev.Device Serial Num:"
                                                              : "Dev.Device IP:"));
    // For a serial device Adress holds the serial, so it is not shown as an address; m_macAdd
    // shows it from the MAC field, where Save puts it as well.
    m_devIp->setText(device->bIp == DEVICE_LOGIN_DDNS ? QString() : FieldText(device->Adress));
    m_devPort->setText(QString::number(device->Port));
    m_devName->setText(FieldText(device->DevName));
    m_userName->setText(FieldText(device->UserName));
    // The stored password stays in the store: an empty field keeps it on Save.
    m_passWord->clear();
    m_passWord->setPlaceholderText(FixedTextLength(device->PassWord) > 0 ? Tr("Dev.Unchanged") : QString());
    m_defaultPasswordArmed = false;
    m_macAdd->setText(FieldText(device->MAC));
    // A factory that is not in the list gives -1, which leaves no model selected; Save then keeps
    // the stored one.
    m_cmbDevModel->setCurrentIndex(m_cmbDevModel->findData(device->DevFac));
    SelectDeviceType(device->DevType);
    // The login type change above may have enabled these boxes again after slot_OnListSelected
    // locked the form.
    m_devIp->setEnabled(false);
    m_devPort->setEnabled(false);
    m_macAdd->setEnabled(false);
}

// A type the current list does not offer gives -1 and clears the selection. With an HVR on the
// encoder page, which offers DVR and IPC, Save reads type -1 and keeps the stored HVR.
void CDeviceAddPage::SelectDeviceType(int type) { m_cmbDevType->setCurrentIndex(m_cmbDevType->findData(type)); }

// Switches the form between address and serial entry. IP and domain are treated alike, so going
// from one to the other also clears m_macAdd and puts the port back to the default.
void CDeviceAddPage::slot_OnChangeLoginType(int nIndex)
{
    const bool serial = nIndex == DEVICE_LOGIN_DDNS;
    if (!serial) {
        labemac_serial->setText(Tr("Dev.Device MAC:"));
        m_macAdd->setEnabled(false);
        m_macAdd->clear();
        m_devIp->setEnabled(true);
        m_devPort->setEnabled(true);
        m_devPort->setText(QString::fromLatin1(kDefaultPort));
        labeldevip->setText(Tr("Dev.Device Domain/IP:"));
    } else {
        labemac_serial->setText(Tr("Dev.Device Serial Num:"));
        m_macAdd->setEnabled(true);
        m_devIp->setEnabled(false);
        m_devPort->setEnabled(false);
        m_devPort->clear();
        // A serial device is reached through the dynamic-DNS answer, never a typed address.
        m_devIp->clear();
    }
    for (QWidget* w : std::initializer_list<QWidget*>{m_devIp, m_devPort, labeldevip, labeldevport})
        w->setVisible(!serial);
}

void CDeviceAddPage::slot_onCmbDevModel(int nIndex)
{
    // Undoes the lock that an earlier choice of factory 1 may have left; the port and password are
    // likewise reset before the factory's own settings are applied.
    m_cmbDevType->setEnabled(true);
    m_passWord->clear();
    m_passWord->setPlaceholderText(QString());
    m_defaultPasswordArmed = false;
    m_devPort->setText(QString::fromLatin1(kDefaultPort));
    const int factory = m_cmbDevModel->itemData(nIndex).toInt();
    if (factory == 1) {
        SelectDeviceType(DEVICE_TYPE_IPC);
        m_cmbDevType->setEnabled(false);
    } else if (factory == kDefaultPasswordFactory) {
        SelectDeviceType(DEVICE_TYPE_IPC);
        // The password itself is not put in the box: the flag makes Save fetch it, and the
        // placeholder tells the user. The clear above does not disarm it, since textEdited fires
        // for typing and not for changes made by code.
        m_defaultPasswordArmed = true;
        m_passWord->setPlaceholderText(Tr("Dev.Default password"));
        m_devPort->setText(QString::fromLatin1(kDefaultPasswordPort));
    }
}

void CDeviceAddPage::slot_Onadd()
{
    if (m_nPageMode == DEV_PAGE_SEARCH) {
        AddSearchedDevices();
        return;
    }
    SetFormEnabled(true, false);
    m_btnReset->setEnabled(true);
    // Unlocking comes before this switch, so that slot_OnChangeLoginType has the last word when
    // the form was on serial: it shows the address and port again and locks m_macAdd.
    m_cmbLoginType->setCurrentIndex(DEVICE_LOGIN_IP);
    m_devIp->clear();
    m_devName->clear();
    m_passWord->clear();
    m_passWord->setPlaceholderText(QString());
    m_defaultPasswordArmed = false;
    m_macAdd->clear();
    m_userName->setText(QStringLiteral("admin"));
    m_devPort->setText(QString::fromLatin1(kDefaultPort));
    // Tells slot_Onreset to create a record; the ID of a row clicked earlier is ignored there.
    m_nOperate = DEV_OPERATE_ADD;
}

void CDeviceAddPage::slot_Onedit()
{
    const int row = m_tableWidget->currentRow();
    const QTableWidgetItem* item = row >= 0 ? m_tableWidget->item(row, 0) : nullptr;
    if (!item) {
        Warn("System.Prompt", Tr("Tip.Please select a device!"));
        return;
    }
    const int id = static_cast<int>(item->data(kIdRole).toLongLong());
    const int state = CDataManager::Instance()->GetDeviceState(id);
    // A device still in the store can be edited when it is logged out or its connection is lost;
    // in other states the user has to log it out first.
    if (CDataManager::Instance()->GetDevice(id) && state != DEVICE_STATE_LOGGED_OUT &&
        state != DEVICE_STATE_CONNECTION_LOST) {
        Warn("System.Prompt", Tr("Tip.Make sure the device is loginout!"));
        return;
    }
    SetFormEnabled(true, true);
    m_btnReset->setEnabled(true);
    m_nOperate = DEV_OPERATE_EDIT;
}

// Handles the Save button. The input is checked first, then a record is built as a local copy and
// handed to the store. A failed check or a refused change returns early with the form open and
// m_nOperate unchanged, so the user can correct the input and press Save again.
void CDeviceAddPage::slot_Onreset()
{
    if (m_nOperate == DEV_OPERATE_NONE)
        return;
    const char* title = "Dev.Dev manage";
    const QString name = m_devName->text();
    const QString address = m_devIp->text();
    const QString serial = m_macAdd->text();
    const QString portText = m_devPort->text();
    const QString user = m_userName->text();
    const QString password = m_passWord->text();
    const int loginType = m_cmbLoginType->currentIndex();
    int port = 0;

    if (loginType == DEVICE_LOGIN_IP || loginType == DEVICE_LOGIN_DOMAIN) {
        if (address.isEmpty() || address.toUtf8().size() > 255 || !IsValidDeviceAddress(address)) {
            Warn(title, Tr("Tip.DomainName or Ip address error"));
            return;
        }
        if (portText.isEmpty()) {
            Warn(title, Tr("Tip.Port cann't be null"));
            return;
        }
        bool ok = false;
        port = portText.toInt(&ok);
        if (!ok || port < 1 || port > 65535) {
            Warn(title, Tr("Tip.Port must be from 1 to 65535"));
            return;
        }
    } else {
        if (serial.isEmpty()) {
            Warn(title, Tr("Tip.Serial Num cann't be null"));
            return;
        }
        if (!IsValidSerial(serial)) {
            Warn(title, Tr("Tip.Serial Num error"));
            return;
        }
        // The serial is looked up for a new device; an edit passes with the format check above.
        // Run can outlast the click, which is why the form texts were read into locals beforehand.
        if (m_nOperate == DEV_OPERATE_ADD) {
            int code = 0;
            const CSerialCheck::Outcome checked = CSerialCheck::Run(this, serial, &code);
            if (checked == CSerialCheck::Outcome::Cancelled)
                return;  // the operator gave up waiting: nothing is saved, the form stays
            if (checked == CSerialCheck::Outcome::Refused) {
                Warn(title, CInitLanguage::Instance()->Translate(QStringLiteral("Tip.Verify:") + CDdnsClient::ErrorText(code)));
                return;
            }
        }
    }
    if (name.isEmpty()) {
        Warn(title, Tr("Tip.Name cann't be null"));
        return;
    }

    // -1 stands for no selection, as after a findData that found nothing, and keeps it apart from
    // a real value of 0.
    const int type = m_cmbDevType->currentData().isValid() ? m_cmbDevType->currentData().toInt() : -1;
    const int factory = m_cmbDevModel->currentData().isValid() ? m_cmbDevModel->currentData().toInt() : -1;

    DEVICE_INFO record{};
    CDataManager* store = CDataManager::Instance();
    if (m_nOperate == DEV_OPERATE_EDIT) {
        const CDataManager::DevicePtr stored = store->GetDevice(static_cast<int>(m_lSelDevID));
        if (!stored)
            return;
        // An edit starts from the stored record, so fields the form does not show keep their
        // values; an add starts from zeros.
        record = *stored;
    }
    QString storedPassword = FieldText(record.PassWord);
    // A typed password wins, then the armed default. With neither, an edit keeps the stored
    // password and a new device gets an empty one.
    if (!password.isEmpty())
        storedPassword = password;
    else if (m_defaultPasswordArmed) {
        QByteArray defaultUser;
        QByteArray defaultPassword;
        CConfigureMdl::DefaultSearchAccount(&defaultUser, &defaultPassword);
        storedPassword = QString::fromUtf8(defaultPassword);
    } else if (m_nOperate != DEV_OPERATE_EDIT)
        storedPassword.clear();
    // A serial device is stored under its serial, which the store keeps unique.
    const QString storedAddress = loginType == DEVICE_LOGIN_DDNS ? serial : address;
    // The chain stops at the first text that does not fit. Fields already written do no harm,
    // because record is a local copy that is dropped on return.
    if (!PutField(record.DevName, name) || !PutField(record.Adress, storedAddress) || !PutField(record.MAC, serial) ||
        !PutField(record.UserName, user) || !PutField(record.PassWord, storedPassword)) {
        Warn(title, Tr("Tip.The text is too long!"));
        return;
    }
    record.Port = loginType == DEVICE_LOGIN_DDNS ? 0 : port;
    // Without a chosen entry the device keeps what it had (an edit) or waits for its login to
    // report its type; the factory falls back to the first described one.
    if (type >= 0)
        record.DevType = type;
    else if (m_nOperate != DEV_OPERATE_EDIT)
        record.DevType = m_nPageMode == DEV_PAGE_DECODER ? DEVICE_TYPE_DECODER : DEVICE_TYPE_DVR;
    // A new device without a chosen model keeps the 0 it was initialised with.
    if (factory >= 0)
        record.DevFac = factory;
    record.bIp = loginType;
    record.ID = static_cast<int32_t>(m_lSelDevID);

    const QString logDetail = loginType == DEVICE_LOGIN_DDNS ? QString() : address;
    if (m_nOperate == DEV_OPERATE_ADD) {
        record.ID = 0;
        if (!ChangeMade(title, CDeviceOperations::AddDevice(record)))
            return;
        CDeviceOperations::PostOperationLog(QStringLiteral("Tip.Add device,Ip:"), logDetail);
    } else if (m_nOperate == DEV_OPERATE_EDIT) {
        // Checked again because the device may have logged in since slot_Onedit allowed the edit.
        const int state = store->GetDeviceState(static_cast<int>(m_lSelDevID));
        if (state != DEVICE_STATE_LOGGED_OUT && state != DEVICE_STATE_CONNECTION_LOST) {
            Warn(title, Tr("Tip.Please make sure the device is login out!"));
            return;
        }
        if (!ChangeMade(title, CDeviceOperations::UpdateDevice(record)))
            return;
        CDeviceOperations::PostOperationLog(QStringLiteral("Tip.Edit device,Ip:"), logDetail);
    }
    SetFormEnabled(false, false);
    m_btnReset->setEnabled(false);
    ShowDevices();
    // Neither add nor edit, so no store change is pending until one of those buttons is pressed
    // again.
    m_nOperate = DEV_OPERATE_SAVED;
}

void CDeviceAddPage::slot_Ondel()
{
    // Pressing Delete locks the form even if the user then cancels, so an unfinished add or edit
    // cannot be saved afterwards.
    SetFormEnabled(false, false);
    m_btnReset->setEnabled(false);
    const int row = m_tableWidget->currentRow();
    const QTableWidgetItem* item = row >= 0 ? m_tableWidget->item(row, 0) : nullptr;
    if (!item) {
        Warn("System.Prompt", Tr("Tip.Please select a device!"));
        return;
    }
    const int id = static_cast<int>(item->data(kIdRole).toLongLong());
    const QMessageBox::StandardButton answer =
        CPromptService::Instance().Message(this, QMessageBox::Information, Tr("System.Prompt"),
                                           Tr("Tip.Are you sure to delete the device!"),
                                           QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok);
    if (answer == QMessageBox::Ok) {
        CDataManager* store = CDataManager::Instance();
        // Looked up after the prompt, since the device may have gone or logged in while the
        // question was open. If it has gone, the list is just redrawn. The log line reads the
        // address through this pointer after the delete.
        if (const CDataManager::DevicePtr device = store->GetDevice(id)) {
            const int state = store->GetDeviceState(id);
            if (state != DEVICE_STATE_LOGGED_OUT && state != DEVICE_STATE_CONNECTION_LOST) {
                Warn("System.Prompt", Tr("Tip.Make sure the device is loginout!"));
                return;
            }
            if (ChangeMade("System.Prompt", CDeviceOperations::DeleteDevice(*device)))
                CDeviceOperations::PostOperationLog(QStringLiteral("Tip.Del device,Ip:"), FieldText(device->Adress));
        }
    }
    ShowDevices();
    m_nOperate = DEV_OPERATE_DELETE;
}
