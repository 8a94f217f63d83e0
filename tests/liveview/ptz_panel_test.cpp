// The PTZ panel and its two setting dialogs against a recording sink: what each click sends,
// how replies (applied to the store as the engine would) change tables, combos and selectors,
// which replies are someone else's, and which dialog and toggles each device factory gets.

#include "HandleFixture.h"

#include "engine/router/CCommandBus.h"
#include "liveview/page/CLiveActions.h"
#include "liveview/ptz/CPtzFuncSetWidgetEx.h"
#include "liveview/ptz/CPtzFunctionSetWidget.h"
#include "liveview/ptz/PTZContralWidget.h"
#include "shell/widgets/CEladticTitle.h"
#include "shell/widgets/CMySlider.h"
#include "shell/widgets/CPTZButtons.h"
#include "shell/widgets/CPushButton.h"
#include "shell/widgets/CScriptedPrompts.h"
#include "liveview/ptz/CPresetAnswerWatch.h"
#include "tests/support/TestWait.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include <map>

namespace {

class PtzPanelTest : public HandleFixture {
protected:
    void SetUp() override
    {
        HandleFixture::SetUp();
        CCommandBus::Install([this](PROCESS_MSG& m) { return m_sink.Send(m); });
        m_panel = std::make_unique<PTZContralWidget>();
    }
    void TearDown() override
    {
        m_panel.reset();
        CCommandBus::Install({});
        HandleFixture::TearDown();
    }

    int AddFactoryDevice(int factory)
    {
        DEVICE_INFO d{};
        ++m_devices;
        CopyFixedText(d.DevName, ("cam" + std::to_string(m_devices)).c_str());
        CopyFixedText(d.Adress, ("127.0.0." + std::to_string(m_devices)).c_str());
        d.LoginHandle = 11;
        d.DevType = DEVICE_TYPE_IPC;
        d.TotalChannel = 4;
        d.DevFac = factory;
        const int id = m_store->AddDevice(&d);
        m_store->SetDeviceState(id, DEVICE_STATE_LOGGED_IN);
        return id;
    }
    // Window `w` shows channel `ch` of `device` and is the active one; the panel follows it.
    void Activate(int w, int device, int ch)
    {
        Showing(w, device, ch);
        m_hub->SetActiveLiveWnd(w);
        m_panel->RefreshForWindow(w);
    }
    void Reply(const PROCESS_MSG& request, int result = 0)
    {
        PROCESS_MSG reply = request;
        reply.kind = MSG_KIND_REPLY;
        reply.result = result;
        m_panel->OnPtzReply(request, reply);
    }
    std::vector<PROCESS_MSG> Of(int type)
    {
        std::vector<PROCESS_MSG> out;
        for (const PROCESS_MSG& m : m_sink.Sent())
            if (m.type == type)
                out.push_back(m);
        return out;
    }
    static PTZ_PRESET Preset(int number, const char* name, int speed = 5, int stay = 10)
    {
        PTZ_PRESET p{};
        p.number = static_cast<uint8_t>(number);
        p.setting1 = static_cast<uint8_t>(speed);
        p.setting2 = static_cast<uint8_t>(stay);
        CopyFixedText(reinterpret_cast<char*>(p.data), sizeof p.data, name);
        return p;
    }
    void StorePresets(int device, int ch, std::initializer_list<PTZ_PRESET> presets)
    {
        auto list = std::make_unique<PTZ_PRESET_LIST>();
        for (const PTZ_PRESET& p : presets)
            list->presets[list->count++] = p;
        m_store->SetPresetList(MakeChannelKey(device, ch), *list);
    }
    void AddCruisePoint(int device, int ch, int cruise, const PTZ_PRESET& point)
    {
        CRUISE_POINT_ARG arg{};
        arg.cruise = static_cast<uint16_t>(cruise);
        arg.point = point;
        m_store->AddCruisePoint(MakeChannelKey(device, ch), &arg);
    }
    static QStringList Column(const QTableWidget* t, int c)
    {
        QStringList out;
        for (int r = 0; r < t->rowCount(); ++r)
            out << (t->item(r, c) ? t->item(r, c)->text() : QString());
        return out;
    }
    static QStringList Items(const QComboBox* c)
    {
        QStringList out;
        for (int i = 0; i < c->count(); ++i)
            out << c->itemText(i);
        return out;
    }
    CPtzFunctionSetWidget* Dlg() { return m_panel->PresetDialog(); }
    CPtzFuncSetWidgetEx* Ex() { return m_panel->ExtendedDialog(); }

    std::unique_ptr<PTZContralWidget> m_panel;
};

TEST_F(PtzPanelTest, EveryButtonWithoutTextSaysWhatItDoes)
{
    const QList<QAbstractButton*> buttons = m_panel->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly) +
                                            m_panel->Pad()->findChildren<QAbstractButton*>();
    int icons = 0;
    for (const QAbstractButton* button : buttons) {
        if (!button->text().isEmpty())
            continue;
        ++icons;
        const auto* pushButton = qobject_cast<const CPushButton*>(button);
        EXPECT_FALSE(button->toolTip().isEmpty()) << "button with id " << (pushButton ? pushButton->Id() : -1);
    }
    EXPECT_GE(icons, 13) << "lens, preset, settings and the five switches at least";
}

