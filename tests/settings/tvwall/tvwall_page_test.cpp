// The TV-wall page driven as the operator drives it, with the engine replaced by a recorder
// that answers the decoder commands: selecting an output reads it, the form shows it, Apply
// writes it; sources are edited without losing what the operator did not touch.
#include "TVWallFixture.h"

#include "core/hub/CRuntimeState.h"
#include "core/hub/ProcessCmd.h"
#include "core/util/CIdRegistry.h"
#include "engine/router/CCommandBus.h"
#include "liveview/handles/CConfigureHandle.h"
#include "liveview/handles/CRealPlayHandle.h"
#include "liveview/tour/CMyTreeForChTour.h"
#include "settings/tvwall/CGridPanel.h"
#include "settings/tvwall/CGridPanelItem.h"
#include "settings/tvwall/CMyLabel.h"
#include "settings/tvwall/CTVWallOption.h"
#include "settings/tvwall/CTVWallPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include <QTreeView>

#include <cstring>
#include <set>
#include <vector>

namespace {

// Runs the page without an engine: a sink records each command in m_sent, and the tests play the
// decoder by filling the command's buffer and passing a reply to CConfigureHandle. The usual path
// is a click on a screen, a read, AnswerRead, the filled form, an edit, Apply, a write and its
// reply. The page keeps its own record of an output, which source edits change and Apply sends.
// Take empties the recorder, so the next step counts from nothing. A second fixture at the end
// checks the mode buttons that switch the device tree and the page.
class TVWallPageTest : public TVWallFixture {
protected:
    void SetUp() override
    {
        TVWallFixture::SetUp();
        CRuntimeState::Instance();
        // Numbers and keeps every command and returns 0. No reply follows until a test calls
        // Reply, so the page can be looked at while it is still waiting.
        auto sink = [this](PROCESS_MSG& m) {
            m.id = ++m_ids;
            m_sent.push_back(m);
            return 0;
        };
        // Both senders are replaced before the page exists, so what the page sends from its first
        // moment on lands in the recorder.
        CCommandBus::Install(sink);
        CConfigureHandle::Instance()->SetCommandSender(sink);
        m_dec = StoreDecoder("Dec01", true);
        m_page = std::make_unique<CTVWallPage>();
        m_page->resize(1000, 700);
        m_page->show();
        m_page->changeEditMode(EDITMODE_TOUR);
        m_monitor = Monitor(QRect(40, 40, 201, 161), m_dec);
    }
    // The page goes first, while the sink can still take what it may send on closing. The sink
    // captures this and is therefore removed from both places before the test object goes away.
    void TearDown() override
    {
        m_page.reset();
        CConfigureHandle::Instance()->SetCommandSender(nullptr);
        CCommandBus::Install(nullptr);
        CRealPlayHandle::Release();
        CRuntimeState::Release();
        TVWallFixture::TearDown();
    }
    // Each call takes a new loopback address, so no two decoders share one. A login shows in two
    // places, the handle and the device state, and both are set for a logged-in decoder.
    int StoreDecoder(const char* name, bool loggedIn)
    {
        DEVICE_INFO d{};
        CopyFixedText(d.DevName, name);
        CopyFixedText(d.Adress, ("127.0.4." + std::to_string(++m_next)).c_str());
        d.DevType = DEVICE_TYPE_DECODER;
        d.TotalChannel = 4;
        d.DigitChannel = 4;
        d.LoginHandle = loggedIn ? 7 : 0;
        const int id = m_store->AddDevice(&d);
        if (loggedIn)
            m_store->SetDeviceState(id, DEVICE_STATE_LOGGED_IN);
        return id;
    }
    // Binds only for a nonzero decoder. The four screens are set by hand, since these decoders
    // have no division in the data store, and the item is locked by itself because it is added
    // after SetUp switched the mode.
    CGridPanelItem* Monitor(QRect rect, int decoder)
    {
        CGridPanel* canvas = m_page->m_TVWall->canvas();
        canvas->setPixelSelection(rect);
        CGridPanelItem* item = canvas->addItem(false);
        canvas->clearSelection();
        if (item && decoder)
            item->bindDropped({MakeTreeNode(TREE_NODE_DEVICE, decoder, -1, 1)});
        item->setScreenNum(4);
        item->setEditable(false);
        return item;
    }
    // Returns the commands of one type in the order sent and forgets all of them, other types too:
    // look at m_sent for anything else before calling it.
    std::vector<PROCESS_MSG> Take(int type)
    {
        std::vector<PROCESS_MSG> out;
        for (const PROCESS_MSG& m : m_sent)
            if (m.type == type)
                out.push_back(m);
        m_sent.clear();
        return out;
    }
    // The decoder's answer to a read: its record of the output, written where the engine
    // writes it.
    void AnswerRead(const PROCESS_MSG& request, const DECODER_CHANNEL_CFG& cfg, int result = 1)
    {
        // The command carries a buffer id, not a pointer. The buffer holds four bytes and then one
        // DECODER_CHANNEL_CFG per output, so output 2 starts at 4 + 2 x
        // sizeof(DECODER_CHANNEL_CFG).
        size_t size = 0;
        auto* buffer = static_cast<char*>(
            CIdRegistry::Instance().Buffer(static_cast<uint32_t>(request.Get(MsgDecoderOutput::BufferId)), &size));
        ASSERT_NE(buffer, nullptr);
        ASSERT_EQ(size, sizeof(DECODER_OUTPUT_RECORD));
        const int output = request.Get(MsgDecoderOutput::OutputChannel);
        // A failed read leaves the buffer as it was; the record passed in is then ignored.
        if (result > 0)
            std::memcpy(buffer + 4 + output * sizeof(DECODER_CHANNEL_CFG), &cfg, sizeof cfg);
        Reply(request, result);
    }
    void Reply(const PROCESS_MSG& request, int result)
    {
        // A copy of the request, so that the reply carries the same id and parameters. Posted
        // events are run at the end, so queued signals have been delivered when the caller goes
        // on.
        PROCESS_MSG reply = request;
        reply.kind = MSG_KIND_REPLY;
        reply.result = result;
        CConfigureHandle::Instance()->OnResult(request, reply);
        QCoreApplication::sendPostedEvents();
    }
    // Selects output `cell` of the monitor and answers its read with `cfg`.
    void Select(int cell, const DECODER_CHANNEL_CFG& cfg)
    {
        QTest::mouseClick(m_monitor->screen(cell), Qt::LeftButton);
        const auto reads = Take(CMD_DEC_GET_OUTPUT);
        ASSERT_EQ(reads.size(), 1u);
        AnswerRead(reads[0], cfg);
    }
    // An enabled output whose first entry is its only source; the other entries stay zero. channel
    // counts from 0 and is shown from 1. Link mode 0 stands for a single source, 1 for a tour,
    // which a screen labels as multiple.
    static DECODER_CHANNEL_CFG Output(int linkMode, const char* address, int channel, int entries = 8)
    {
        DECODER_CHANNEL_CFG cfg{};
        cfg.bEnable = 1;
        cfg.nLinkMode = linkMode;
        cfg.nEntryCount = entries;
        cfg.stEntry[0].bEnable = 1;
        std::strcpy(cfg.stEntry[0].szAddress, address);
        std::strcpy(cfg.stEntry[0].szUserName, "viewer");
        std::strcpy(cfg.stEntry[0].szPassword, "source-secret");
        cfg.stEntry[0].nPort = 37777;
        cfg.stEntry[0].nRemoteChannel = channel;
        return cfg;
    }
    // Opens the source form, page 1 of the right stack, for one row as a double click does. A
    // failed assert returns from this helper only, not from the test.
    void OpenSource(int row)
    {
        QTreeWidgetItem* item = m_page->m_treeChannelList->topLevelItem(row);
        ASSERT_NE(item, nullptr);
        emit m_page->m_treeChannelList->doubleClicked(m_page->m_treeChannelList->model()->index(m_page->m_treeChannelList->indexOfTopLevelItem(item), 0));
        ASSERT_EQ(m_page->rightStack->currentIndex(), 1);
    }

