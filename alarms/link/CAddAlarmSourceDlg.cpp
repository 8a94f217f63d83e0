/*
 * Builds a small dialog that picks an alarm source, and checks the pick against the shared
 * configuration before it closes. Choosing a device refills the channel list, where each entry
 * carries its kind as item data. OK turns the two list positions into a device ID, a kind and a
 * channel counted from zero within that kind. The caller should read these results only after the
 * dialog was accepted, since they are written before the duplicate check.
 */
#include "alarms/link/CAddAlarmSourceDlg.h"

#include "core/lang/CInitLanguage.h"
#include "core/store/CDataManager.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Keys must be plain Latin-1 text; the displayed string comes from the current language.
QString Tr(const char* key)
{
    return CInitLanguage::Instance()->Translate(QString::fromLatin1(key));
}

QToolButton* NewButton(const char* name, const char* key, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(Tr(key));
    button->setFixedHeight(20);
    button->setMaximumWidth(76);
    return button;
}

}  // namespace

// The signals are connected last, so filling the device list and clearing its selection do not run
// slot_DeviceChanged while the dialog is being built.
CAddAlarmSourceDlg::CAddAlarmSourceDlg(QWidget* parent) : CTitleDialog(parent)
{
    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("CAddAlarmSourceDlg"));
    frame->resize(279, 120);
    frame->setMinimumHeight(90);
    frame->setMaximumHeight(200);
    frame->setStyleSheet(QStringLiteral(
        "QFrame#CAddAlarmSourceDlg{background:qlineargradient(x1:0,y1:0,x2:0,y2:1,"
        "stop:0 rgba(253,253,253,255),stop:1 rgba(230,230,230,255));}"));
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(2, 2, 2, 2);
    auto* grid = new QGridLayout;
    auto* deviceLabel = new QLabel(Tr("Alarm.Device name"), frame);
    deviceLabel->setObjectName(QStringLiteral("m_lbDevice"));
    m_cmbDevice = new QComboBox(frame);
    m_cmbDevice->setObjectName(QStringLiteral("m_cmbDevice"));
    m_cmbDevice->setMinimumWidth(100);
    m_cmbDevice->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* channelLabel = new QLabel(Tr("Alarm.ChannelNo"), frame);
    channelLabel->setObjectName(QStringLiteral("m_lbChannel"));
    m_cmbChannel = new QComboBox(frame);
    m_cmbChannel->setObjectName(QStringLiteral("m_cmbChannel"));
    m_cmbChannel->setMaximumWidth(1000);
    grid->addWidget(deviceLabel, 0, 0);
    grid->addWidget(m_cmbDevice, 0, 1);
    grid->addWidget(channelLabel, 1, 0);
    grid->addWidget(m_cmbChannel, 1, 1);
    layout->addLayout(grid);
    // Stays hidden until ShowMessage has something to say; being disabled only gives it the greyed
    // look.
    m_lbMessages = new QLabel(frame);
    m_lbMessages->setObjectName(QStringLiteral("m_lbMessages"));
    m_lbMessages->setEnabled(false);
    m_lbMessages->hide();
    layout->addWidget(m_lbMessages);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_btnOk = NewButton("m_btnOk", "Alarm.OK", frame);
    m_btnCancel = NewButton("m_btnCancel", "Alarm.Cancel", frame);
    buttons->addWidget(m_btnOk);
    buttons->addWidget(m_btnCancel);
    layout->addLayout(buttons);
    ContentLayout()->addWidget(frame);
    SetTitle(Tr("Alarm.Add Alarmlink Source"));

    CDataManager* store = CDataManager::Instance();
    // The ID travels as item data, so later lookups do not depend on the order of the list or on
    // device names being unique.
    for (const CDataManager::DevicePtr& d : store->GetDevices())
        m_cmbDevice->addItem(QString::fromUtf8(d->DevName), static_cast<qlonglong>(d->ID));
    // Adding the first item selects it. Clearing that makes the user choose, and slot_onOk refuses
    // while nothing is chosen.
    m_cmbDevice->setCurrentIndex(-1);

    connect(m_cmbDevice, &QComboBox::currentIndexChanged, this, &CAddAlarmSourceDlg::slot_DeviceChanged);
    connect(m_btnOk, &QToolButton::clicked, this, &CAddAlarmSourceDlg::slot_onOk);
    connect(m_btnCancel, &QToolButton::clicked, this, &CAddAlarmSourceDlg::reject);
}

CAddAlarmSourceDlg::~CAddAlarmSourceDlg() = default;

// Rebuilds the channel list for the chosen device. With no selection, or a device that has left
// the store, the list stays empty and OK cannot pass.
void CAddAlarmSourceDlg::slot_DeviceChanged(int nIndex)
{
    m_cmbChannel->clear();
    if (nIndex < 0)
        return;
    const CDataManager::DevicePtr device = CDataManager::Instance()->GetDevice(m_cmbDevice->itemData(nIndex).toInt());
    if (!device)
        return;
    // Video channels come first and alarm inputs after them, and slot_onOk relies on this order.
    // With 4 video channels and 2 alarm inputs, positions 0 to 3 are video (data 0) and 4 to 5 are
    // inputs (data 1).
    for (int c = 1; c <= device->TotalChannel; ++c)
        m_cmbChannel->addItem(QStringLiteral("%1%2").arg(Tr("Alarm.Channel")).arg(c), 0);
    for (int c = 1; c <= device->AlarmChannel; ++c)
        m_cmbChannel->addItem(QStringLiteral("%1%2").arg(Tr("Alarm.Alarm Channel")).arg(c), 1);
    // As with the device, no channel is preselected.
    m_cmbChannel->setCurrentIndex(-1);
}

void CAddAlarmSourceDlg::ShowMessage(const char* key)
{
    m_lbMessages->setText(Tr("System.Prompt") + QStringLiteral(":") + Tr(key));
    m_lbMessages->show();
}

// Checks the choice and stores it in the public fields. Each refusal shows its message and returns
// without accept(), which leaves the dialog open for another try.
void CAddAlarmSourceDlg::slot_onOk()
{
    const int deviceIndex = m_cmbDevice->currentIndex();
    const int channelIndex = m_cmbChannel->currentIndex();
    m_nChannel = 0;
    if (deviceIndex < 0 || channelIndex < 0) {
        ShowMessage("Tip.Please select the device and channel!");
        return;
    }
    m_lDevID = static_cast<long>(m_cmbDevice->itemData(deviceIndex).toLongLong());
    m_nChannelType = m_cmbChannel->itemData(channelIndex).toInt();
    m_nChannel = channelIndex;
    // Alarm inputs follow the video channels in the list, so their number is the position less the
    // video count: position 5 on a device with 4 video channels is input 1, counted from zero.
    if (m_nChannelType == 1) {
        const CDataManager::DevicePtr device = CDataManager::Instance()->GetDevice(static_cast<int>(m_lDevID));
        m_nChannel = channelIndex - (device ? device->TotalChannel : 0);
    }
    CDataManager* store = CDataManager::Instance();
    // The lock covers just the lookup and is released before either outcome, so it is not held
    // while the message is shown or the dialog closes.
    store->Lock();
    const bool exists = store->HasAlarmLink(static_cast<int>(m_lDevID), m_nChannel, m_nChannelType);
    store->Unlock();
    if (exists) {
        ShowMessage("Tip.The alarm source is exist,please choose another source!");
        return;
    }
    accept();
}
