// The live page's tool panels and the SVAC display dialogs against the live handle's recorded
// commands: colour values, the record-plan toggle by backup state, the channel strip and the
// settings the dialogs store.

#include "HandleFixture.h"

#include "core/task/CTaskParamManager.h"
#include "liveview/svac/CSVACRealSet.h"
#include "liveview/svac/CSVACWndSet.h"
#include "liveview/tools/CChannelContralWidget.h"
#include "liveview/tools/CColorControlWidget.h"
#include "liveview/tools/CToolsMoreWidget.h"
#include "liveview/tools/CToolsWidget.h"
#include "shell/widgets/CMySlider.h"
#include "shell/widgets/CScriptedPrompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QToolButton>

namespace {

// Drives the panels and dialogs as a user would, by clicks, slider moves and typed text, and
// checks the commands the live handle put in the sink, the panels' own signals and the settings
// left in the store.
class ToolPanelsTest : public HandleFixture {
protected:
    // Filters by type without emptying the sink, so counts run on through a test: a size that
    // stays at 1 means that nothing new was sent.
    std::vector<PROCESS_MSG> Sent(int type)
    {
        std::vector<PROCESS_MSG> out;
        for (const PROCESS_MSG& m : m_sink.Sent())
            if (m.type == type)
                out.push_back(m);
        return out;
    }
    CScriptedPrompts m_prompts;
};

TEST_F(ToolPanelsTest, ColourPageSendsAllFourValuesOncePerMoveAndTakesOnlyTheActiveChannelsNotice)
{
    const int device = AddDevice(true);
    // The page has no channel of its own. The command's device and channel come from the active
    // window's record, so that window must be live and active first.
    Showing(0, device, 2);
    m_hub->SetActiveLiveWnd(0);
    CToolsWidget tools;
    CColorControlWidget* colour = tools.ColorPage();
    ASSERT_TRUE(colour);
    EXPECT_EQ(tools.CurrentPage(), colour);

    // One step on one slider, from 64 to 65, sends a single command that holds all four values,
    // with the other three still at 64.
    colour->HueSlider()->PlusButton()->click();
    auto sets = Sent(CMD_LIVE_SET_COLOR);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].Get(MsgLiveSetColor::DeviceId), device);
    EXPECT_EQ(sets[0].Get(MsgLiveSetColor::Channel), 2);
    EXPECT_EQ(sets[0].Get(MsgLiveSetColor::Brightness), 64);
    EXPECT_EQ(sets[0].Get(MsgLiveSetColor::Contrast), 64);
    EXPECT_EQ(sets[0].Get(MsgLiveSetColor::Saturation), 64);
    EXPECT_EQ(sets[0].Get(MsgLiveSetColor::Hue), 65);
    EXPECT_EQ(colour->ValueText(1), 65);

    // The engine's values move the sliders and send nothing; another channel's are dropped.
    PROCESS_MSG notice = PROCESS_MSG::Make(NOTICE_COLOR, MSG_KIND_NOTICE);
    notice.Set(MsgColor::DeviceId, device);
    // Right device but channel 3, while the active window shows channel 2, so the notice must
    // leave the sliders alone.
    notice.Set(MsgColor::Channel, 3);
    notice.Set(MsgColor::Brightness, 10);
    tools.OnColorNotice(&notice);
    EXPECT_EQ(colour->BrightnessSlider()->Value(), 64);
    notice.Set(MsgColor::Channel, 2);
    notice.Set(MsgColor::Contrast, 20);
    notice.Set(MsgColor::Saturation, 30);
    notice.Set(MsgColor::Hue, 40);
    tools.OnColorNotice(&notice);
    EXPECT_EQ(colour->BrightnessSlider()->Value(), 10);
    EXPECT_EQ(colour->ContrastSlider()->Value(), 20);
    EXPECT_EQ(colour->SaturationSlider()->Value(), 30);
    EXPECT_EQ(colour->HueSlider()->Value(), 40);
    EXPECT_EQ(colour->ValueText(0), 10);
    // Moving the sliders from a notice must not send the values back, or each notice would set off
    // a new command.
    EXPECT_EQ(Sent(CMD_LIVE_SET_COLOR).size(), 1u);

    // An idle window resets the page to 64; tabs keep their pages.
    colour->RefreshForWindow(5);
    EXPECT_EQ(colour->BrightnessSlider()->Value(), 64);
    // Switching tabs only hides the page: the same object comes back, so pointers to it stay good.
    tools.PlanTab()->click();
    EXPECT_TRUE(colour->isHidden());
    tools.ColorTab()->click();
    EXPECT_EQ(tools.ColorPage(), colour);
    EXPECT_FALSE(colour->isHidden());
}

