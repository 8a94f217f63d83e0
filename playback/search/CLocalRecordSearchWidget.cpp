/*
 * Searches the recordings and pictures stored on this computer for one channel within one day, and
 * opens what the operator picks. The tree, the form and the kind buttons feed BuildCondition; the
 * search runs as a direct call that returns its entries, so there are no request ids or replies to
 * wait for. Playing starts from the entries kept in the result rows, checks each path against the
 * storage folders and then hands a task to CPlayBackHandle or a picture to the dialog. m_selected
 * points into the tree and is cleared before its item is deleted. A timer reports the position of
 * the active window.
 */
#include "playback/search/CLocalRecordSearchWidget.h"

#include "core/db/CStorageInfoThread.h"
#include "core/hub/CRuntimeState.h"
#include "core/store/CDataManager.h"
#include "core/store/FixedText.h"
#include "core/store/SystemConfig.h"
#include "core/task/CTaskParamManager.h"
#include "core/util/CIdRegistry.h"
#include "engine/decode/CDecodeChannel.h"
#include "engine/decode/CDecodeChannelManage.h"
#include "engine/playback/PlaybackTypes.h"
#include "liveview/handles/CPlayBackHandle.h"
#include "playback/dialog/CPlayBackDlg.h"
#include "playback/dialog/PlaybackText.h"
#include "playback/search/COpratingCell.h"
#include "playback/search/RecordSearchForm.h"
#include "playback/search/ResultRows.h"
#include "playback/search/SearchTree.h"

#include <QButtonGroup>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QTableWidget>
#include <QTextCharFormat>
#include <QTimeEdit>
#include <QTimerEvent>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <vector>

CLocalRecordSearchWidget::CLocalRecordSearchWidget(QWidget* parent) : QWidget(parent)
{
    BuildForm();
    m_modeGroup = new QButtonGroup(this);
    m_modeGroup->addButton(m_radioRecord, 0);
    m_modeGroup->addButton(m_radioPicture, 1);
    // The defaults are set before the signals are connected, so no slot runs: m_recordType keeps
    // its declared starting value and is not set by slot_toggledTime here.
    m_radioRecord->setChecked(true);
    m_date->setDate(QDate::currentDate());
    m_rbRecord->setChecked(true);

    m_gbDevice->setTitle(PbTr("Playback.Device"));
    m_gbParam->setTitle(PbTr("Playback.Parameters"));
    m_lbDate->setText(PbTr("Playback.Date"));
    m_lbStartTime->setText(PbTr("Playback.StartTime"));
    m_lbEndTime->setText(PbTr("Playback.EndTime"));

    FillTree();
    // Runs for the life of the page; each tick goes through timerEvent to ReportPosition.
    m_timerId = startTimer(kPositionMs);

    connect(m_modeGroup, &QButtonGroup::idClicked, this, &CLocalRecordSearchWidget::slot_btnRecordOrPic);
    connect(m_rbRecord, &QRadioButton::toggled, this, &CLocalRecordSearchWidget::slot_toggledTime);
    connect(m_rbAlarm, &QRadioButton::toggled, this, &CLocalRecordSearchWidget::slot_toggledAlarm);
    connect(m_rbMotion, &QRadioButton::toggled, this, &CLocalRecordSearchWidget::slot_toggledMotion);
    connect(m_rbHandRecord, &QRadioButton::toggled, this, &CLocalRecordSearchWidget::slot_toggledHandle);
    connect(m_btnSearch, &QToolButton::clicked, this, &CLocalRecordSearchWidget::slot_btnSearch);
    connect(m_deviceTree, &QTreeWidget::itemClicked, this, &CLocalRecordSearchWidget::slot_OnClickTree);
}

CLocalRecordSearchWidget::~CLocalRecordSearchWidget()
{
    // startTimer returns 0 when it fails, and then there is nothing to stop.
    if (m_timerId)
        killTimer(m_timerId);
}

