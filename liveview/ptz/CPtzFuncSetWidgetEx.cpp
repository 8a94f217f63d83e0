#include "liveview/ptz/CPtzFuncSetWidgetEx.h"

#include "core/hub/ProcessCmd.h"
#include "core/store/CDataManager.h"
#include "engine/router/CCommandBus.h"
#include "liveview/page/CLiveActions.h"
#include "shell/widgets/CEladticTitle.h"
#include "shell/widgets/CPromptService.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <vector>

using namespace PtzUi;

namespace {
QSpinBox* MakeSpin(QWidget* parent, const char* name, int min, int max)
{
    auto* s = new QSpinBox(parent);
    s->setObjectName(QString::fromLatin1(name));
    s->setRange(min, max);
    s->setValue(min);
    s->setContextMenuPolicy(Qt::NoContextMenu);
    return s;
}

// Digits only, within the byte the stored point keeps.
QLineEdit* MakeNumberEdit(QWidget* parent, const char* name, int min, int max)
{
    auto* e = new QLineEdit(QStringLiteral("1"), parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setValidator(new QIntValidator(min, max, e));
    e->setContextMenuPolicy(Qt::NoContextMenu);
    return e;
}
}  // namespace

CPtzFuncSetWidgetEx::CPtzFuncSetWidgetEx(QWidget* parent) : CTitleDialog(parent)
{
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint | Qt::WindowMinimizeButtonHint);
    BuildForm();
    connect(m_scan.m_btnSetLeft, &QToolButton::clicked, this, &CPtzFuncSetWidgetEx::slot_OnbtnSetLeft);
    connect(m_scan.m_btnSetRignt, &QToolButton::clicked, this, &CPtzFuncSetWidgetEx::slot_OnBtnSetRight);
    connect(m_scan.m_btnStartSet, &QToolButton::clicked, this, &CPtzFuncSetWidgetEx::slot_OnBtnStartSet);
    connect(m_scan.m_btnStopSet, &QToolButton::clicked, this, &CPtzFuncSetWidgetEx::slot_OnBtnStopSet);
    connect(m_btnAddPoint, &QToolButton::clicked, this, &CPtzFuncSetWidgetEx::slot_OnBtnAddpoint);
    connect(m_btnDelPoint, &QToolButton::clicked, this, &CPtzFuncSetWidgetEx::slot_OnBtnDelpoint);
    connect(m_btnAddPoint_2, &QToolButton::clicked, this, &CPtzFuncSetWidgetEx::slot_OnBtnAddTracepoint);
    connect(m_btnDelPoint_2, &QToolButton::clicked, this, &CPtzFuncSetWidgetEx::slot_OnBtnDelTracepoint);
    connect(m_btnClear, &QToolButton::clicked, this, &CPtzFuncSetWidgetEx::slot_OnBtnClearTrace);
    connect(m_spinTrace, &QSpinBox::valueChanged, this, &CPtzFuncSetWidgetEx::slot_OnTraceValueChanged);
    connect(m_tableTrace, &QTableWidget::cellClicked, this, &CPtzFuncSetWidgetEx::slot_OnListSelected);
}

CPtzFuncSetWidgetEx::~CPtzFuncSetWidgetEx() = default;