TEST_F(PtzPanelTest, FirstOpenReadsPresetsAndCruisesOnceAndTheRepliesFillTheDialog)
{
    const int dev = AddFactoryDevice(2);
    Activate(2, dev, 1);
    // The panel itself asks for the names of a channel it holds none of.
    ASSERT_EQ(Of(CMD_PTZ_GET_PRESETS).size(), 1u);
    Reply(m_sink.Take()[0], -1);  // unreachable: the store still holds nothing

    QTest::mouseClick(m_panel->ConfigButton(), Qt::LeftButton);
    ASSERT_TRUE(Dlg()->isVisible());
    EXPECT_FALSE(Ex()->isVisible());
    EXPECT_EQ(Dlg()->m_tablePoint->rowCount(), 0);
    const auto sent = m_sink.Take();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].type, CMD_PTZ_GET_PRESETS);
    EXPECT_EQ(sent[1].type, CMD_PTZ_GET_CRUISES);
    for (const PROCESS_MSG& m : sent) {
        EXPECT_EQ(m.context, 2);
        EXPECT_EQ(m.Get(MsgPtzPreset::DeviceId), dev);
        EXPECT_EQ(m.Get(MsgPtzPreset::Channel), 1);
    }

    // The engine stored what the device holds, then replied.
    StorePresets(dev, 1, {Preset(1, "Gate"), Preset(3, "", 7, 20)});
    auto cruises = std::make_unique<PTZ_CRUISE_LIST>();
    m_store->SetCruiseList(MakeChannelKey(dev, 1), cruises.get());
    AddCruisePoint(dev, 1, 1, Preset(3, ""));
    Reply(sent[0]);
    Reply(sent[1]);
    EXPECT_EQ(Column(Dlg()->m_tablePoint, 0), QStringList({"1", "3"}));
    EXPECT_EQ(Column(Dlg()->m_tablePoint, 1), QStringList({"Gate", "3"}));
    EXPECT_EQ(Column(Dlg()->m_tablePoint, 2), QStringList({"10", "20"}));
    EXPECT_EQ(Column(Dlg()->m_tablePoint, 3), QStringList({"5", "7"}));
    EXPECT_EQ(Items(Dlg()->m_cmbPointNum), QStringList({"1", "3"}));
    EXPECT_EQ(Column(Dlg()->m_tableTrace, 0), QStringList({"3"}));
    // The active window shows the channel: the panel's selector takes the names.
    EXPECT_EQ(m_panel->PresetSelector()->itemText(0), "1-Gate");
    EXPECT_EQ(m_panel->PresetSelector()->itemText(1), "2");
    EXPECT_EQ(m_panel->PresetSelector()->itemText(2), "3");

    // A second opening, and a refresh, ask nothing more: the store holds the channel now.
    Dlg()->hide();
    QTest::mouseClick(m_panel->ConfigButton(), Qt::LeftButton);
    m_panel->RefreshForWindow(2);
    EXPECT_TRUE(m_sink.Sent().empty());
}