void CLocalRecordSearchWidget::BuildForm()
{
    resize(250, 617);
    QVBoxLayout* layout = RecordSearchForm::MakeColumn(this);

    m_gbDevice = new QGroupBox(this);
    auto* deviceLayout = new QVBoxLayout(m_gbDevice);
    m_deviceTree = SearchTree::MakeTree(m_gbDevice);
    deviceLayout->addWidget(m_deviceTree);
    layout->addWidget(m_gbDevice, 1);

    m_gbParam = new QGroupBox(this);
    auto* grid = new QGridLayout(m_gbParam);
    m_lbDate = new QLabel(m_gbParam);
    m_lbStartTime = new QLabel(m_gbParam);
    m_lbEndTime = new QLabel(m_gbParam);
    m_date = new QDateEdit(m_gbParam);
    m_date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_date->setCalendarPopup(true);
    m_date->setContextMenuPolicy(Qt::NoContextMenu);
    // Qt gives a calendar only once the popup is switched on, so setCalendarPopup has to come
    // before this.
    if (QCalendarWidget* calendar = m_date->calendarWidget()) {
        QTextCharFormat header;
        header.setBackground(QColor(220, 231, 245));
        header.setForeground(QColor(21, 28, 85));
        calendar->setHeaderTextFormat(header);
    }
    // Creates both time edits and returns them through the members; the grid below needs them.
    RecordSearchForm::MakeDayTimes(m_gbParam, m_timeBeg, m_timeEnd);
    grid->addWidget(m_lbDate, 0, 0);
    grid->addWidget(m_date, 0, 1);
    grid->addWidget(m_lbStartTime, 1, 0);
    grid->addWidget(m_timeBeg, 1, 1);
    grid->addWidget(m_lbEndTime, 2, 0);
    grid->addWidget(m_timeEnd, 2, 1);
    layout->addWidget(m_gbParam);

    QGridLayout* kinds = RecordSearchForm::AddKindGroup(this, layout, QFrame::Plain, m_groupType, m_radioRecord,
                                                        m_radioPicture);
    m_rbRecord = RecordSearchForm::AddKindButton(kinds, 1, 0, "Playback.Normal");
    m_rbAlarm = RecordSearchForm::AddKindButton(kinds, 1, 1, "Playback.Alarm");
    m_rbHandRecord = RecordSearchForm::AddKindButton(kinds, 2, 0, "Playback.Manual");
    m_rbMotion = RecordSearchForm::AddKindButton(kinds, 2, 1, "Playback.Motion");

    auto* bottom = new QHBoxLayout();
    bottom->addStretch(1);
    m_btnSearch = RecordSearchForm::MakeSearchButton(this);
    bottom->addWidget(m_btnSearch);
    layout->addLayout(bottom);
}

void CLocalRecordSearchWidget::SetPlaybackDlg(CPlayBackDlg* dlg)
{
    m_playbackDlg = dlg;
    // With null no connection is made, and OpenPictures shows nothing, as it needs the dialog.
    if (dlg)
        connect(this, &CLocalRecordSearchWidget::sig_setWndPose, dlg, &CPlayBackDlg::slot_SetWndPose);
}

// ---- Device tree -------------------------------------------------------------------------------

void CLocalRecordSearchWidget::FillTree()
{
    // Takes in the devices known when the page is made; later ones come through AddDevice.
    for (const auto& device : CDataManager::Instance()->GetDevices())
        if (QTreeWidgetItem* item = SearchTree::AddDeviceItem(m_deviceTree, device->ID))
            slot_refreshChannel(item);
}

void CLocalRecordSearchWidget::AddDevice(long deviceId)
{
    const int id = static_cast<int>(deviceId);
    // Unknown devices and those already in the tree are ignored. An existing item is brought up to
    // date by UpdateDevice instead.
    if (!CDataManager::Instance()->GetDevice(id) || SearchTree::FindDeviceItem(m_deviceTree, id))
        return;
    slot_refreshChannel(SearchTree::AddDeviceItem(m_deviceTree, id));
}

