/*
 * Operates the camera of a live window from the side panel. Control codes from the panel's buttons
 * and the two setting dialogs meet in slot_btnClicked, which passes them to CRealPlayHandle, while
 * changes of speed, preset and cruise go to CRuntimeState. RefreshForWindow fits the controls to a
 * window, and OnPtzReply carries device answers to the dialogs, the preset names and the run
 * toggles. Names and run states are read from CDataManager, so the store must be up to date before
 * a reply arrives here. BuildForm has to run before InitControls and SetToolTips, which use the
 * widgets it makes.
 */
#include "liveview/ptz/PTZContralWidget.h"

#include "core/hub/CRuntimeState.h"
#include "core/hub/ProcessCmd.h"
#include "core/store/CDataManager.h"
#include "engine/router/CCommandBus.h"
#include "liveview/handles/CRealPlayHandle.h"
#include "liveview/handles/PtzRequest.h"
#include "liveview/page/CLiveActions.h"
#include "liveview/ptz/CPresetAnswerWatch.h"
#include "liveview/ptz/CPtzFuncSetWidgetEx.h"
#include "liveview/ptz/CPtzFunctionSetWidget.h"
#include "liveview/ptz/PtzDialogCommon.h"
#include "shell/widgets/CMySlider.h"
#include "shell/widgets/CPTZButtons.h"
#include "shell/widgets/CPushButton.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

using namespace PtzUi;

namespace {
// The factory whose channels get the listing preset dialog; any other factory gets the
// extended one. Factory 1 cameras have no run functions or auxiliaries.
constexpr int kListingFactory = 2;
constexpr int kNoRunFactory = 1;
// The panel runs any of the device's cruises; the setting dialogs edit only the first eight.
constexpr int kPanelCruiseMax = 64;

QLabel* Caption(const char* key, int width = 0)
{
    auto* l = new QLabel(CLiveActions::Tr(key));
    if (width > 0)
        l->setFixedWidth(width);
    return l;
}
}  // namespace

PTZContralWidget::PTZContralWidget(QWidget* parent) : QFrame(parent)
{
    BuildForm();
    InitControls();
    SetToolTips();
    // Both dialogs are made with the panel and kept hidden; slot_btnConfig chooses between them.
    // Their control codes go through the same slot as the panel's buttons, and their preset
    // requests share one answer watch.
    m_presetDialog = new CPtzFunctionSetWidget(this);
    m_extendedDialog = new CPtzFuncSetWidgetEx(this);
    m_presetDialog->hide();
    m_extendedDialog->hide();
    connect(m_presetDialog, &CPtzFunctionSetWidget::sig_btnClicked, this, &PTZContralWidget::slot_btnClicked);
    connect(m_extendedDialog, &CPtzFuncSetWidgetEx::sig_btnClicked, this, &PTZContralWidget::slot_btnClicked);
    m_presetAnswers = new CPresetAnswerWatch(this);
    connect(m_presetDialog, &CPtzFunctionSetWidget::sig_PresetSetSent, m_presetAnswers, &CPresetAnswerWatch::Watch);
    connect(m_extendedDialog, &CPtzFuncSetWidgetEx::sig_PresetSetSent, m_presetAnswers, &CPresetAnswerWatch::Watch);
    connect(m_presetAnswers, &CPresetAnswerWatch::sig_NotAnsweredInTime, this,
            &PTZContralWidget::ReportUnansweredPreset);
}

PTZContralWidget::~PTZContralWidget() = default;

