// The TV-wall page's decoder outputs: selecting an output reads its settings from the decoder,
// the form shows them, Apply writes them back.
#include "settings/tvwall/CTVWallPage.h"

#include "core/lang/CInitLanguage.h"
#include "core/store/CDataManager.h"
#include "liveview/handles/CConfigureHandle.h"
#include "liveview/tour/CMyTreeForChTour.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QStackedWidget>

#include <algorithm>
#include <cstring>

namespace {

QString Tr(const char* key) { return CInitLanguage::Instance()->Translate(QString::fromUtf8(key)); }

// strnlen stops at the first zero or at the field's size, so a field filled to its last byte
// without a terminator is still read within its bounds.
QString FieldText(const char* field, size_t size, bool utf8)
{
    const auto length = static_cast<qsizetype>(strnlen(field, size));
    return utf8 ? QString::fromUtf8(field, length) : QString::fromLatin1(field, length);
}

}  // namespace

// Sets only the widgets; the records stay as they are. Index 2 of the policy list stands for
// nDecodePolicy 0, because the list is shifted by 2.
void CTVWallPage::ResetOutputForm()
{
    m_checkable->setChecked(false);
    m_cbAVDecode->setCurrentIndex(2);
    m_cbDecodePolicy->setCurrentIndex(2);
    m_cbLinkMode->setCurrentIndex(0);
    m_spStayTime->setValue(0);
    m_leCfgNum->clear();
    m_treeChannelList->clear();
}

// Blanks and disables the form, then asks the decoder for the output. ShowOutput enables the form
// again when the reply arrives; for a device that is not logged in yet, deviceLogined starts the
// read instead.
void CTVWallPage::changeFocusedChannel(int decoderId, int channel)
{
    rightStack->setCurrentIndex(0);
    ResetOutputForm();
    if (decoderId == -1) {
        m_lbtagetChannel->clear();
        return;
    }
    // Screen cells stand for outputs 0-3; the page's records hold 32.
    if (channel < 0 || channel >= kDecoderOutputs)
        return;
    m_curDecoder = decoderId;
    m_curChannel = channel;
    m_curEntry = -1;
    // The record may still hold values read from another decoder. Apply refuses to send it until
    // OnOutputRead has copied this output's reply.
    m_outputRead = false;
    m_treeChannelList->clear();
    // onDropEvent writes straight into the record, so drops stay off until ShowOutput reports a
    // good read.
    m_treeChannelList->m_acceptDrops = false;
    CDataManager::DevicePtr device = CDataManager::Instance()->GetDevice(decoderId);
    const QString name = device ? FieldText(device->DevName, sizeof device->DevName, true) : QString::number(decoderId);
    m_lbtagetChannel->setText(QStringLiteral("%1:%2 %3%4").arg(Tr("Device"), name, Tr("Channel")).arg(channel + 1));
    // A decoder the data store does not hold leaves the form disabled, as no read is started for
    // it.
    rightStack->setEnabled(false);
    if (!device)
        return;
    if (device->LoginHandle == 0) {
        // The settings are read once the login is reported (deviceLogined).
        CConfigureHandle::Instance()->LoginDevice(decoderId);
        return;
    }
    ReadOutput(decoderId, channel);
}

void CTVWallPage::ReadOutput(int decoderId, int output)
{
    // The reply brings only a request id, so the map is what ties it to its decoder and output.
    // OnOutputRead ignores an id that is not stored here.
    const int request = CConfigureHandle::Instance()->GetDigiChTourCfg(decoderId, output);
    m_reads[request] = {decoderId, output};
}

// Reads all outputs of the selected decoder, not just the selected one, because the screen texts
// need the records of the other outputs too. Decoder 0 means none is selected.
void CTVWallPage::deviceLogined(int deviceId)
{
    if (deviceId != m_curDecoder || deviceId == 0)
        return;
    CDataManager::DevicePtr device = CDataManager::Instance()->GetDevice(deviceId);
    if (!device)
        return;
    // Keeps the output number inside the records: a device reporting 40 digital channels is read
    // for outputs 0 to 31, one reporting a negative number for none.
    const int outputs = std::clamp(device->DigitChannel, 0, kDecoderOutputs);
    for (int c = 0; c < outputs; ++c)
        ReadOutput(deviceId, c);
}