// To be called for a channel item before it is deleted, so that m_selected never points to a freed
// item.
void CLocalRecordSearchWidget::ForgetIfSelected(QTreeWidgetItem* item)
{
    if (item && item == m_selected)
        m_selected = nullptr;
}

// Fits the channel items to the device's present channel count and keeps the existing ones, so
// their ticks and m_selected survive. With 4 items and a count of 6, all 4 go back and channels 4
// and 5 are added; with a count of 2, the first 2 go back and the others are deleted.
void CLocalRecordSearchWidget::slot_refreshChannel(QTreeWidgetItem* item)
{
    if (!item)
        return;
    const int deviceId = item->data(0, SearchTree::kRoleId).toInt();
    const auto device = CDataManager::Instance()->GetDevice(deviceId);
    if (!device)
        return;
    // A negative count is treated as no channels.
    const int wanted = std::max(device->TotalChannel, 0);
    // The taken items no longer belong to the tree, so the loop must either put each one back or
    // delete it.
    QList<QTreeWidgetItem*> channels = item->takeChildren();
    int kept = 0;
    for (QTreeWidgetItem* channel : channels) {
        if (kept < wanted) {
            channel->setData(0, SearchTree::kRoleDevice, deviceId);
            // The device's channel names may have been read since the item was made.
            channel->setText(0, SearchTree::ChannelName(deviceId, channel->data(0, SearchTree::kRoleId).toInt()));
            item->addChild(channel);
            ++kept;
        } else {
            ForgetIfSelected(channel);
            delete channel;
        }
    }
    // New numbers start at the count of kept items, which relies on those being channels 0 to kept
    // - 1 in order.
    for (int i = kept; i < wanted; ++i)
        SearchTree::AddChannelItem(item, deviceId, i, SearchTree::ChannelName(deviceId, i));
}

void CLocalRecordSearchWidget::RemoveDevice(long deviceId)
{
    QTreeWidgetItem* item = SearchTree::FindDeviceItem(m_deviceTree, static_cast<int>(deviceId));
    if (!item)
        return;
    // Deleting the device item deletes its channels as well, and the selected one may be among
    // them.
    for (int i = 0; i < item->childCount(); ++i)
        ForgetIfSelected(item->child(i));
    delete item;
}

// Takes over a changed name and channel count for a device already in the tree; an unknown device
// changes nothing.
void CLocalRecordSearchWidget::UpdateDevice(long deviceId)
{
    const auto device = CDataManager::Instance()->GetDevice(static_cast<int>(deviceId));
    if (!device)
        return;
    for (int i = 0; i < m_deviceTree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = m_deviceTree->topLevelItem(i);
        if (item->data(0, SearchTree::kRoleId).toInt() != device->ID)
            continue;
        item->setText(0, QString::fromUtf8(device->DevName));
        slot_refreshChannel(item);
    }
}

// Keeps at most one channel ticked. A tick on B while A is selected unticks A and selects B;
// unticking B leaves nothing selected, and a search is then refused. setCheckState does not emit
// itemClicked, so this slot is not entered again.
void CLocalRecordSearchWidget::slot_OnClickTree(QTreeWidgetItem* item, int)
{
    if (!item || item->type() == SearchTree::kDeviceType)
        return;
    if (item->checkState(0) == Qt::Checked) {
        if (m_selected && m_selected != item)
            m_selected->setCheckState(0, Qt::Unchecked);
        m_selected = item;
    } else if (item == m_selected) {
        m_selected = nullptr;
    }
}

// ---- Kind and mode ---------------------------------------------------------------------------

void CLocalRecordSearchWidget::slot_toggledTime(bool checked)
{
    // The value is set without regard to the mode, because this button is disabled in picture
    // mode.
    if (checked)
        m_recordType = 3;
}

void CLocalRecordSearchWidget::slot_toggledAlarm(bool checked)
{
    if (checked)
        m_recordType = RecordSearchForm::KindValue(1, m_pictureMode);
}

void CLocalRecordSearchWidget::slot_toggledMotion(bool checked)
{
    if (checked)
        m_recordType = RecordSearchForm::KindValue(2, m_pictureMode);
}