TEST_F(PtzPanelTest, SetAndDeleteUpdateTheTablesTheComboAndTheCruiseRows)
{
    const int dev = AddFactoryDevice(2);
    StorePresets(dev, 0, {Preset(1, "Gate"), Preset(3, "Yard")});
    auto cruises = std::make_unique<PTZ_CRUISE_LIST>();
    m_store->SetCruiseList(MakeChannelKey(dev, 0), cruises.get());
    Activate(0, dev, 0);
    QTest::mouseClick(m_panel->ConfigButton(), Qt::LeftButton);
    ASSERT_TRUE(m_sink.Take().empty());

    // Set preset 5 without a name: it travels, and is listed, as its number.
    Dlg()->m_spinPoint->setValue(5);
    Dlg()->m_spinSpeed->setValue(9);
    Dlg()->m_spinTime->setValue(30);
    QTest::mouseClick(Dlg()->m_btnAddPoint, Qt::LeftButton);
    auto sent = m_sink.Take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, CMD_PTZ_ADD_PRESET);
    EXPECT_EQ(sent[0].Get(MsgPtzPreset::Preset), 5);
    EXPECT_EQ(sent[0].Get(MsgPtzPreset::Speed), 9);
    EXPECT_EQ(sent[0].Get(MsgPtzPreset::StayTime), 30);
    EXPECT_EQ(sent[0].Text(), "5");
    const PTZ_PRESET five = Preset(5, "5", 9, 30);
    m_store->SetPreset(MakeChannelKey(dev, 0), &five);
    Reply(sent[0]);
    EXPECT_EQ(Column(Dlg()->m_tablePoint, 0), QStringList({"1", "3", "5"}));
    EXPECT_EQ(Column(Dlg()->m_tablePoint, 1).last(), "5");
    EXPECT_EQ(Items(Dlg()->m_cmbPointNum), QStringList({"1", "3", "5"}));

    // Setting a listed number rewrites its row and adds no second combo entry.
    Dlg()->m_spinPoint->setValue(1);
    QTest::keyClicks(Dlg()->m_editName, "Door");
    QTest::mouseClick(Dlg()->m_btnAddPoint, Qt::LeftButton);
    sent = m_sink.Take();
    ASSERT_EQ(sent.size(), 1u);
    Reply(sent[0]);
    EXPECT_EQ(Column(Dlg()->m_tablePoint, 1), QStringList({"Door", "Yard", "5"}));
    EXPECT_EQ(Items(Dlg()->m_cmbPointNum), QStringList({"1", "3", "5"}));

    // A cruise point from the combo, then the preset deleted: its cruise row goes too.
    QTest::mouseClick(Dlg()->m_lbTour, Qt::LeftButton);
    ASSERT_TRUE(Dlg()->m_widgetTrace->isVisible());
    EXPECT_FALSE(Dlg()->m_widgetPreset->isVisible());
    Dlg()->m_cmbPointNum->setCurrentIndex(1);
    QTest::mouseClick(Dlg()->m_btnAddPoint_2, Qt::LeftButton);
    sent = m_sink.Take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, CMD_PTZ_ADD_CRUISE_POINT);
    EXPECT_EQ(sent[0].Get(MsgPtzCruise::Cruise), 1);
    EXPECT_EQ(sent[0].Get(MsgPtzCruise::Preset), 3);
    AddCruisePoint(dev, 0, 1, Preset(3, "Yard"));
    Reply(sent[0]);
    EXPECT_EQ(Column(Dlg()->m_tableTrace, 1), QStringList({"Yard"}));

    // No current cruise row: delete cruise point sends nothing.
    Dlg()->m_tableTrace->setCurrentCell(-1, -1);
    QTest::mouseClick(Dlg()->m_btnDelPoint_2, Qt::LeftButton);
    EXPECT_TRUE(m_sink.Sent().empty());

    QTest::mouseClick(Dlg()->m_lbPreset, Qt::LeftButton);
    Dlg()->m_tablePoint->setCurrentCell(1, 0);
    Dlg()->slot_OnTablePointListSel(1, 0);
    EXPECT_EQ(Dlg()->m_spinPoint->value(), 3);
    EXPECT_EQ(Dlg()->m_editName->text(), "Yard");
    QTest::mouseClick(Dlg()->m_btnDelPoint, Qt::LeftButton);
    sent = m_sink.Take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, CMD_PTZ_DEL_PRESET);
    EXPECT_EQ(sent[0].Get(MsgPtzPreset::Preset), 3);
    const PTZ_PRESET three = Preset(3, "Yard");
    m_store->DelPreset(MakeChannelKey(dev, 0), &three);
    m_store->DelPresetFromCruises(MakeChannelKey(dev, 0), &three);
    Reply(sent[0]);
    EXPECT_EQ(Column(Dlg()->m_tablePoint, 0), QStringList({"1", "5"}));
    EXPECT_EQ(Items(Dlg()->m_cmbPointNum), QStringList({"1", "5"}));
    EXPECT_EQ(Dlg()->m_tableTrace->rowCount(), 0);

    // Clear cruise empties the cruise table on its reply.
    AddCruisePoint(dev, 0, 1, Preset(5, "5"));
    Dlg()->slot_OnTraceValueChanged(1);
    ASSERT_EQ(Dlg()->m_tableTrace->rowCount(), 1);
    QTest::mouseClick(Dlg()->m_btnClear, Qt::LeftButton);
    sent = m_sink.Take();
    ASSERT_EQ(sent.size(), 1u);
    Reply(sent[0]);
    EXPECT_EQ(Dlg()->m_tableTrace->rowCount(), 0);
}

TEST_F(PtzPanelTest, RepliesOfOtherWindowsDevicesChannelsCruisesAndFailuresChangeNothing)
{
    CScriptedPrompts prompts;
    const int dev = AddFactoryDevice(2);
    const int other = AddFactoryDevice(2);
    StorePresets(dev, 0, {Preset(1, "Gate")});
    auto cruises = std::make_unique<PTZ_CRUISE_LIST>();
    m_store->SetCruiseList(MakeChannelKey(dev, 0), cruises.get());
    AddCruisePoint(dev, 0, 1, Preset(1, "Gate"));
    Activate(4, dev, 0);
    QTest::mouseClick(m_panel->ConfigButton(), Qt::LeftButton);
    ASSERT_EQ(Dlg()->m_tableTrace->rowCount(), 1);
    m_sink.Take();

    // Each reply would change a table if it were the dialog's own.
    const auto base = [&](int type) {
        PROCESS_MSG m = PROCESS_MSG::Make(type, MSG_KIND_REQUEST);
        m.Set(MsgPtzPreset::DeviceId, dev);
        m.Set(MsgPtzPreset::Channel, 0);
        m.context = 4;
        return m;
    };
    PROCESS_MSG del = base(CMD_PTZ_DEL_PRESET);
    del.Set(MsgPtzPreset::Preset, 1);
    PROCESS_MSG clear = base(CMD_PTZ_CLEAR_CRUISE);
    clear.Set(MsgPtzCruise::Cruise, 1);
    struct Case {
        const char* what;
        PROCESS_MSG request;
        int result;
    };
    std::vector<Case> cases;
    for (const PROCESS_MSG& own : {del, clear}) {
        PROCESS_MSG m = own;
        m.context = 5;
        cases.push_back({"another window", m, 0});
        m = own;
        m.Set(MsgPtzPreset::DeviceId, other);
        cases.push_back({"another device", m, 0});
        m = own;
        m.Set(MsgPtzPreset::Channel, 1);
        cases.push_back({"another channel", m, 0});
        cases.push_back({"a failure", own, -1});
    }
    PROCESS_MSG otherCruise = clear;
    otherCruise.Set(MsgPtzCruise::Cruise, 2);
    cases.push_back({"another cruise", otherCruise, 0});
    for (const Case& c : cases) {
        Reply(c.request, c.result);
        EXPECT_EQ(Dlg()->m_tablePoint->rowCount(), 1) << c.what << " " << c.request.type;
        EXPECT_EQ(Dlg()->m_cmbPointNum->count(), 1) << c.what << " " << c.request.type;
        EXPECT_EQ(Dlg()->m_tableTrace->rowCount(), 1) << c.what << " " << c.request.type;
    }
    // The failures, and only they, are said to the operator.
    QStringList said;
    for (const CScriptedPrompts::Prompt& p : prompts.Prompts())
        if (p.kind == CScriptedPrompts::Kind::Message)
            said << p.text;
    EXPECT_EQ(said, (QStringList{CLiveActions::Tr("Tip.The preset was not deleted on the device!"),
                                 CLiveActions::Tr("Tip.The cruise was not changed on the device!")}));
    // The own ones do.
    Reply(clear);
    EXPECT_EQ(Dlg()->m_tableTrace->rowCount(), 0);
    Reply(del);
    EXPECT_EQ(Dlg()->m_tablePoint->rowCount(), 0);
}

