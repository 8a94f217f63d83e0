// The TV-wall page's tour sources: channels dropped on an output's tour list, and the source
// form opened by a double-click, which stores only what the operator changed in it.
#include "settings/tvwall/CTVWallPage.h"

#include "core/lang/CInitLanguage.h"
#include "core/store/CDataManager.h"
#include "core/store/FixedText.h"
#include "liveview/tour/CMyTreeForChTour.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QStackedWidget>

#include <algorithm>
#include <iterator>
#include <cstring>

namespace {

// The flag must match how the field is stored: an entry's szName is UTF-8, while its address and
// account fields are written as Latin-1.
QString FieldText(const char* field, size_t size, bool utf8)
{
    const auto length = static_cast<qsizetype>(strnlen(field, size));
    return utf8 ? QString::fromUtf8(field, length) : QString::fromLatin1(field, length);
}

// Latin-1 text into a fixed field: cut to the field less one byte, zero behind.
template <size_t N>
void PutLatin1(char (&field)[N], const QString& text)
{
    // The field is zeroed first and at most N - 1 bytes are copied, so a terminator always
    // remains: 40 characters put into szUserName, which has 32 bytes, keep the first 31.
    const QByteArray bytes = text.toLatin1();
    std::memset(field, 0, N);
    std::memcpy(field, bytes.constData(), std::min<size_t>(static_cast<size_t>(bytes.size()), N - 1));
}

// Zeroing first leaves no tail of a longer old name behind the new one; the record is later sent
// with all its bytes.
template <size_t N>
void PutUtf8(char (&field)[N], const QString& text)
{
    std::memset(field, 0, N);
    CopyFixedText(field, text.toUtf8().constData());
}

// The masked address field reads "..." when empty.
QString AddressText(const QLineEdit* edit)
{
    // Blanks go first, so unfilled places of the mask neither hide the "..." nor become part of an
    // address.
    const QString text = edit->text().remove(QLatin1Char(' '));
    return text == QLatin1String("...") ? QString() : text;
}

// How much of an entry the source form fills in. With None only the type is selected and the other
// fields stay blank.
enum class Shown { All, AddressAndChannel, None };

// Takes the decoder's type number, not the list position; the two differ, for instance type 3
// stands at position 1.
Shown FieldsShown(int devType)
{
    switch (devType) {
    case 0:
    case 3:
        return Shown::All;
    case 7:
    case 8:
        return Shown::AddressAndChannel;
    default:
        return Shown::None;
    }
}

}  // namespace

// Several numbers can share one position: 5 and 6 both show at 3, 7 and 8 both at 4. A number up
// to 9 without a case of its own is its own position, such as 2 or 9, while 10 gives -1.
int CTVWallPage::TypePosition(int devType)
{
    switch (devType) {
    case 0: return 0;
    case 3: return 1;
    case 5: case 6: return 3;
    case 7: case 8: return 4;
    case 11: return 6;
    case 12: return 7;
    case 13: return 8;
    case 14: return 9;
    default: return devType >= 0 && devType <= 9 ? devType : -1;
    }
}

// Where numbers share a position only one can come back: position 3 gives 6, never 5. The type is
// therefore stored only when the operator changes it, so an untouched 5 stays 5.
int CTVWallPage::TypeValue(int position)
{
    // The number that shows as the chosen item again when the decoder reports it back. No
    // number shows as "NCPT_BELL" (5 shows as "RtspSony"); it keeps its list position.
    static constexpr int kValues[] = {0, 3, 2, 6, 8, 5, 11, 12, 13, 14};
    return position >= 0 && position < static_cast<int>(std::size(kValues)) ? kValues[position] : position;
}

void CTVWallPage::ResetSourceForm()
{
    m_cbDevType->setCurrentIndex(0);
    m_leCfgName->clear();
    m_leIP->clear();
    m_lePort->clear();
    m_lePreset->clear();
    m_leUserName->clear();
    m_lePassword->clear();
    m_cbRmChannel->clear();
    m_cbRmChannel->setEditText(QString());
    m_cbStreamType->setCurrentIndex(0);
    m_cbProtocol->setCurrentIndex(0);
    m_presetEnable->setChecked(false);
}

// Used both when the form opens and when it is confirmed, so both sides of the comparison are read
// in the same way and only real edits differ. The password is left out, because any text in its
// field counts as a change.
CTVWallPage::ShownSource CTVWallPage::CurrentSourceForm() const
{
    ShownSource s;
    s.typePosition = m_cbDevType->currentIndex();
    s.name = m_leCfgName->text();
    s.address = AddressText(m_leIP);
    s.port = m_lePort->text();
    s.channelText = m_cbRmChannel->currentText();
    s.channelPosition = m_cbRmChannel->currentIndex();
    s.stream = m_cbStreamType->currentIndex();
    s.protocol = m_cbProtocol->currentIndex();
    s.presetEnabled = m_presetEnable->isChecked();
    s.preset = m_lePreset->text();
    s.user = m_leUserName->text();
    return s;
}

