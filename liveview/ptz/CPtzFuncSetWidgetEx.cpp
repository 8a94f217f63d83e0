/*
 * Lets the operator set presets and edit cruises of one camera, sending each change as a command
 * and altering the cruise table only when the reply comes back. SetChannel chooses the window,
 * device and channel and must come before any button is used, because every command carries them.
 * The table is filled from the store or, for an added point, from the request that was answered.
 * m_nPointIndex links table and delete command: it follows the last row added, removed or clicked.
 */
#include "liveview/ptz/CPtzFuncSetWidgetEx.h"

#include "core/hub/ProcessCmd.h"
#include "core/store/CDataManager.h"
#include "engine/router/CCommandBus.h"
#include "liveview/page/CLiveActions.h"
#include "liveview/ptz/PtzDialogParts.h"
#include "shell/widgets/CEladticTitle.h"
#include "shell/widgets/CPromptService.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QSpinBox>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

using namespace PtzUi;

namespace {
// Digits only, within the byte the stored point keeps.
QLineEdit* MakeNumberEdit(QWidget* parent, const char* name, int min, int max)
{
    auto* e = new QLineEdit(QStringLiteral("1"), parent);
    e->setObjectName(QString::fromLatin1(name));
    // The validator still lets the field be empty while typing, so the text is passed through
    // FieldNumber with the same limits when a point is sent. The edit owns the validator.
    e->setValidator(new QIntValidator(min, max, e));
    e->setContextMenuPolicy(Qt::NoContextMenu);
    return e;
}
}  // namespace

CPtzFuncSetWidgetEx::CPtzFuncSetWidgetEx(QWidget* parent) : CTitleDialog(parent)
{
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint | Qt::WindowMinimizeButtonHint);
    // The form comes before the connections, which need the widgets it creates.
    BuildForm();
    ConnectSharedButtons(this);
    connect(m_tableTrace, &QTableWidget::cellClicked, this, &CPtzFuncSetWidgetEx::slot_OnListSelected);
}

CPtzFuncSetWidgetEx::~CPtzFuncSetWidgetEx() = default;