TEST_F(PtzPanelTest, TheDeviceFactoryChoosesTheDialogAndTheToggles)
{
    struct Case {
        int factory;
        bool listing;        // the listing preset dialog (else the extended one)
        bool toggles;        // cruise, scan, pattern, light and wiper enabled
        bool cruiseTable;    // the extended dialog shows its cruise table and speed
        bool readsCruises;   // opening sends 255
    } cases[] = {
        {2, true, true, false, true}, {0, false, true, false, false}, {1, false, false, false, false},
        {3, false, true, false, false}, {4, false, true, true, true}, {6, false, true, true, true},
    };
    int window = 0;
    for (const Case& c : cases) {
        const int dev = AddFactoryDevice(c.factory);
        Activate(window, dev, 0);
        m_sink.Take();
        const std::string where = "factory " + std::to_string(c.factory);
        for (CPushButton* b : {m_panel->CruiseToggle(), m_panel->ScanToggle(), m_panel->PatternToggle(),
                               m_panel->LightToggle(), m_panel->WiperToggle()})
            EXPECT_EQ(b->isEnabled(), c.toggles) << where;
        EXPECT_TRUE(m_panel->Pad()->isEnabled()) << where;
        EXPECT_TRUE(m_panel->GotoPreset()->isEnabled()) << where;
        EXPECT_TRUE(m_panel->ConfigButton()->isEnabled()) << where;

        QTest::mouseClick(m_panel->ConfigButton(), Qt::LeftButton);
        EXPECT_EQ(Dlg()->isVisible(), c.listing) << where;
        EXPECT_EQ(Ex()->isVisible(), !c.listing) << where;
        // Either dialog names itself on its title bar and to the window list.
        const CTitleDialog* shown = c.listing ? static_cast<CTitleDialog*>(Dlg()) : Ex();
        EXPECT_EQ(shown->Title().toStdString(), CLiveActions::Tr("PTZ.PTZ settings").toStdString()) << where;
        EXPECT_EQ(shown->windowTitle(), shown->Title()) << where;
        if (!c.listing) {
            EXPECT_EQ(Ex()->m_tableTrace->isVisible(), c.cruiseTable) << where;
            EXPECT_EQ(Ex()->m_editSpeed->isVisible(), c.cruiseTable) << where;
        }
        EXPECT_EQ(Of(CMD_PTZ_GET_CRUISES).size(), c.readsCruises ? 1u : 0u) << where;
        // A new active window hides both dialogs.
        m_panel->RefreshForWindow(window);
        EXPECT_FALSE(Dlg()->isVisible() || Ex()->isVisible()) << where;
        m_sink.Take();
        ++window;
    }

    // A window that does not play live: everything off and disabled, names back to numbers,
    // and the setting button opens nothing.
    m_panel->PresetSelector()->setItemText(0, "1-Gate");
    m_panel->LightToggle()->EmitChecked(true);
    m_hub->SetActiveLiveWnd(20);
    m_panel->RefreshForWindow(20);
    EXPECT_FALSE(m_panel->Pad()->isEnabled());
    EXPECT_FALSE(m_panel->CruiseToggle()->isEnabled());
    EXPECT_FALSE(m_panel->LightToggle()->isChecked());
    EXPECT_EQ(m_panel->PresetSelector()->itemText(0), "1");
    EXPECT_TRUE(m_panel->SpeedSlider()->isEnabled());
    m_panel->slot_btnConfig();
    EXPECT_FALSE(Dlg()->isVisible() || Ex()->isVisible());
}

