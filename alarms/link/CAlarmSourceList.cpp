/*
 * Keeps the rows of alarm sources in step with a private working copy of the linkage configuration
 * and carries changes over to the data store. FillList copies the store's configuration and makes
 * a row for each source whose device still exists, the row holding a raw pointer into the copy.
 * Adding runs from newItem through slot_setAlarmSource to Publish, removing from RemoveAt through
 * slot_removeItem to Publish. Because of the raw pointers, rows are cleared before the copy is
 * refilled, and a row's pointer is zeroed when its source is deleted.
 */
#include "alarms/link/CAlarmSourceList.h"

#include "alarms/link/CAddAlarmSourceDlg.h"
#include "core/formats/alarmlink/CAlarmLinkConfig.h"
#include "core/formats/alarmlink/CAlarmLinkSource.h"
#include "core/lang/CInitLanguage.h"
#include "core/store/CDataManager.h"
#include "shell/widgets/CMyListItem.h"
#include "shell/widgets/CPromptService.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcAlarmSources, "orvane.alarms.sources")

namespace {

QString Tr(const char* key)
{
    return CInitLanguage::Instance()->Translate(QString::fromLatin1(key));
}

}  // namespace

CAlarmSourceList::CAlarmSourceList(QWidget* parent)
    : CListManageBase(parent), m_workingConfig(std::make_unique<CAlarmLinkConfig>())
{
    setObjectName(QStringLiteral("CAlarmSourceList"));
    connect(this, qOverload<CMyListItem*>(&CMyCtrlList::currentItemChanged), this,
            &CAlarmSourceList::slot_currentitemChanged);
}

CAlarmSourceList::~CAlarmSourceList()
{
    // Rows point into the working copy: they go first.
    CListManageBase::Clear();
}

CAlarmLinkSource* CAlarmSourceList::SourceOf(const CMyListItem* row)
{
    // The user value is the source's address kept as an integer, so 0 stands for a row without a
    // source and comes back as null.
    return row ? reinterpret_cast<CAlarmLinkSource*>(static_cast<quintptr>(row->m_userValue)) : nullptr;
}

CAlarmLinkSource* CAlarmSourceList::FindSource(uint32_t devId, int channel, int channelType) const
{
    return m_workingConfig->FindSource(devId, channel, channelType);
}

QString CAlarmSourceList::RowText(uint32_t devId, int channel, int channelType)
{
    const CDataManager::DevicePtr device = CDataManager::Instance()->GetDevice(static_cast<int>(devId));
    // Channels count from 0 but are shown from 1: device "Gate", channel 0, type 0 gives "Gate:",
    // the translated Alarm.Channel, then "1". A device missing from the store leaves the part
    // before the colon empty.
    return QStringLiteral("%1:%2%3")
        .arg(device ? QString::fromUtf8(device->DevName) : QString(),
             Tr(channelType == 0 ? "Alarm.Channel" : "Alarm.Alarm Channel"))
        .arg(channel + 1);
}

bool CAlarmSourceList::Publish()
{
    CDataManager* store = CDataManager::Instance();
    store->Lock();
    CAlarmLinkConfig* shared = store->GetAlarmLinkConfig();
    CAlarmLinkConfig before;
    // The shared configuration is overwritten before the write, so a failed write needs this
    // snapshot to restore it. The lock is held across both steps, so other holders of it never see
    // the unsaved state.
    before.CopyFrom(shared);
    shared->CopyFrom(m_workingConfig.get());
    const int result = store->SaveAlarmLinks();
    if (result != 0)
        shared->CopyFrom(&before);  // what the file still says stays in force
    store->Unlock();
    if (result != 0) {
        qCWarning(lcAlarmSources) << "alarmlink.xml could not be written:" << result;
        CPromptService::Instance().Message(this, QMessageBox::Warning, Tr("System.Prompt"),
                                           Tr("Tip.The alarm linkage could not be saved!"));
        return false;
    }
    return true;
}