void CLocalRecordSearchWidget::slot_toggledHandle(bool checked)
{
    if (checked)
        m_recordType = RecordSearchForm::KindValue(4, m_pictureMode);
}

void CLocalRecordSearchWidget::slot_btnRecordOrPic(int nType)
{
    // The mode is stored before any button changes, since the kind slots that setChecked may
    // trigger below read it.
    m_pictureMode = nType;
    // setChecked does not raise idClicked, so this does not call the slot again.
    m_radioRecord->setChecked(nType == 0);
    m_radioPicture->setChecked(nType != 0);
    // Picture mode offers no normal kind: it falls back to manual.
    m_rbRecord->setEnabled(nType == 0);
    // Moves the choice to manual from alarm and motion too, not just from normal. If manual was
    // already checked no toggled signal comes, and the type is then converted only by SwitchMode
    // below.
    if (nType != 0)
        m_rbHandRecord->setChecked(true);
    m_recordType = RecordSearchForm::SwitchMode(m_recordType, nType);
}

// ---- Search ----------------------------------------------------------------------------------

bool CLocalRecordSearchWidget::BuildCondition(RECORD_QUERY_PARAM* condition)
{
    // Both ends use the same date, so a span cannot cross midnight: 22:00 to 02:00 is refused, and
    // so are equal times.
    m_begin = QDateTime(m_date->date(), m_timeBeg->time());
    m_end = QDateTime(m_date->date(), m_timeEnd->time());
    if (static_cast<uint32_t>(m_begin.toSecsSinceEpoch()) >= static_cast<uint32_t>(m_end.toSecsSinceEpoch())) {
        PbWarn(this, "System.Prompt", "Tip.The set time is error!");
        return false;
    }
    if (!m_selected) {
        PbWarn(this, "System.Prompt", "Tip.Please select one channel to search!");
        return false;
    }
    const int deviceId = m_selected->data(0, SearchTree::kRoleDevice).toInt();
    const auto device = CDataManager::Instance()->GetDevice(deviceId);
    // The device vanished after its channel was ticked; the search ends here without a message.
    if (!device)
        return false;
    *condition = RECORD_QUERY_PARAM{};
    condition->picture = m_pictureMode != 0 ? 1 : 0;
    condition->deviceId = deviceId;
    condition->channel = m_selected->data(0, SearchTree::kRoleId).toInt();
    condition->beginTime = static_cast<int32_t>(m_begin.toSecsSinceEpoch());
    condition->endTime = static_cast<int32_t>(m_end.toSecsSinceEpoch());
    condition->recordType = m_recordType;
    condition->limit = kLimit;
    CopyFixedText(condition->deviceAddress, device->Adress);
    return true;
}

void CLocalRecordSearchWidget::slot_btnSearch()
{
    // The old rows go first, so a refused search also leaves an empty table.
    ResultRows::Clear(m_resultTable);
    RECORD_QUERY_PARAM condition;
    if (!BuildCondition(&condition))
        return;
    // SearchFiles writes into this plain array, so its size has to match condition.limit; both
    // come from kLimit.
    std::vector<RECORD_FILE_INFO> entries(kLimit);
    const int found = CStorageInfoThread::Instance()->SearchFiles(condition, entries.data());
    if (found > 0 && m_resultTable) {
        // Bounded by kLimit as well as by found, so a larger count cannot read past the array.
        for (int i = 0; i < found && i < kLimit; ++i) {
            RECORD_FILE_INFO entry = entries[static_cast<size_t>(i)];
            // The device id is taken from the condition, because PlayRecordings later looks the
            // device up by the id in the row.
            entry.deviceId = condition.deviceId;
            COpratingCell* cell = ResultRows::Add(m_resultTable, entry, ResultRows::OWNER_LOCAL, false);
            connect(cell, &COpratingCell::play, this, [this](int row) { slot_btnPlay(row); });
        }
    } else if (found <= 0) {
        PbWarn(this, "System.Prompt", m_pictureMode == 0 ? "Tip.There is no record!" : "Tip.There is no picture!");
    }
    // Sent even when nothing was found, so the channel and the span are still announced.
    emit sig_Searched(condition.deviceId, condition.channel, RecordSearchForm::SpanText(m_begin, m_end));
}