CPushButton* PTZContralWidget::MakeLensButton(const char* icon)
{
    auto* b = new CPushButton(this);
    b->setIcon(QIcon(QString::fromLatin1(icon)));
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

CPushButton* PTZContralWidget::MakeToggle()
{
    auto* b = new CPushButton(this);
    b->setFixedSize(31, 17);
    b->setCheckable(true);
    b->setStyleSheet(QStringLiteral("QToolButton{border:none;border-image:url(:/resources/images/off.png);}"
                                    "QToolButton:checked{border-image:url(:/resources/images/on.png);}"));
    return b;
}

void PTZContralWidget::BuildForm()
{
    setObjectName(QStringLiteral("PTZContralWidget"));
    // At most the side panel's width: a wider panel would be cut at the panel's right edge.
    setMaximumWidth(243);
    setMinimumHeight(300);
    setMaximumHeight(417);
    setStyleSheet(QStringLiteral(
        "#PTZContralWidget{background:qlineargradient(x1:0,y1:0,x2:0,y2:1,stop:0 #ffffff,stop:1 #d8d8d8);}"
        "QComboBox{border:1px solid gray;border-radius:3px;}"
        "QComboBox::down-arrow{image:url(:/resources/images/downarrow.png);}"
        "QToolButton{background-image:url(:/resources/images/button_gray.png);}"));

    auto* column = new QVBoxLayout(this);
    // Narrow side margins: the pad, the lens rows and the selectors fit the side panel's width.
    column->setContentsMargins(3, 9, 3, 9);
    auto* hidden = new QLabel(this);
    hidden->hide();
    column->addWidget(hidden);

    m_pad = new CPTZButtons(this);
    m_zoomOut = MakeLensButton(":/resources/icon/image_narrow.png");
    m_zoomIn = MakeLensButton(":/resources/icon/image_enlarg.png");
    m_irisOut = MakeLensButton(":/resources/icon/aperture_narrow.png");
    m_irisIn = MakeLensButton(":/resources/icon/aperture_enlarg.png");
    m_focusOut = MakeLensButton(":/resources/icon/focus_narrow.png");
    m_focusIn = MakeLensButton(":/resources/icon/focus_enlarg.png");
    auto* lens = new QGridLayout;
    const struct {
        CPushButton* narrow;
        const char* key;
        CPushButton* enlarge;
    } lensRows[] = {{m_zoomOut, "PTZ.Zoom", m_zoomIn}, {m_irisOut, "PTZ.Aperture", m_irisIn},
                    {m_focusOut, "PTZ.Focus", m_focusIn}};
    for (int r = 0; r < 3; ++r) {
        lens->addWidget(lensRows[r].narrow, r, 0);
        lens->addWidget(Caption(lensRows[r].key), r, 1, Qt::AlignCenter);
        lens->addWidget(lensRows[r].enlarge, r, 2);
    }
    auto* padRow = new QHBoxLayout;
    padRow->addWidget(m_pad);
    padRow->addLayout(lens);
    column->addLayout(padRow);

    m_speed = new CMySlider(this);
    m_speed->SetRange(kSpeedMin, kSpeedMax);
    m_speed->setValue(8);
    m_speedValue = new QLabel(this);
    m_speedValue->setFixedSize(30, 16);
    auto* speedRow = new QHBoxLayout;
    speedRow->addWidget(Caption("PTZ.Speed", 70));
    speedRow->addWidget(m_speed);
    speedRow->addWidget(m_speedValue);
    column->addLayout(speedRow);

    // Neither selector takes typed text: a typed entry would carry no number (preset 0) or a
    // cruise the dialogs cannot edit.
    m_presetSelector = new QComboBox(this);
    m_presetSelector->setEditable(false);
    m_gotoPreset = new CPushButton(this);
    m_gotoPreset->setIcon(QIcon(QStringLiteral(":/resources/icon/preset_jump.png")));
    auto* presetRow = new QHBoxLayout;
    presetRow->addWidget(Caption("PTZ.Prepoint", 70));
    presetRow->addWidget(m_presetSelector, 1);
    presetRow->addWidget(m_gotoPreset);
    column->addLayout(presetRow);

    m_cruiseSelector = new QComboBox(this);
    m_cruiseSelector->setEditable(false);
    m_cruise = MakeToggle();
    m_config = new CPushButton(this);
    m_config->setIcon(QIcon(QStringLiteral(":/resources/icon/config.png")));
    m_scan = MakeToggle();
    m_pattern = MakeToggle();
    m_light = MakeToggle();
    m_wiper = MakeToggle();
    auto* block = new QGridLayout;
    block->addWidget(Caption("PTZ.LoopPoint"), 0, 0);
    block->addWidget(m_cruiseSelector, 0, 1);
    block->addWidget(m_cruise, 0, 2);
    block->addWidget(m_config, 0, 3);
    block->addWidget(Caption("PTZ.Scan"), 1, 0);
    block->addWidget(m_scan, 1, 1);
    block->addWidget(Caption("PTZ.Pattern"), 1, 2);
    block->addWidget(m_pattern, 1, 3);
    block->addWidget(Caption("PTZ.Light"), 2, 0);
    block->addWidget(m_light, 2, 1);
    block->addWidget(Caption("PTZ.Wiper"), 2, 2);
    block->addWidget(m_wiper, 2, 3);
    column->addLayout(block);

    connect(m_config, &QAbstractButton::clicked, this, &PTZContralWidget::slot_btnConfig);
    connect(m_speed, &CMySlider::valueChanged, this, &PTZContralWidget::slot_SpeedValueChange);
    connect(m_speed, &CMySlider::valueChanged, m_speedValue, qOverload<int>(&QLabel::setNum));
    // The selector connections are made before InitControls adds the entries. The first item added
    // to an empty combo box becomes current, so the slots run at once and CRuntimeState starts
    // with the first preset and cruise.
    connect(m_presetSelector, &QComboBox::currentIndexChanged, this, &PTZContralWidget::slot_PointValueChange);
    connect(m_cruiseSelector, &QComboBox::currentIndexChanged, this, &PTZContralWidget::slot_CruiseValueChange);
}

void PTZContralWidget::SetToolTips()
{
    const struct {
        QAbstractButton* button;
        const char* key;
    } tips[] = {
        {m_pad->Button(CPTZButtons::Up), "PTZ.Tip up"},
        {m_pad->Button(CPTZButtons::Down), "PTZ.Tip down"},
        {m_pad->Button(CPTZButtons::Left), "PTZ.Tip left"},
        {m_pad->Button(CPTZButtons::Right), "PTZ.Tip right"},
        {m_pad->Button(CPTZButtons::UpLeft), "PTZ.Tip up left"},
        {m_pad->Button(CPTZButtons::UpRight), "PTZ.Tip up right"},
        {m_pad->Button(CPTZButtons::DownLeft), "PTZ.Tip down left"},
        {m_pad->Button(CPTZButtons::DownRight), "PTZ.Tip down right"},
        {m_pad->Centre(), "PTZ.Tip auto pan"},
        {m_zoomIn, "PTZ.Tip zoom in"},
        {m_zoomOut, "PTZ.Tip zoom out"},
        {m_irisIn, "PTZ.Tip iris open"},
        {m_irisOut, "PTZ.Tip iris close"},
        {m_focusIn, "PTZ.Tip focus in"},
        {m_focusOut, "PTZ.Tip focus out"},
        {m_gotoPreset, "PTZ.Tip go to preset"},
        {m_config, "PTZ.Tip settings"},
        {m_cruise, "PTZ.Tip cruise"},
        {m_scan, "PTZ.Tip scan"},
        {m_pattern, "PTZ.Tip pattern"},
        {m_light, "PTZ.Tip light"},
        {m_wiper, "PTZ.Tip wiper"},
    };
    for (const auto& t : tips)
        t.button->setToolTip(CLiveActions::Tr(t.key));
}

// Gives each control its code and click behaviour, then fills the selectors. All the buttons in
// the table share slot_btnClicked, so the code set here is what tells them apart; m_config is not
// among them because it opens a dialog through its own slot. True in the last column puts a button
// in toggle mode.
void PTZContralWidget::InitControls()
{
    const struct {
        CPushButton* button;
        int code;
        bool toggle;
    } codes[] = {
        {m_pad->Button(CPTZButtons::Up), PTZ_CODE_UP, false},
        {m_pad->Button(CPTZButtons::Down), PTZ_CODE_DOWN, false},
        {m_pad->Button(CPTZButtons::Left), PTZ_CODE_LEFT, false},
        {m_pad->Button(CPTZButtons::Right), PTZ_CODE_RIGHT, false},
        {m_pad->Button(CPTZButtons::UpLeft), PTZ_CODE_LEFT_UP, false},
        {m_pad->Button(CPTZButtons::UpRight), PTZ_CODE_RIGHT_UP, false},
        {m_pad->Button(CPTZButtons::DownLeft), PTZ_CODE_LEFT_DOWN, false},
        {m_pad->Button(CPTZButtons::DownRight), PTZ_CODE_RIGHT_DOWN, false},
        {m_pad->Centre(), PTZ_CODE_PAN_CRUISE_START, true},
        {m_zoomIn, PTZ_CODE_ZOOM_A, false},
        {m_zoomOut, PTZ_CODE_ZOOM_B, false},
        {m_focusIn, PTZ_CODE_FOCUS_A, false},
        {m_focusOut, PTZ_CODE_FOCUS_B, false},
        {m_irisIn, PTZ_CODE_IRIS_A, false},
        {m_irisOut, PTZ_CODE_IRIS_B, false},
        {m_gotoPreset, PTZ_CODE_GOTO_PRESET, false},
        {m_cruise, PTZ_CODE_CRUISE, true},
        {m_wiper, PTZ_UI_WIPER, true},
        {m_light, PTZ_UI_LIGHT, true},
        {m_scan, PTZ_CODE_LINE_SCAN_START, true},
        {m_pattern, PTZ_CODE_PATTERN_RUN_START, true},
    };
    for (const auto& c : codes) {
        c.button->SetId(c.code);
        c.button->SetToggleMode(c.toggle);
        connect(c.button, &CPushButton::sig_btnClick, this, &PTZContralWidget::slot_btnClicked);
    }
    for (int n = kCruiseMin; n <= kPanelCruiseMax; ++n)
        m_cruiseSelector->addItem(QString::number(n));
    m_cruiseSelector->setCurrentIndex(0);
    // Preset n must sit at index n - 1, because ResetPresetEntries and SetPresetItemText address
    // it that way. The number is stored as item data too, since the text changes when a name is
    // shown.
    for (int n = kPresetMin; n <= kPresetMax; ++n)
        m_presetSelector->addItem(QString::number(n), n);
    m_presetSelector->setCurrentIndex(0);
}

int PTZContralWidget::GetSpeed() const
{
    return m_speed->Value();
}

// Reads the item data and not the text: an entry renamed to 5-Gate would convert to 0, while its
// data stays 5.
int PTZContralWidget::GetPresetNo() const
{
    return m_presetSelector->currentData().toInt();
}

int PTZContralWidget::GetCruiseNo() const
{
    return m_cruiseSelector->currentText().toInt();
}

// Takes codes from the panel's own buttons and from both dialogs. The speed and the chosen preset
// and cruise are not arguments; their own slots put them in CRuntimeState.
void PTZContralWidget::slot_btnClicked(int nCommand, int nStop)
{
    CRealPlayHandle::Instance()->PtzControl(nCommand, nStop);
}

// Opens the setting dialog for the active live window. Having no active window, a window that is
// not playing live or a device the store does not know ends the call without a dialog.
void PTZContralWidget::slot_btnConfig()
{
    CRuntimeState* hub = CRuntimeState::Instance();
    const int window = hub->GetActiveLiveWnd();
    CPlayWndInfo* record = window < 0 ? nullptr : hub->GetLiveWnd(window);
    if (!record)
        return;
    const PLAY_WND_STATE s = record->Get();
    if (s.state != WND_STATE_LIVE)
        return;
    auto device = CDataManager::Instance()->GetDevice(s.deviceId);
    if (!device)
        return;
    if (device->DevFac == kListingFactory) {
        // SetChannel comes before show, so a hidden dialog opens with this channel's lists already
        // loaded. The raise call brings forward a dialog that was open behind other windows.
        m_presetDialog->SetChannel(window, s.deviceId, s.channel);
        m_presetDialog->show();
        m_presetDialog->raise();
    } else {
        m_extendedDialog->SetChannel(window, s.deviceId, s.channel);
        m_extendedDialog->show();
        m_extendedDialog->raise();
    }
}

void PTZContralWidget::slot_SpeedValueChange(int nValue)
{
    CRuntimeState::Instance()->SetPtzSpeed(nValue);
}

// nValue is an index, not a preset number: index 4 holds preset 5. The number is taken from the
// item data because the text may carry a name.
void PTZContralWidget::slot_PointValueChange(int nValue)
{
    CRuntimeState::Instance()->SetSelectedPreset(m_presetSelector->itemData(nValue).toInt());
}

void PTZContralWidget::slot_CruiseValueChange(int)
{
    CRuntimeState::Instance()->SetSelectedCruise(m_cruiseSelector->currentText().toInt());
}

// The run toggles need a factory other than kNoRunFactory as well as enable, so with factory 1 the
// pad and lens buttons work while cruise, scan, pattern, light and wiper are greyed. When enable
// is false devFac has no effect. The speed slider and the two selectors are not touched.
void PTZContralWidget::EnableControls(bool enable, int devFac)
{
    for (QWidget* w : std::initializer_list<QWidget*>{m_pad, m_zoomIn, m_zoomOut, m_focusIn, m_focusOut, m_irisIn,
                                                      m_irisOut, m_gotoPreset, m_config})
        w->setEnabled(enable);
    const bool runFunctions = enable && devFac != kNoRunFactory;
    for (CPushButton* b : {m_cruise, m_scan, m_pattern, m_light, m_wiper})
        b->setEnabled(runFunctions);
}

// Shows what the store says is running on a channel. The four run toggles are cleared first
// because run.state names a single function: going from scan to cruise has to drop the scan toggle
// as well as set the other. With nothing stored all four stay off. withAuxiliaries decides whether
// light and wiper are redrawn too; false leaves them as they are.
void PTZContralWidget::ShowRunState(int deviceId, int channel, bool withAuxiliaries)
{
    for (CPushButton* b : {m_cruise, m_pattern, m_scan, m_pad->Centre()})
        b->EmitChecked(false);
    PTZ_RUN_STATE run{};
    // This call reports success as 0, unlike GetPresetList, where a zero result means that no list
    // was found.
    const bool stored = CDataManager::Instance()->GetPtzRunState(ChannelKey(deviceId, channel), &run) == 0;
    if (stored) {
        switch (run.state) {
        case PTZ_RUN_LINE_SCAN: m_scan->EmitChecked(true); break;
        case PTZ_RUN_PATTERN: m_pattern->EmitChecked(true); break;
        case PTZ_RUN_CRUISE: m_cruise->EmitChecked(true); break;
        case PTZ_RUN_PAN_CRUISE: m_pad->Centre()->EmitChecked(true); break;
        default: break;
        }
    }
    if (!withAuxiliaries)
        return;
    m_light->EmitChecked(stored && run.value1 != 0);
    m_wiper->EmitChecked(stored && run.value2 != 0);
}

// Fits the panel to a window: controls, run toggles, then preset names. A window index with no
// record leaves the controls and dialogs alone, but RefreshPresetNames still runs and puts the
// plain numbers back.
void PTZContralWidget::RefreshForWindow(int window)
{
    CPlayWndInfo* record = CRuntimeState::Instance()->GetLiveWnd(window);
    if (record) {
        const PLAY_WND_STATE s = record->Get();
        if (s.state == WND_STATE_LIVE) {
            auto device = CDataManager::Instance()->GetDevice(s.deviceId);
            EnableControls(true, device ? device->DevFac : kListingFactory);
            ShowRunState(s.deviceId, s.channel, true);
        } else {
            EnableControls(false, 0);
            for (CPushButton* b : {m_cruise, m_pattern, m_scan, m_light, m_wiper, m_pad->Centre()})
                b->EmitChecked(false);
        }
        // The dialogs hold the window, device and channel they were opened with, so they close
        // here instead of staying open on a channel the panel may have left.
        m_presetDialog->hide();
        m_extendedDialog->hide();
    }
    RefreshPresetNames(window, true);
}

// Changes the texts only. Item data, order and selection stay, so the chosen preset is kept and
// slot_PointValueChange does not run.
void PTZContralWidget::ResetPresetEntries()
{
    for (int n = kPresetMin; n <= kPresetMax; ++n)
        m_presetSelector->setItemText(n - 1, QString::number(n));
}

void PTZContralWidget::SetPresetItemText(const PTZ_PRESET& preset)
{
    if (preset.number < kPresetMin)
        return;
    const char* name = reinterpret_cast<const char*>(preset.data);
    // Preset 5 labelled Gate reads 5-Gate, and without a name just 5, at index 4 either way. The
    // number is filled in first, so a percent sign inside the label is not taken for a
    // placeholder.
    const QString text = name[0] != 0 ? QStringLiteral("%1-%2").arg(preset.number).arg(PresetLabel(preset))
                                      : QString::number(preset.number);
    m_presetSelector->setItemText(preset.number - 1, text);
}

// Puts the stored preset names into the selector. A window that is not live or a device missing
// from the store gives plain numbers. The query flag says whether a store without presets may lead
// to a request to the device.
void PTZContralWidget::RefreshPresetNames(int window, bool query)
{
    CPlayWndInfo* record = CRuntimeState::Instance()->GetLiveWnd(window);
    const PLAY_WND_STATE s = record ? record->Get() : PLAY_WND_STATE{};
    if (!record || s.state != WND_STATE_LIVE) {
        ResetPresetEntries();
        return;
    }
    CDataManager* store = CDataManager::Instance();
    const QByteArray key = ChannelKey(s.deviceId, s.channel);
    const bool hasPresets = store->HasPresets(key);
    auto device = store->GetDevice(s.deviceId);
    if (!device) {
        ResetPresetEntries();
        return;
    }
    if (device->DevFac != kListingFactory)
        return;
    // The names are not there yet, so this run ends; the answer comes back through OnPtzReply,
    // which calls again with query false. Were it true there, a channel for which the store still
    // has no presets would be asked again after each answer.
    if (!hasPresets && query) {
        PROCESS_MSG m = PROCESS_MSG::Make(CMD_PTZ_GET_PRESETS, MSG_KIND_REQUEST);
        m.Set(MsgPtzPreset::DeviceId, s.deviceId);
        m.Set(MsgPtzPreset::Channel, s.channel);
        CCommandBus::Send(m);
        return;
    }
    auto list = std::make_unique<PTZ_PRESET_LIST>();
    if (!store->GetPresetList(key, list.get()))
        return;
    const int count = std::clamp(list->count, 0, PTZ_PRESET_MAX);
    if (count == 0) {
        ResetPresetEntries();
        return;
    }
    for (int i = 0; i < count; ++i)
        SetPresetItemText(list->presets[i]);
}

void PTZContralWidget::OnPtzReply(const PROCESS_MSG& request, const PROCESS_MSG& reply)
{
    // Answered has to be called for each set-preset reply, successful ones too, so that the watch
    // learns of it; that is why it stands before the test of the result. Only a late failure ends
    // here, while a late success goes on and updates the dialogs and names.
    if (request.type == CMD_PTZ_ADD_PRESET &&
        m_presetAnswers->Answered(request.id) == CPresetAnswerWatch::Answer::Late && reply.result != 0)
        return;  // the operator was told it may not be set; a late failure says no more than that
    ReportRefusedChange(request, reply);
    switch (request.type) {
    case CMD_PTZ_GET_PRESETS:
    case CMD_PTZ_ADD_PRESET:
    case CMD_PTZ_DEL_PRESET: {
        m_presetDialog->OnResult(request, reply);
        m_extendedDialog->OnResult(request, reply);
        CRuntimeState* hub = CRuntimeState::Instance();
        CPlayWndInfo* shown =
            hub->FindLiveWnd(request.Get(MsgPtzPreset::DeviceId), request.Get(MsgPtzPreset::Channel));
        // The selector shows the active window's presets, so an answer for a channel playing in
        // another window must not rename its entries.
        if (shown && shown->GetIndex() == hub->GetActiveLiveWnd())
            RefreshPresetNames(shown->GetIndex(), false);
        break;
    }
    case CMD_PTZ_GET_CRUISES:
    case CMD_PTZ_ADD_CRUISE_POINT:
    case CMD_PTZ_DEL_CRUISE_POINT:
    case CMD_PTZ_CLEAR_CRUISE:
        m_presetDialog->OnResult(request, reply);
        m_extendedDialog->OnResult(request, reply);
        break;
    case CMD_PTZ_OTHER:
        switch (request.Get(MsgPtzControl::PtzCode)) {
        case 13: case 39: case 40: case 43: case 44: case 47: case 48:
            // The toggles are redrawn from the stored run state, not from the reply. Passing false
            // leaves the light and wiper toggles as they are.
            ShowRunState(request.Get(MsgPtzControl::DeviceId), request.Get(MsgPtzControl::Channel), false);
            break;
        default:
            break;
        }
        break;
    default:
        break;
    }
}

// Turns a nonzero result into a warning that fits the request. Setting and deleting a preset each
// have their own text, and the three cruise commands share one.
void PTZContralWidget::ReportRefusedChange(const PROCESS_MSG& request, const PROCESS_MSG& reply)
{
    if (reply.result == 0)
        return;
    const char* key = nullptr;
    switch (request.type) {
    case CMD_PTZ_ADD_PRESET:
        key = "Tip.The preset was not set on the device!";
        break;
    case CMD_PTZ_DEL_PRESET:
        key = "Tip.The preset was not deleted on the device!";
        break;
    case CMD_PTZ_ADD_CRUISE_POINT:
    case CMD_PTZ_DEL_CRUISE_POINT:
    case CMD_PTZ_CLEAR_CRUISE:
        key = "Tip.The cruise was not changed on the device!";
        break;
    default:
        return;  // the dialogs' own reads: the tables show what the store holds
    }
    Warn(key);
}

// Runs when the watch reports a set-preset request without a timely answer. The outcome is
// unknown, so the text claims neither success nor failure.
void PTZContralWidget::ReportUnansweredPreset()
{
    Warn("Tip.The device did not answer in time: the preset may or may not be set!");
}

// Places the message over a visible setting dialog, the extended one first, or else over the
// panel. The preset dialog has the stay-on-top flag, so a message placed over the panel could end
// up hidden behind it.
void PTZContralWidget::Warn(const char* key)
{
    QWidget* over = this;
    if (m_extendedDialog->isVisible())
        over = m_extendedDialog;
    else if (m_presetDialog->isVisible())
        over = m_presetDialog;
    CLiveActions::Warn(over, QString::fromLatin1(key));
}