void CAlarmSourceList::FillList()
{
    CDataManager* store = CDataManager::Instance();
    store->Lock();
    m_workingConfig->CopyFrom(store->GetAlarmLinkConfig());
    store->Unlock();
    for (CAlarmLinkSource* source = m_workingConfig->GetFirstSource(); source; source = m_workingConfig->GetNextSource()) {
        // A source whose device has left the store gets no row and is taken out of the working
        // copy, so the next Publish no longer carries it.
        if (!store->GetDevice(static_cast<int>(source->GetDevId()))) {
            m_workingConfig->DelSource(source->GetDevId(), source->GetChannel(), source->GetChannelType());
            continue;
        }
        CMyListItem* row = CListManageBase::AddItem(RowText(source->GetDevId(), source->GetChannel(), source->GetChannelType()));
        row->m_userValue = static_cast<qint64>(reinterpret_cast<quintptr>(source));
    }
}

void CAlarmSourceList::slot_refreshAllAlarmList()
{
    CListManageBase::Clear();
    FillList();
}

void CAlarmSourceList::newItem()
{
    CAddAlarmSourceDlg dialog(this);
    if (dialog.Exec() != QDialog::Accepted)
        return;
    if (!CDataManager::Instance()->GetDevice(static_cast<int>(dialog.m_lDevID)))
        return;
    m_newDevId = static_cast<uint32_t>(dialog.m_lDevID);
    m_newChannel = dialog.m_nChannel;
    m_newChannelType = dialog.m_nChannelType;
    CListManageBase::newItem();
    CMyListItem* row = CurrentItem();
    if (!row)
        return;
    auto source = std::make_unique<CAlarmLinkSource>(m_newDevId, static_cast<int16_t>(m_newChannel),
                                                     static_cast<int16_t>(m_newChannelType));
    // The address is read before std::move empties the pointer, and the row needs it before
    // slot_setAlarmSource, which publishes only for a row with a source.
    row->m_userValue = static_cast<qint64>(reinterpret_cast<quintptr>(source.get()));
    m_workingConfig->SetSource(std::move(source));
    slot_setAlarmSource(RowText(m_newDevId, m_newChannel, m_newChannelType));
    // A failed write has already removed the row, so the pointer is compared with the current row
    // before SourceOf reads through it.
    if (CurrentItem() == row && SourceOf(row))
        emit sig_ShowCurrentAlarmLinkInfo(0, row);
}

void CAlarmSourceList::slot_setAlarmSource(QString szSourceName)
{
    CMyListItem* row = CurrentItem();
    if (!row)
        return;
    row->SetText(szSourceName);
    CAlarmLinkSource* source = SourceOf(row);
    if (!source)
        return;
    // A new source is written at once, so what the list shows is what the file holds; a failed
    // write takes the row back out.
    if (!Publish()) {
        m_workingConfig->DelSource(source->GetDevId(), source->GetChannel(), source->GetChannelType());
        row->m_userValue = 0;
        // The base version is called directly, so the page signal of this class's RemoveAt is not
        // sent.
        CMyCtrlList::RemoveAt(IndexOf(row));
    }
}

void CAlarmSourceList::slot_currentitemChanged(CMyListItem* pItem)
{
    // A row that has no source yet is not announced here; newItem sends its own signal, with
    // operation 0, once the source is published.
    if (SourceOf(pItem))
        emit sig_ShowCurrentAlarmLinkInfo(1, pItem);
}

void CAlarmSourceList::slot_removeItem(CMyListItem* item)
{
    CAlarmLinkSource* source = SourceOf(item);
    if (!source)
        return;
    // Zeroed before the delete so the row never points at a freed source; a second call for the
    // same row returns early.
    item->m_userValue = 0;
    m_workingConfig->DelSource(source->GetDevId(), source->GetChannel(), source->GetChannelType());
    Publish();
}

void CAlarmSourceList::RemoveAt(int row)
{
    // The source goes first, because the row is the way to find it.
    slot_removeItem(Item(row));
    CMyCtrlList::RemoveAt(row);
    if (Count() == 0)
        emit sig_ShowAlarmPage(false);
}

void CAlarmSourceList::slot_saveAlarmSource()
{
    Publish();
}