void CPtzFuncSetWidgetEx::BuildForm()
{
    QWidget* form = BuildDialogForm(this, QStringLiteral("CPtzFuncSetWidgetEx"));
    resize(kWidth, 410 + kTitleBarHeight);

    m_scan.Build(form);
    auto* scanRow = new QHBoxLayout;
    scanRow->addWidget(m_scan.m_lbLineScan);
    scanRow->addWidget(m_scan.m_btnSetLeft);
    scanRow->addWidget(m_scan.m_btnSetRignt);
    auto* patternRow = new QHBoxLayout;
    patternRow->addWidget(m_scan.m_lbPattern);
    patternRow->addWidget(m_scan.m_btnStartSet);
    patternRow->addWidget(m_scan.m_btnStopSet);

    MakeSectionTitles(m_lbPreset, m_lbTour);
    m_lbPreset->setChecked(true);
    m_lbTour->setChecked(true);

    m_widgetPreset = MakePresetPage(form, m_spinPoint, m_editName);
    m_btnAddPoint = MakeButton(m_widgetPreset, "m_btnAddPoint", "PTZ.Add");
    m_btnDelPoint = MakeButton(m_widgetPreset, "m_btnDelPoint", "PTZ.Del");
    auto* presetGrid = new QGridLayout(m_widgetPreset);
    presetGrid->addWidget(MakeLabel(m_widgetPreset, "m_lbPointNum", "PTZ.PointNum"), 0, 0);
    presetGrid->addWidget(m_spinPoint, 0, 1);
    presetGrid->addWidget(MakeLabel(m_widgetPreset, "m_lbPointName", "PTZ.PointName"), 1, 0);
    presetGrid->addWidget(m_editName, 1, 1);
    auto* presetButtons = new QHBoxLayout;
    presetButtons->addWidget(m_btnAddPoint);
    presetButtons->addWidget(m_btnDelPoint);
    presetGrid->addLayout(presetButtons, 2, 0, 1, 2);

    m_widgetTrace = new QWidget(form);
    m_widgetTrace->setObjectName(QStringLiteral("m_widgetTrace"));
    m_spinTrace = MakeSpin(m_widgetTrace, "m_spinTrace", kCruiseMin, kCruiseMax, kCruiseMin);
    m_spinPoint2 = MakeSpin(m_widgetTrace, "m_spinPoint2", kPresetMin, kPresetMax, kPresetMin);
    m_editName_2 = MakeNumberEdit(m_widgetTrace, "m_editName_2", kStayMin, kStayMax);
    m_lbSpeed = MakeLabel(m_widgetTrace, "m_lbSpeed", "PTZ.Speed");
    m_editSpeed = MakeNumberEdit(m_widgetTrace, "m_editSpeed", kSpeedMin, kSpeedMax);
    QHBoxLayout* traceButtons = MakeCruiseButtons(m_widgetTrace, m_btnClear, m_btnAddPoint_2, m_btnDelPoint_2);
    // The column order is relied on elsewhere: AddCruiseRow fills it, RemoveCruiseRow searches
    // columns 0 and 3, and slot_OnListSelected reads all four.
    m_tableTrace = MakeTable(m_widgetTrace, "m_tableTrace",
                             {"PTZ.Point No.", "PTZ.StayTime", "PTZ.Speed", "PTZ.Point_No"}, {100, 100, 100, 0});
    // Every row carries its point index in the last column, which is not shown.
    m_tableTrace->setColumnHidden(3, true);
    FitColumnsToHeaders(m_tableTrace);
    auto* traceGrid = new QGridLayout;
    traceGrid->addWidget(MakeLabel(m_widgetTrace, "m_lbTraceNm", "PTZ.Tour NO."), 0, 0);
    traceGrid->addWidget(m_spinTrace, 0, 1);
    traceGrid->addWidget(MakeLabel(m_widgetTrace, "m_lbPointNum2", "PTZ.Preset"), 1, 0);
    traceGrid->addWidget(m_spinPoint2, 1, 1);
    traceGrid->addWidget(MakeLabel(m_widgetTrace, "m_lbTime", "PTZ.StayTime"), 2, 0);
    traceGrid->addWidget(m_editName_2, 2, 1);
    traceGrid->addWidget(m_lbSpeed, 3, 0);
    traceGrid->addWidget(m_editSpeed, 3, 1);
    auto* tracePage = new QVBoxLayout(m_widgetTrace);
    tracePage->addLayout(traceGrid);
    tracePage->addWidget(m_tableTrace);
    tracePage->addLayout(traceButtons);

    StackSections(form, m_scan, {scanRow, patternRow}, m_lbPreset, m_widgetPreset, m_lbTour, m_widgetTrace);
}

// Points the dialog at another camera and shows the cruises the store already has. If it has none,
// they are requested and the table is filled later, in OnResult.
int CPtzFuncSetWidgetEx::SetChannel(int windowIndex, int deviceId, int channel)
{
    // The ids are stored first because LoadCruise and the request below read them from the
    // members.
    m_nWndIndex = windowIndex;
    m_lDevID = deviceId;
    m_nChannel = channel;
    // A name typed at an earlier opening, perhaps for another camera, would be sent with the
    // next preset: the field starts empty.
    m_editName->clear();
    CDataManager* store = CDataManager::Instance();
    const bool hasCruises = store->HasCruises(ChannelKey(deviceId, channel));
    // The factory has to be known before ShowsCruiseTable is asked, as it decides both the loading
    // and what is visible.
    if (auto device = store->GetDevice(deviceId))
        m_nDevFac = device->DevFac;
    if (ShowsCruiseTable()) {
        LoadCruise(m_spinTrace->value());
        if (!hasCruises) {
            PROCESS_MSG m = Request(CMD_PTZ_GET_CRUISES, m_nWndIndex, m_lDevID, m_nChannel);
            CCommandBus::Send(m);
        }
    }
    m_lbSpeed->setVisible(ShowsCruiseTable());
    m_editSpeed->setVisible(ShowsCruiseTable());
    m_tableTrace->setVisible(ShowsCruiseTable());
    // Comes last, since the size depends on which parts have just been shown or hidden.
    FitToContent();
    return 0;
}