void CPtzFuncSetWidgetEx::BuildForm()
{
    auto* back = new QWidget(this);
    back->setObjectName(QStringLiteral("CPtzFuncSetWidgetExback"));
    back->setStyleSheet(QStringLiteral("#CPtzFuncSetWidgetExback{background:rgba(0,0,0,0)}"));
    ContentLayout()->addWidget(back);
    auto* form = new QWidget(back);
    form->setObjectName(QStringLiteral("CPtzFuncSetWidgetEx"));
    (new QVBoxLayout(back))->addWidget(form);
    resize(324, 410 + kTitleBarHeight);

    m_scan.Build(form);
    auto* scanRow = new QHBoxLayout;
    scanRow->addWidget(m_scan.m_lbLineScan);
    scanRow->addWidget(m_scan.m_btnSetLeft);
    scanRow->addWidget(m_scan.m_btnSetRignt);
    auto* patternRow = new QHBoxLayout;
    patternRow->addWidget(m_scan.m_lbPattern);
    patternRow->addWidget(m_scan.m_btnStartSet);
    patternRow->addWidget(m_scan.m_btnStopSet);

    m_lbPreset = new CEladticTitle(CLiveActions::Tr("PTZ.Preset"), true);
    m_lbPreset->setObjectName(QStringLiteral("m_lbPreset"));
    m_lbTour = new CEladticTitle(CLiveActions::Tr("PTZ.Cruising"), true);
    m_lbTour->setObjectName(QStringLiteral("m_lbTour"));
    m_lbPreset->setChecked(true);
    m_lbTour->setChecked(true);

    m_widgetPreset = new QWidget(form);
    m_widgetPreset->setObjectName(QStringLiteral("m_widgetPreset"));
    m_spinPoint = MakeSpin(m_widgetPreset, "m_spinPoint", kPresetMin, kPresetMax);
    m_editName = new QLineEdit(m_widgetPreset);
    m_editName->setObjectName(QStringLiteral("m_editName"));
    m_editName->setContextMenuPolicy(Qt::NoContextMenu);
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
    m_spinTrace = MakeSpin(m_widgetTrace, "m_spinTrace", kCruiseMin, kCruiseMax);
    m_spinPoint2 = MakeSpin(m_widgetTrace, "m_spinPoint2", kPresetMin, kPresetMax);
    m_editName_2 = MakeNumberEdit(m_widgetTrace, "m_editName_2", kStayMin, kStayMax);
    m_lbSpeed = MakeLabel(m_widgetTrace, "m_lbSpeed", "PTZ.Speed");
    m_editSpeed = MakeNumberEdit(m_widgetTrace, "m_editSpeed", kSpeedMin, kSpeedMax);
    m_btnClear = MakeButton(m_widgetTrace, "m_btnClear", "PTZ.Clear");
    m_btnAddPoint_2 = MakeButton(m_widgetTrace, "m_btnAddPoint_2", "PTZ.Add");
    m_btnDelPoint_2 = MakeButton(m_widgetTrace, "m_btnDelPoint_2", "PTZ.Del");
    m_tableTrace = new QTableWidget(m_widgetTrace);
    m_tableTrace->setObjectName(QStringLiteral("m_tableTrace"));
    SetupTable(m_tableTrace, {"PTZ.Point No.", "PTZ.StayTime", "PTZ.Speed", "PTZ.Point_No"}, {100, 100, 100, 0});
    auto* traceGrid = new QGridLayout;
    traceGrid->addWidget(MakeLabel(m_widgetTrace, "m_lbTraceNm", "PTZ.Tour NO."), 0, 0);
    traceGrid->addWidget(m_spinTrace, 0, 1);
    traceGrid->addWidget(MakeLabel(m_widgetTrace, "m_lbPointNum2", "PTZ.Preset"), 1, 0);
    traceGrid->addWidget(m_spinPoint2, 1, 1);
    traceGrid->addWidget(MakeLabel(m_widgetTrace, "m_lbTime", "PTZ.StayTime"), 2, 0);
    traceGrid->addWidget(m_editName_2, 2, 1);
    traceGrid->addWidget(m_lbSpeed, 3, 0);
    traceGrid->addWidget(m_editSpeed, 3, 1);
    auto* traceButtons = new QHBoxLayout;
    traceButtons->addWidget(m_btnClear);
    traceButtons->addWidget(m_btnAddPoint_2);
    traceButtons->addWidget(m_btnDelPoint_2);
    auto* tracePage = new QVBoxLayout(m_widgetTrace);
    tracePage->addLayout(traceGrid);
    tracePage->addWidget(m_tableTrace);
    tracePage->addLayout(traceButtons);

    auto* column = new QVBoxLayout(form);
    column->addWidget(m_scan.m_lbScanPattern);
    column->addLayout(scanRow);
    column->addLayout(patternRow);
    column->addWidget(m_lbPreset);
    column->addWidget(m_widgetPreset);
    column->addWidget(m_lbTour);
    column->addWidget(m_widgetTrace);
}

int CPtzFuncSetWidgetEx::SetChannel(int windowIndex, int deviceId, int channel)
{
    m_nWndIndex = windowIndex;
    m_lDevID = deviceId;
    m_nChannel = channel;
    CDataManager* store = CDataManager::Instance();
    const bool hasCruises = store->HasCruises(ChannelKey(deviceId, channel));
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
    return 0;
}

void CPtzFuncSetWidgetEx::LoadCruise(int cruise)
{
    m_tableTrace->setRowCount(0);
    std::vector<PTZ_PRESET> points;
    if (CDataManager::Instance()->GetCruisePointVector(ChannelKey(m_lDevID, m_nChannel), cruise, &points) <= 0)
        return;
    for (const PTZ_PRESET& point : points)
        AddCruiseRow(point);
}

