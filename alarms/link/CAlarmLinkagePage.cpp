/*
 * Edits what an alarm source sets off: for each alarm kind, a policy with target channels, prompts
 * and recording. A source picked in the list is cloned into m_working, and LoadKind fetches the
 * current kind's policy from that clone into m_policy and fills the table and boxes from it. Edits
 * to a row go straight to m_policy, while the prompt and recording boxes are read only on Save.
 * Save copies the clone over the list's source and publishes it, and Cancel copies the list's
 * source back over the clone. Since m_policy comes from m_working, it must be dropped or fetched
 * again whenever m_working is replaced or overwritten.
 */
#include "alarms/link/CAlarmLinkagePage.h"

#include "alarms/link/CAlarmSourceList.h"
#include "core/formats/alarmlink/CAlarmLinkPolicy.h"
#include "core/formats/alarmlink/CAlarmLinkSource.h"
#include "core/hub/CRuntimeState.h"
#include "core/lang/CInitLanguage.h"
#include "core/store/CDataManager.h"
#include "devices/tree/CMyDeviceListModel.h"
#include "devices/tree/Tree_Item_Node.h"
#include "shell/widgets/CMyListItem.h"
#include "shell/widgets/CPromptService.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QString Tr(const char* key)
{
    return CInitLanguage::Instance()->Translate(QString::fromLatin1(key));
}

// The header labels and the width table in BuildForm follow this order, so a new column must be
// added in all three places. COL_COUNT has to stay last.
enum Column { COL_DEVICE, COL_CHANNEL, COL_WINDOW, COL_STAY, COL_PRESET, COL_WALL, COL_DELETE, COL_COUNT };

// Gives an empty string when the store does not know the device.
QString DeviceName(uint32_t id)
{
    const CDataManager::DevicePtr d = CDataManager::Instance()->GetDevice(static_cast<int>(id));
    return d ? QString::fromUtf8(d->DevName) : QString();
}

// Preset 0 means that no preset is linked, so it is shown as text and not as a number.
QString PresetText(int preset)
{
    return preset == 0 ? Tr("Alarm.NoLink") : QString::number(preset);
}

// Shows decoder and output as name and number. Outputs are stored from zero, so DecoderChanner 0
// on a decoder named Hall reads "Hall:1". Decoder 0, or one that has left the store, reads as not
// linked.
QString WallText(const ALARM_LINK_TARGET& t)
{
    if (t.Decoder == 0 || !CDataManager::Instance()->GetDevice(static_cast<int>(t.Decoder)))
        return Tr("Alarm.NoLink");
    return QStringLiteral("%1:%2").arg(DeviceName(t.Decoder)).arg(t.DecoderChanner + 1);
}

// A whole decimal number, or -1.
int StayValue(const QString& text)
{
    // Spaces around the number are allowed, but anything else in the text, an empty text or a
    // number too large for int clears ok. " 20 " gives 20 and "20s" gives -1. Callers still have
    // to check the bounds.
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    return ok ? value : -1;
}

QPushButton* NewToggle(const char* name, const char* key, QWidget* parent)
{
    auto* button = new QPushButton(Tr(key), parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setCheckable(true);
    return button;
}

}  // namespace

// The combos are filled before the signals are connected, so filling them triggers none of the
// slots.
CAlarmLinkagePage::CAlarmLinkagePage(QWidget* parent) : QWidget(parent)
{
    BuildForm();
    // Entry 0 is the automatic choice and entry n stands for window n-1, so the list has one entry
    // more than there are windows.
    for (int i = 0; i <= kMaxTargets; ++i)
        m_cmbWndNo->addItem(i == 0 ? Tr("Alarm.AutoWnd") : QString::number(i));
    // The position in this list is itself the preset number, with 0 for no link. The slots use the
    // index directly, so no entry may be put in front or left out.
    m_spPreset->addItem(Tr("Alarm.NoLink"));
    for (int i = 1; i <= 256; ++i)
        m_spPreset->addItem(QString::number(i));
    // The time before the alarm has this single entry and BuildForm hides the box, yet
    // slot_btnSave still reads it and needs a valid selection.
    m_cmbTimeBefore->addItem(QStringLiteral("0"));
    for (int after : {20, 40, 60, 80, 100, 120})
        m_cmbTimeAfter->addItem(QString::number(after));
    slot_updateDecoder();

    // Both slots run on each change of kind, in the order connected: the first loads the policy,
    // the second shows or hides the recording box.
    connect(m_cmbAlarmType, &QComboBox::currentIndexChanged, this, &CAlarmLinkagePage::slot_AlarmTypeChanged);
    connect(m_cmbAlarmType, &QComboBox::currentIndexChanged, this, &CAlarmLinkagePage::slot_selectAlarmTypeChanged);
    connect(m_tableAlarm, &QTableWidget::cellPressed, this, &CAlarmLinkagePage::slot_CellClicked);
    // cellEntered also fires when the mouse is dragged over cells with a button held, so the form
    // follows the row under the cursor.
    connect(m_tableAlarm, &QTableWidget::cellEntered, this, &CAlarmLinkagePage::slot_CellClicked);
    connect(m_treeDevice, &QTreeView::clicked, this, &CAlarmLinkagePage::slot_ClickDeviceTree);
    connect(m_treeDevice, &QTreeView::doubleClicked, this, &CAlarmLinkagePage::slot_DbClickDeviceTree);
    // activated and textEdited fire only when the user acts. slot_CellClicked sets these same
    // controls from code, and with currentIndexChanged or textChanged that would write the shown
    // values back into the target.
    connect(m_cmbWndNo, &QComboBox::activated, this, &CAlarmLinkagePage::slot_wndnoChanged);
    connect(m_editStayTime, &QLineEdit::textEdited, this, &CAlarmLinkagePage::slot_stayTimeChanged);
    connect(m_spPreset, &QComboBox::activated, this, &CAlarmLinkagePage::slot_presetChanged);
    // The decoder combo needs both signals: currentIndexChanged refills the channel list however
    // the entry changed, while activated changes the target and so must answer to the user alone.
    // On a user's change Qt sends currentIndexChanged first.
    connect(m_cmbDecoder, &QComboBox::currentIndexChanged, this, &CAlarmLinkagePage::slot_decoderChanged);
    connect(m_cmbDecoder, &QComboBox::activated, this, &CAlarmLinkagePage::slot_decoderActived);
    connect(m_cmbDecoderChannel, &QComboBox::activated, this, &CAlarmLinkagePage::slot_decoderChannelChanged);
    connect(m_ckLinkSave, &QCheckBox::stateChanged, this, &CAlarmLinkagePage::slot_stateChanged);
    connect(m_btnSave, &QPushButton::clicked, this, &CAlarmLinkagePage::slot_btnSave);
    connect(m_btnCancel, &QPushButton::clicked, this, &CAlarmLinkagePage::slot_btnCancel);
}