TEST_F(PtzPanelTest, RunStateChecksOneToggleAndRepliesRedrawIt)
{
    const int dev = AddFactoryDevice(0);
    m_store->SetPtzRunState(MakeChannelKey(dev, 0), {PTZ_RUN_PAN_CRUISE, 1, 0, 0});
    Activate(0, dev, 0);
    EXPECT_TRUE(m_panel->Pad()->Centre()->isChecked());
    EXPECT_FALSE(m_panel->CruiseToggle()->isChecked());
    EXPECT_TRUE(m_panel->LightToggle()->isChecked());
    EXPECT_FALSE(m_panel->WiperToggle()->isChecked());

    // The engine stored the cruise after a 261 with code 13: the reply redraws the toggles.
    m_store->SetPtzRunState(MakeChannelKey(dev, 0), {PTZ_RUN_CRUISE, 0, 0, 0});
    PROCESS_MSG run = PROCESS_MSG::Make(CMD_PTZ_OTHER, MSG_KIND_REQUEST);
    run.Set(MsgPtzControl::DeviceId, dev);
    run.Set(MsgPtzControl::PtzCode, 13);
    Reply(run);
    EXPECT_TRUE(m_panel->CruiseToggle()->isChecked());
    EXPECT_FALSE(m_panel->Pad()->Centre()->isChecked());
    EXPECT_TRUE(m_panel->LightToggle()->isChecked()) << "replies leave light and wiper alone";
    EXPECT_TRUE(m_sink.Sent().empty()) << "redrawing a toggle sends no code";
}

TEST_F(PtzPanelTest, PressAndReleaseSendStartAndStopAndTogglesOneCodePerClick)
{
    const int dev = AddFactoryDevice(0);
    Activate(1, dev, 2);
    m_sink.Take();
    struct Case {
        CPushButton* button;
        int command;
        int code;
    } cases[] = {
        {m_panel->Pad()->Button(CPTZButtons::Up), CMD_PTZ_MOVE, 0},
        {m_panel->Pad()->Button(CPTZButtons::DownRight), CMD_PTZ_MOVE, 35},
        {m_panel->ZoomIn(), CMD_PTZ_LENS, 4},
        {m_panel->FocusOut(), CMD_PTZ_LENS, 7},
        {m_panel->IrisIn(), CMD_PTZ_LENS, 8},
    };
    for (const Case& c : cases) {
        QTest::mousePress(c.button, Qt::LeftButton);
        auto sent = m_sink.Take();
        ASSERT_EQ(sent.size(), 1u) << c.code;
        EXPECT_EQ(sent[0].type, c.command);
        EXPECT_EQ(sent[0].Get(MsgPtzControl::PtzCode), c.code);
        EXPECT_EQ(sent[0].Get(MsgPtzControl::Stop), 0);
        EXPECT_EQ(sent[0].Get(MsgPtzControl::SpeedOrArgument), 8) << "the slider's start value";
        EXPECT_EQ(sent[0].Get(MsgPtzControl::DeviceId), dev);
        EXPECT_EQ(sent[0].Get(MsgPtzControl::Channel), 2);
        QTest::mouseRelease(c.button, Qt::LeftButton);
        sent = m_sink.Take();
        ASSERT_EQ(sent.size(), 1u) << c.code;
        EXPECT_EQ(sent[0].Get(MsgPtzControl::PtzCode), c.code);
        EXPECT_EQ(sent[0].Get(MsgPtzControl::Stop), 1);
    }

    // The slider's speed travels with the next move; the go-to button sends on the press only.
    QTest::mouseClick(m_panel->SpeedSlider()->PlusButton(), Qt::LeftButton);
    EXPECT_EQ(m_hub->GetPtzSpeed(), 9);
    EXPECT_EQ(m_panel->SpeedLabel()->text(), "9");
    m_panel->PresetSelector()->setCurrentIndex(6);
    QTest::mousePress(m_panel->GotoPreset(), Qt::LeftButton);
    QTest::mouseRelease(m_panel->GotoPreset(), Qt::LeftButton);
    auto sent = m_sink.Take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Get(MsgPtzControl::PtzCode), 10);
    EXPECT_EQ(sent[0].Get(MsgPtzControl::SpeedOrArgument), 7);

    // Toggles: one code per click, the stop flag from the new checked state.
    m_panel->CruiseSelector()->setCurrentIndex(2);
    QTest::mouseClick(m_panel->CruiseToggle(), Qt::LeftButton);
    QTest::mouseClick(m_panel->CruiseToggle(), Qt::LeftButton);
    QTest::mouseClick(m_panel->LightToggle(), Qt::LeftButton);
    sent = m_sink.Take();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].Get(MsgPtzControl::PtzCode), 13);
    EXPECT_EQ(sent[0].Get(MsgPtzControl::SpeedOrArgument), 3);
    EXPECT_EQ(sent[0].Get(MsgPtzControl::Stop), 0);
    EXPECT_EQ(sent[1].Get(MsgPtzControl::Stop), 1);
    EXPECT_EQ(sent[2].Get(MsgPtzControl::PtzCode), 52);
    EXPECT_EQ(sent[2].Get(MsgPtzControl::SpeedOrArgument), 2);
    // The last cruise the panel offers goes out as its number.
    m_panel->CruiseSelector()->setCurrentIndex(63);
    QTest::mouseClick(m_panel->CruiseToggle(), Qt::LeftButton);
    sent = m_sink.Take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Get(MsgPtzControl::SpeedOrArgument), 64);

    // The dialogs' scan and pattern buttons reach the handle through the panel.
    QTest::mouseClick(m_panel->ConfigButton(), Qt::LeftButton);
    m_sink.Take();
    QTest::mouseClick(Ex()->m_scan.m_btnSetLeft, Qt::LeftButton);
    QTest::mouseClick(Ex()->m_scan.m_btnStopSet, Qt::LeftButton);
    sent = m_sink.Take();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].Get(MsgPtzControl::PtzCode), 41);
    EXPECT_EQ(sent[1].Get(MsgPtzControl::PtzCode), 46);
}

