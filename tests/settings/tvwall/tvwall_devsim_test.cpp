// The TV wall end to end: the page and the configuration handle over the engine and the run
// tree's Qarnsdk to a devsim decoder. Selecting an output logs the decoder in and reads its
// outputs; edits applied land on the decoder, which shows the new source; the division follows
// the split button; an alarm linked to a decoder output puts the alarm's camera on it.
#include "engine/DevsimFixture.h"

#if defined(ORVANE_ENGINE_E2E)

#include "core/formats/alarmlink/CAlarmLinkConfig.h"
#include "core/formats/alarmlink/CAlarmLinkPolicy.h"
#include "core/formats/alarmlink/CAlarmLinkSource.h"
#include "core/hub/AlarmRecords.h"
#include "liveview/handles/CAlarmHandle.h"
#include "engine/router/CCommandBus.h"
#include "liveview/handles/CConfigureHandle.h"
#include "liveview/handles/CRealPlayHandle.h"
#include "liveview/tour/CMyTreeForChTour.h"
#include "settings/tvwall/CGridPanel.h"
#include "settings/tvwall/CGridPanelItem.h"
#include "settings/tvwall/CMyLabel.h"
#include "settings/tvwall/CTVWallPage.h"
#include "shell/widgets/CScriptedPrompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

namespace {

constexpr int kWaitMs = 30000;

class TVWallDevsimTest : public DevsimFixture {
protected:
    void SetUp() override
    {
        DevsimFixture::SetUp();
        m_camera = AddDevice("dvr1");
        m_id = AddDecoder("Dec01", "127.0.0.2");
        m_decoder = m_simulator->Device("Dec01");
        ASSERT_GT(m_id, 0);

        CCommandBus::Install([this](PROCESS_MSG& msg) { return m_shell->SendCommand(msg); });
        // The main window's routes for the replies these pages cause.
        m_shell->SetReplyHandler([](const PROCESS_MSG& reply, const PROCESS_MSG& request) {
            if (request.type >= CMD_CFG_GET && request.type <= CMD_DEC_SET_DIVISION)
                CConfigureHandle::Instance()->OnResult(request, reply);
            else if (request.type == CMD_LOGIN_DEVICE)
                CRealPlayHandle::Instance()->OnResult(request, reply);
        });
    }
    void TearDown() override
    {
        m_page.reset();
        m_shell->SetReplyHandler(nullptr);
        CCommandBus::Install(nullptr);
        DevsimFixture::TearDown();
    }
    CGridPanelItem* WallWithTheDecoder()
    {
        m_page = std::make_unique<CTVWallPage>();
        m_page->resize(1000, 700);
        m_page->show();
        CGridPanel* canvas = m_page->m_TVWall->canvas();
        canvas->setPixelSelection(QRect(40, 40, 241, 201));
        CGridPanelItem* monitor = canvas->addItem(false);
        canvas->clearSelection();
        EXPECT_TRUE(monitor->bindDropped({MakeTreeNode(TREE_NODE_DEVICE, m_id, -1, 1)}));
        return monitor;
    }

