/*
 * Saves a layout of live windows to an XML file and restores it, judging the result by the window
 * state in the hub, the text of the file and the commands sent. The fixture opens a store with two
 * devices and installs a command handler that only records what it is given. A test then fills the
 * hub or writes a file by hand, calls Save or Restore, and looks at what changed. Hub, store and
 * command bus are shared by the whole process, so the teardown has to put them back for the next
 * test.
 */
#include "core/hub/CRuntimeState.h"
#include "core/hub/ProcessCmd.h"
#include "core/store/FixedText.h"
#include "engine/router/CCommandBus.h"
#include "liveview/handles/CRealPlayHandle.h"
#include "shell/CPreviewFile.h"
#include "tests/support/TestStore.h"

#include <QFile>

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace {

class PreviewFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(data.Open(QStringLiteral("op")));
        CDataManager* store = data.Store();
        store->LoadDevices();
        // Save and Restore both do nothing without this setting; the last test turns it off again.
        store->m_sysConfig.RecoverPreview = true;
        store->GetUserInfo()->UserPower = -1;  // live view allowed
        deviceA = AddDevice("cam-a", "127.0.2.1");
        deviceB = AddDevice("cam-b", "127.0.2.2");
        ASSERT_GT(deviceA, 0);
        ASSERT_GT(deviceB, 0);
        path = CPreviewFile::DefaultPath();
        // The handler answers 0 to every message and keeps a copy, under the lock since a sender
        // may be on another thread. It holds the fixture's address, so it must not outlive the
        // fixture.
        CCommandBus::Install([this](PROCESS_MSG& m) {
            std::lock_guard lock(mutex);
            sent.push_back(m);
            return 0;
        });
    }
    void TearDown() override
    {
        // The handler goes first, so that nothing released below can still reach this fixture
        // through it. The store is closed last.
        CCommandBus::Install({});
        CRealPlayHandle::Release();
        CRuntimeState::Release();
        data.Close();
    }
    static int AddDevice(const char* name, const char* address)
    {
        return AddTestDevice(TestDevice(name, address).Port(0).User(""));
    }
    // Writes the state straight into the hub, as if the window were already open, so the open
    // commands a test counts are those of Restore.
    static void OpenWindow(int window, int device, int channel, int stream, int source, int status = 1)
    {
        CRuntimeState::Instance()->GetLiveWnd(window)->Update([&](PLAY_WND_STATE& s) {
            s.state = WND_STATE_LIVE;
            s.deviceId = device;
            s.channel = channel;
            s.stream = stream;
            s.source = source;
            s.playStatus = status;
        });
    }
    // A missing or unreadable file gives an empty text. A check that something is absent would
    // pass on that, so pair it with one that something is present.
    QByteArray FileText() const
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Replaces the whole file. The ASSERT leaves only this helper, not the test that called it.
    void WriteFile(const QByteArray& text) const
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    std::vector<PROCESS_MSG> Sent(int type)
    {
        std::lock_guard lock(mutex);
        std::vector<PROCESS_MSG> out;
        for (const PROCESS_MSG& m : sent) {
            if (m.type == type)
                out.push_back(m);
        }
        return out;
    }

    TestStore data;
    QString path;
    int deviceA = 0;
    int deviceB = 0;
    std::mutex mutex;
    std::vector<PROCESS_MSG> sent;
};

TEST_F(PreviewFileTest, SavesTheOperatorsWindowsWithoutDecodePasswordsAndRestoresThem)
{
    CRuntimeState* hub = CRuntimeState::Instance();
    CDataManager* store = CDataManager::Instance();
    hub->SetLiveWndCount(4);
    OpenWindow(1, deviceA, 2, 2, WND_OPEN_OPERATOR);
    OpenWindow(2, deviceA, 3, 2, WND_OPEN_ALARM);  // alarm windows are not the operator's layout
    OpenWindow(3, deviceB, 0, 2, WND_OPEN_OPERATOR);
    SVAC_INFO svac{};
    svac.svacStream = 1;
    svac.showType = 2;
    svac.roiShown = 1;
    CopyFixedText(svac.decodePassword, "pw-of-b");
    // Device B's channel 0 is the one window 3 shows, so these values belong in that window's
    // element.
    store->SetSvacInfo(deviceB, 0, svac);

    CPreviewFile::Save(path);
    const QByteArray text = FileText();
    EXPECT_TRUE(text.contains("ScreenNumber=\"4\"")) << text.constData();
    EXPECT_EQ(text.count("<Wnd "), 2) << text.constData();
    EXPECT_TRUE(text.contains("WndNo=\"1\"")) << text.constData();
    EXPECT_TRUE(text.contains("WndNo=\"3\"")) << text.constData();
    EXPECT_FALSE(text.contains("WndNo=\"2\"")) << text.constData();
    EXPECT_TRUE(text.contains("ShowType=\"2\" supportSVAC=\"1\" ROI=\"1\" DECPW=\"\"")) << text.constData();
    EXPECT_FALSE(text.contains("pw-of-b"));
    EXPECT_FALSE(text.contains("bProj=\"1\""));

    // Start again: the same windows come back, the decode password stays the store's.
    for (int i = 0; i < CRuntimeState::kLiveWindows; ++i)
        hub->GetLiveWnd(i)->Reset();
    // A count other than the saved 4, so that the 4 expected below can only come from the file.
    hub->SetLiveWndCount(1);
    int count = 0;
    CPreviewFile::Restore(path, [&](int n) { count = n; });
    EXPECT_EQ(count, 4);
    const PLAY_WND_STATE w1 = hub->GetLiveWnd(1)->Get();
    EXPECT_EQ(w1.deviceId, deviceA);
    EXPECT_EQ(w1.channel, 2);
    EXPECT_EQ(w1.stream, 2);
    EXPECT_EQ(w1.source, WND_OPEN_OPERATOR);
    EXPECT_EQ(hub->GetLiveWnd(3)->Get().deviceId, deviceB);
    EXPECT_EQ(hub->GetLiveWnd(2)->Get().state, WND_STATE_IDLE);
    // One command for each restored window, 1 and 3.
    EXPECT_EQ(Sent(CMD_LIVE_OPEN).size(), 2u);
    SVAC_INFO restored{};
    ASSERT_EQ(store->GetSvacInfo(deviceB, 0, &restored), 0);
    // The store was not cleared in between: this shows that the empty DECPW read back does not
    // overwrite the password it holds.
    EXPECT_STREQ(restored.decodePassword, "pw-of-b");
    EXPECT_EQ(restored.showType, 2);
    EXPECT_EQ(restored.roiShown, 1);
}

