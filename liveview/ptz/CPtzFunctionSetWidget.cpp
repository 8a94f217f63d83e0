/*
 * Lists the presets and cruises of one channel and turns the operator's edits into device
 * requests. SetChannel fixes the window, device and channel, fills the tables from CDataManager
 * and asks the device for whatever the store lacks. The add, delete and clear slots check
 * CanCommand and send a request without touching the tables; OnResult later changes the rows, once
 * IsOwnReply accepts the reply for the channel and cruise now selected. The code here reads the
 * store and never writes it. The number cells of both tables are read back as preset numbers, so
 * they must stay plain digits.
 */
#include "liveview/ptz/CPtzFunctionSetWidget.h"

#include "core/hub/ProcessCmd.h"
#include "core/store/CDataManager.h"
#include "engine/router/CCommandBus.h"
#include "liveview/page/CLiveActions.h"
#include "liveview/ptz/PtzDialogParts.h"
#include "shell/widgets/CEladticTitle.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstring>
#include <memory>
#include <vector>

using namespace PtzUi;

CPtzFunctionSetWidget::CPtzFunctionSetWidget(QWidget* parent) : CTitleDialog(parent)
{
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint | Qt::WindowMinimizeButtonHint);
    // The form must exist before anything is connected: the widget pointers are null until
    // BuildForm fills them, and Qt refuses a connection from a null sender.
    BuildForm();
    ConnectSharedButtons(this);
    connect(m_tablePoint, &QTableWidget::cellClicked, this, &CPtzFunctionSetWidget::slot_OnTablePointListSel);
    connect(m_lbPreset, &CEladticTitle::clicked, this, &CPtzFunctionSetWidget::slot_OnBtnPreset);
    connect(m_lbTour, &CEladticTitle::clicked, this, &CPtzFunctionSetWidget::slot_OnBtnTour);
}

CPtzFunctionSetWidget::~CPtzFunctionSetWidget() = default;

void CPtzFunctionSetWidget::BuildForm()
{
    QWidget* form = BuildDialogForm(this, QStringLiteral("CPtzFunctionSetWidget"));
    resize(561, 400);
    setMaximumHeight(400 + kTitleBarHeight);

    m_scan.Build(form);
    auto* scanRow = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{m_scan.m_lbLineScan, m_scan.m_btnSetLeft, m_scan.m_btnSetRignt,
                                                     m_scan.m_lbPattern, m_scan.m_btnStartSet, m_scan.m_btnStopSet})
        scanRow->addWidget(w);

    MakeSectionTitles(m_lbPreset, m_lbTour);

    m_widgetPreset = MakePresetPage(form, m_spinPoint, m_editName);
    m_spinTime = MakeSpin(m_widgetPreset, "m_spinTime", kStayMin, kStayMax, 10);
    m_spinSpeed = MakeSpin(m_widgetPreset, "m_spinSpeed", kSpeedMin, kSpeedMax, 5);
    m_btnAddPoint = MakeButton(m_widgetPreset, "m_btnAddPoint", "PTZ.Add");
    m_btnDelPoint = MakeButton(m_widgetPreset, "m_btnDelPoint", "PTZ.Del");
    // The column order is tied to AddPresetRow, which writes number, label, setting2 and setting1
    // into cells 0 to 3, so stay time comes before speed here. Moving a column means changing both
    // places, and the number column used by RemovePresetRow as well.
    m_tablePoint = MakeTable(m_widgetPreset, "m_tablePoint",
                             {"PTZ.Point No.", "PTZ.PointName", "PTZ.StayTime", "PTZ.Speed"}, {150, 150, 100, 100});
    auto* presetGrid = new QGridLayout;
    presetGrid->addWidget(MakeLabel(m_widgetPreset, "m_lbPointNum", "PTZ.PointNum"), 0, 0);
    presetGrid->addWidget(m_spinPoint, 0, 1);
    presetGrid->addWidget(MakeLabel(m_widgetPreset, "m_lbPointName", "PTZ.PointName"), 0, 2);
    presetGrid->addWidget(m_editName, 0, 3);
    presetGrid->addWidget(m_btnAddPoint, 0, 4);
    presetGrid->addWidget(MakeLabel(m_widgetPreset, "m_lbSpeed", "PTZ.Speed"), 1, 0);
    presetGrid->addWidget(m_spinSpeed, 1, 1);
    presetGrid->addWidget(MakeLabel(m_widgetPreset, "m_lbTime", "PTZ.StayTime"), 1, 2);
    presetGrid->addWidget(m_spinTime, 1, 3);
    presetGrid->addWidget(m_btnDelPoint, 1, 4);
    auto* presetPage = new QVBoxLayout(m_widgetPreset);
    presetPage->addLayout(presetGrid);
    presetPage->addWidget(m_tablePoint);

    m_widgetTrace = new QWidget(form);
    m_widgetTrace->setObjectName(QStringLiteral("m_widgetTrace"));
    m_spinTrace = MakeSpin(m_widgetTrace, "m_spinTrace", kCruiseMin, kCruiseMax, 1);
    m_cmbPointNum = new QComboBox(m_widgetTrace);
    m_cmbPointNum->setObjectName(QStringLiteral("m_cmbPointNum"));
    m_cmbPointNum->setEditable(false);
    m_cmbPointNum->setContextMenuPolicy(Qt::NoContextMenu);
    QHBoxLayout* traceButtons = MakeCruiseButtons(m_widgetTrace, m_btnClear, m_btnAddPoint_2, m_btnDelPoint_2);
    m_tableTrace = MakeTable(m_widgetTrace, "m_tableTrace", {"PTZ.Point No.", "PTZ.PointName", ""}, {100, 100});
    auto* traceRow = new QHBoxLayout;
    traceRow->addWidget(MakeLabel(m_widgetTrace, "m_lbTraceNm", "PTZ.Tour NO."));
    traceRow->addWidget(m_spinTrace);
    traceRow->addWidget(MakeLabel(m_widgetTrace, "m_lbPointNum2", "PTZ.Point No."));
    traceRow->addWidget(m_cmbPointNum);
    auto* tracePage = new QVBoxLayout(m_widgetTrace);
    tracePage->addLayout(traceRow);
    tracePage->addLayout(traceButtons);
    tracePage->addWidget(m_tableTrace);

    StackSections(form, m_scan, {scanRow}, m_lbPreset, m_widgetPreset, m_lbTour, m_widgetTrace);

    m_widgetTrace->hide();
    m_lbPreset->setChecked(true);
    m_lbTour->setChecked(false);
}