TEST_F(ToolPanelsTest, RecordPlanToggleFollowsTheBackupState)
{
    // Rights are bits in one mask. The backup right enables the plan button, while the map button
    // stays off because its right is not in the mask.
    m_store->GetUserInfo()->UserPower = (1 << RIGHT_REAL_MONITOR) | (1 << RIGHT_BACKUP);
    CToolsMoreWidget more;
    EXPECT_TRUE(more.StoragePlanButton()->isEnabled());
    EXPECT_FALSE(more.EmapButton()->isEnabled());
    EXPECT_TRUE(more.ShowTypeButton()->isHidden());
    QSignalSpy start(&more, &CToolsMoreWidget::sig_startBackup);
    QSignalSpy pause(&more, &CToolsMoreWidget::sig_pauseBackup);
    QSignalSpy resume(&more, &CToolsMoreWidget::sig_resumeBackup);
    // Pairs a backup state with the one signal a click should give and with the button's check
    // mark afterwards.
    struct Case {
        int state;
        QSignalSpy* asked;
        bool checkedAfter;
    };
    // The mark follows the backup state and not the click. While a backup runs, a click asks for a
    // pause, but the button stays checked until the state itself changes.
    const Case table[] = {{BACKUP_STATE_STOPPED, &start, false},
                          {BACKUP_STATE_RUNNING, &pause, true},
                          {BACKUP_STATE_PAUSED, &resume, false},
                          {1, &resume, false}};
    for (const Case& c : table) {
        // The resume spy serves two rows, so the count is compared with its value before the click
        // and not with 1.
        const int before = c.asked->count();
        m_hub->SetBackupState(c.state);
        more.StoragePlanButton()->click();
        EXPECT_EQ(c.asked->count(), before + 1) << c.state;
        EXPECT_EQ(more.StoragePlanButton()->isChecked(), c.checkedAfter) << c.state;
    }
    EXPECT_TRUE(start.first().at(0).toBool());  // started with timed recording
    m_hub->SetBackupState(BACKUP_STATE_RUNNING);
    // Here the state changes without a click, and the slot alone has to bring the mark in line
    // with it.
    more.slot_ChangeBackUpBtn();
    EXPECT_TRUE(more.StoragePlanButton()->isChecked());
}

TEST_F(ToolPanelsTest, ChannelStripActsOnTheWindowActiveWhenBuilt)
{
    // Window 1 shows nothing yet. A strip built now gets no window, gives -1 and keeps its
    // controls disabled.
    m_hub->SetActiveLiveWnd(1);
    CChannelContralWidget idle;
    EXPECT_FALSE(idle.RecordButton()->isEnabled());
    EXPECT_FALSE(idle.VolumeSlider()->isEnabled());
    EXPECT_EQ(idle.Window(), -1);

    const int device = AddDevice(true);
    Showing(1, device, 0);
    // Sound is switched on before the strip is built, because the strip reads the window's state
    // at that point to set the listen button.
    m_hub->GetLiveWnd(1)->SetSound(true);
    CChannelContralWidget strip;
    QSignalSpy voice(&strip, &CChannelContralWidget::sig_setVoice);
    QSignalSpy button(&strip, &CChannelContralWidget::sig_paneluxmessage);
    EXPECT_TRUE(strip.VolumeSlider()->isEnabled());
    EXPECT_TRUE(strip.ListenButton()->isChecked());
    m_hub->SetActiveLiveWnd(4);  // not followed
    strip.VolumeSlider()->setValue(7);
    // Asserted and not just expected, since first() on an empty spy is undefined.
    ASSERT_EQ(voice.count(), 1);
    // The signal names window 1 although window 4 is active by now, so a change of the active
    // window can't redirect the slider.
    EXPECT_EQ(voice.first().at(0).toInt(), 1);
    EXPECT_EQ(voice.first().at(1).toInt(), 7);
    strip.ScreenshotButton()->click();
    ASSERT_EQ(button.count(), 1);
    EXPECT_EQ(button.first().at(0).toInt(), 1);
    EXPECT_EQ(button.first().at(1).value<Btn_type_EX>(), WND_BTN_CAPTURE);
}