TEST_F(PtzPanelTest, NumbersNamesAndFieldsStayInTheirRanges)
{
    // Selectors take no typed text: presets 1-255; the panel runs cruises 1-64, while the
    // dialogs edit cruises 1-8.
    EXPECT_FALSE(m_panel->PresetSelector()->isEditable());
    EXPECT_FALSE(m_panel->CruiseSelector()->isEditable());
    EXPECT_EQ(m_panel->PresetSelector()->count(), 255);
    EXPECT_EQ(m_panel->PresetSelector()->itemData(254).toInt(), 255);
    EXPECT_EQ(m_panel->CruiseSelector()->count(), 64);
    EXPECT_EQ(m_panel->CruiseSelector()->itemText(63), "64");
    EXPECT_EQ(Dlg()->m_spinTrace->maximum(), 8);
    EXPECT_EQ(Ex()->m_spinTrace->maximum(), Dlg()->m_spinTrace->maximum());
    EXPECT_EQ(m_hub->GetSelectedPreset(), 1);
    EXPECT_EQ(m_hub->GetSelectedCruise(), 1);
    for (QSpinBox* s : {Dlg()->m_spinPoint, Ex()->m_spinPoint, Ex()->m_spinPoint2}) {
        EXPECT_EQ(s->minimum(), 1) << s->objectName().toStdString();
        EXPECT_EQ(s->maximum(), 255) << s->objectName().toStdString();
    }

    const int dev = AddFactoryDevice(2);
    StorePresets(dev, 0, {});
    auto cruises = std::make_unique<PTZ_CRUISE_LIST>();
    m_store->SetCruiseList(MakeChannelKey(dev, 0), cruises.get());
    Activate(0, dev, 0);
    QTest::mouseClick(m_panel->ConfigButton(), Qt::LeftButton);
    m_sink.Take();
    // A name longer than the record's 31 bytes is cut before a character, never inside one.
    struct NameCase {
        QString typed;
        QByteArray sent;
    } names[] = {
        {QString(20, QChar(0x00E9)), QString(15, QChar(0x00E9)).toUtf8()},                 // 2-byte é
        {"a" + QString(16, QChar(0x00E9)), ("a" + QString(15, QChar(0x00E9))).toUtf8()},  // fits 31
        {QString(11, QChar(0x20AC)), QString(10, QChar(0x20AC)).toUtf8()},                 // 3-byte €
        {QString(31, 'x'), QByteArray(31, 'x')},
    };
    for (const NameCase& c : names) {
        Dlg()->m_editName->setText(c.typed);
        QTest::mouseClick(Dlg()->m_btnAddPoint, Qt::LeftButton);
        auto sent = m_sink.Take();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(QByteArray(sent[0].Text().data(), static_cast<qsizetype>(sent[0].Text().size())), c.sent);
        // The reply lists the name whole, as the device keeps it.
        Reply(sent[0]);
        EXPECT_EQ(Dlg()->m_tablePoint->item(0, 1)->text(), QString::fromUtf8(c.sent));
    }

    // Dwell and speed of a cruise point take digits only; empty is 1, too large is the top.
    const int ex = AddFactoryDevice(4);
    Activate(1, ex, 0);
    QTest::mouseClick(m_panel->ConfigButton(), Qt::LeftButton);
    m_sink.Take();
    // Typed texts go through the fields' validators; set texts (as a paste past the validator
    // would leave them) are still brought into range when sent.
    struct FieldCase {
        bool typed;
        const char* stayText;
        const char* speedText;
        int stay;
        int speed;
    } fields[] = {{true, "", "", 1, 1}, {true, "x3y0", "a7", 30, 7}, {true, "-4", "b", 4, 1},
                  {false, "999", "99", 255, 15}, {false, "0", "0", 1, 1}, {false, "abc", "1e3", 1, 1}};
    for (const FieldCase& f : fields) {
        Ex()->m_editName_2->clear();
        Ex()->m_editSpeed->clear();
        if (f.typed) {
            QTest::keyClicks(Ex()->m_editName_2, f.stayText);
            QTest::keyClicks(Ex()->m_editSpeed, f.speedText);
        } else {
            Ex()->m_editName_2->setText(f.stayText);
            Ex()->m_editSpeed->setText(f.speedText);
        }
        QTest::mouseClick(Ex()->m_btnAddPoint_2, Qt::LeftButton);
        auto sent = m_sink.Take();
        ASSERT_EQ(sent.size(), 1u) << f.stayText;
        EXPECT_EQ(sent[0].Get(MsgPtzCruise::StayTime), f.stay) << f.stayText;
        EXPECT_EQ(sent[0].Get(MsgPtzCruise::Speed), f.speed) << f.speedText;
    }
}