CAlarmLinkagePage::~CAlarmLinkagePage() = default;

// Creates and lays out the widgets only. The constructor has to call it before it fills or
// connects any of them.
void CAlarmLinkagePage::BuildForm()
{
    setObjectName(QStringLiteral("CAlarmLinkagePage"));
    resize(862, 771);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);

    // The row takes the height its box needs in the font in use; a fixed height cut the box's
    // text off at the bottom.
    auto* top = new QWidget(this);
    auto* topLayout = new QHBoxLayout(top);
    topLayout->setContentsMargins(9, 4, 9, 4);
    topLayout->addWidget(new QLabel(Tr("Alarm.Alarm type"), top));
    m_cmbAlarmType = new QComboBox(top);
    m_cmbAlarmType->setObjectName(QStringLiteral("m_cmbAlarmType"));
    m_cmbAlarmType->setMinimumWidth(90);
    topLayout->addWidget(m_cmbAlarmType);
    topLayout->addStretch();
    root->addWidget(top);

    auto* body = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    m_tableAlarm = new QTableWidget(0, COL_COUNT, this);
    m_tableAlarm->setObjectName(QStringLiteral("m_tableAlarm"));
    m_tableAlarm->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tableAlarm->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tableAlarm->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tableAlarm->setAlternatingRowColors(true);
    m_tableAlarm->verticalHeader()->setDefaultSectionSize(25);
    m_tableAlarm->horizontalHeader()->setStretchLastSection(true);
    m_tableAlarm->setStyleSheet(QStringLiteral(
        "QTableWidget{alternate-background-color: rgb(223,223,225);background: rgb(239,239,241);}"));
    m_tableAlarm->setHorizontalHeaderLabels({Tr("Alarm.Device name"), Tr("Alarm.ChannelNo"), Tr("Alarm.Wnd"),
                                             Tr("Alarm.Stay time"), Tr("Alarm.Preset point"), Tr("Alarm.LinkWall"),
                                             Tr("Alarm.Delete")});
    // There is no width for the Delete column, because the last section stretches; the loop below
    // stops before it for the same reason.
    const int widths[] = {130, 70, 70, 80, 70, 130};
    // Never narrower than the column's title in the current language.
    for (int c = 0; c < COL_DELETE; ++c)
        m_tableAlarm->setColumnWidth(c, std::max(widths[c], m_tableAlarm->horizontalHeader()->sectionSizeHint(c)));
    left->addWidget(m_tableAlarm, 1);

    auto* linkBox = new QGroupBox(Tr("Alarm.Link channel cfg"), this);
    auto* linkLayout = new QHBoxLayout(linkBox);
    auto* params = new QGroupBox(Tr("Alarm.Link Param"), linkBox);
    auto* paramGrid = new QGridLayout(params);
    m_cmbWndNo = new QComboBox(params);
    m_cmbWndNo->setObjectName(QStringLiteral("m_cmbWndNo"));
    // The starting stay time, which slot_btnAdd uses for new targets until the user or a clicked
    // row changes it.
    m_editStayTime = new QLineEdit(QStringLiteral("20"), params);
    m_editStayTime->setObjectName(QStringLiteral("m_editStayTime"));
    m_spPreset = new QComboBox(params);
    m_spPreset->setObjectName(QStringLiteral("m_spPreset"));
    paramGrid->addWidget(new QLabel(Tr("Alarm.Wnd"), params), 0, 0);
    paramGrid->addWidget(m_cmbWndNo, 0, 1);
    paramGrid->addWidget(new QLabel(Tr("Alarm.Stay time"), params), 1, 0);
    paramGrid->addWidget(m_editStayTime, 1, 1);
    paramGrid->addWidget(new QLabel(Tr("Alarm.Preset point"), params), 2, 0);
    paramGrid->addWidget(m_spPreset, 2, 1);
    auto* wall = new QGroupBox(Tr("Alarm.Link TVWall"), linkBox);
    auto* wallGrid = new QGridLayout(wall);
    m_cmbDecoder = new QComboBox(wall);
    m_cmbDecoder->setObjectName(QStringLiteral("m_cmbDecoder"));
    m_cmbDecoder->setFixedWidth(135);
    m_cmbDecoderChannel = new QComboBox(wall);
    m_cmbDecoderChannel->setObjectName(QStringLiteral("m_cmbDecoderChannel"));
    m_cmbDecoderChannel->setFixedWidth(135);
    wallGrid->addWidget(new QLabel(Tr("Alarm.Decoder"), wall), 0, 0);
    wallGrid->addWidget(m_cmbDecoder, 0, 1);
    wallGrid->addWidget(new QLabel(Tr("Alarm.Dec Channel"), wall), 1, 0);
    wallGrid->addWidget(m_cmbDecoderChannel, 1, 1);
    linkLayout->addWidget(params);
    linkLayout->addWidget(wall);
    left->addWidget(linkBox);

    auto* sections = new QHBoxLayout;
    auto* recordBox = new QGroupBox(Tr("Alarm.Link Storyage"), this);
    m_widgetLinkSave = recordBox;
    m_widgetLinkSave->setObjectName(QStringLiteral("m_widgetLinkSave"));
    auto* recordGrid = new QGridLayout(recordBox);
    m_ckLinkSave = new QCheckBox(Tr("Alarm.LinkEnable"), recordBox);
    m_ckLinkSave->setObjectName(QStringLiteral("m_ckLinkSave"));
    auto* beforeLabel = new QLabel(Tr("Alarm.Record Time before Alarm"), recordBox);
    m_cmbTimeBefore = new QComboBox(recordBox);
    m_cmbTimeBefore->setObjectName(QStringLiteral("m_cmbTimeBefore"));
    m_cmbTimeAfter = new QComboBox(recordBox);
    m_cmbTimeAfter->setObjectName(QStringLiteral("m_cmbTimeAfter"));
    recordGrid->addWidget(m_ckLinkSave, 0, 0, 1, 2);
    recordGrid->addWidget(beforeLabel, 1, 0);
    recordGrid->addWidget(m_cmbTimeBefore, 1, 1);
    recordGrid->addWidget(new QLabel(Tr("Alarm.Record Time after Alarm"), recordBox), 2, 0);
    recordGrid->addWidget(m_cmbTimeAfter, 2, 1);
    beforeLabel->hide();
    m_cmbTimeBefore->hide();
    auto* noticeBox = new QGroupBox(Tr("Alarm.Alarm prompt"), this);
    auto* noticeLayout = new QVBoxLayout(noticeBox);
    m_btnEmap = NewToggle("m_btnEmap", "Alarm.Location Emap", noticeBox);
    m_btnAlarmCap = NewToggle("m_btnAlarmCap", "Alarm.Capture picture", noticeBox);
    m_btnSound = NewToggle("m_btnSound", "Alarm.Sound", noticeBox);
    noticeLayout->addWidget(m_btnEmap);
    noticeLayout->addWidget(m_btnAlarmCap);
    noticeLayout->addWidget(m_btnSound);
    sections->addWidget(recordBox);
    sections->addWidget(noticeBox);
    left->addLayout(sections);
    body->addLayout(left, 1);

    m_treeDevice = new QTreeView(this);
    m_treeDevice->setObjectName(QStringLiteral("m_treeDevice"));
    m_treeDevice->setHeaderHidden(true);
    m_treeDevice->setMinimumWidth(150);
    m_treeDevice->setMaximumWidth(200);
    // A double click on the tree adds a target, so it must not open an editor on the item.
    m_treeDevice->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The model is a shared instance, and a view does not take ownership of its model, so closing
    // the page leaves it in place.
    m_treeDevice->setModel(CMyDeviceListModel::Instance());
    body->addWidget(m_treeDevice);
    root->addLayout(body, 1);

    auto* bottom = new QWidget(this);
    bottom->setFixedHeight(36);
    auto* bottomLayout = new QHBoxLayout(bottom);
    bottomLayout->addStretch();
    m_btnSave = new QPushButton(Tr("Alarm.Save"), bottom);
    m_btnSave->setObjectName(QStringLiteral("m_btnSave"));
    m_btnCancel = new QPushButton(Tr("Alarm.Cancel"), bottom);
    m_btnCancel->setObjectName(QStringLiteral("m_btnCancel"));
    bottomLayout->addWidget(m_btnSave);
    bottomLayout->addWidget(m_btnCancel);
    root->addWidget(bottom);
}