    std::vector<PROCESS_MSG> m_sent;
    int m_ids = 0;
    int m_dec = 0;
    std::unique_ptr<CTVWallPage> m_page;
    // Belongs to the page's canvas and dies with m_page.
    CGridPanelItem* m_monitor = nullptr;
};

TEST_F(TVWallPageTest, SelectingAnOutputReadsItAndTheFormShowsIt)
{
    EXPECT_FALSE(m_page->m_saveBtn->isVisible()) << "Save is an edit-mode button";
    EXPECT_TRUE(m_page->m_applyBtn->isVisible());

    // Output 0 gets its data first, so that its label can be seen to stay as it is while output 1
    // is read.
    DECODER_CHANNEL_CFG tour = Output(1, "127.0.1.7", 0);
    Select(0, tour);
    QTest::mouseClick(m_monitor->screen(1), Qt::LeftButton);
    const auto reads = Take(CMD_DEC_GET_OUTPUT);
    ASSERT_EQ(reads.size(), 1u) << "one read, for the selected output only";
    EXPECT_EQ(reads[0].Get(MsgDecoderOutput::DecoderId), m_dec);
    EXPECT_EQ(reads[0].Get(MsgDecoderOutput::OutputChannel), 1);
    EXPECT_EQ(m_page->m_lbtagetChannel->text(), Tr("Device") + ":Dec01 " + Tr("Channel") + "2");
    EXPECT_FALSE(m_page->rightStack->isEnabled()) << "disabled until the settings arrive";

    // A stay time of 9 means nothing to a single source and its field is hidden, yet Apply has to
    // send it back unchanged.
    DECODER_CHANNEL_CFG single = Output(0, "127.0.1.9", 2);
    single.nDecodePolicy = 0;
    single.nAVDecode = 1;
    single.nStayTime = 9;
    AnswerRead(reads[0], single);
    EXPECT_TRUE(m_page->rightStack->isEnabled());
    EXPECT_EQ(m_page->m_cbDecodePolicy->currentText(), Tr("Defalut"));
    EXPECT_EQ(m_page->m_cbAVDecode->currentIndex(), 1);
    EXPECT_EQ(m_page->m_leCfgNum->text(), "1");
    EXPECT_TRUE(m_page->m_leCfgNum->isVisibleTo(m_page.get()));
    EXPECT_FALSE(m_page->m_spStayTime->isVisibleTo(m_page.get()));
    EXPECT_EQ(m_monitor->screen(0)->text(), Tr("multiple"));
    EXPECT_EQ(m_monitor->screen(1)->text(), "127.0.1.9:3");
    // nEntryCount is 8, so there are eight rows, filled or not; remote channel 2 shows as :3.
    ASSERT_EQ(m_page->m_treeChannelList->topLevelItemCount(), 8);
    EXPECT_EQ(m_page->m_treeChannelList->topLevelItem(0)->text(1), "127.0.1.9:3");
    EXPECT_EQ(m_page->m_treeChannelList->topLevelItem(0)->checkState(0), Qt::Checked);
    EXPECT_EQ(m_page->m_treeChannelList->topLevelItem(7)->text(1), "") << "an empty slot names no source";
    EXPECT_TRUE(m_page->m_treeChannelList->m_acceptDrops);

    // Apply: "The real-time" stores -2, an empty number stores entry 0.
    m_page->m_cbDecodePolicy->setCurrentIndex(0);
    m_page->m_leCfgNum->clear();
    QTest::mouseClick(m_page->m_applyBtn, Qt::LeftButton);
    const auto writes = Take(CMD_DEC_SET_OUTPUT);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].Get(MsgDecoderOutput::OutputChannel), 1);
    size_t size = 0;
    const auto* sent = static_cast<const DECODER_OUTPUT_RECORD*>(
        CIdRegistry::Instance().Buffer(static_cast<uint32_t>(writes[0].Get(MsgDecoderOutput::BufferId)), &size));
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(sent->channels[1].nDecodePolicy, -2);
    EXPECT_EQ(sent->channels[1].nCurEntry, 0);
    EXPECT_EQ(sent->channels[1].nStayTime, 9);
    EXPECT_STREQ(sent->channels[1].stEntry[0].szPassword, "source-secret") << "the decoder keeps its source account";
    // Written: the output is read again to show what the decoder holds.
    Reply(writes[0], 1);
    ASSERT_EQ(Take(CMD_DEC_GET_OUTPUT).size(), 1u);

    // A read that fails: warning, drops refused; a write that fails: error.
    QTest::mouseClick(m_monitor->screen(2), Qt::LeftButton);
    // The -1 makes AnswerRead skip the copy, so output 2 has no data from the decoder when Apply
    // is clicked below.
    AnswerRead(Take(CMD_DEC_GET_OUTPUT).at(0), single, -1);
    EXPECT_EQ(m_prompts.Last(CScriptedPrompts::Kind::Message).text, Tr("Tip.Get digital Channel Tour failed!"));
    EXPECT_FALSE(m_page->m_treeChannelList->m_acceptDrops);
    // Apply on an output that was never read writes nothing (it would blank the decoder's).
    m_prompts.ClearPrompts();
    QTest::mouseClick(m_page->m_applyBtn, Qt::LeftButton);
    EXPECT_TRUE(Take(CMD_DEC_SET_OUTPUT).empty());
    EXPECT_EQ(m_prompts.Last(CScriptedPrompts::Kind::Message).text, Tr("Tip.Get digital Channel Tour failed!"));
    Select(3, single);
    QTest::mouseClick(m_page->m_applyBtn, Qt::LeftButton);
    // Output 3 was read, so Apply does send; this time the decoder refuses the write, and the
    // message differs from that of a failed read.
    Reply(Take(CMD_DEC_SET_OUTPUT).at(0), -1);
    EXPECT_EQ(m_prompts.Last(CScriptedPrompts::Kind::Message).text, Tr("Set digital channel tour configure failed!"));
}