TEST_F(PreviewFileTest, BadValuesAreSkipped)
{
    const QByteArray device = QByteArray::number(deviceA);
    // The first three elements have one bad value each: window 40, the unknown device 999,
    // PlayStatus 2. Window 3 would be within 0 to 3, but its element is the fifth and ScreenNumber
    // is 4, so skipped elements use up the number too.
    WriteFile("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<preview><monitor ScreenNumber=\"4\" bProj=\"1\" ProjName=\"no such tour\">"
              "<Wnd WndNo=\"40\" RealPlayType=\"2\" DevID=\"" + device + "\" ChannelNo=\"0\" PlayStatus=\"1\"/>"
              "<Wnd WndNo=\"0\" RealPlayType=\"2\" DevID=\"999\" ChannelNo=\"0\" PlayStatus=\"1\"/>"
              "<Wnd WndNo=\"1\" RealPlayType=\"2\" DevID=\"" + device + "\" ChannelNo=\"1\" PlayStatus=\"2\"/>"
              "<Wnd WndNo=\"2\" RealPlayType=\"2\" DevID=\"" + device + "\" ChannelNo=\"2\" PlayStatus=\"1\" "
              "ShowType=\"3\" ROI=\"0\" DECPW=\"plain-text\"/>"
              "<Wnd WndNo=\"3\" RealPlayType=\"2\" DevID=\"" + device + "\" ChannelNo=\"3\" PlayStatus=\"1\"/>"
              "</monitor></preview>\n");
    CRuntimeState* hub = CRuntimeState::Instance();
    int count = 0;
    CPreviewFile::Restore(path, [&](int n) { count = n; });
    // The window count is applied even though most of the elements are dropped.
    EXPECT_EQ(count, 4);
    // Only the fourth element is whole and valid; the fifth lies beyond ScreenNumber.
    EXPECT_EQ(hub->GetLiveWnd(2)->Get().channel, 2);
    EXPECT_EQ(hub->GetLiveWnd(2)->Get().state, WND_STATE_LIVE);
    EXPECT_EQ(hub->GetLiveWnd(0)->Get().state, WND_STATE_IDLE);
    EXPECT_EQ(hub->GetLiveWnd(1)->Get().state, WND_STATE_IDLE);
    EXPECT_EQ(hub->GetLiveWnd(3)->Get().state, WND_STATE_IDLE);
    EXPECT_FALSE(hub->IsTourRunning()) << "no stored tour has that name";
    SVAC_INFO svac{};
    // No test code stored an entry for this channel, so it comes from Restore, which took ShowType
    // from the element and left DECPW out.
    ASSERT_EQ(CDataManager::Instance()->GetSvacInfo(deviceA, 2, &svac), 0);
    EXPECT_STREQ(svac.decodePassword, "") << "a plain-text password of an old file is not trusted";
    EXPECT_EQ(svac.showType, 3);

    // A window count the display does not have: nothing is restored.
    hub->GetLiveWnd(2)->Reset();
    // Without this the 4 of the first Restore would still stand, and a callback that never came
    // would go unnoticed.
    count = 0;
    WriteFile("<preview><monitor ScreenNumber=\"7\"><Wnd WndNo=\"0\" RealPlayType=\"2\" DevID=\"" + device +
              "\" ChannelNo=\"0\" PlayStatus=\"1\"/></monitor></preview>");
    CPreviewFile::Restore(path, [&](int n) { count = n; });
    EXPECT_EQ(count, 0);
    EXPECT_EQ(hub->GetLiveWnd(0)->Get().state, WND_STATE_IDLE);
    // Malformed or without its elements: nothing.
    WriteFile("<preview><monitor>");
    CPreviewFile::Restore(path, [&](int n) { count = n; });
    EXPECT_EQ(count, 0);
}

TEST_F(PreviewFileTest, NothingIsWrittenOrReadWhenTheSettingIsOff)
{
    CDataManager::Instance()->m_sysConfig.RecoverPreview = false;
    CRuntimeState::Instance()->SetLiveWndCount(4);
    OpenWindow(0, deviceA, 0, 2, WND_OPEN_OPERATOR);
    CPreviewFile::Save(path);
    EXPECT_FALSE(QFile::exists(path));
    // Now there is a file to read, so a count of 0 cannot be put down to its absence.
    WriteFile("<preview><monitor ScreenNumber=\"4\"/></preview>");
    int count = 0;
    CPreviewFile::Restore(path, [&](int n) { count = n; });
    EXPECT_EQ(count, 0);
}

}  // namespace