// Points the dialog at a channel. The three members are set first because LoadPresets, LoadCruise
// and the requests all read them; loading earlier would show the former channel. What the store
// holds appears at once, and a missing list is filled in when its answer reaches OnResult. Always
// returns 0.
int CPtzFunctionSetWidget::SetChannel(int windowIndex, int deviceId, int channel)
{
    m_nWndIndex = windowIndex;
    m_lDevID = deviceId;
    m_nChannel = channel;
    // A name typed at an earlier opening, perhaps for another camera, would be sent with the
    // next preset: the field starts empty, and a click on a listed preset fills in its name.
    m_editName->clear();
    CDataManager* store = CDataManager::Instance();
    const QByteArray key = ChannelKey(deviceId, channel);
    const bool hasPresets = store->HasPresets(key);
    const bool hasCruises = store->HasCruises(key);
    LoadPresets();
    if (!hasPresets) {
        PROCESS_MSG m = Request(CMD_PTZ_GET_PRESETS, m_nWndIndex, m_lDevID, m_nChannel);
        Send(m);
    }
    LoadCruise(m_spinTrace->value());
    if (!hasCruises) {
        PROCESS_MSG m = Request(CMD_PTZ_GET_CRUISES, m_nWndIndex, m_lDevID, m_nChannel);
        Send(m);
    }
    return 0;
}

// Rebuilds the preset table and the cruise page's point selector together, since AddPresetRow
// feeds both. They are emptied before the store is asked, so a channel without a list shows
// nothing rather than the last channel's presets.
void CPtzFunctionSetWidget::LoadPresets()
{
    m_tablePoint->setRowCount(0);
    m_cmbPointNum->clear();
    auto list = std::make_unique<PTZ_PRESET_LIST>();
    if (!CDataManager::Instance()->GetPresetList(ChannelKey(m_lDevID, m_nChannel), list.get()))
        return;
    const int count = std::clamp(list->count, 0, PTZ_PRESET_MAX);
    for (int i = 0; i < count; ++i)
        AddPresetRow(list->presets[i]);
}