TEST_F(TVWallPageTest, UnknownAndLoggedOutDecodersAreHandledBeforeAnythingIsRead)
{
    // Id 0 stands for no decoder: the label falls back to the number, and neither a login nor a
    // read is sent.
    CGridPanelItem* empty = Monitor(QRect(300, 40, 201, 161), 0);
    QTest::mouseClick(empty->screen(0), Qt::LeftButton);
    EXPECT_EQ(m_page->m_lbtagetChannel->text(), Tr("Device") + ":0 " + Tr("Channel") + "1");
    EXPECT_TRUE(m_sent.empty());
    EXPECT_FALSE(m_page->rightStack->isEnabled());

    const int offline = StoreDecoder("Dec02", false);
    CGridPanelItem* other = Monitor(QRect(600, 40, 201, 161), offline);
    QTest::mouseClick(other->screen(3), Qt::LeftButton);
    // The click sends the login alone; the outputs are read once sig_deviceLogined names this
    // decoder.
    ASSERT_EQ(m_sent.size(), 1u);
    EXPECT_EQ(m_sent[0].type, CMD_LOGIN_DEVICE);
    m_sent.clear();
    // Logged in: every output is read (4 here); another decoder's login reads nothing.
    emit CConfigureHandle::Instance()->sig_deviceLogined(m_dec);
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(m_sent.empty());
    emit CConfigureHandle::Instance()->sig_deviceLogined(offline);
    QCoreApplication::sendPostedEvents();
    const auto reads = Take(CMD_DEC_GET_OUTPUT);
    // Four is the channel count that StoreDecoder gives a decoder. A login reads all its outputs,
    // where a click on a logged-in decoder reads one.
    ASSERT_EQ(reads.size(), 4u);
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(reads[static_cast<size_t>(c)].Get(MsgDecoderOutput::OutputChannel), c);

    // A division click on a decoder that is not logged in warns, resets and still sends 272.
    m_page->changeEditMode(EDITMODE_TVWALL);
    // Only the signal was emitted above, so the data store still has Dec02 logged out. The split
    // button of such a decoder is disabled, and it is enabled by hand to let the click through.
    other->setScreenNum(1);
    other->splitButton()->setEnabled(true);
    QTest::mouseClick(other->splitButton(), Qt::LeftButton);
    EXPECT_EQ(m_prompts.Last(CScriptedPrompts::Kind::Message).text,
              Tr("The device has been dropped or logined out!\nPlease login the device first!"));
    // From 1 the click asks for 4. The monitor falls back to 1 and its button is disabled, while
    // the command sent still carries the 4.
    EXPECT_EQ(other->screenNum(), 1);
    EXPECT_FALSE(other->splitButton()->isEnabled());
    const auto division = Take(CMD_DEC_SET_DIVISION);
    ASSERT_EQ(division.size(), 1u);
    EXPECT_EQ(division[0].Get(MsgDecoderDivision::DecoderId), offline);
    EXPECT_EQ(division[0].Get(MsgDecoderDivision::Mode), 4);
    // A division refresh without a recorded division is an error.
    m_page->refreshDecodeScreenDiv(offline);
    // The four screens were set on the monitor only; the data store holds no division for this
    // decoder.
    EXPECT_EQ(m_prompts.Last(CScriptedPrompts::Kind::Message).text, Tr("Get screen division failed!"));
}