void CPtzFuncSetWidgetEx::FitToContent()
{
    // The layouts hear of the parts just shown or hidden through posted events; they are brought
    // up to date here, from the table's page up, so the dialog's size is taken from what it shows
    // now: no empty band where a cruise table was, no squeezed table where there was none.
    ensurePolished();
    // Invalidating drops each layout's cached sizes and activating computes them anew. Going from
    // the inside out lets each outer layout see the new size of the inner one. The walk stops at
    // the dialog, so a parent window's layout is not disturbed.
    for (QWidget* w = m_tableTrace->parentWidget(); w; w = w->parentWidget()) {
        if (QLayout* l = w->layout()) {
            l->invalidate();
            l->activate();
        }
        if (w == this)
            break;
    }
    const QSize content = sizeHint();
    // A content width of 300 gives kWidth, 324, while 360 gives 360. The height is taken as it is,
    // so the dialog also shrinks.
    resize(std::max(kWidth, content.width()), content.height());
}

void CPtzFuncSetWidgetEx::LoadCruise(int cruise)
{
    // Emptied before the store is asked, so a cruise without points shows an empty table and not
    // the previous cruise's rows.
    m_tableTrace->setRowCount(0);
    std::vector<PTZ_PRESET> points;
    if (CDataManager::Instance()->GetCruisePointVector(ChannelKey(m_lDevID, m_nChannel), cruise, &points) <= 0)
        return;
    for (const PTZ_PRESET& point : points)
        AddCruiseRow(point);
}

void CPtzFuncSetWidgetEx::AddCruiseRow(const PTZ_PRESET& point)
{
    // The dwell time is in setting2 and the speed in setting1, so the two are written in the
    // reverse of their numbering to match the columns. head[1] is the point's index within the
    // cruise.
    AppendRow(m_tableTrace, {QString::number(point.number), QString::number(point.setting2),
                             QString::number(point.setting1), QString::number(point.head[1])});
    // The point added last becomes the one the delete button acts on; after a load that is the
    // cruise's last loaded point.
    m_nPointIndex = point.head[1];
}

void CPtzFuncSetWidgetEx::RemoveCruiseRow(int number, int pointIndex)
{
    // Preset number and point index must both match, because the same preset may occur several
    // times in one cruise.
    const int row = FindRow(m_tableTrace, 0, number, 3, pointIndex);
    if (row >= 0)
        m_tableTrace->removeRow(row);
    // Steps back to the point before: after index 3 is deleted, 2 is next, so on factory 6 points
    // can be deleted one after another from the end.
    m_nPointIndex = pointIndex - 1;
}

// The command goes out before the signal, whose argument is the request id that SendAddPreset
// returns. Nothing is sent or announced when the window is not live.
void CPtzFuncSetWidgetEx::slot_OnBtnAddpoint()
{
    // This dialog has no speed or dwell fields for a preset; the device is given 5 for each.
    if (WindowIsLive(m_nWndIndex))
        emit sig_PresetSetSent(
            SendAddPreset(m_nWndIndex, m_lDevID, m_nChannel, m_spinPoint->value(), m_editName->text(), 5, 5));
}

void CPtzFuncSetWidgetEx::slot_OnBtnDelpoint()
{
    if (WindowIsLive(m_nWndIndex))
        SendDelPreset(m_nWndIndex, m_lDevID, m_nChannel, m_spinPoint->value(), m_editName->text());
}

// Adds no row itself. The row appears in OnResult once the reply arrives, so the table does not
// show a point the device was never asked to store.
void CPtzFuncSetWidgetEx::slot_OnBtnAddTracepoint()
{
    if (!WindowIsLive(m_nWndIndex))
        return;
    PROCESS_MSG m = Request(CMD_PTZ_ADD_CRUISE_POINT, m_nWndIndex, m_lDevID, m_nChannel);
    m.Set(MsgPtzCruise::Cruise, m_spinTrace->value());
    m.Set(MsgPtzCruise::Preset, m_spinPoint2->value());
    m.Set(MsgPtzCruise::StayTime, FieldNumber(m_editName_2->text(), kStayMin, kStayMax));
    m.Set(MsgPtzCruise::Speed, FieldNumber(m_editSpeed->text(), kSpeedMin, kSpeedMax));
    // The new point goes at the end: with three rows, indexes 0 to 2, it is sent as index 3.
    m.Set(MsgPtzCruise::PointIndex, m_tableTrace->rowCount());
    CCommandBus::Send(m);
}