void CTVWallPage::OnOutputRead(bool ok, int requestId)
{
    auto it = m_reads.find(requestId);
    if (it == m_reads.end())
        return;
    const auto [decoder, output] = it->second;
    m_reads.erase(it);
    QByteArray bytes;
    // Taken before the selection check, so the buffer of a reply that is then dropped is collected
    // as well.
    const bool have = CConfigureHandle::Instance()->TakeBuffer(requestId, &bytes);
    // A reply for a decoder no longer selected must not mix into this decoder's records.
    if (decoder != m_curDecoder)
        return;
    if (ok && have && bytes.size() >= static_cast<qsizetype>(sizeof(DECODER_OUTPUT_RECORD))) {
        // The reply is laid out as a whole record, but only the block of the output asked for is
        // copied, so the other outputs keep what the page holds. A block is 6712 bytes, so output
        // 2 starts at 4 + 2 * 6712 = 13428. The size check above keeps a short reply from being
        // read past its end.
        const size_t at = offsetof(DECODER_OUTPUT_RECORD, channels) + static_cast<size_t>(output) * sizeof(DECODER_CHANNEL_CFG);
        std::memcpy(&m_buffer->channels[output], bytes.constData() + at, sizeof(DECODER_CHANNEL_CFG));
        if (output == m_curChannel)
            m_outputRead = true;
    }
    // The form shows the selected output alone: another output's reply (a login reads them all)
    // changes only what the screens show, and an older read of the selected output answered
    // while a newer one is asked for would refill the form under the operator's hands.
    const bool newerAsked = std::any_of(m_reads.begin(), m_reads.end(),
                                        [&](const auto& read) { return read.second == std::pair(decoder, output); });
    // This request has already left m_reads, so a match is another read of the same output still
    // waiting. With two reads out, the first reply updates only the screens and the second fills
    // the form.
    if (output != m_curChannel || newerAsked) {
        ShowScreenTexts();
        return;
    }
    ShowOutput(ok && have);
}

QString CTVWallPage::EntryText(const DIGI_TOUR_ENTRY& entry) const
{
    // An entry that names no source is an empty slot: a bare ":1" would read as a source.
    const QString address = FieldText(entry.szAddress, sizeof entry.szAddress, false);
    if (address.isEmpty())
        return QString();
    return QStringLiteral("%1:%2").arg(address).arg(entry.nRemoteChannel + 1);
}

// Row j must stay entry j: dropping, ticking and opening a source all use the row number as the
// index into stEntry. Sorting the rows or skipping empty slots would make them change the wrong
// entry.
void CTVWallPage::FillTourRows()
{
    m_treeChannelList->clear();
    const DECODER_CHANNEL_CFG& cfg = Current();
    const int count = std::clamp(cfg.nEntryCount, 0, kDecoderTourEntries);
    for (int j = 0; j < count; ++j) {
        const DIGI_TOUR_ENTRY& entry = cfg.stEntry[j];
        auto* row = new QTreeWidgetItem(m_treeChannelList);
        row->setText(0, QString::number(j + 1));
        row->setCheckState(0, entry.bEnable != 0 ? Qt::Checked : Qt::Unchecked);
        const QString name = FieldText(entry.szName, sizeof entry.szName, true);
        row->setText(1, name.isEmpty() ? EntryText(entry) : name);
    }
}

void CTVWallPage::ShowOutput(bool ok)
{
    const DECODER_CHANNEL_CFG& cfg = Current();
    m_checkable->setChecked(cfg.bEnable != 0);
    // A value without an item shows as no choice (-1), which Apply takes as "leave the decoder's
    // value".
    m_cbAVDecode->setCurrentIndex(cfg.nAVDecode >= 0 && cfg.nAVDecode < m_cbAVDecode->count() ? cfg.nAVDecode : -1);
    // Policies -2 to 2 become positions 0 to 4; Apply subtracts the 2 again.
    const int policy = cfg.nDecodePolicy + 2;
    m_cbDecodePolicy->setCurrentIndex(policy >= 0 && policy < m_cbDecodePolicy->count() ? policy : -1);
    m_cbLinkMode->setCurrentIndex(cfg.nLinkMode >= 0 && cfg.nLinkMode < m_cbLinkMode->count() ? cfg.nLinkMode : -1);
    // Called directly, because setting a list to the index it already has signals no change.
    onLinkModeChanged(m_cbLinkMode->currentIndex());
    m_leCfgNum->setText(QString::number(cfg.nCurEntry + 1));
    m_spStayTime->setValue(cfg.nStayTime);
    m_treeChannelList->clear();
    ShowScreenTexts();
    FillTourRows();
    m_treeChannelList->m_acceptDrops = ok;
    if (!ok)
        Warn(QStringLiteral("Prompt"), QStringLiteral("Tip.Get digital Channel Tour failed!"));
    rightStack->setEnabled(true);
}