TEST_F(TVWallPageTest, SourcesChangeOnlyWhatTheOperatorChangedAndPasswordsStayHidden)
{
    DECODER_CHANNEL_CFG cfg = Output(0, "127.0.1.9", 2, 3);
    cfg.stEntry[0].nDevType = 6;  // shown as "RtspSony", no fields
    // Each entry starts as a copy of the one before, so all three share account, port and remote
    // channel and differ in type, preset and, for the last, address.
    cfg.stEntry[1] = cfg.stEntry[0];
    cfg.stEntry[1].nDevType = 3;  // "Rtsp"
    cfg.stEntry[1].nPreset = 12;
    cfg.stEntry[2] = cfg.stEntry[1];
    cfg.stEntry[2].nDevType = 0;
    std::strcpy(cfg.stEntry[2].szAddress, "127.0.9.9");  // a device the data store does not hold
    Select(1, cfg);

    OpenSource(0);
    EXPECT_EQ(m_page->m_cbDevType->currentText(), Tr("RtspSony"));
    EXPECT_TRUE(m_page->m_leUserName->text().isEmpty());
    // OK with nothing touched. The fields this type does not show are empty on the form, and that
    // emptiness must not be written over the entry.
    QTest::mouseClick(m_page->m_determineBtn, Qt::LeftButton);
    const DIGI_TOUR_ENTRY& sony = m_page->record(1).stEntry[0];
    EXPECT_EQ(sony.nDevType, 6);
    EXPECT_STREQ(sony.szAddress, "127.0.1.9");
    EXPECT_STREQ(sony.szUserName, "viewer");
    EXPECT_STREQ(sony.szPassword, "source-secret");

    OpenSource(1);
    EXPECT_EQ(m_page->m_cbDevType->currentText(), Tr("Rtsp"));
    EXPECT_EQ(m_page->m_leUserName->text(), "viewer");
    EXPECT_TRUE(m_page->m_lePassword->text().isEmpty()) << "a source's password is never shown";
    QTest::mouseClick(m_page->m_determineBtn, Qt::LeftButton);
    EXPECT_EQ(m_page->record(1).stEntry[1].nDevType, 3) << "an unchanged type keeps the decoder's number";
    EXPECT_EQ(m_page->record(1).stEntry[1].nPreset, 12);
    // Changed fields are stored; the type as a number that shows as the chosen item again, a
    // typed password replaces.
    for (int position = 0; position < m_page->m_cbDevType->count(); ++position) {
        if (position != 5) {
            // The list position is not the stored number: position 1 is stored as 3 and position 2
            // as 2, and each must lead back to its own row. Position 5 is left out of the check.
            EXPECT_EQ(CTVWallPage::TypePosition(CTVWallPage::TypeValue(position)), position) << position;
        }
    }
    OpenSource(0);
    m_page->m_cbDevType->setCurrentIndex(1);
    QTest::mouseClick(m_page->m_determineBtn, Qt::LeftButton);
    EXPECT_EQ(m_page->record(1).stEntry[0].nDevType, 3) << "\"Rtsp\" is 3 to the decoder";
    OpenSource(1);
    // Type, port and password are changed and the user name is not, so the name has to come from
    // the entry as it was read.
    m_page->m_cbDevType->setCurrentIndex(2);
    m_page->m_lePort->setText("8000");
    QTest::keyClicks(m_page->m_lePassword, "new-secret");
    QTest::mouseClick(m_page->m_determineBtn, Qt::LeftButton);
    EXPECT_EQ(m_page->record(1).stEntry[1].nDevType, 2);
    EXPECT_EQ(m_page->record(1).stEntry[1].nPort, 8000);
    EXPECT_STREQ(m_page->record(1).stEntry[1].szPassword, "new-secret");
    EXPECT_STREQ(m_page->record(1).stEntry[1].szUserName, "viewer");

    // A device the data store does not hold: the typed channel is parsed.
    OpenSource(2);
    // Remote channel 2 shows as 3, and the 7 typed next is stored as 6.
    EXPECT_EQ(m_page->m_cbRmChannel->currentText(), "3");
    m_page->m_cbRmChannel->setEditText("7");
    QTest::mouseClick(m_page->m_determineBtn, Qt::LeftButton);
    EXPECT_EQ(m_page->record(1).stEntry[2].nRemoteChannel, 6);
    EXPECT_EQ(m_page->rightStack->currentIndex(), 0);
    // Cancel leaves the entry as it was.
    OpenSource(2);
    // This would be stored as 0 if Cancel did not drop it; 6 is what the last OK left.
    m_page->m_cbRmChannel->setEditText("1");
    QTest::mouseClick(m_page->m_remoteCancelBtn, Qt::LeftButton);
    EXPECT_EQ(m_page->record(1).stEntry[2].nRemoteChannel, 6);
}