// ---- Play ------------------------------------------------------------------------------------

bool CLocalRecordSearchWidget::IsOpenable(const QString& path)
{
    // Accepts an existing regular file that lies below one of the configured folders. Both sides
    // are compared in canonical form, with links and ".." resolved: /rec/../other/a.mp4 counts as
    // /other/a.mp4 and does not match /rec.
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile())
        return false;
    const QString real = info.canonicalFilePath();
    STORAGE_CONFIG storage;
    CDataManager::Instance()->GetStorageConfig(&storage);
    // Every folder the settings name for recordings and pictures, the backup program's too.
    for (const QString& folder :
         {storage.PicturePath, storage.HandleRecordPath, storage.RemoteRecordPath, storage.BackupRecordPath}) {
        if (folder.isEmpty())
            continue;
        const QString root = QFileInfo(folder).canonicalFilePath();
        // A folder that does not exist has an empty canonical path; without the test the prefix
        // would be just "/", which fits every absolute Unix path. The added slash keeps /rec from
        // matching /rec2/a.mp4.
        if (!root.isEmpty() && real.startsWith(root + u'/'))
            return true;
    }
    return false;
}

// The first chosen row with a readable entry decides for the whole choice whether pictures or
// recordings are opened. The mode buttons are not asked, as they may have changed since the
// search.
void CLocalRecordSearchWidget::slot_btnPlay(int row)
{
    bool picture = false;
    for (int r : ResultRows::Chosen(m_resultTable, row, false)) {
        if (const auto entry = ResultRows::Entry(m_resultTable, r, ResultRows::OWNER_LOCAL)) {
            picture = entry->picture != 0;
            break;
        }
    }
    if (picture) {
        OpenPictures(row);
    } else if (!PlayRecordings(row)) {
        return;  // the page stays where the operator chose: nothing plays
    }
    emit sig_PlayeMode(0);
}

// Shows one picture, the first that opens. With a given row only that one is tried; with a
// negative row the next chosen one follows when a picture fails.
void CLocalRecordSearchWidget::OpenPictures(int row)
{
    for (int r : ResultRows::Chosen(m_resultTable, row, false)) {
        const auto entry = ResultRows::Entry(m_resultTable, r, ResultRows::OWNER_LOCAL);
        if (!entry)
            continue;
        // The length is bounded by the field size, so a path that fills the field without a
        // terminating zero is not read past its end.
        const QString path = QString::fromUtf8(entry->filePath, static_cast<qsizetype>(strnlen(entry->filePath, sizeof entry->filePath)));
        if (IsOpenable(path) && m_playbackDlg && m_playbackDlg->ShowPicture(path))
            return;
        if (row >= 0)
            return;
    }
}