TEST_F(PtzPanelTest, ExtendedDialogNumbersItsPointsAndFactorySixDeletesOnlyTheLast)
{
    CScriptedPrompts prompts;
    const int dev = AddFactoryDevice(6);
    auto cruises = std::make_unique<PTZ_CRUISE_LIST>();
    m_store->SetCruiseList(MakeChannelKey(dev, 0), cruises.get());
    Activate(0, dev, 0);
    QTest::mouseClick(m_panel->ConfigButton(), Qt::LeftButton);
    ASSERT_TRUE(Ex()->isVisible());
    m_sink.Take();

    // Set preset always carries speed 5 and dwell 5, whatever the cruise fields hold.
    Ex()->m_editSpeed->setText("12");
    QTest::mouseClick(Ex()->m_btnAddPoint, Qt::LeftButton);
    auto sent = m_sink.Take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Get(MsgPtzPreset::Speed), 5);
    EXPECT_EQ(sent[0].Get(MsgPtzPreset::StayTime), 5);

    // Three points: indices 0, 1, 2 from the table's row count at each add.
    for (int preset : {4, 6, 8}) {
        Ex()->m_spinPoint2->setValue(preset);
        QTest::mouseClick(Ex()->m_btnAddPoint_2, Qt::LeftButton);
        sent = m_sink.Take();
        ASSERT_EQ(sent.size(), 1u);
        Reply(sent[0]);
    }
    EXPECT_EQ(Column(Ex()->m_tableTrace, 0), QStringList({"4", "6", "8"}));
    EXPECT_EQ(Column(Ex()->m_tableTrace, 3), QStringList({"0", "1", "2"}));

    // The first row: a warning, nothing sent.
    QTest::mouseClick(Ex()->m_tableTrace->viewport(), Qt::LeftButton, {},
                      Ex()->m_tableTrace->visualItemRect(Ex()->m_tableTrace->item(0, 0)).center());
    EXPECT_EQ(Ex()->PointIndex(), 0);
    QTest::mouseClick(Ex()->m_btnDelPoint_2, Qt::LeftButton);
    EXPECT_TRUE(m_sink.Sent().empty());
    EXPECT_EQ(prompts.Count(CScriptedPrompts::Kind::Message), 1);

    // The last row goes out with its index and preset; its reply removes it.
    Ex()->slot_OnListSelected(2, 0);
    QTest::mouseClick(Ex()->m_btnDelPoint_2, Qt::LeftButton);
    sent = m_sink.Take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, CMD_PTZ_DEL_CRUISE_POINT);
    EXPECT_EQ(sent[0].Get(MsgPtzCruise::Preset), 8);
    EXPECT_EQ(sent[0].Get(MsgPtzCruise::PointIndex), 2);
    Reply(sent[0]);
    EXPECT_EQ(Column(Ex()->m_tableTrace, 0), QStringList({"4", "6"}));
    EXPECT_EQ(Ex()->PointIndex(), 1);

    // A cruise the store has no points for empties the table and keeps the index.
    Ex()->m_spinTrace->setValue(2);
    EXPECT_EQ(Ex()->m_tableTrace->rowCount(), 0);
    EXPECT_EQ(Ex()->PointIndex(), 1);
}

// The preset name field of either dialog starts empty at every opening, whichever camera it was
// opened for before, so a name typed earlier never travels with the next preset.
TEST_F(PtzPanelTest, ThePresetNameStartsEmptyAtEveryOpening)
{
    const struct {
        const char* what;
        int factory;
    } cases[] = {{"listing dialog", 2}, {"extended dialog", 0}};
    int window = 0;
    for (const auto& c : cases) {
        const int first = AddFactoryDevice(c.factory);
        const int second = AddFactoryDevice(c.factory);
        const bool listing = c.factory == 2;
        QLineEdit* name = listing ? Dlg()->m_editName : Ex()->m_editName;
        const auto open = [&](int device) {
            Activate(window, device, 0);  // a new active window closes the dialog
            QTest::mouseClick(m_panel->ConfigButton(), Qt::LeftButton);
            QTest::mouseClick(name, Qt::LeftButton);
        };
        open(first);
        QTest::keyClicks(name, "Gate D");
        open(first);
        EXPECT_EQ(name->text(), "") << c.what << " opened again";
        QTest::keyClicks(name, "Gate K");
        open(second);
        EXPECT_EQ(name->text(), "") << c.what << " opened for another camera";
        QTest::keyClicks(name, "Yard");
        m_sink.Take();
        QTest::mouseClick(listing ? Dlg()->m_btnAddPoint : Ex()->m_btnAddPoint, Qt::LeftButton);
        const auto sent = Of(CMD_PTZ_ADD_PRESET);
        ASSERT_EQ(sent.size(), 1u) << c.what;
        EXPECT_EQ(sent[0].Text(), "Yard") << c.what;
        EXPECT_EQ(sent[0].Get(MsgPtzPreset::DeviceId), second) << c.what;
        ++window;
    }
}