TEST_F(ToolPanelsTest, SvacDialogsStoreSixteenBytePasswordsAndKeepTheStreamFlag)
{
    const int device = AddDevice(true);
    // Channel 3 already has the stream flag before the dialog opens. The dialog writes to this
    // channel too, so it has to carry the flag over and not start from a blank record.
    SVAC_INFO flagged{};
    flagged.deviceId = device;
    flagged.channel = 3;
    flagged.svacStream = 1;
    flagged.showType = 3;
    m_store->SetSvacInfo(device, 3, flagged);

    CSVACRealSet real(device, 8);
    ASSERT_EQ(real.ChannelButtons().size(), 8);
    // Buttons count from 0 and their labels from 1, so the button at index 1 is labelled 2 and
    // stands for channel 1.
    real.ChannelButtons()[1]->setChecked(false);  // "2"
    real.ChannelButtons()[4]->setChecked(false);  // "5"
    // 20 characters go in and 16 must be stored.
    real.Form().m_edPassWord->setText(QString(20, 'k'));
    real.Form().m_btnOK->click();
    for (int ch = 0; ch < 8; ++ch) {
        SVAC_INFO info{};
        // A return of 0 means that settings exist. The unticked channels 1 and 4 must have none,
        // so the dialog stores only what is ticked.
        const bool stored = m_store->GetSvacInfo(device, ch, &info) == 0;
        EXPECT_EQ(stored, ch != 1 && ch != 4) << ch;
        // Channel 3 is left out because its flag was set beforehand; it is checked on its own
        // after the loop.
        if (stored && ch != 3) {
            EXPECT_EQ(info.svacStream, 0) << ch;
        }
        if (stored) {
            // The length is bounded, so the check can't run past the field even if the text had no
            // terminator.
            EXPECT_EQ(strnlen(info.decodePassword, 256), 16u) << ch;
        }
    }
    SVAC_INFO kept{};
    ASSERT_EQ(m_store->GetSvacInfo(device, 3, &kept), 0);
    EXPECT_EQ(kept.svacStream, 1);
    EXPECT_EQ(kept.showType, 3);  // "SVAC.Two wnd show" is the first entry

    // The window dialog opens on the stored settings and keeps the flag when it saves.
    Showing(0, device, 3);
    // The dialog is given no device or channel. It takes them from the active window, which has to
    // be set before it is built.
    m_hub->SetActiveLiveWnd(0);
    CSVACWndSet wnd(false);
    EXPECT_EQ(wnd.Form().ShowType(), 3);
    wnd.Form().m_edPassWord->clear();
    // Typed key by key, because a validator filters keystrokes but not text set from code. The
    // exclamation mark is dropped.
    QTest::keyClicks(wnd.Form().m_edPassWord, "abc!def");  // letters and digits only
    EXPECT_EQ(wnd.Form().m_edPassWord->text(), "abcdef");
    // The first entry here stores 0, while in the dialog above the first entry stored 3, so an
    // index can't be taken for the stored show type.
    wnd.Form().m_cmbShowType->setCurrentIndex(0);
    wnd.Form().m_btnOK->click();
    ASSERT_EQ(m_store->GetSvacInfo(device, 3, &kept), 0);
    EXPECT_EQ(kept.svacStream, 1);
    EXPECT_EQ(kept.showType, 0);
}

}  // namespace