void CAlarmLinkagePage::SetSourceList(CAlarmSourceList* list)
{
    m_list = list;
}

void CAlarmLinkagePage::Warn(const char* key)
{
    CPromptService::Instance().Message(this, QMessageBox::Warning, Tr("System.Prompt"), Tr(key));
}

// Looks the source up by device, channel and kind each time and keeps no pointer, since the list
// may have changed since it was shown. Gives null when no source is shown or no list is set.
CAlarmLinkSource* CAlarmLinkagePage::ListSource() const
{
    return m_hasSource && m_list ? m_list->FindSource(m_devId, m_channel, m_channelType) : nullptr;
}

// ---- Showing a source and a kind ------------------------------------------------------------

void CAlarmLinkagePage::slot_ShowCurrentAlarmLinkInfo(int nOperate, CMyListItem* pList)
{
    // Fallback for when SetSourceList was not called: the list that sent the signal is used. On a
    // direct call sender() is null and m_list stays null.
    if (!m_list)
        m_list = qobject_cast<CAlarmSourceList*>(sender());
    const CAlarmLinkSource* source = CAlarmSourceList::SourceOf(pList);
    show();
    // The policy pointer goes before the working copy it was taken from, so it never points into a
    // destroyed source.
    m_policy = nullptr;
    m_working.reset();
    m_hasSource = false;
    m_mode = nOperate;
    // Clearing the combo runs the kind slots with index -1. That is harmless, because m_working is
    // already empty and LoadKind is not reached.
    m_cmbAlarmType->clear();
    if (!source)
        return;
    m_devId = source->GetDevId();
    m_channel = source->GetChannel();
    m_channelType = source->GetChannelType();
    m_hasSource = true;
    // All editing happens on this clone, so the list's own source stays as it is until Save.
    m_working = source->Clone();
    // An alarm input has one kind, 0. A video channel has kinds 1 to 3. The kind number is the
    // item data, not the position: the second video entry is position 1 but kind 2.
    if (m_channelType != 0) {
        m_cmbAlarmType->addItem(Tr("Alarm.AlarmSensor"), 0);
    } else {
        m_cmbAlarmType->addItem(Tr("Alarm.Motion"), 1);
        m_cmbAlarmType->addItem(Tr("Alarm.Shelter"), 2);
        m_cmbAlarmType->addItem(Tr("Alarm.Lost"), 3);
    }
    m_cmbAlarmType->setCurrentIndex(0);
    // Mode 0 held LoadKind back while the combo was being filled. It now becomes 1, the one mode
    // in which slot_btnAdd accepts targets; any other value is kept, and adding is then refused.
    if (nOperate == 0) {
        m_policy = nullptr;
        m_mode = 1;
        ClearTable();
    }
    // Loads explicitly, because setCurrentIndex(0) sends no signal when adding the first entry has
    // already selected it.
    LoadKind();
}

