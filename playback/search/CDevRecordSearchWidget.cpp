/*
 * Runs the search for recordings and pictures held by devices, from the form to the result rows.
 * Clicks in the tree keep m_chosenChannels in step with the ticks; a search turns that list into
 * query conditions, stores each in CTaskParamManager under a fresh request id and posts a message
 * that carries only the id. With several channels, SearchNextChannel moves the sequence on by one
 * condition per call until the list is used up. The request ids link the conditions, the stored
 * results and the table, so ClearSearch has to run while the old ids are still known.
 */
#include "playback/search/CDevRecordSearchWidget.h"

#include "core/hub/CRuntimeState.h"
#include "core/hub/ProcessCmd.h"
#include "core/store/CDataManager.h"
#include "core/task/CTaskParamManager.h"
#include "engine/router/CCommandBus.h"
#include "liveview/handles/CPlayBackHandle.h"
#include "playback/dialog/PlaybackText.h"
#include "playback/search/COpratingCell.h"
#include "playback/search/RecordSearchForm.h"
#include "playback/search/ResultRows.h"
#include "playback/search/SearchTree.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QTableWidget>
#include <QTimeEdit>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>

namespace {
// Record values of the kind buttons (m_radioBtn .. m_radioBtn4); pictures add 10.
constexpr int kKindValues[5] = {0, 3, 4, 1, 2};
}  // namespace

// BuildForm comes first because the later steps use the widgets it creates.
CDevRecordSearchWidget::CDevRecordSearchWidget(QWidget* parent) : QWidget(parent)
{
    BuildForm();
    const QDate today = QDate::currentDate();
    m_dateBeg->setDate(today);
    m_dateEnd->setDate(today);
    // The defaults are checked before the signals are connected, so no slot runs for them.
    // m_recordType and m_pictureMode keep their initial 0, which stands for the first kind button
    // and for record mode.
    m_radioBtn->setChecked(true);
    m_radioRecord->setChecked(true);
    InitTexts();

    // The ids 0 and 1 arrive in slot_btnRecordOrPic as nType and become m_pictureMode. idClicked
    // follows the operator's clicks only, not setChecked.
    m_recordPicGroup = new QButtonGroup(this);
    m_recordPicGroup->addButton(m_radioRecord, 0);
    m_recordPicGroup->addButton(m_radioPicture, 1);
    connect(m_recordPicGroup, &QButtonGroup::idClicked, this, &CDevRecordSearchWidget::slot_btnRecordOrPic);
    connect(m_btnSearch, &QToolButton::clicked, this, &CDevRecordSearchWidget::slot_btnSearch);
    connect(m_radioBtn, &QRadioButton::toggled, this, &CDevRecordSearchWidget::slot_toggled);
    connect(m_radioBtn1, &QRadioButton::toggled, this, &CDevRecordSearchWidget::slot_toggled1);
    connect(m_radioBtn2, &QRadioButton::toggled, this, &CDevRecordSearchWidget::slot_toggled2);
    connect(m_radioBtn3, &QRadioButton::toggled, this, &CDevRecordSearchWidget::slot_toggled3);
    connect(m_radioBtn4, &QRadioButton::toggled, this, &CDevRecordSearchWidget::slot_toggled4);
    connect(m_checkMulti, &QCheckBox::toggled, this, &CDevRecordSearchWidget::slot_MultiChecked);
    connect(m_deviceTree, &QTreeWidget::itemClicked, this, &CDevRecordSearchWidget::slot_OnClickTree);
    // EnableSearch only emits the signal; this connection is what greys the button while a query
    // is running.
    connect(this, &CDevRecordSearchWidget::sig_EnableSearch, m_btnSearch, &QToolButton::setEnabled);
}

CDevRecordSearchWidget::~CDevRecordSearchWidget()
{
    // Takes the last search's results and parameters out of the store, which outlives this page.
    // The result table may already be gone by now; the QPointer is then null and ClearSearch skips
    // it.
    ClearSearch();
}