// Gathers the chosen recordings into one task for the active window and returns whether playing
// was started; on false slot_btnPlay does not send sig_PlayeMode.
bool CLocalRecordSearchWidget::PlayRecordings(int row)
{
    CPlayBackHandle* handle = CPlayBackHandle::Instance();
    if (handle->IsMultiPlay()) {
        PbWarn(this, "System.Prompt", "Tip.Multi playing now,please first close multi play!");
        return false;
    }
    CRuntimeState* hub = CRuntimeState::Instance();
    CPlayWndInfo* active = hub->GetPlaybackWnd(m_activeWnd);
    if (!active) {
        PbWarn(this, "System.Prompt", "Tip.Please select one Window!");
        return false;
    }
    FILE_PLAY_TASK task;
    task.window = m_activeWnd;
    // The task carries a number in place of the window handle; CIdRegistry gives out that number.
    task.windowHandle = static_cast<int32_t>(CIdRegistry::Instance().RegisterWindow(active->GetWndHandle()));
    SVAC_WND_INFO svac;
    if (CTaskParamManager::Instance()->GetSvacInfo(m_activeWnd, &svac) == 0 && svac.showType == 3) {
        // This display type uses a second window, the next one in a ring of four: window 1 pairs
        // with 2, and window 3 with 0. If that window has no record the task goes on without a
        // partner.
        const int partner = (m_activeWnd + 1) % 4;
        if (CPlayWndInfo* second = hub->GetPlaybackWnd(partner)) {
            task.partnerWindow = partner;
            task.partnerWindowHandle = static_cast<int32_t>(CIdRegistry::Instance().RegisterWindow(second->GetWndHandle()));
        }
    }
    QStringList unplayable;  // what the operator chose and cannot be played, one line each
    for (int r : ResultRows::Chosen(m_resultTable, row, false)) {
        const auto entry = ResultRows::Entry(m_resultTable, r, ResultRows::OWNER_LOCAL);
        if (!entry)
            continue;
        const auto device = CDataManager::Instance()->GetDevice(entry->deviceId);
        const QString path = QString::fromUtf8(entry->filePath, static_cast<qsizetype>(strnlen(entry->filePath, sizeof entry->filePath)));
        // An entry of a removed device is skipped without a line in the list. If only such entries
        // were chosen, the operator is asked to select a record.
        if (!device)
            continue;
        if (!IsOpenable(path)) {
            // An existing path fails when it is no regular file or lies outside the storage
            // folders; it gets another message than a missing one.
            const char* key = QFileInfo::exists(path) ? "Tip.The file cannot be played: %1" : "Tip.The file does not exist: %1";
            unplayable << PbTr(key).arg(QDir::toNativeSeparators(path));
            continue;
        }
        // The task has one device and channel for all its files, so the last accepted entry sets
        // them. That fits because the rows come from a single search for one channel.
        task.deviceId = entry->deviceId;
        task.channel = entry->channel;
        task.decoderValue = device->DevFac;
        task.files.push_back(*entry);
    }
    // The bad files are named, but the remaining ones still play.
    if (!unplayable.isEmpty())
        PbWarnText(this, "System.Prompt", unplayable.join(u'\n'));
    if (task.files.empty()) {
        if (unplayable.isEmpty())
            PbWarn(this, "System.Prompt", "Tip.Please select one record!");
        else if (active->GetState() == WND_STATE_IDLE && m_playbackDlg)
            m_playbackDlg->ResetWndBtnStatus(m_activeWnd);  // its bar shows no play that never began
        return false;
    }
    return handle->OpenLocalFile(task, true);
}

// ---- Position --------------------------------------------------------------------------------

void CLocalRecordSearchWidget::timerEvent(QTimerEvent* event)
{
    // Timers other than the page's own go on to the base class.
    if (event->timerId() == m_timerId)
        ReportPosition();
    else
        QWidget::timerEvent(event);
}

// Sends the position of the active window while it plays a local file; in other states nothing is
// sent.
void CLocalRecordSearchWidget::ReportPosition()
{
    CPlayWndInfo* record = CRuntimeState::Instance()->GetPlaybackWnd(m_activeWnd);
    if (!record)
        return;
    const PLAY_WND_STATE s = record->Get();
    if (s.state != WND_STATE_LOCAL_FILE)
        return;
    int decoding = m_activeWnd;
    // In a pair the first window's channel does the decoding, so the second asks its partner. With
    // windows 3 and 0 paired and 0 active, the position is read from kPlaybackPortBase + 3 but
    // still reported for window 0.
    if (s.partner && !s.firstOfPair)
        decoding = s.partner->GetIndex();
    CDecodeChannel* channel = CDecodeChannelManage::Instance()->GetChannel(kPlaybackPortBase + decoding);
    if (!channel)
        return;
    // The position is passed on in thousandths, cut to a whole number: 0.25 becomes 250.
    emit sig_setWndPose(m_activeWnd, static_cast<int>(channel->GetPlayPos() * 1000.0f));
}