void CAlarmLinkagePage::slot_ShowAlarmPage(bool bshow)
{
    setVisible(bshow);
}

// The index is not used, as LoadKind reads the combo itself.
void CAlarmLinkagePage::slot_AlarmTypeChanged(int)
{
    if (!m_working || m_mode == 0)
        return;
    LoadKind();
}

// Shows the policy of the selected kind. Every change of source or kind and every Cancel ends
// here, so the table, the boxes and m_policy change together.
void CAlarmLinkagePage::LoadKind()
{
    if (!m_working || m_mode == 0)
        return;
    ClearTable();
    const int index = m_cmbAlarmType->currentIndex();
    // Null when nothing is selected or the source has no policy for this kind yet. The page then
    // shows defaults, and slot_btnAdd or slot_btnSave creates the policy when it is needed.
    m_policy = index >= 0 ? m_working->GetPolicy(m_cmbAlarmType->itemData(index).toInt()) : nullptr;
    if (m_policy) {
        // A target whose device is not in the store gets no row but stays in the policy, so
        // slot_btnAdd still counts its window as taken.
        for (const ALARM_LINK_TARGET& t : m_policy->Targets())
            if (CDataManager::Instance()->GetDevice(static_cast<int>(t.DevID)))
                AddRow(t);
    }
    // Without a policy the boxes are cleared, so settings from the kind shown before do not
    // linger.
    m_btnEmap->setChecked(m_policy && m_policy->Emap);
    m_btnAlarmCap->setChecked(m_policy && m_policy->Capture);
    m_btnSound->setChecked(m_policy && m_policy->Sound);
    m_ckLinkSave->setChecked(m_policy && m_policy->AlarmRecord);
    // Only times in the list can be shown. A stored 30 is not among 20 to 120, so findText gives
    // -1 and the combo goes blank; slot_btnSave then asks for a time if recording is on and leaves
    // the stored one alone if it is off.
    m_cmbTimeAfter->setCurrentIndex(m_cmbTimeAfter->findText(QString::number(m_policy ? m_policy->TimeAfter : 20)));
}

void CAlarmLinkagePage::slot_selectAlarmTypeChanged(int nIndex)
{
    // Goes by position, not kind: the first entry, motion or the alarm input, offers recording.
    // Index -1 hides the box too.
    m_widgetLinkSave->setVisible(nIndex == 0);
}