TEST_F(TVWallPageTest, DroppedChannelsFillTheFirstFreeEntry)
{
    const int camera = Store("cam", DEVICE_TYPE_DVR, 8, "127.0.5.5", "cam-secret");
    // Two entries with the first one taken, so there is room for a single drop. The limit is
    // nEntryCount as the decoder reported it.
    DECODER_CHANNEL_CFG cfg = Output(0, "127.0.1.9", 2, 2);
    Select(0, cfg);
    emit m_page->m_treeChannelList->itemDroped(MakeTreeNode(TREE_NODE_CHANNEL, camera, 4, 1));
    const DIGI_TOUR_ENTRY& e = m_page->record(0).stEntry[1];
    EXPECT_EQ(e.bEnable, 1);
    EXPECT_STREQ(e.szAddress, "127.0.5.5");
    EXPECT_EQ(e.nRemoteChannel, 4);
    EXPECT_EQ(e.nPort, 37777);
    // The dropped node names only a device and a channel; address and account come from the stored
    // camera.
    EXPECT_STREQ(e.szPassword, "cam-secret");
    EXPECT_EQ(m_page->m_treeChannelList->topLevelItem(1)->text(1), "127.0.5.5:5");
    EXPECT_EQ(m_page->m_treeChannelList->topLevelItem(1)->checkState(0), Qt::Checked);
    EXPECT_TRUE(m_sent.empty()) << "nothing goes to the decoder before Apply";
    // Full: nothing changes.
    const DECODER_CHANNEL_CFG before = m_page->record(0);
    emit m_page->m_treeChannelList->itemDroped(MakeTreeNode(TREE_NODE_CHANNEL, camera, 5, 1));
    EXPECT_EQ(std::memcmp(&before, &m_page->record(0), sizeof before), 0);
}