// Puts the channel into the first entry that is not enabled, within the count the decoder offers;
// if all are enabled, nothing changes. Only the page's record is altered, and the decoder gets it
// with Apply.
void CTVWallPage::onDropEvent(const Tree_Item_Node& node)
{
    if (node.nType != TREE_NODE_CHANNEL || node.nChannel < 0)
        return;
    CDataManager::DevicePtr device = CDataManager::Instance()->GetDevice(node.lDevID);
    if (!device)
        return;
    DECODER_CHANNEL_CFG& cfg = Current();
    const int count = std::clamp(cfg.nEntryCount, 0, kDecoderTourEntries);
    for (int j = 0; j < count; ++j) {
        DIGI_TOUR_ENTRY& entry = cfg.stEntry[j];
        // A source that was only unticked counts as free too, and a drop replaces its address,
        // account and name.
        if (entry.bEnable != 0)
            continue;
        const QString address = FieldText(device->Adress, sizeof device->Adress, true);
        entry.bEnable = 1;
        entry.nPreset = 0;
        entry.nStreamType = 0;
        entry.nRemoteChannel = node.nChannel;
        entry.nPort = device->Port;
        PutLatin1(entry.szAddress, address);
        // The account goes to the decoder, which logs in to the source with it.
        PutLatin1(entry.szUserName, FieldText(device->UserName, sizeof device->UserName, true));
        PutLatin1(entry.szPassword, FieldText(device->PassWord, sizeof device->PassWord, true));
        entry.nDevType = 0;
        // The default name counts the channel from 1, so nChannel 4 ends in ":5".
        PutUtf8(entry.szName, QStringLiteral("%1:%2").arg(address).arg(node.nChannel + 1));
        if (QTreeWidgetItem* row = m_treeChannelList->topLevelItem(j)) {
            // Read back from the record, so the row shows the name as it was stored.
            row->setText(1, FieldText(entry.szName, sizeof entry.szName, true));
            row->setCheckState(0, Qt::Checked);
        }
        return;
    }
}

// Copies the tick instead of flipping the flag, so a click that leaves the box alone changes
// nothing. An item that is not a top-level row has index -1 and is ignored.
void CTVWallPage::OnTreeItemClicked(QTreeWidgetItem* item, int)
{
    const int row = m_treeChannelList->indexOfTopLevelItem(item);
    if (row < 0 || row >= std::clamp(Current().nEntryCount, 0, kDecoderTourEntries))
        return;
    Current().stEntry[row].bEnable = item->checkState(0) == Qt::Checked ? 1 : 0;
}

// Opens the source form for the entry with the row's number. Fields the type does not show stay
// blank in m_shown as well, so confirming the form leaves their stored values alone.
void CTVWallPage::onRomoteChannelModeUI(const QModelIndex& index)
{
    const int row = index.row();
    if (row < 0 || row >= std::clamp(Current().nEntryCount, 0, kDecoderTourEntries))
        return;
    ResetSourceForm();
    m_curEntry = row;
    const DIGI_TOUR_ENTRY& entry = Current().stEntry[row];
    const QString address = FieldText(entry.szAddress, sizeof entry.szAddress, false);
    // A device known under this address supplies the number of channels to list; without one the
    // channel number is put in as text.
    CDataManager::DevicePtr device = CDataManager::Instance()->GetDeviceByAddress(address.toUtf8().constData());
    m_cbDevType->setCurrentIndex(TypePosition(entry.nDevType));
    const Shown shown = FieldsShown(entry.nDevType);
    if (shown == Shown::All) {
        m_leCfgName->setText(FieldText(entry.szName, sizeof entry.szName, true));
        m_leIP->setText(address);
        m_lePort->setText(QString::number(entry.nPort));
        if (device) {
            for (int c = 1; c <= std::clamp(device->TotalChannel, 0, 256); ++c)
                m_cbRmChannel->addItem(QString::number(c));
            // Item positions count from 0, as nRemoteChannel does. Channel 7 of a device listing 4
            // channels shows as no choice and is kept unless the operator picks another.
            m_cbRmChannel->setCurrentIndex(entry.nRemoteChannel < m_cbRmChannel->count() ? entry.nRemoteChannel : -1);
        } else {
            m_cbRmChannel->setEditText(QString::number(entry.nRemoteChannel + 1));
        }
        // Any other stream or protocol number also shows as item 0, but is kept as long as the
        // operator does not change the list.
        m_cbStreamType->setCurrentIndex(entry.nStreamType == 1 ? 1 : 0);
        m_cbProtocol->setCurrentIndex(entry.nProtocol == 1 ? 1 : 0);
        m_presetEnable->setChecked(entry.bPresetEnable != 0);
        m_lePreset->setText(QString::number(entry.nPreset));
        m_leUserName->setText(FieldText(entry.szUserName, sizeof entry.szUserName, false));
        // The password stays with the decoder: an empty field keeps it.
    } else if (shown == Shown::AddressAndChannel) {
        m_leIP->setText(address);
        m_cbRmChannel->setEditText(QString::number(entry.nRemoteChannel + 1));
    }
    // Must come after the last field is filled, or the filling itself would later count as the
    // operator's edits.
    m_shown = CurrentSourceForm();
    rightStack->setCurrentIndex(1);
}