// ---- Table ----------------------------------------------------------------------------------

void CAlarmLinkagePage::ClearTable()
{
    m_tableAlarm->clearContents();
    m_tableAlarm->setRowCount(0);
    // The editing slots treat -1 as no row selected, so an old row number must not outlive the
    // rows.
    m_currentRow = -1;
}

void CAlarmLinkagePage::ShowTarget(int row, const ALARM_LINK_TARGET& t)
{
    auto* device = new QTableWidgetItem(DeviceName(t.DevID));
    // The raw device ID and the zero-based channel are kept beside the displayed text. RowTarget
    // finds the target by them, as names may repeat and the shown channel is one higher.
    device->setData(kTargetRole, static_cast<qlonglong>(t.DevID));
    auto* channel = new QTableWidgetItem(QString::number(t.Channel + 1));
    channel->setData(kTargetRole, static_cast<int>(t.Channel));
    m_tableAlarm->setItem(row, COL_DEVICE, device);
    m_tableAlarm->setItem(row, COL_CHANNEL, channel);
    // Windows are stored from zero and shown from one, so window 0 reads "1".
    m_tableAlarm->setItem(row, COL_WINDOW, new QTableWidgetItem(QString::number(t.window + 1)));
    m_tableAlarm->setItem(row, COL_STAY, new QTableWidgetItem(QString::number(t.stayTime)));
    m_tableAlarm->setItem(row, COL_PRESET, new QTableWidgetItem(PresetText(t.Prepoint)));
    m_tableAlarm->setItem(row, COL_WALL, new QTableWidgetItem(WallText(t)));
}

// Appends a row for a target that m_policy already holds. The Delete cell is filled here and not
// in ShowTarget, so redrawing a row keeps its button.
void CAlarmLinkagePage::AddRow(const ALARM_LINK_TARGET& t)
{
    const int row = m_tableAlarm->rowCount();
    // The row must exist before ShowTarget runs, because items set outside the table's rows are
    // not taken.
    m_tableAlarm->insertRow(row);
    ShowTarget(row, t);
    m_tableAlarm->setItem(row, COL_DELETE, new QTableWidgetItem);
    auto* remove = new QPushButton(Tr("Alarm.Delete"), m_tableAlarm);
    remove->setFlat(true);
    remove->setStyleSheet(QStringLiteral("QPushButton{border:0px solid white;color:#666666;}"));
    // The button carries no row number, since rows shift when one above is removed; the slot finds
    // its row by the sender.
    connect(remove, &QPushButton::clicked, this, &CAlarmLinkagePage::slot_DelbtnClicked);
    m_tableAlarm->setCellWidget(row, COL_DELETE, remove);
}

// Reads a row's target from the policy through the key held in its items. Row -1 or a row past the
// end has no items and gives false, as does a missing policy. GetTarget reports success with 0.
bool CAlarmLinkagePage::RowTarget(int row, ALARM_LINK_TARGET* out) const
{
    const QTableWidgetItem* device = m_tableAlarm->item(row, COL_DEVICE);
    const QTableWidgetItem* channel = m_tableAlarm->item(row, COL_CHANNEL);
    if (!m_policy || !device || !channel)
        return false;
    return m_policy->GetTarget(static_cast<uint32_t>(device->data(kTargetRole).toLongLong()),
                               channel->data(kTargetRole).toInt(), out) == 0;
}

// Changes one target: a copy is read, edited, stored in the policy and drawn again, so the table
// and the policy stay in step. The edit must leave DevID and Channel alone, as they are the key by
// which the row finds its target. Nothing happens when the row has no target.
void CAlarmLinkagePage::UpdateRowTarget(int row, const std::function<void(ALARM_LINK_TARGET&)>& edit)
{
    ALARM_LINK_TARGET t{};
    if (!RowTarget(row, &t))
        return;
    edit(t);
    m_policy->UpdateTarget(t);
    ShowTarget(row, t);
}

void CAlarmLinkagePage::slot_CellClicked(int nRow, int)
{
    // Set before the lookup, so the editing slots aim at this row from now on; each of them goes
    // through RowTarget again.
    m_currentRow = nRow;
    ALARM_LINK_TARGET t{};
    if (!RowTarget(nRow, &t))
        return;
    // Window 0 is entry 1, because entry 0 is the automatic choice.
    m_cmbWndNo->setCurrentIndex(t.window + 1);
    m_editStayTime->setText(QString::number(t.stayTime));
    // A stored preset outside 0 to 256 has no entry and is shown as not linked; the target itself
    // is not changed.
    m_spPreset->setCurrentIndex(t.Prepoint >= 0 && t.Prepoint <= 256 ? t.Prepoint : 0);
    // Decoder 0 is not searched for, as it would match the "no link" entry. A decoder missing from
    // the combo gives -1 and falls back to entry 0 below.
    const int decoder = t.Decoder != 0 ? m_cmbDecoder->findData(static_cast<qlonglong>(t.Decoder)) : -1;
    m_cmbDecoder->setCurrentIndex(decoder >= 0 ? decoder : 0);
    slot_decoderChanged(m_cmbDecoder->currentIndex());  // refills even when the entry stayed
    // Entry 0 means no link, so output 3 is entry 4 and needs at least 5 entries. An output the
    // decoder does not have is shown as not linked.
    m_cmbDecoderChannel->setCurrentIndex(decoder > 0 && t.DecoderChanner + 1 < m_cmbDecoderChannel->count()
                                             ? t.DecoderChanner + 1
                                             : 0);
}