TEST_F(TVWallPageTest, SaveWritesTheWallPublishesItsDecodersAndLogs)
{
    m_page->changeEditMode(EDITMODE_TVWALL);
    QSignalSpy updated(m_page.get(), &CTVWallPage::updateDecorderSetting);
    QTest::mouseClick(m_page->m_saveBtn, Qt::LeftButton);
    EXPECT_EQ(updated.count(), 1);
    EXPECT_TRUE(QFile::exists(m_page->wallFile()));
    EXPECT_EQ(m_store->m_tvWallDecoders.count(m_dec), 1u);
    PROCESS_MSG line{};
    bool logged = false;
    // Takes messages until none is left, which also empties the queue: the second loop below then
    // sees only what the failed save adds.
    while (CRuntimeState::Instance()->TakeFirstMessage(&line) == 0)
        logged = logged || (line.type == NOTICE_LOG_LINE && std::string(line.Text()) == Tr("Tip.Edit TVwall configure!").toStdString());
    EXPECT_TRUE(logged);
    EXPECT_EQ(m_prompts.Count(CScriptedPrompts::Kind::Message), 0);
    // A wall that cannot be written is reported.
    QFile::remove(m_page->wallFile());
    // A folder with the file's name makes the write fail. The file has to be removed first, since
    // a folder cannot be made where a file of that name stands.
    ASSERT_TRUE(QDir().mkpath(m_page->wallFile()));
    QTest::mouseClick(m_page->m_saveBtn, Qt::LeftButton);
    EXPECT_EQ(m_prompts.Last(CScriptedPrompts::Kind::Message).text, Tr("TVWall.The TV wall could not be saved!"));
    // Nothing is published or logged as done.
    EXPECT_EQ(updated.count(), 1);
    bool loggedAgain = false;
    while (CRuntimeState::Instance()->TakeFirstMessage(&line) == 0)
        loggedAgain = loggedAgain || line.type == NOTICE_LOG_LINE;
    EXPECT_FALSE(loggedAgain);
}