// Screen c shows output c. Any link mode but 0 reads as "multiple"; otherwise the current entry's
// address and channel are shown, and an entry number outside 0 to 31 gives an empty text.
void CTVWallPage::ShowScreenTexts()
{
    for (int c = 0; c < 4; ++c) {
        const DECODER_CHANNEL_CFG& shown = m_buffer->channels[c];
        QString text;
        if (shown.nLinkMode != 0)
            text = Tr("multiple");
        else if (shown.nCurEntry >= 0 && shown.nCurEntry < kDecoderTourEntries)
            text = EntryText(shown.stEntry[shown.nCurEntry]);
        m_TVWall->setShowMessage(text, m_curDecoder, c);
    }
}

// Only position 1 is a tour and shows the stay time. Every other position, no choice (-1)
// included, shows the entry number.
void CTVWallPage::onLinkModeChanged(int position)
{
    const bool single = position != 1;
    m_lbStayTime->setVisible(!single);
    m_spStayTime->setVisible(!single);
    m_lbCfgNum->setVisible(single);
    m_leCfgNum->setVisible(single);
}

void CTVWallPage::on_m_applyBtn_clicked()
{
    if (m_curDecoder == 0)
        return;
    if (!m_outputRead) {
        Warn(QStringLiteral("Prompt"), QStringLiteral("Tip.Get digital Channel Tour failed!"));
        return;
    }
    DECODER_CHANNEL_CFG& cfg = Current();
    cfg.bEnable = m_checkable->isChecked() ? 1 : 0;
    // A list left without a choice (a value the page has no item for) keeps the decoder's value.
    if (m_cbAVDecode->currentIndex() >= 0)
        cfg.nAVDecode = m_cbAVDecode->currentIndex();
    if (m_cbDecodePolicy->currentIndex() >= 0)
        cfg.nDecodePolicy = m_cbDecodePolicy->currentIndex() - 2;
    if (m_cbLinkMode->currentIndex() >= 0)
        cfg.nLinkMode = m_cbLinkMode->currentIndex();
    cfg.nStayTime = m_spStayTime->value();
    // The field counts from 1: "3" is stored as 2. Empty or non-numeric text converts to 0, which
    // becomes -1 and is stored as entry 0.
    const int number = m_leCfgNum->text().toInt() - 1;
    cfg.nCurEntry = number < 0 ? 0 : number;
    // This constructor copies the bytes, so edits made while the write is under way do not change
    // it. The copy holds all 32 outputs; m_curChannel names the one to set.
    const QByteArray data(reinterpret_cast<const char*>(m_buffer.get()), sizeof(DECODER_OUTPUT_RECORD));
    const int request = CConfigureHandle::Instance()->SetDigiChTourCfg(m_curDecoder, m_curChannel, data);
    m_writes[request] = {m_curDecoder, m_curChannel};
}

void CTVWallPage::OnOutputWritten(bool ok, int requestId)
{
    auto it = m_writes.find(requestId);
    if (it == m_writes.end())
        return;
    const auto [decoder, output] = it->second;
    m_writes.erase(it);
    CConfigureHandle::Instance()->ForgetBuffer(requestId);
    // After a failure the edited values stay in the form and the record, so Apply can be pressed
    // again.
    if (!ok) {
        Warn(QStringLiteral("error"), QStringLiteral("Set digital channel tour configure failed!"), true);
        return;
    }
    // Show what the decoder holds now.
    if (decoder == m_curDecoder && output == m_curChannel)
        ReadOutput(decoder, output);
}