// ---- Adding ---------------------------------------------------------------------------------

void CAlarmLinkagePage::slot_ClickDeviceTree(const QModelIndex& index)
{
    m_treeItem = index;
}

void CAlarmLinkagePage::slot_DbClickDeviceTree(const QModelIndex& index)
{
    // Stores the item itself, so adding does not depend on a single click having been handled
    // first.
    m_treeItem = index;
    slot_btnAdd();
}

// Adds the chosen tree item to the policy of the current kind, with the stay time and preset on
// the form. The checks come before AddTarget, so a refused item leaves the targets and the table
// as they were.
void CAlarmLinkagePage::slot_btnAdd()
{
    if (m_mode != 1 || !m_working) {
        Warn("Tip.Please first set the alarm source!");
        return;
    }
    if (!m_treeItem.isValid())
        return;
    const std::optional<Tree_Item_Node> node = TreeNodeOf(QModelIndex(m_treeItem));
    if (!node || node->nType == TREE_NODE_GROUP)
        return;
    const CDataManager::DevicePtr device = CDataManager::Instance()->GetDevice(node->lDevID);
    if (!device)
        return;
    // A channel node brings its own channel. A device node counts only for an IPC, where channel 0
    // is meant; other devices need a channel to be picked, and the double click is ignored.
    int channel = 0;
    if (node->nType == TREE_NODE_CHANNEL)
        channel = node->nChannel;
    else if (node->nType != TREE_NODE_DEVICE || device->DevType != DEVICE_TYPE_IPC)
        return;
    const QString stayText = m_editStayTime->text();
    if (stayText.isEmpty()) {
        Warn("Tip.Stay time can't be empty!");
        return;
    }
    const int stay = StayValue(stayText);
    // This also catches text that is not a number, which StayValue returns as -1.
    if (stay < kMinStay || stay > kMaxStay) {
        Warn("Tip.The stay time should be between 10 seconds and 12 hours!");
        return;
    }
    // The first target of a kind creates its policy. This comes after the stay check, so a
    // mistyped time does not leave an empty policy behind.
    if (!m_policy) {
        const int index = m_cmbAlarmType->currentIndex();
        if (index < 0)
            return;
        m_policy = m_working->AddPolicy(static_cast<int16_t>(m_cmbAlarmType->itemData(index).toInt()));
    }
    const uint32_t devId = static_cast<uint32_t>(node->lDevID);
    // A device and channel may appear once in a policy, because that pair is how the rows find
    // their targets.
    if (m_policy->IsTargetExist(devId, channel)) {
        Warn("Tip.This policy is exist!");
        return;
    }
    // Takes the lowest window that no target uses: with 0, 1 and 3 taken the new target gets 2.
    // The window combo is not consulted; the window can be changed afterwards on the row. If all
    // are taken, window stays -1.
    int window = -1;
    for (int w = 0; w < kMaxTargets && window < 0; ++w) {
        bool used = false;
        for (const ALARM_LINK_TARGET& t : m_policy->Targets())
            used = used || t.window == w;
        if (!used)
            window = w;
    }
    if (window < 0) {
        Warn("Tip.All windows are exist!");
        return;
    }
    ALARM_LINK_TARGET t{};
    t.DevID = devId;
    t.Channel = static_cast<int16_t>(channel);
    t.Prepoint = static_cast<int16_t>(m_spPreset->currentIndex());
    t.window = static_cast<int16_t>(window);
    t.stayTime = stay;
    // Decoder 0 with output -1 is how a target without a wall link is stored. The decoder boxes
    // are not read here, so a new target always starts unlinked.
    t.Decoder = 0;
    t.DecoderChanner = -1;
    // The policy takes the target before the row appears, since every later action on the row
    // looks it up there.
    m_policy->AddTarget(t);
    AddRow(t);
}

// ---- Editing the selected row ---------------------------------------------------------------

void CAlarmLinkagePage::slot_wndnoChanged(int nIndex)
{
    ALARM_LINK_TARGET t{};
    // Entry 0, the automatic choice, leaves the target's window as it is.
    if (nIndex <= 0 || m_currentRow < 0 || !RowTarget(m_currentRow, &t))
        return;
    // Entry n is window n-1, so picking entry 3 asks for window 2. The target's own key is passed
    // along with the window.
    if (m_policy->IsWindowUsed(t.DevID, t.Channel, nIndex - 1)) {
        Warn("Tip.Current window exits!");
        m_cmbWndNo->setCurrentIndex(t.window + 1);  // the combo shows what the target keeps
        return;
    }
    UpdateRowTarget(m_currentRow, [&](ALARM_LINK_TARGET& e) { e.window = static_cast<int16_t>(nIndex - 1); });
}