void CDevRecordSearchWidget::BuildForm()
{
    resize(244, 616);
    setStyleSheet(QStringLiteral("color:#333333;"));
    QVBoxLayout* layout = RecordSearchForm::MakeColumn(this);

    m_gpDevice = new QGroupBox(this);
    m_gpDevice->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    auto* deviceGrid = new QGridLayout(m_gpDevice);
    deviceGrid->setSpacing(0);
    deviceGrid->setContentsMargins(6, 0, 6, 6);
    m_checkMulti = new QCheckBox(m_gpDevice);
    m_checkMulti->setObjectName(QStringLiteral("m_checkMulti"));
    deviceGrid->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 0);
    deviceGrid->addWidget(m_checkMulti, 0, 1);
    m_deviceTree = SearchTree::MakeTree(m_gpDevice);
    m_deviceTree->setStyleSheet(QStringLiteral(
        "QTreeWidget{\nborder:1px solid rgb(200, 200, 200);\nborder-radius:4px;\nbackground:white\n}"));
    deviceGrid->addWidget(m_deviceTree, 1, 0, 1, 2);
    layout->addWidget(m_gpDevice);

    m_group2 = new QGroupBox(this);
    auto* spanGrid = new QGridLayout(m_group2);
    // Only the side margins go to 0; top and bottom keep what the style gave them.
    spanGrid->setContentsMargins(0, spanGrid->contentsMargins().top(), 0, spanGrid->contentsMargins().bottom());
    m_lbDate = new QLabel(m_group2);
    m_lbDate->setMaximumWidth(80);
    m_lbTime = new QLabel(m_group2);
    m_dateBeg = new QDateEdit(m_group2);
    m_dateEnd = new QDateEdit(m_group2);
    // Creates both time edits and hands them back through the two members, so nothing may touch
    // m_timeBeg or m_timeEnd before this call.
    RecordSearchForm::MakeDayTimes(m_group2, m_timeBeg, m_timeEnd);
    for (QDateEdit* d : {m_dateBeg, m_dateEnd}) {
        d->setMinimumWidth(80);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setContextMenuPolicy(Qt::NoContextMenu);
    }
    m_timeBeg->setMinimumWidth(70);
    m_timeEnd->setMinimumWidth(70);
    spanGrid->addWidget(m_lbDate, 0, 0);
    spanGrid->addWidget(m_dateBeg, 0, 1);
    spanGrid->addWidget(m_timeBeg, 0, 2);
    spanGrid->addWidget(m_lbTime, 1, 0);
    spanGrid->addWidget(m_dateEnd, 1, 1);
    spanGrid->addWidget(m_timeEnd, 1, 2);
    layout->addWidget(m_group2);

    // Fills m_groupType and the record and picture buttons as well as returning the grid for the
    // kind buttons.
    QGridLayout* kinds = RecordSearchForm::AddKindGroup(this, layout, QFrame::Sunken, m_groupType, m_radioRecord,
                                                        m_radioPicture);
    // A button's number is its index in kKindValues, not its record value: m_radioBtn3 (alarm) has
    // the value kKindValues[3] = 1, and m_radioBtn1 (normal) has 3.
    m_radioBtn = RecordSearchForm::AddKindButton(kinds, 0, 0, "Playback.Record All");
    m_radioBtn1 = RecordSearchForm::AddKindButton(kinds, 1, 0, "Playback.Normal");
    m_radioBtn2 = RecordSearchForm::AddKindButton(kinds, 2, 0, "Playback.Manual");
    m_radioBtn3 = RecordSearchForm::AddKindButton(kinds, 1, 1, "Playback.Alarm");
    m_radioBtn4 = RecordSearchForm::AddKindButton(kinds, 2, 1, "Playback.Motion");

    auto* bottom = new QHBoxLayout();
    bottom->addItem(new QSpacerItem(172, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_btnSearch = RecordSearchForm::MakeSearchButton(this);
    m_btnSearch->setStyleSheet(QStringLiteral(
        "QToolButton{border-image:url(:/resources/images/button_gray.png);}"
        "QToolButton:hover{border-image:url(:/resources/images/button_blue_100X25.png);color:white;}"));
    bottom->addWidget(m_btnSearch);
    layout->addLayout(bottom);
}

void CDevRecordSearchWidget::InitTexts()
{
    m_gpDevice->setTitle(PbTr("Playback.Device"));
    m_checkMulti->setText(PbTr("Playback.Multi-Channel"));
    m_group2->setTitle(PbTr("Playback.Parameters"));
    // The rows are the beginning and the end of the span, each a date and a time.
    m_lbDate->setText(PbTr("Playback.From"));
    m_lbTime->setText(PbTr("Playback.Up to"));
}

// The index runs as in kKindValues, 0 to 4; any other index gives null.
QRadioButton* CDevRecordSearchWidget::KindButton(int index) const
{
    const QRadioButton* const buttons[5] = {m_radioBtn, m_radioBtn1, m_radioBtn2, m_radioBtn3, m_radioBtn4};
    return index >= 0 && index < 5 ? const_cast<QRadioButton*>(buttons[index]) : nullptr;
}

// ---- Device tree -------------------------------------------------------------------------------

void CDevRecordSearchWidget::AddDevice(int deviceId)
{
    // A device already in the tree is left as it is. Going on would append its channels a second
    // time, since slot_refreshChannel never removes items.
    if (SearchTree::FindDeviceItem(m_deviceTree, deviceId))
        return;
    if (QTreeWidgetItem* item = SearchTree::AddDeviceItem(m_deviceTree, deviceId))
        slot_refreshChannel(item);
}

bool CDevRecordSearchWidget::HasDevice(int deviceId) const
{
    return SearchTree::FindDeviceItem(m_deviceTree, deviceId) != nullptr;
}

// Appends one item per channel, numbered 0 to TotalChannel - 1, and expects a device item that has
// no channels yet. In a device item kRoleId holds the device id; in a channel item the same role
// holds the channel number and kRoleDevice holds the device.
void CDevRecordSearchWidget::slot_refreshChannel(QTreeWidgetItem* item)
{
    if (!item)
        return;
    const int deviceId = item->data(0, SearchTree::kRoleId).toInt();
    const auto device = CDataManager::Instance()->GetDevice(deviceId);
    if (!device)
        return;
    for (int i = 0; i < device->TotalChannel; ++i)
        SearchTree::AddChannelItem(item, deviceId, i, SearchTree::ChannelName(deviceId, i));
}

// Drops the list entry only; the tree item it points to belongs to the tree. The iterator is
// invalid afterwards.
void CDevRecordSearchWidget::DeleteChosen(std::vector<std::unique_ptr<SEARCH_CHANNEL>>::iterator it)
{
    m_chosenChannels.erase(it);
}

void CDevRecordSearchWidget::RemoveDevice(int deviceId)
{
    if (QTreeWidgetItem* item = SearchTree::FindDeviceItem(m_deviceTree, deviceId)) {
        // The chosen entries hold raw pointers to the channel items, and deleting the device item
        // deletes its children too, so the entries have to go first.
        std::erase_if(m_chosenChannels, [&](const auto& c) { return c->deviceId == deviceId; });
        delete item;
    }
    CPlayBackHandle* handle = CPlayBackHandle::Instance();
    const bool multi = handle->IsMultiPlay();
    // Ends device playback of this device in the four windows; windows in another state, such as
    // playing a local file, are passed over. This also happens when the device was not in the
    // tree.
    for (int w = 0; w < 4; ++w) {
        CPlayWndInfo* record = CRuntimeState::Instance()->GetPlaybackWnd(w);
        if (!record)
            continue;
        const PLAY_WND_STATE s = record->Get();
        if (s.state != WND_STATE_PLAYBACK || s.deviceId != deviceId)
            continue;
        // In multi play one match is enough: StopAll is asked to end the whole session, so the
        // other windows need no look.
        if (multi) {
            handle->StopAll();
            break;
        }
        handle->StopWindow(w);
    }
}

void CDevRecordSearchWidget::slot_OnClickTree(QTreeWidgetItem* item, int)
{
    if (!item || item->type() == SearchTree::kDeviceType)
        return;
    // The click has already changed the tick when this slot runs, so the tick is compared with the
    // list to tell what happened: listed but unticked means removed, listed and ticked means the
    // click only picked the channel to show.
    const bool checked = item->checkState(0) == Qt::Checked;
    auto it = std::find_if(m_chosenChannels.begin(), m_chosenChannels.end(), [&](const auto& c) { return c->item == item; });
    if (it != m_chosenChannels.end()) {
        if (!checked)
            DeleteChosen(it);
        else
            slot_chanelListChange(item);
        return;
    }
    if (!checked)
        return;
    // One channel without the multi box, four with it.
    const size_t limit = m_checkMulti->isChecked() ? kMaxChannels : 1;
    const int deviceId = item->data(0, SearchTree::kRoleDevice).toInt();
    const int channel = item->data(0, SearchTree::kRoleId).toInt();
    if (m_chosenChannels.size() < limit) {
        m_chosenChannels.push_back(std::make_unique<SEARCH_CHANNEL>(SEARCH_CHANNEL{deviceId, channel, item}));
    } else if (limit == 1) {
        // Single mode moves the choice to the new channel. The old item is unticked before the
        // entry is overwritten, as the entry holds the pointer to it. setCheckState does not emit
        // itemClicked, so this slot is not entered again.
        SEARCH_CHANNEL& only = *m_chosenChannels.front();
        if (only.item && only.item != item)
            only.item->setCheckState(0, Qt::Unchecked);
        only = SEARCH_CHANNEL{deviceId, channel, item};
    } else {
        // Reached in multi mode with the list full: with 4 entries, 4 < 4 fails and the fifth tick
        // is taken back.
        item->setCheckState(0, Qt::Unchecked);
        PbWarn(this, "Prompt", "Tip.You can only add 4 channels to the list!");
    }
}

void CDevRecordSearchWidget::slot_MultiChecked(bool checked)
{
    emit sig_MultiChecked(checked);
    if (checked) {
        // Going to multi keeps the first ticked result row and unticks the others: rows 2, 5 and 7
        // would leave 2. The chosen channel stays chosen.
        const std::vector<int> rows = ResultRows::CheckedRows(m_resultTable);
        for (size_t i = 1; i < rows.size(); ++i)
            m_resultTable->item(rows[i], 0)->setCheckState(Qt::Unchecked);
        return;
    }
    // Leaving multi drops the whole choice, the first channel included. The ticks are cleared
    // while the list still holds the item pointers.
    for (const auto& c : m_chosenChannels)
        if (c->item)
            c->item->setCheckState(0, Qt::Unchecked);
    m_chosenChannels.clear();
}

// ---- Kind and mode ---------------------------------------------------------------------------

void CDevRecordSearchWidget::KindToggled(bool checked, int recordValue)
{
    // A change of kind toggles two buttons, the one losing its check and the one gaining it. Only
    // the second may set the type.
    if (checked)
        m_recordType = RecordSearchForm::KindValue(recordValue, m_pictureMode);
}

void CDevRecordSearchWidget::slot_toggled(bool checked) { KindToggled(checked, kKindValues[0]); }
void CDevRecordSearchWidget::slot_toggled1(bool checked) { KindToggled(checked, kKindValues[1]); }
void CDevRecordSearchWidget::slot_toggled2(bool checked) { KindToggled(checked, kKindValues[2]); }
void CDevRecordSearchWidget::slot_toggled3(bool checked) { KindToggled(checked, kKindValues[3]); }
void CDevRecordSearchWidget::slot_toggled4(bool checked) { KindToggled(checked, kKindValues[4]); }

void CDevRecordSearchWidget::slot_btnRecordOrPic(int nType)
{
    // The mode is stored for later kind changes, and the present type is converted at once, so the
    // operator need not pick the kind again.
    m_pictureMode = nType;
    m_recordType = RecordSearchForm::SwitchMode(m_recordType, nType);
}

// ---- Search ----------------------------------------------------------------------------------

QString CDevRecordSearchWidget::SpanText() const
{
    // Uses the times ReadSpan took at the last search, not what the edits show now.
    return RecordSearchForm::SpanText(m_startTime, m_endTime);
}

void CDevRecordSearchWidget::slot_btnSearch()
{
    // Has to come before m_multi and the conditions are set anew, because ClearSearch finds the
    // old ids through them.
    ClearSearch();
    // Nothing ticked: the highlighted channel is the one meant, and gets its tick.
    if (m_chosenChannels.empty()) {
        QTreeWidgetItem* current = m_deviceTree->currentItem();
        if (current && current->type() == SearchTree::kChannelType) {
            current->setCheckState(0, Qt::Checked);
            // setCheckState alone does not run the slot, so it is called by hand to put the
            // channel on the list.
            slot_OnClickTree(current, 0);
        }
    }
    // The mode is fixed here for the whole sequence; ticking the box while queries run does not
    // change how SearchNextChannel or ClearSearch work.
    m_multi = m_checkMulti->isChecked();
    if (!(m_multi ? CheckMultiCondition() : CheckSingleCondition()))
        return;
    SearchChannel(0);
    if (!m_chosenChannels.empty()) {
        const SEARCH_CHANNEL& first = *m_chosenChannels.front();
        if (first.item)
            m_deviceTree->setCurrentItem(first.item);
        // Announces the first chosen channel as soon as the query is posted, without waiting for
        // its records.
        emit sig_Searched(first.deviceId, first.channel, SpanText());
    }
}

// Stores the span in m_startTime and m_endTime, which FillCondition and SpanText read, so it has
// to run before them. Each end has its own date, so a span may cross midnight. Equal ends are
// refused: 08:00:00 to 08:00:00 fails, 08:00:00 to 08:00:01 passes.
bool CDevRecordSearchWidget::ReadSpan()
{
    m_startTime = QDateTime(m_dateBeg->date(), m_timeBeg->time());
    m_endTime = QDateTime(m_dateEnd->date(), m_timeEnd->time());
    const auto begin = static_cast<uint32_t>(m_startTime.toSecsSinceEpoch());
    const auto end = static_cast<uint32_t>(m_endTime.toSecsSinceEpoch());
    if (begin >= end) {
        PbWarn(this, "Prompt", "Tip.The set time is error!");
        return false;
    }
    return true;
}

void CDevRecordSearchWidget::FillCondition(RECORD_QUERY_PARAM& c, int deviceId, int channel, bool multi) const
{
    // Starts from a fresh record, so no value of an earlier search, its request id included, is
    // carried over.
    c = RECORD_QUERY_PARAM{};
    c.picture = m_pictureMode != 0 ? 1 : 0;
    if (const auto device = CDataManager::Instance()->GetDevice(deviceId))
        c.padding[0] = device->capabilityByte;
    c.deviceId = deviceId;
    c.channel = channel;
    c.beginTime = static_cast<int32_t>(m_startTime.toSecsSinceEpoch());
    c.endTime = static_cast<int32_t>(m_endTime.toSecsSinceEpoch());
    // Several channels in picture mode are queried with type 9, whatever kind button is checked;
    // in the other cases m_recordType is used.
    c.recordType = multi && m_pictureMode == 1 ? 9 : m_recordType;
    c.limit = kLimit;
}

bool CDevRecordSearchWidget::CheckSingleCondition()
{
    if (!ReadSpan())
        return false;
    // An empty list marks a single search for GetRequestId, which then looks at m_singleCondition.
    m_conditions.clear();
    if (m_chosenChannels.empty()) {
        PbWarn(this, "Prompt", "Tip.Please select one channel to search!");
        return false;
    }
    const SEARCH_CHANNEL& first = *m_chosenChannels.front();
    FillCondition(m_singleCondition, first.deviceId, first.channel, false);
    return true;
}

bool CDevRecordSearchWidget::CheckMultiCondition()
{
    if (!ReadSpan())
        return false;
    if (m_chosenChannels.empty()) {
        PbWarn(this, "Prompt", "Tip.Please select channel to search!");
        return false;
    }
    m_conditions.clear();
    m_curChannel = 0;
    for (const auto& chosen : m_chosenChannels) {
        // A chosen channel whose device is no longer known is left out. If that empties the list
        // the check still passes, and SearchChannel(0) then sends nothing and enables the button.
        if (!CDataManager::Instance()->GetDevice(chosen->deviceId))
            continue;
        RECORD_QUERY_PARAM c;
        FillCondition(c, chosen->deviceId, chosen->channel, true);
        m_conditions.push_back(c);
    }
    return true;
}

// Sends the query for condition n in multi mode; in single mode n is not used. The id is written
// into the condition before the condition is handed to the store, and the store has it before the
// message goes out.
void CDevRecordSearchWidget::SearchChannel(int n)
{
    CTaskParamManager* tasks = CTaskParamManager::Instance();
    const int id = CRuntimeState::Instance()->NewRequestId();
    if (m_multi) {
        if (n >= static_cast<int>(m_conditions.size())) {
            EnableSearch(true);
            return;
        }
        m_curChannel = n;
        m_conditions[static_cast<size_t>(n)].requestId = id;
        tasks->SetQueryParam(id, &m_conditions[static_cast<size_t>(n)]);
    } else {
        m_singleCondition.requestId = id;
        tasks->SetQueryParam(id, &m_singleCondition);
    }
    m_requestId = id;
    EnableSearch(false);
    PostQuery(id);
}

void CDevRecordSearchWidget::PostQuery(int id)
{
    // The message names only the id; the conditions themselves are in CTaskParamManager under it,
    // which is why SearchChannel stores them first.
    PROCESS_MSG m = PROCESS_MSG::Make(CMD_PB_QUERY, MSG_KIND_REQUEST);
    m.Set(MsgPlayback::TaskId, id);
    CCommandBus::Send(m);
}

// To be called when one query is finished. With three conditions m_curChannel goes 0, 1, 2, and
// the next call finds 2 + 1 >= 3 and enables the button. After a single search the first call does
// so.
void CDevRecordSearchWidget::SearchNextChannel()
{
    if (!m_multi || m_curChannel + 1 >= static_cast<int>(m_conditions.size())) {
        EnableSearch(true);
        return;
    }
    SearchChannel(m_curChannel + 1);
}

int CDevRecordSearchWidget::GetRequestId(int index, bool strict) const
{
    if (index >= 0 && index < static_cast<int>(m_conditions.size()))
        return m_conditions[static_cast<size_t>(index)].requestId;
    if (strict)
        return 0;
    // A lenient caller gets the single search's id for any index outside the list, provided the
    // list is empty. After a two-channel search index 2 gives 0 either way.
    return m_conditions.empty() ? m_singleCondition.requestId : 0;
}

void CDevRecordSearchWidget::EnableSearch(bool enable) { emit sig_EnableSearch(enable); }

void CDevRecordSearchWidget::ClearSearch()
{
    if (m_resultTable)
        m_resultTable->setRowCount(0);
    // Results and conditions of the last search both go: nothing of it stays in the store.
    CTaskParamManager* tasks = CTaskParamManager::Instance();
    // An id of 0 means the query was not sent or was already released.
    auto release = [tasks](int id) {
        if (id > 0) {
            tasks->DelQueryResult(id);
            tasks->DelQueryParam(id);
        }
    };
    // m_multi still describes the last search here and tells whether the list held its ids.
    if (m_multi)
        for (const RECORD_QUERY_PARAM& c : m_conditions)
            release(c.requestId);
    release(m_singleCondition.requestId);
    // With the ids at 0 a second call releases nothing, and slot_chanelListChange clears the table
    // instead of asking the store for results that are gone.
    m_singleCondition.requestId = 0;
    for (RECORD_QUERY_PARAM& c : m_conditions)
        c.requestId = 0;
}

// Shows the stored results of a chosen channel again without a new query. After a single search
// m_conditions is empty, so the table stays as it is and only the signal goes out.
void CDevRecordSearchWidget::slot_chanelListChange(QTreeWidgetItem* item)
{
    const int deviceId = item->data(0, SearchTree::kRoleDevice).toInt();
    const int channel = item->data(0, SearchTree::kRoleId).toInt();
    if (!CDataManager::Instance()->GetDevice(deviceId))
        return;
    for (const RECORD_QUERY_PARAM& c : m_conditions) {
        if (c.deviceId != deviceId || c.channel != channel)
            continue;
        // This channel's turn has not come, or its results were released. While the first of three
        // queries runs, a click on the third channel empties the table.
        if (c.requestId < 1) {
            ResultRows::Clear(m_resultTable);
            continue;
        }
        VG_Record_Result_Info result;
        // Only a return of 0 delivers a result; otherwise the rows already shown remain.
        if (CTaskParamManager::Instance()->GetQueryResult(c.requestId, &result) == 0)
            FillResultTable(result);
    }
    emit sig_Searched(deviceId, channel, SpanText());
}

void CDevRecordSearchWidget::slot_InsertRecords(VG_Record_Result_Info resultInfo) { FillResultTable(resultInfo); }

// Replaces the rows rather than adding to them, so after several channels the table shows the one
// filled in last.
void CDevRecordSearchWidget::FillResultTable(const VG_Record_Result_Info& result)
{
    if (!m_resultTable)
        return;
    ResultRows::Clear(m_resultTable);
    if (!result.entries)
        return;
    // The reported count is held between 0 and the entries really present: 120 with 100 entries
    // gives 100, and -1 gives 0. The negative has to be caught before the cast, which would turn
    // it into a huge size.
    const size_t count = std::min(static_cast<size_t>(std::max(result.count, 0)), result.entries->size());
    for (size_t i = 0; i < count; ++i) {
        COpratingCell* cell = ResultRows::Add(m_resultTable, (*result.entries)[i], ResultRows::OWNER_DEVICE, true);
        connect(cell, &COpratingCell::play, this, [this](int row) { slot_btnPlay(row); });
        connect(cell, &COpratingCell::download, this, [this](int row) { slot_btnDown(row); });
    }
}