// Updates the row if the number is already listed, otherwise appends a row and a selector entry.
// This keeps a number unique in both: storing preset 5 as Gate and then as Door leaves one row,
// reading Door, and one 5 in the selector.
void CPtzFunctionSetWidget::AddPresetRow(const PTZ_PRESET& preset)
{
    // A stored number outside the range the dialogs offer is never listed (0 is no preset).
    if (preset.number < kPresetMin)
        return;
    const QString label = PresetLabel(preset);
    bool found = false;
    for (int row = 0; row < m_tablePoint->rowCount(); ++row) {
        const QTableWidgetItem* numberItem = m_tablePoint->item(row, 0);
        if (!numberItem || numberItem->text().toInt() != preset.number)
            continue;
        found = true;
        m_tablePoint->item(row, 1)->setText(label);
        m_tablePoint->item(row, 2)->setText(QString::number(preset.setting2));
        m_tablePoint->item(row, 3)->setText(QString::number(preset.setting1));
    }
    if (found)
        return;
    AppendRow(m_tablePoint, {QString::number(preset.number), label, QString::number(preset.setting2),
                             QString::number(preset.setting1)});
    m_cmbPointNum->addItem(QString::number(preset.number));
}

// Takes a deleted preset out of all three places that show it. One match is enough in the table
// and the selector, because AddPresetRow keeps numbers unique there, while a cruise may list the
// preset more than once and needs RemoveCruiseRows.
void CPtzFunctionSetWidget::RemovePresetRow(int number)
{
    const int row = FindRow(m_tablePoint, 0, number);
    if (row >= 0)
        m_tablePoint->removeRow(row);
    for (int i = 0; i < m_cmbPointNum->count(); ++i) {
        if (m_cmbPointNum->itemText(i).toInt() == number) {
            m_cmbPointNum->removeItem(i);
            break;
        }
    }
    RemoveCruiseRows(number);
}

void CPtzFunctionSetWidget::RemoveCruiseRows(int number)
{
    // Runs from the last row up because removeRow shifts the rows below it. With the number in
    // rows 1 and 2, a downward pass would remove row 1, go on at row 2 and miss the second match,
    // which had moved into row 1.
    for (int r = m_tableTrace->rowCount() - 1; r >= 0; --r) {
        const QTableWidgetItem* item = m_tableTrace->item(r, 0);
        if (item && item->text().toInt() == number)
            m_tableTrace->removeRow(r);
    }
}

// Lists the points of one cruise in the order the store returns them. A point supplies just its
// preset number; the label comes from the preset record, and a point whose preset the store does
// not know is left out.
void CPtzFunctionSetWidget::LoadCruise(int cruise)
{
    m_tableTrace->setRowCount(0);
    CDataManager* store = CDataManager::Instance();
    const QByteArray key = ChannelKey(m_lDevID, m_nChannel);
    std::vector<PTZ_PRESET> points;
    store->GetCruisePointVector(key, cruise, &points);
    for (const PTZ_PRESET& point : points) {
        PTZ_PRESET preset{};
        if (store->GetPreset(key, point.number, &preset))
            AppendRow(m_tableTrace, {QString::number(preset.number), PresetLabel(preset)});
    }
}

bool CPtzFunctionSetWidget::CanCommand() const
{
    return WindowIsLive(m_nWndIndex);
}

void CPtzFunctionSetWidget::Send(PROCESS_MSG& request)
{
    CCommandBus::Send(request);
}

// The request is sent while the signal's argument is worked out, so the emitted id is that of the
// request just sent. The new row waits for OnResult.
void CPtzFunctionSetWidget::slot_OnBtnAddpoint()
{
    if (CanCommand())
        emit sig_PresetSetSent(SendAddPreset(m_nWndIndex, m_lDevID, m_nChannel, m_spinPoint->value(),
                                             m_editName->text(), m_spinSpeed->value(), m_spinTime->value()));
}

// The number to delete comes from the spin box, not from the table's selection; a click on a row
// copies its number there first.
void CPtzFunctionSetWidget::slot_OnBtnDelpoint()
{
    if (CanCommand())
        SendDelPreset(m_nWndIndex, m_lDevID, m_nChannel, m_spinPoint->value(), m_editName->text());
}

void CPtzFunctionSetWidget::slot_OnBtnAddTracepoint()
{
    if (!CanCommand())
        return;
    PROCESS_MSG m = Request(CMD_PTZ_ADD_CRUISE_POINT, m_nWndIndex, m_lDevID, m_nChannel);
    m.Set(MsgPtzCruise::Cruise, m_spinTrace->value());
    m.Set(MsgPtzCruise::Preset, m_cmbPointNum->currentText().toInt());
    Send(m);
}