void CAlarmLinkagePage::slot_stayTimeChanged(const QString& text)
{
    // Only a whole stay within the bounds is taken; what is typed on the way there is not.
    const int stay = StayValue(text);
    // The slot runs on each keystroke. With the lower bound of 10 seconds that the tip names,
    // typing 120 skips "1", stores 12 and then stores 120. No warning is shown, as it would
    // interrupt the typing.
    if (m_currentRow < 0 || stay < kMinStay || stay > kMaxStay)
        return;
    UpdateRowTarget(m_currentRow, [&](ALARM_LINK_TARGET& e) { e.stayTime = stay; });
}

void CAlarmLinkagePage::slot_presetChanged(int nIndex)
{
    if (m_currentRow < 0 || nIndex < 0)
        return;
    // The index is the preset number, so picking entry 0 removes the link.
    UpdateRowTarget(m_currentRow, [&](ALARM_LINK_TARGET& e) { e.Prepoint = static_cast<int16_t>(nIndex); });
}

// Refills the output list for a decoder and changes no target, which is why code may call it
// freely. Entry 0 is "no link" and entry n is output n-1. Index -1 leaves the list empty; an
// unknown decoder leaves only "no link".
void CAlarmLinkagePage::slot_decoderChanged(int nIndex)
{
    m_cmbDecoderChannel->clear();
    if (nIndex < 0)
        return;
    m_cmbDecoderChannel->addItem(Tr("Alarm.NoLink"));
    const int decoder = static_cast<int>(m_cmbDecoder->itemData(nIndex).toLongLong());
    const CDataManager::DevicePtr device = decoder != 0 ? CDataManager::Instance()->GetDevice(decoder) : nullptr;
    if (!device)
        return;
    for (int n = 1; n <= device->TotalChannel; ++n)
        m_cmbDecoderChannel->addItem(QStringLiteral("%1%2").arg(Tr("Alarm.Channel")).arg(n));
}

// A newly picked decoder has no output yet, so the row's old wall link is removed. The new link is
// stored once slot_decoderChannelChanged gets an output.
void CAlarmLinkagePage::slot_decoderActived(int nIndex)
{
    if (nIndex < 0 || m_currentRow < 0)
        return;
    UpdateRowTarget(m_currentRow, [](ALARM_LINK_TARGET& e) {
        e.Decoder = 0;
        e.DecoderChanner = -1;
    });
}

void CAlarmLinkagePage::slot_decoderChannelChanged(int nIndex)
{
    ALARM_LINK_TARGET t{};
    if (m_currentRow < 0 || !RowTarget(m_currentRow, &t))
        return;
    const uint32_t decoder = static_cast<uint32_t>(m_cmbDecoder->currentData().toLongLong());
    // Without an output, or with no usable decoder selected, the choice counts as removing the
    // link.
    if (nIndex <= 0 || decoder == 0 || !CDataManager::Instance()->GetDevice(static_cast<int>(decoder))) {
        UpdateRowTarget(m_currentRow, [](ALARM_LINK_TARGET& e) {
            e.Decoder = 0;
            e.DecoderChanner = -1;
        });
        return;
    }
    // An output that is already taken is refused before anything is stored.
    if (m_policy->IsDecoderUsed(t.DevID, t.Channel, decoder, nIndex - 1)) {
        Warn("Tip.The decorder channel is used!");
        // Puts the combo back to what the target keeps: its own output if it is linked to the
        // decoder shown, otherwise "no link". Stored output 1 goes back to entry 2.
        m_cmbDecoderChannel->setCurrentIndex(t.Decoder == decoder ? t.DecoderChanner + 1 : 0);
        return;
    }
    UpdateRowTarget(m_currentRow, [&](ALARM_LINK_TARGET& e) {
        e.Decoder = decoder;
        e.DecoderChanner = static_cast<int16_t>(nIndex - 1);
    });
}

// Finds the row by comparing each row's Delete button with the one that was clicked, as row
// numbers change with every removal.
void CAlarmLinkagePage::slot_DelbtnClicked()
{
    auto* button = qobject_cast<QWidget*>(sender());
    int row = -1;
    for (int r = 0; r < m_tableAlarm->rowCount() && row < 0; ++r)
        if (m_tableAlarm->cellWidget(r, COL_DELETE) == button)
            row = r;
    if (row >= 0) {
        ALARM_LINK_TARGET t{};
        // The target is deleted while the row still exists, because its key is read from the row's
        // items.
        if (RowTarget(row, &t))
            m_policy->DelTarget(t.DevID, t.Channel);
        m_tableAlarm->removeRow(row);
        // Rows below have moved up, so the old number could point at another target. The editing
        // slots do nothing until a row is clicked again.
        m_currentRow = -1;
    }
    m_tableAlarm->setCurrentCell(-1, -1);
}

// Nothing to do at this point: slot_btnSave reads the box itself when the policy is stored.
void CAlarmLinkagePage::slot_stateChanged() {}

// ---- Decoders, save and cancel --------------------------------------------------------------