// Writes the changed fields into the page's record and returns to the output page; nothing is sent
// to the decoder until Apply.
void CTVWallPage::on_m_determineBtn_clicked()
{
    if (m_curEntry < 0 || m_curEntry >= kDecoderTourEntries) {
        rightStack->setCurrentIndex(0);
        return;
    }
    DIGI_TOUR_ENTRY& entry = Current().stEntry[m_curEntry];
    const ShownSource now = CurrentSourceForm();
    if (now.typePosition != m_shown.typePosition && now.typePosition >= 0)
        entry.nDevType = TypeValue(now.typePosition);
    if (now.name != m_shown.name)
        PutUtf8(entry.szName, now.name);
    if (now.address != m_shown.address)
        PutLatin1(entry.szAddress, now.address);
    if (now.port != m_shown.port)
        entry.nPort = now.port.toInt();
    if (now.channelText != m_shown.channelText || now.channelPosition != m_shown.channelPosition) {
        // A listed channel by its position; a typed one (a device the data store does not
        // hold) by its number; anything else leaves the channel as it was.
        const int listed = m_cbRmChannel->findText(now.channelText);
        bool typed = false;
        const int number = now.channelText.trimmed().toInt(&typed);
        if (listed >= 0)
            entry.nRemoteChannel = listed;
        else if (typed && number >= 1)
            entry.nRemoteChannel = number - 1;
    }
    if (now.stream != m_shown.stream && now.stream >= 0)
        entry.nStreamType = now.stream;
    if (now.protocol != m_shown.protocol && now.protocol >= 0)
        entry.nProtocol = now.protocol;
    if (now.presetEnabled != m_shown.presetEnabled)
        entry.bPresetEnable = now.presetEnabled ? 1 : 0;
    if (now.preset != m_shown.preset)
        entry.nPreset = now.preset.toInt();
    if (now.user != m_shown.user)
        PutLatin1(entry.szUserName, now.user);
    if (!m_lePassword->text().isEmpty())
        PutLatin1(entry.szPassword, m_lePassword->text());
    // Emptied on leaving, since a password left here would not be wanted in the next source's
    // entry.
    m_lePassword->clear();
    rightStack->setCurrentIndex(0);
}

// Nothing has to be undone, because the form's edits reach the record only when they are
// confirmed.
void CTVWallPage::on_m_remoteCancelBtn_clicked()
{
    m_lePassword->clear();
    rightStack->setCurrentIndex(0);
}

// Position 0 is the "Select Device" line, which carries no address. A pick fills in the address
// alone; port and account stay as they are.
void CTVWallPage::onRomoteDeviceSelected(int position)
{
    if (position > 0)
        m_leIP->setText(m_cbRmDev->itemData(position, Qt::UserRole).toString());
}

void CTVWallPage::showEvent(QShowEvent* event)
{
    // Rebuilt on each show, so the list follows the devices now in the data store. The address
    // travels as item data, where onRomoteDeviceSelected finds it.
    m_cbRmDev->clear();
    m_cbRmDev->addItem(CInitLanguage::Instance()->Translate(QStringLiteral("Select Device")));
    for (const CDataManager::DevicePtr& device : CDataManager::Instance()->GetDevices()) {
        const QString name = FieldText(device->DevName, sizeof device->DevName, true);
        m_cbRmDev->addItem(name, FieldText(device->Adress, sizeof device->Adress, true));
        m_cbRmDev->setItemData(m_cbRmDev->count() - 1, name, Qt::ToolTipRole);
    }
    m_cbRmDev->setCurrentIndex(0);
    QWidget::showEvent(event);
}