void CPtzFunctionSetWidget::slot_OnBtnDelTracepoint()
{
    if (!CanCommand())
        return;
    // With nothing selected currentRow is -1, the item stays null and no request goes out.
    const int row = m_tableTrace->currentRow();
    const QTableWidgetItem* item = row >= 0 ? m_tableTrace->item(row, 0) : nullptr;
    if (!item)
        return;
    PROCESS_MSG m = Request(CMD_PTZ_DEL_CRUISE_POINT, m_nWndIndex, m_lDevID, m_nChannel);
    m.Set(MsgPtzCruise::Cruise, m_spinTrace->value());
    m.Set(MsgPtzCruise::Preset, item->text().toInt());
    Send(m);
}

void CPtzFunctionSetWidget::slot_OnBtnClearTrace()
{
    if (CanCommand())
        SendClearCruise(m_nWndIndex, m_lDevID, m_nChannel, m_spinTrace->value());
}

void CPtzFunctionSetWidget::slot_OnTraceValueChanged(int cruise)
{
    LoadCruise(cruise);
}

void CPtzFunctionSetWidget::slot_OnTablePointListSel(int row, int)
{
    const QTableWidgetItem* number = m_tablePoint->item(row, 0);
    const QTableWidgetItem* name = m_tablePoint->item(row, 1);
    if (!number || !name)
        return;
    m_spinPoint->setValue(number->text().toInt());
    m_editName->setText(name->text());
}

// Sets both check marks outright instead of relying on the click, so pressing the title of the
// open page leaves it open.
void CPtzFunctionSetWidget::slot_OnBtnPreset()
{
    m_lbPreset->setChecked(true);
    m_lbTour->setChecked(false);
    m_widgetTrace->hide();
    m_widgetPreset->show();
}

void CPtzFunctionSetWidget::slot_OnBtnTour()
{
    if (!CDataManager::Instance()->GetDevice(m_lDevID))
        return;
    m_lbPreset->setChecked(false);
    m_lbTour->setChecked(true);
    m_widgetPreset->hide();
    m_widgetTrace->show();
}

// Applies an answer to the form. The numbers and the name are taken from the request, not from the
// reply. A reply can arrive after the dialog has moved to another channel or cruise, so it is
// compared with the present selection before any row changes. Returns 0 whether or not the reply
// was used.
int CPtzFunctionSetWidget::OnResult(const PROCESS_MSG& request, const PROCESS_MSG& reply)
{
    if (!IsOwnReply(request, reply, m_nWndIndex, m_lDevID, m_nChannel, m_spinTrace->value()))
        return 0;
    CDataManager* store = CDataManager::Instance();
    const QByteArray key = ChannelKey(m_lDevID, m_nChannel);
    switch (request.type) {
    case CMD_PTZ_GET_PRESETS:
        LoadPresets();
        break;
    case CMD_PTZ_ADD_PRESET: {
        // The record is rebuilt from what was sent: speed goes to setting1 and stay time to
        // setting2, the way AddPresetRow reads them.
        PTZ_PRESET preset{};
        preset.head[0] = static_cast<uint8_t>(request.Get(MsgPtzPreset::Channel));
        preset.number = static_cast<uint8_t>(request.Get(MsgPtzPreset::Preset));
        preset.setting1 = static_cast<uint8_t>(request.Get(MsgPtzPreset::Speed));
        preset.setting2 = static_cast<uint8_t>(request.Get(MsgPtzPreset::StayTime));
        const std::string_view name = request.TextAt(0);
        // Copies at most one byte less than data holds. The record starts zeroed, so the byte
        // after the name stays zero and ends the text, even for a name that was cut.
        std::memcpy(preset.data, name.data(), std::min(name.size(), sizeof preset.data - 1));
        AddPresetRow(preset);
        break;
    }
    case CMD_PTZ_DEL_PRESET:
        RemovePresetRow(request.Get(MsgPtzPreset::Preset));
        break;
    case CMD_PTZ_GET_CRUISES:
        LoadCruise(m_spinTrace->value());
        break;
    case CMD_PTZ_ADD_CRUISE_POINT: {
        PTZ_PRESET preset{};
        if (store->GetPreset(key, request.Get(MsgPtzCruise::Preset), &preset))
            AppendRow(m_tableTrace, {QString::number(preset.number), PresetLabel(preset)});
        break;
    }
    case CMD_PTZ_DEL_CRUISE_POINT: {
        RemoveCruiseRows(request.Get(MsgPtzCruise::Preset));
        break;
    }
    case CMD_PTZ_CLEAR_CRUISE:
        m_tableTrace->setRowCount(0);
        break;
    default:
        break;
    }
    return 0;
}