void CAlarmLinkagePage::slot_updateDecoder()
{
    // With signals blocked, clearing and filling do not refill the output list for each step. The
    // call at the end does it once, and is needed because no signal arrives.
    const QSignalBlocker block(m_cmbDecoder);
    m_cmbDecoder->clear();
    // Data 0 marks "no link"; the other slots take a decoder ID of 0 as none.
    m_cmbDecoder->addItem(Tr("Alarm.NoLink"), qlonglong{0});
    CDataManager* store = CDataManager::Instance();
    // Wall decoders that the store no longer knows are left out, so an entry other than the first
    // names a device that existed when the list was filled.
    for (const auto& entry : store->m_tvWallDecoders) {
        if (const CDataManager::DevicePtr device = store->GetDevice(entry.first))
            m_cmbDecoder->addItem(QString::fromUtf8(device->DevName), static_cast<qlonglong>(entry.first));
    }
    slot_decoderChanged(m_cmbDecoder->currentIndex());
}

// Moves the boxes into the policy, then the working copy into the list's source, and publishes.
// Each refusal returns before the list's source is touched, so what the list holds changes only
// once all checks have passed.
void CAlarmLinkagePage::slot_btnSave()
{
    if (!m_working)
        return;
    if (!m_policy) {
        const int index = m_cmbAlarmType->currentIndex();
        if (index < 0) {
            Warn("Tip.Please select one alarm type!");
            return;
        }
        m_policy = m_working->AddPolicy(static_cast<int16_t>(m_cmbAlarmType->itemData(index).toInt()));
    }
    // A policy must have at least one visible row to be saved.
    if (m_tableAlarm->rowCount() == 0) {
        Warn("Tip.Please add at least one linkage object!");
        return;
    }
    m_policy->Capture = m_btnAlarmCap->isChecked() ? 1 : 0;
    m_policy->Emap = m_btnEmap->isChecked() ? 1 : 0;
    m_policy->Sound = m_btnSound->isChecked() ? 1 : 0;
    m_policy->AlarmRecord = m_ckLinkSave->isChecked() ? 1 : 0;
    // -1 stands for no selection, which happens when the stored time has no entry in the combo.
    const int after = m_cmbTimeAfter->currentIndex() >= 0 ? m_cmbTimeAfter->currentText().toInt() : -1;
    const int before = m_cmbTimeBefore->currentIndex() >= 0 ? m_cmbTimeBefore->currentText().toInt() : -1;
    if (m_ckLinkSave->isChecked()) {
        if (after < 0 || before < 0) {
            Warn("Tip.Please select the true alarm link record save time!");
            return;
        }
        m_policy->TimeAfter = static_cast<int16_t>(after);
        m_policy->TimeBefore = static_cast<int16_t>(before);
    } else if (after >= 0) {
        // The after time shown is the one stored, recording on or off: a new policy's own
        // default must not stand behind a different number on the page.
        m_policy->TimeAfter = static_cast<int16_t>(after);
    }
    // Fetched only now, as the list may have lost the source while it was being edited; there is
    // then nothing to save into.
    CAlarmLinkSource* source = ListSource();
    if (!source) {
        Warn("Tip.Please first set the alarm source!");
        return;
    }
    // The list keeps the old source until the file holds the new one.
    auto previous = source->Clone();
    // The source is overwritten in place, so the list keeps the same object and only its contents
    // change.
    source->CopyFrom(m_working.get());
    if (!m_list->Publish()) {
        // When publishing fails, the list gets its former contents back. m_working keeps the
        // edits, so the user can press Save again.
        source->CopyFrom(previous.get());
        return;
    }
    // Sent only after publishing succeeded, so receivers can count on the new configuration being
    // in place.
    emit sig_saveAlarmSource();
    // The backup program reads the new configuration from the file, which now holds it.
    if (CRuntimeState::Instance()->GetBackupState() != BACKUP_STATE_STOPPED &&
        CPromptService::Instance().Message(this, QMessageBox::Warning, Tr("System.Prompt"),
                                           Tr("Tip.The alarmlink record configure is changed,to restart the backup progress to use the new configure?"),
                                           QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok) == QMessageBox::Ok)
        emit sig_sendBackProgressInfo(4);
}

// Discards the edits of all kinds of this source, not just the one shown, because the whole
// working copy is overwritten. Does nothing when the list no longer holds the source.
void CAlarmLinkagePage::slot_btnCancel()
{
    const CAlarmLinkSource* source = ListSource();
    if (!m_working || !source)
        return;
    m_working->CopyFrom(source);
    // The pointer was taken from the contents just overwritten. LoadKind fetches the policy again
    // for the selected kind.
    m_policy = nullptr;
    LoadKind();
}

void ConnectAlarmLinkPages(CAlarmSourceList* list, CAlarmLinkagePage* page)
{
    // Set before the signals are connected, so the page has its list at the first signal and need
    // not take it from sender().
    page->SetSourceList(list);
    QObject::connect(list, &CAlarmSourceList::sig_ShowCurrentAlarmLinkInfo, page, &CAlarmLinkagePage::slot_ShowCurrentAlarmLinkInfo);
    QObject::connect(list, &CAlarmSourceList::sig_ShowAlarmPage, page, &CAlarmLinkagePage::slot_ShowAlarmPage);
    // The page's Save publishes through the list itself (and learns whether the file was
    // written), so sig_saveAlarmSource needs no connection back to the list.
}