TEST_F(TVWallPageTest, AWallFileFoundDamagedWhenThePageOpensIsNamedAndKeptAsItWas)
{
    const QString file = CTVWallPage::wallFile();
    // Cut off in the middle of an attribute, so the text does not parse and no monitor can be
    // taken from it.
    const QByteArray damaged("<TVWALL WIDTH=\"800\" HEIGHT=\"600\"><MONITOR LEFT=\"0\" TO");
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(damaged);
    }
    m_prompts.ClearPrompts();
    // SetUp's page opened before the damaged file existed; this one is the first to meet it.
    CTVWallPage opened;
    // Told beside the window, naming the file and the copy kept of it; nothing waits for an OK.
    const QString told = m_prompts.Last(CScriptedPrompts::Kind::Notice).text;
    EXPECT_TRUE(told.contains(file)) << told.toStdString();
    EXPECT_TRUE(told.contains(Tr("Tip.A copy of the file as it was found is kept as %1.").arg(file + QStringLiteral(".broken"))))
        << told.toStdString();
    EXPECT_EQ(m_prompts.Count(CScriptedPrompts::Kind::Message), 0);
    QFile kept(file + QStringLiteral(".broken"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), damaged);
    EXPECT_TRUE(opened.m_TVWall->canvas()->items().isEmpty());
    // Once a run: the page opened again says nothing more.
    CTVWallPage again;
    EXPECT_EQ(m_prompts.Count(CScriptedPrompts::Kind::Notice), 1);
}

}  // namespace

namespace {

class TVWallOptionTest : public TVWallFixture {};

TEST_F(TVWallOptionTest, ModeButtonsSwitchTheTreeAndThePage)
{
    const int dec = Decoder("Dec01");
    const int dvr = Store("dvr", DEVICE_TYPE_DVR, 2);
    CTVWallOption option;
    CTVWallPage page;
    QObject::connect(&option, &CTVWallOption::editModeChanged, &page, &CTVWallPage::changeEditMode);
    option.show();
    page.show();
    QSignalSpy modes(&option, &CTVWallOption::editModeChanged);
    // Collects the device ids two levels down, below the groups, and skips rows without a node.
    // The model is asked for anew on each call, since a mode switch changes what the tree holds.
    auto ids = [&] {
        std::set<int> found;
        QAbstractItemModel* model = option.m_deviceTree->model();
        for (int g = 0; g < model->rowCount(); ++g) {
            const QModelIndex group = model->index(g, 0);
            for (int r = 0; r < model->rowCount(group); ++r)
                if (auto node = TreeNodeOf(model->index(r, 0, group)))
                    found.insert(node->lDevID);
        }
        return found;
    };
    EXPECT_TRUE(option.m_TVWallEditModeBtn->isChecked());
    EXPECT_EQ(ids(), std::set<int>{dec}) << "decoders to drop on monitors";
    EXPECT_TRUE(page.m_saveBtn->isVisible());

    QTest::mouseClick(option.m_MonitorPlanModeBtn, Qt::LeftButton);
    ASSERT_EQ(modes.count(), 1);
    EXPECT_EQ(modes.last().at(0).value<EDITMODE>(), EDITMODE_TOUR);
    EXPECT_FALSE(option.m_TVWallEditModeBtn->isChecked());
    EXPECT_EQ(ids(), std::set<int>{dvr}) << "encoders with their channels for the tour lists";
    EXPECT_FALSE(page.m_saveBtn->isVisible());
    EXPECT_TRUE(page.rightStack->isVisible());
    EXPECT_FALSE(page.m_TVWall->canvas()->isEditable());

    QTest::mouseClick(option.m_TVWallEditModeBtn, Qt::LeftButton);
    EXPECT_EQ(modes.last().at(0).value<EDITMODE>(), EDITMODE_TVWALL);
    EXPECT_TRUE(page.m_TVWall->canvas()->isEditable());
    EXPECT_FALSE(page.rightStack->isVisible());
}

}  // namespace