void CPtzFuncSetWidgetEx::AddCruiseRow(const PTZ_PRESET& point)
{
    AppendRow(m_tableTrace, {QString::number(point.number), QString::number(point.setting2),
                             QString::number(point.setting1), QString::number(point.head[1])});
    m_nPointIndex = point.head[1];
}

void CPtzFuncSetWidgetEx::RemoveCruiseRow(int number, int pointIndex)
{
    const int row = FindRow(m_tableTrace, 0, number, 3, pointIndex);
    if (row >= 0)
        m_tableTrace->removeRow(row);
    m_nPointIndex = pointIndex - 1;
}

void CPtzFuncSetWidgetEx::slot_OnBtnAddpoint()
{
    if (!WindowIsLive(m_nWndIndex))
        return;
    const int number = m_spinPoint->value();
    PROCESS_MSG m = Request(CMD_PTZ_ADD_PRESET, m_nWndIndex, m_lDevID, m_nChannel);
    m.Set(MsgPtzPreset::Speed, 5);
    m.Set(MsgPtzPreset::StayTime, 5);
    m.Set(MsgPtzPreset::Preset, number);
    m.SetText(PresetNameBytes(m_editName->text(), number).toStdString());
    CCommandBus::Send(m);
}

void CPtzFuncSetWidgetEx::slot_OnBtnDelpoint()
{
    if (!WindowIsLive(m_nWndIndex))
        return;
    const int number = m_spinPoint->value();
    PROCESS_MSG m = Request(CMD_PTZ_DEL_PRESET, m_nWndIndex, m_lDevID, m_nChannel);
    m.Set(MsgPtzPreset::Preset, number);
    m.SetText(PresetNameBytes(m_editName->text(), number).toStdString());
    CCommandBus::Send(m);
}

void CPtzFuncSetWidgetEx::slot_OnBtnAddTracepoint()
{
    if (!WindowIsLive(m_nWndIndex))
        return;
    PROCESS_MSG m = Request(CMD_PTZ_ADD_CRUISE_POINT, m_nWndIndex, m_lDevID, m_nChannel);
    m.Set(MsgPtzCruise::Cruise, m_spinTrace->value());
    m.Set(MsgPtzCruise::Preset, m_spinPoint2->value());
    m.Set(MsgPtzCruise::StayTime, FieldNumber(m_editName_2->text(), kStayMin, kStayMax));
    m.Set(MsgPtzCruise::Speed, FieldNumber(m_editSpeed->text(), kSpeedMin, kSpeedMax));
    m.Set(MsgPtzCruise::PointIndex, m_tableTrace->rowCount());
    CCommandBus::Send(m);
}

void CPtzFuncSetWidgetEx::slot_OnBtnDelTracepoint()
{
    if (!WindowIsLive(m_nWndIndex))
        return;
    if (m_nDevFac == 6 && m_nPointIndex != m_tableTrace->rowCount() - 1) {
        CPromptService::Instance().Message(this, QMessageBox::Warning, CLiveActions::Tr("Prompt"),
                                           CLiveActions::Tr("Tip.Error,You can only delete the last point!"),
                                           QMessageBox::Ok);
        return;
    }
    PROCESS_MSG m = Request(CMD_PTZ_DEL_CRUISE_POINT, m_nWndIndex, m_lDevID, m_nChannel);
    m.Set(MsgPtzCruise::Cruise, m_spinTrace->value());
    m.Set(MsgPtzCruise::Preset, m_spinPoint2->value());
    m.Set(MsgPtzCruise::PointIndex, m_nPointIndex);
    CCommandBus::Send(m);
}

void CPtzFuncSetWidgetEx::slot_OnBtnClearTrace()
{
    if (!WindowIsLive(m_nWndIndex))
        return;
    PROCESS_MSG m = Request(CMD_PTZ_CLEAR_CRUISE, m_nWndIndex, m_lDevID, m_nChannel);
    m.Set(MsgPtzCruise::Cruise, m_spinTrace->value());
    CCommandBus::Send(m);
}

void CPtzFuncSetWidgetEx::slot_OnTraceValueChanged(int cruise)
{
    LoadCruise(cruise);
}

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
    if (!IsOwnReply(request, reply, m_nWndIndex, m_lDevID, m_nChannel, m_spinTrace->value()))
        return 0;
    switch (request.type) {
    case CMD_PTZ_GET_CRUISES:
        LoadCruise(m_spinTrace->value());
        break;
    case CMD_PTZ_ADD_CRUISE_POINT: {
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
    default:
        break;
    }
    return 0;
}