    CScriptedPrompts m_prompts;
    std::shared_ptr<devsim::CSimDevice> m_decoder;
    int m_camera = 0;
    int m_id = 0;
    std::unique_ptr<CTVWallPage> m_page;
};

TEST_F(TVWallDevsimTest, AnOutputIsReadEditedAndAppliedOnTheDecoder)
{
    CGridPanelItem* monitor = WallWithTheDecoder();
    m_page->changeEditMode(EDITMODE_TOUR);
    // The decoder is not logged in: the click logs it in, then its outputs are read.
    QTest::mouseClick(monitor->screen(0), Qt::LeftButton);
    ASSERT_TRUE(testwait::SpinUntil([&] { return m_page->rightStack->isEnabled(); }, kWaitMs));
    EXPECT_EQ(State(m_id), DEVICE_STATE_LOGGED_IN);
    ASSERT_TRUE(testwait::SpinUntil([&] { return m_page->m_treeChannelList->topLevelItemCount() == 8; }, kWaitMs))
        << m_page->m_treeChannelList->topLevelItemCount();
    // The division read at login reached the monitor: all four outputs at once.
    ASSERT_TRUE(testwait::SpinUntil([&] { return monitor->screenNum() == 4; }, kWaitMs)) << monitor->screenNum();
    EXPECT_FALSE(m_page->m_checkable->isChecked());

    // Output 1: on, one source, a camera channel dropped from the encoder tree.
    QTest::mouseClick(monitor->screen(1), Qt::LeftButton);
    ASSERT_TRUE(testwait::SpinUntil(
        [&] { return m_page->rightStack->isEnabled() && m_page->m_treeChannelList->m_acceptDrops; }, kWaitMs));
    m_page->m_checkable->setChecked(true);
    emit m_page->m_treeChannelList->itemDroped(MakeTreeNode(TREE_NODE_CHANNEL, m_camera, 2, 1));
    m_page->m_leCfgNum->setText("1");
    QTest::mouseClick(m_page->m_applyBtn, Qt::LeftButton);
    const std::string source = "127.0.0.1:" + std::to_string(m_port) + "/ch2";
    ASSERT_TRUE(testwait::SpinUntil([&] { return m_decoder->Decoder().Shows(1) == source; }, kWaitMs))
        << m_decoder->Decoder().Shows(1);
    EXPECT_NE(m_decoder->Status().find(" out1=" + source), std::string::npos);
    EXPECT_EQ(m_decoder->Decoder().Shows(0), "off") << "only the applied output changed";

    // Read back after the write, and again on a fresh selection: the form shows the decoder's.
    QTest::mouseClick(monitor->screen(0), Qt::LeftButton);
    ASSERT_TRUE(testwait::SpinUntil([&] { return m_page->rightStack->isEnabled(); }, kWaitMs));
    EXPECT_FALSE(m_page->m_checkable->isChecked());
    QTest::mouseClick(monitor->screen(1), Qt::LeftButton);
    ASSERT_TRUE(testwait::SpinUntil(
        [&] { return m_page->rightStack->isEnabled() && m_page->m_checkable->isChecked(); }, kWaitMs));
    ASSERT_GE(m_page->m_treeChannelList->topLevelItemCount(), 1);
    EXPECT_EQ(m_page->m_treeChannelList->topLevelItem(0)->text(1), "127.0.0.1:3");
    EXPECT_EQ(monitor->screen(1)->text(), "127.0.0.1:3");
    // The source form shows the account name, never the password.
    emit m_page->m_treeChannelList->doubleClicked(
        m_page->m_treeChannelList->model()->index(0, 0));
    EXPECT_EQ(m_page->m_leUserName->text(), "admin");
    EXPECT_TRUE(m_page->m_lePassword->text().isEmpty());
    QTest::mouseClick(m_page->m_remoteCancelBtn, Qt::LeftButton);

    // The split button: output 0 alone on the decoder's screen, then all again.
    QTest::mouseClick(monitor->splitButton(), Qt::LeftButton);
    ASSERT_TRUE(testwait::SpinUntil([&] { return m_decoder->Decoder().Screen().mode == 0; }, kWaitMs))
        << m_decoder->Decoder().Screen().mode;
    EXPECT_EQ(m_decoder->Decoder().Screen().window, 0);
    QTest::mouseClick(monitor->splitButton(), Qt::LeftButton);
    ASSERT_TRUE(testwait::SpinUntil([&] { return m_decoder->Decoder().Screen().mode == 2; }, kWaitMs))
        << m_decoder->Decoder().Screen().mode;
    EXPECT_EQ(m_prompts.Count(CScriptedPrompts::Kind::Message), 0);
}

TEST_F(TVWallDevsimTest, StayTimeDecodePolicyPresetAndProtocolReachTheDecoderAndComeBack)
{
    CGridPanelItem* monitor = WallWithTheDecoder();
    m_page->changeEditMode(EDITMODE_TOUR);
    QTest::mouseClick(monitor->screen(2), Qt::LeftButton);
    ASSERT_TRUE(testwait::SpinUntil(
        [&] { return m_page->rightStack->isEnabled() && m_page->m_treeChannelList->m_acceptDrops; }, kWaitMs));

    // Output 2 tours every 30 s, decoded as fluently as it goes; its source calls preset 12 over UDP.
    m_page->m_checkable->setChecked(true);
    m_page->m_cbLinkMode->setCurrentIndex(1);
    m_page->m_spStayTime->setValue(30);
    m_page->m_cbDecodePolicy->setCurrentIndex(4);
    emit m_page->m_treeChannelList->itemDroped(MakeTreeNode(TREE_NODE_CHANNEL, m_camera, 1, 1));
    emit m_page->m_treeChannelList->doubleClicked(m_page->m_treeChannelList->model()->index(0, 0));
    m_page->m_presetEnable->setChecked(true);
    m_page->m_lePreset->setText("12");
    m_page->m_cbProtocol->setCurrentIndex(1);
    QTest::mouseClick(m_page->m_determineBtn, Qt::LeftButton);
    QTest::mouseClick(m_page->m_applyBtn, Qt::LeftButton);

    devsim::SimDecoderOutput out;
    ASSERT_TRUE(testwait::SpinUntil([&] { return m_decoder->Decoder().GetOutput(2, out) && out.enabled; }, kWaitMs));
    EXPECT_EQ(out.linkMode, 1);
    EXPECT_EQ(out.stayTime, 30);
    EXPECT_EQ(out.decodePolicy, 2);
    EXPECT_EQ(out.entries[0].preset, 12);
    EXPECT_EQ(out.entries[0].presetEnabled, 1);
    EXPECT_EQ(out.entries[0].protocol, 1);

    // Read back on a fresh selection: the form shows what the decoder keeps.
    QTest::mouseClick(monitor->screen(0), Qt::LeftButton);
    ASSERT_TRUE(testwait::SpinUntil(
        [&] { return m_page->rightStack->isEnabled() && !m_page->m_checkable->isChecked(); }, kWaitMs));
    EXPECT_EQ(m_page->m_spStayTime->value(), 0);
    QTest::mouseClick(monitor->screen(2), Qt::LeftButton);
    ASSERT_TRUE(testwait::SpinUntil(
        [&] { return m_page->rightStack->isEnabled() && m_page->m_checkable->isChecked(); }, kWaitMs));
    EXPECT_EQ(m_page->m_spStayTime->value(), 30);
    EXPECT_EQ(m_page->m_cbDecodePolicy->currentIndex(), 4);
    emit m_page->m_treeChannelList->doubleClicked(m_page->m_treeChannelList->model()->index(0, 0));
    EXPECT_TRUE(m_page->m_presetEnable->isChecked());
    EXPECT_EQ(m_page->m_lePreset->text(), "12");
    EXPECT_EQ(m_page->m_cbProtocol->currentIndex(), 1);
    EXPECT_EQ(m_prompts.Count(CScriptedPrompts::Kind::Message), 0);
}

TEST_F(TVWallDevsimTest, AnAlarmLinkedToTheWallPutsItsCameraOnTheDecoderOutput)
{
    // The wall publishes its decoder; the alarm linkage of camera channel 2 targets output 3.
    CGridPanelItem* monitor = WallWithTheDecoder();
    ASSERT_NE(monitor, nullptr);
    ASSERT_EQ(m_page->m_TVWall->savetoXML(m_page->wallFile()), 0);
    ASSERT_EQ(m_store->m_tvWallDecoders.count(m_id), 1u);
    {
        m_store->Lock();
        CAlarmLinkConfig* config = m_store->GetAlarmLinkConfig();
        CAlarmLinkSource* source = config->AddSource(static_cast<uint32_t>(m_camera), 2, 0);
        CAlarmLinkPolicy* policy = source->AddPolicy(1);
        ALARM_LINK_TARGET target{};
        target.DevID = static_cast<uint32_t>(m_camera);
        target.Channel = 2;
        target.window = 0;
        target.Decoder = static_cast<uint32_t>(m_id);
        target.DecoderChanner = 3;
        policy->AddTarget(target);
        m_store->Unlock();
    }
    ASSERT_EQ(Request(CMD_LOGIN_DEVICE, m_id)->reply.result, 0);
    ASSERT_EQ(Request(CMD_LOGIN_DEVICE, m_camera)->reply.result, 0);

    // What the alarm video dialog does with a linkage event: every target with a decoder
    // output links the camera to it.
    QObject receiver;
    QObject::connect(CRealPlayHandle::Instance(), &CRealPlayHandle::sig_AlarmLinkEvent, &receiver,
                     [](int eventId, int, int, int, int state) {
                         ALARM_LINK_EVENT event;
                         if (state != 1 || !CRealPlayHandle::Instance()->TakeAlarmLinkEvent(eventId, &event) || !event.policy)
                             return;
                         ALARM_LINK_TARGET t{};
                         for (int r = event.policy->GetFirstTarget(&t); r == 0; r = event.policy->GetNextTarget(&t))
                             if (t.Decoder != 0)
                                 CConfigureHandle::Instance()->LinkDecoderChannel(static_cast<int>(t.DevID), t.Channel,
                                                                                  static_cast<int>(t.Decoder), t.DecoderChanner);
                     });
    m_shell->SetNoticeHandler([](const PROCESS_MSG& notice) {
        if (notice.type == NOTICE_ALARM)
            CAlarmHandle::Instance()->PushMessage(notice);
        else
            CRealPlayHandle::Instance()->OnMessage(notice);
    });
    ASSERT_TRUE(m_simulator->RaiseAlarm("dvr1", 1, 2, true));
    const std::string shows = "127.0.0.1:" + std::to_string(m_port) + "/ch2";
    ASSERT_TRUE(testwait::SpinUntil([&] { return m_decoder->Decoder().Shows(3) == shows; }, kWaitMs))
        << m_decoder->Decoder().Shows(3);
    devsim::SimDecoderOutput out;
    ASSERT_TRUE(m_decoder->Decoder().GetOutput(3, out));
    EXPECT_EQ(out.entries[0].password, "admin") << "the camera's account went to the decoder";
    EXPECT_EQ(m_decoder->Status().find("admin:"), std::string::npos);
}

}  // namespace

#endif