// The extended dialog is as large as what it shows for the camera it is opened for: an IP
// camera's cruise table whole, every header readable, and no empty band where that table was
// when the dialog is opened next for a DVR.
TEST_F(PtzPanelTest, TheExtendedDialogFitsWhatItShowsForEachDeviceKind)
{
    const struct {
        const char* what;
        int factory;
        bool table;  // the cruise table and the speed field are shown
    } cases[] = {{"DVR", 0, false},        {"IP camera", 6, true}, {"DVR again", 0, false},
                 {"second family", 3, false}, {"factory 4", 4, true}, {"IP camera again", 6, true}};
    std::map<bool, int> heights;  // the dialog's height with and without the table
    int window = 0;
    for (const auto& c : cases) {
        Activate(window++, AddFactoryDevice(c.factory), 0);
        QTest::mouseClick(m_panel->ConfigButton(), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Ex())) << c.what;
        QCoreApplication::processEvents();
        QTableWidget* table = Ex()->m_tableTrace;
        ASSERT_EQ(table->isVisible(), c.table) << c.what;
        EXPECT_EQ(Ex()->height(), Ex()->sizeHint().height()) << c.what << ": no empty band, nothing squeezed";
        EXPECT_GE(Ex()->width(), Ex()->minimumSizeHint().width()) << c.what;
        const auto known = heights.emplace(c.table, Ex()->height());
        EXPECT_EQ(Ex()->height(), known.first->second) << c.what << ": as when first shown alike";
        if (!c.table)
            continue;
        // Every shown column lies inside the table and is wide enough for its header, in the
        // bold a selected row gives it.
        QHeaderView* header = table->horizontalHeader();
        QFont bold = header->font();
        bold.setBold(true);
        const int margin = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
        int shown = 0;
        for (int i = 0; i < header->count(); ++i) {
            if (header->isSectionHidden(i))
                continue;
            ++shown;
            const QString text = table->horizontalHeaderItem(i)->text();
            const int start = header->sectionViewportPosition(i);
            EXPECT_GE(start, 0) << c.what << " " << text.toStdString();
            EXPECT_LE(start + header->sectionSize(i), header->viewport()->width()) << c.what << " " << text.toStdString();
            EXPECT_GE(header->sectionSize(i), QFontMetrics(bold).horizontalAdvance(text) + margin)
                << c.what << " " << text.toStdString();
        }
        EXPECT_EQ(shown, 3) << c.what << ": preset, dwell time and speed; the point index is not shown";
    }
    EXPECT_LT(heights[false], heights[true]);
}

// A preset set in the dialog is answered yes, no, or not in time: yes lists it, no says it was
// not set, and no answer in time says that it may or may not be set, after which a yes still lists
// it and a failure says nothing more.
TEST_F(PtzPanelTest, ASetPresetIsSaidAsTheDeviceAnswersInTimeLateOrNotAtAll)
{
    const QString notSet = CLiveActions::Tr("Tip.The preset was not set on the device!");
    const QString unknown = CLiveActions::Tr("Tip.The device did not answer in time: the preset may or may not be set!");
    const struct {
        const char* what;
        bool inTime;  // the reply comes before the answer time runs out
        int result;   // the reply's result (-1 also for the main window's expiry)
        bool listed;
        QStringList said;
    } cases[] = {
        {"answered yes", true, 0, true, {}},
        {"answered no", true, -1, false, {notSet}},
        {"answered yes late", false, 0, true, {unknown}},
        {"answered no late, or never", false, -1, false, {unknown}},
    };
    int window = 0;
    for (const auto& c : cases) {
        CScriptedPrompts prompts;
        const int dev = AddFactoryDevice(2);
        StorePresets(dev, 0, {Preset(1, "Door")});
        auto cruises = std::make_unique<PTZ_CRUISE_LIST>();
        m_store->SetCruiseList(MakeChannelKey(dev, 0), cruises.get());
        Activate(window++, dev, 0);
        QTest::mouseClick(m_panel->ConfigButton(), Qt::LeftButton);
        m_sink.Take();
        // A number of its own: the selector keeps the text of numbers a list does not name.
        const int number = 4 + window;
        Dlg()->m_spinPoint->setValue(number);
        QTest::mouseClick(Dlg()->m_editName, Qt::LeftButton);
        QTest::keyClicks(Dlg()->m_editName, "Gate");
        QTest::mouseClick(Dlg()->m_btnAddPoint, Qt::LeftButton);
        const auto sent = m_sink.Take();
        ASSERT_EQ(sent.size(), 1u) << c.what;
        if (!c.inTime) {
            ASSERT_TRUE(testwait::SpinUntil([&] { return prompts.Count(CScriptedPrompts::Kind::Message) == 1; }))
                << c.what;
        }
        if (c.result == 0) {
            const PTZ_PRESET kept = Preset(number, "Gate");  // the engine keeps what the device took
            m_store->SetPreset(MakeChannelKey(dev, 0), &kept);
        }
        Reply(sent[0], c.result);
        EXPECT_EQ(Column(Dlg()->m_tablePoint, 1).contains("Gate"), c.listed) << c.what;
        EXPECT_EQ(m_panel->PresetSelector()->itemText(number - 1),
                  c.listed ? QStringLiteral("%1-Gate").arg(number) : QString::number(number))
            << c.what;
        QStringList said;
        for (const CScriptedPrompts::Prompt& p : prompts.Prompts())
            said << p.text;
        EXPECT_EQ(said, c.said) << c.what;
        EXPECT_EQ(m_panel->PresetAnswers()->WatchedCount(), 0u) << c.what << ": its answer is no longer awaited";
    }
}

}  // namespace