void CPtzFuncSetWidgetEx::slot_OnBtnDelTracepoint()
{
    if (!WindowIsLive(m_nWndIndex))
        return;
    // On factory 6 a table of four rows lets only index 3 through; any other index brings up the
    // warning and no command is sent. Other factories skip this test.
    if (m_nDevFac == 6 && m_nPointIndex != m_tableTrace->rowCount() - 1) {
        CPromptService::Instance().Message(this, QMessageBox::Warning, CLiveActions::Tr("Prompt"),
                                           CLiveActions::Tr("Tip.Error,You can only delete the last point!"),
                                           QMessageBox::Ok);
        return;
    }
    PROCESS_MSG m = Request(CMD_PTZ_DEL_CRUISE_POINT, m_nWndIndex, m_lDevID, m_nChannel);
    m.Set(MsgPtzCruise::Cruise, m_spinTrace->value());
    // Preset and index come from different places, the spin box and m_nPointIndex. Clicking a row
    // sets both, so that they name the same point.
    m.Set(MsgPtzCruise::Preset, m_spinPoint2->value());
    m.Set(MsgPtzCruise::PointIndex, m_nPointIndex);
    CCommandBus::Send(m);
}

void CPtzFuncSetWidgetEx::slot_OnBtnClearTrace()
{
    if (WindowIsLive(m_nWndIndex))
        SendClearCruise(m_nWndIndex, m_lDevID, m_nChannel, m_spinTrace->value());
}

void CPtzFuncSetWidgetEx::slot_OnTraceValueChanged(int cruise)
{
    LoadCruise(cruise);
}

// Copies the clicked row into the fields, whichever column was hit. A cell without an item reads
// as empty text, which toInt turns into 0.
void CPtzFuncSetWidgetEx::slot_OnListSelected(int row, int)
{
    auto text = [&](int column) {
        const QTableWidgetItem* item = m_tableTrace->item(row, column);
        return item ? item->text() : QString();
    };
    m_spinPoint2->setValue(text(0).toInt());
    m_editName_2->setText(text(1));
    m_editSpeed->setText(text(2));
    m_nPointIndex = text(3).toInt();
}

int CPtzFuncSetWidgetEx::OnResult(const PROCESS_MSG& request, const PROCESS_MSG& reply)
{
    // The cruise compared is the one selected now, not the one selected when the command was sent.
    // A reply that fails the test changes nothing here.
    if (!IsOwnReply(request, reply, m_nWndIndex, m_lDevID, m_nChannel, m_spinTrace->value()))
        return 0;
    switch (request.type) {
    case CMD_PTZ_GET_CRUISES:
        // The reply's content is not read: the points are taken from the store again, for the
        // cruise now selected.
        LoadCruise(m_spinTrace->value());
        break;
    case CMD_PTZ_ADD_CRUISE_POINT: {
        // The row is built from the request because the fields may have been edited since it was
        // sent. The casts keep the low eight bits of each value.
        PTZ_PRESET point{};
        point.head[1] = static_cast<uint8_t>(request.Get(MsgPtzCruise::PointIndex));
        point.number = static_cast<uint8_t>(request.Get(MsgPtzCruise::Preset));
        point.setting1 = static_cast<uint8_t>(request.Get(MsgPtzCruise::Speed));
        point.setting2 = static_cast<uint8_t>(request.Get(MsgPtzCruise::StayTime));
        AddCruiseRow(point);
        break;
    }
    case CMD_PTZ_DEL_CRUISE_POINT:
        RemoveCruiseRow(request.Get(MsgPtzCruise::Preset), request.Get(MsgPtzCruise::PointIndex));
        break;
    case CMD_PTZ_CLEAR_CRUISE:
        m_tableTrace->setRowCount(0);
        break;
    // Replies to the preset commands end here, as this dialog has no preset list to update.
    default:
        break;
    }
    return 0;
}
