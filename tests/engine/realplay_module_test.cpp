// The live-video module through the message spine without any device: what it answers for
// unknown devices, channels without sessions and devices in each login state, and the rules for
// the names of the files it writes.
#include "engine/live/LiveFileName.h"
#include "engine/modules/CRealPlayMdl.h"
#include "support/CTestShell.h"
#include "tests/support/TestStore.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

// A device's name ends up in file names, so these cases check that separators, control characters
// and double dots each turn into an underscore, while ordinary text, an empty name and letters
// beyond ASCII pass through unchanged.
TEST(LiveFileNameTest, NamesFromDevicesCannotChooseTheFolder)
{
    struct Case {
        const char* name;
        const char* safe;
    };
    // Each pair of dots is replaced as one unit from left to right, and a single dot stays. So
    // "x...y" becomes "x_.y", and "../../etc/passwd" gives two pairs and two slashes, hence four
    // underscores before "etc".
    const Case cases[] = {
        {"Gate", "Gate"},
        {"", ""},
        {"a/b", "a_b"},
        {"a\\b", "a_b"},
        {"..", "_"},
        {"../../etc/passwd", "____etc_passwd"},
        {"x...y", "x_.y"},
        {"tab\there", "tab_here"},
        {"bell\x07", "bell_"},
        {"del\x7f", "del_"},
        {"Tür 3", "Tür 3"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SafeFileNamePart(QString::fromUtf8(c.name)), QString::fromUtf8(c.safe)) << c.name;
}

// PathInsideFolder answers either the joined path or an empty string, and the empty string is the
// only sign of refusal the callers here look at.
TEST(LiveFileNameTest, PathMustStayInsideItsFolder)
{
    const QString folder = QStringLiteral("/tmp/pics");
    EXPECT_EQ(PathInsideFolder(folder, QStringLiteral("a.jpg")), QStringLiteral("/tmp/pics/a.jpg"));
    // A slash already at the end of the folder must not be doubled in the result.
    EXPECT_EQ(PathInsideFolder(folder + "/", QStringLiteral("a.jpg")), QStringLiteral("/tmp/pics/a.jpg"));
    EXPECT_TRUE(PathInsideFolder(folder, QStringLiteral("../a.jpg")).isEmpty());
    // This resolves to /tmp/pics2/a.jpg, which begins with the same text as /tmp/pics. Comparing
    // prefixes without the separator behind the folder name would let it through.
    EXPECT_TRUE(PathInsideFolder(folder, QStringLiteral("x/../../pics2/a.jpg")).isEmpty());
    // A single dot resolves to the folder itself, which is not a file inside it.
    EXPECT_TRUE(PathInsideFolder(folder, QStringLiteral(".")).isEmpty());
    EXPECT_TRUE(PathInsideFolder(folder, QString()).isEmpty());
    EXPECT_TRUE(PathInsideFolder(QString(), QStringLiteral("a.jpg")).isEmpty());
}

TEST(LiveFileNameTest, CaptureKindsPickTheirTag)
{
    for (int kind : {2, 12})
        EXPECT_TRUE(IsMotionCaptureKind(kind)) << kind;
    for (int kind : {0, 1, 11, 3, 13})
        EXPECT_FALSE(IsMotionCaptureKind(kind)) << kind;
}

// Each test gets a fresh store and shell. The store is opened and its configuration read before
// the shell exists, and TearDown goes the opposite way.
class RealPlayModuleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.Open());
        m_store = m_root.Store();
        m_store->ReadConfig();
        m_shell = std::make_unique<CTestShell>();
    }
    void TearDown() override
    {
        // The shell goes first, while the store is still open; m_root must outlive whatever the
        // shell runs.
        m_shell.reset();
        m_root.Close();
    }
    int AddDevice(const char* name, int factory = 0)
    {
        // One device per address; nothing connects to these.
        return AddTestDevice(TestDevice(name, "127.0.0." + std::to_string(++m_devices))
                                 .Port(1)
                                 .Type(0)
                                 .Factory(factory)
                                 .User(""));
    }
    CRealPlayMdl& Live() { return *dynamic_cast<CRealPlayMdl*>(m_shell->Router().Module(MODULE_REALPLAY)); }
    // Only builds the message; the test sends it itself. As a notice it gets no direct reply, so
    // the outcome is awaited as NOTICE_LIVE_RESULT. Stream 1 and window id 7 are fixed because no
    // test here varies them.
    PROCESS_MSG Open(int device, int channel, int source = 1, int windowIndex = 0)
    {
        PROCESS_MSG m = PROCESS_MSG::Make(CMD_LIVE_OPEN, MSG_KIND_NOTICE);
        m.Set(MsgLiveOpen::DeviceId, device);
        m.Set(MsgLiveOpen::Channel, channel);
        m.Set(MsgLiveOpen::Stream, 1);
        m.Set(MsgLiveOpen::Source, source);
        m.Set(MsgLiveOpen::WindowId, 7);
        m.Set(MsgLiveOpen::WindowIndex, windowIndex);
        return m;
    }
    // Sends the command as a request and waits for the reply carrying the same message id. No
    // reply gives -99, which keeps silence apart from a refusal (-1) and from success (0).
    int RequestResult(int command, int device, int channel = 0)
    {
        PROCESS_MSG m = PROCESS_MSG::Make(command, MSG_KIND_REQUEST);
        m.Set(MsgLiveChannel::DeviceId, device);
        m.Set(MsgLiveChannel::Channel, channel);
        m_shell->SendCommand(m);
        auto reply = m_shell->WaitForReply(m.id);
        return reply ? reply->reply.result : -99;
    }

    TestStore m_root;
    // Borrowed from m_root, which owns it; usable only between SetUp and TearDown.
    CDataManager* m_store = nullptr;
    std::unique_ptr<CTestShell> m_shell;
    int m_devices = 0;
};

TEST_F(RealPlayModuleTest, OpenOfAnUnknownDeviceFailsAtOnce)
{
    // No device is added, so id 4242 cannot be found. The other values are all different, so a
    // result notice that mixes up its fields shows.
    PROCESS_MSG m = Open(4242, 1, 2, 9);
    m_shell->SendCommand(m);
    auto notice = m_shell->WaitForNotice(NOTICE_LIVE_RESULT);
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->Get(MsgLiveResult::Result), -1);
    EXPECT_EQ(notice->Get(MsgLiveResult::DeviceId), 4242);
    EXPECT_EQ(notice->Get(MsgLiveResult::Channel), 1);
    EXPECT_EQ(notice->Get(MsgLiveResult::WindowIndex), 9);
    EXPECT_EQ(notice->Get(MsgLiveResult::AlarmWindow), 1) << "source 2 is the alarm window";
    EXPECT_EQ(Live().SessionCount(), 0u);
}

TEST_F(RealPlayModuleTest, OpenOfADeviceWhoseConnectionIsLostSendsNothing)
{
    const int id = AddDevice("dvr");
    m_store->SetDeviceState(id, DEVICE_STATE_CONNECTION_LOST);
    PROCESS_MSG m = Open(id, 0);
    m_shell->SendCommand(m);
    // Nothing is expected to arrive, so there is no notice to wait for. The shell has to settle
    // first, or the list could be empty merely because the command was not handled yet.
    ASSERT_TRUE(m_shell->Settle());
    EXPECT_TRUE(m_shell->Notices().empty());
    EXPECT_EQ(Live().SessionCount(), 0u);
}

TEST_F(RealPlayModuleTest, OpenOfADeviceWithoutAdapterLogsInFirstAndReportsTheFailure)
{
    // Factory 9 has no adapter: the login module answers -1, so the open fails after it.
    const int id = AddDevice("nowhere", 9);
    PROCESS_MSG m = Open(id, 0);
    m_shell->SendCommand(m);
    // The login attempt shows first as a device state, then comes the operator's log line and last
    // the result of the open.
    auto state = m_shell->WaitForNotice(NOTICE_DEVICE_STATE);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->Get(MsgDeviceState::DeviceId), id);
    auto log = m_shell->WaitForNotice(NOTICE_LOG_LINE);
    ASSERT_TRUE(log) << "the operator's own window gets a log line";
    EXPECT_EQ(log->Get(MsgLogLine::LineKind), MsgLogLine::kOperationLine);
    EXPECT_NE(std::string(log->Text()).find("[nowhere]"), std::string::npos) << log->Text();
    auto result = m_shell->WaitForNotice(NOTICE_LIVE_RESULT);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->Get(MsgLiveResult::Result), -1);
    // An open that waits for a login must leave nothing behind when the login fails, neither a
    // parked open nor an unanswered request.
    EXPECT_EQ(Live().ParkedCount(), 0u);
    EXPECT_EQ(Live().PendingRequestCount(), 0u);
}

TEST_F(RealPlayModuleTest, RequestsWithoutASessionAreRefused)
{
    const int id = AddDevice("dvr");
    for (int command : {CMD_LIVE_CLOSE_WINDOW, CMD_LIVE_CLOSE_CHANNEL, CMD_LIVE_START_RECORD, CMD_LIVE_STOP_RECORD,
                        CMD_LIVE_SVAC_PARAM})
        EXPECT_EQ(RequestResult(command, id), -1) << command;
    // An unknown device is refused with the same -1 as a known one without a session.
    EXPECT_EQ(RequestResult(CMD_LIVE_CLOSE_WINDOW, 4242), -1);
    EXPECT_EQ(RequestResult(CMD_LIVE_CLOSE_DEVICE, id), 0) << "closing a device always succeeds";
    EXPECT_EQ(RequestResult(CMD_LIVE_OPEN, id), -1) << "160 is a notice; as a request it is refused";
    EXPECT_EQ(RequestResult(199, id), -1);
}

TEST_F(RealPlayModuleTest, ColourAndVolumeWithoutASessionReportDefaults)
{
    // With no session to ask, the module still answers both queries: 64 for each colour value and
    // 0 for the volume, with the channel echoed.
    const int id = AddDevice("dvr");
    PROCESS_MSG color = PROCESS_MSG::Make(CMD_LIVE_GET_COLOR, MSG_KIND_NOTICE);
    color.Set(MsgLiveChannel::DeviceId, id);
    color.Set(MsgLiveChannel::Channel, 2);
    m_shell->SendCommand(color);
    auto c = m_shell->WaitForNotice(NOTICE_COLOR);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->Get(MsgColor::Channel), 2);
    EXPECT_EQ(c->Get(MsgColor::DeviceId), id);
    for (const int v : {c->Get(MsgColor::Brightness), c->Get(MsgColor::Contrast), c->Get(MsgColor::Saturation),
                        c->Get(MsgColor::Hue)})
        EXPECT_EQ(v, 64);

    PROCESS_MSG volume = PROCESS_MSG::Make(CMD_LIVE_GET_VOLUME, MSG_KIND_NOTICE);
    volume.Set(MsgLiveChannel::DeviceId, id);
    volume.Set(MsgLiveChannel::Channel, 2);
    m_shell->SendCommand(volume);
    auto v = m_shell->WaitForNotice(NOTICE_VOLUME);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->Get(MsgVolume::Level), 0);
    EXPECT_EQ(v->Get(MsgVolume::Channel), 2);
}

TEST_F(RealPlayModuleTest, SnapshotOfAChannelWithoutSessionFailsWithEmptyPath)
{
    const int id = AddDevice("dvr");
    // The device counts as logged in, so the missing session is what makes the snapshot fail, not
    // the login state.
    m_store->SetDeviceState(id, DEVICE_STATE_LOGGED_IN);
    PROCESS_MSG m = PROCESS_MSG::Make(CMD_LIVE_SNAPSHOT, MSG_KIND_NOTICE);
    m.Set(MsgLiveSnapshot::DeviceId, id);
    m.Set(MsgLiveSnapshot::Channel, 1);
    m.Set(MsgLiveSnapshot::CaptureKind, 14);
    m_shell->SendCommand(m);
    auto n = m_shell->WaitForNotice(NOTICE_SNAPSHOT);
    ASSERT_TRUE(n);
    // The failure stands in the message's own result field, while the capture kind is echoed so
    // the asker can match the answer to its request.
    EXPECT_EQ(n->result, -1);
    EXPECT_EQ(n->Get(MsgSnapshot::CaptureKind), 14);
    EXPECT_EQ(n->Get(MsgSnapshot::Time), 0);
    EXPECT_TRUE(n->Text().empty());
}

TEST_F(RealPlayModuleTest, PictureNamesCarryTagDeviceChannelAndStamp)
{
    const int gate = AddDevice("Gate");
    // A name with parent folders, both kinds of slash and a control character, to be tried as a
    // file name below.
    const int evil = AddDevice("../../up/..\\x\x01");
    uint32_t time = 0;
    const QString pictures = QDir(m_root.filePath("User/tester/Picture")).absolutePath();

    // Channels count from 0 inside and from 1 in the name, so channel 0 reads "Gate_1" and channel
    // 2 below ends in "_3]".
    const QString manual = Live().BuildPictureFileName(gate, 0, 14, &time);
    EXPECT_NE(time, 0u);
    EXPECT_TRUE(manual.startsWith(pictures + "/[RealCapture][Gate_1]")) << manual.toStdString();
    EXPECT_TRUE(manual.endsWith(".jpg"));
    EXPECT_TRUE(QDir(pictures).exists()) << "the folder is made on demand";

    // Kind 12 is one of the motion kinds, so the name must not carry the tag of a manual capture.
    const QString motion = Live().BuildPictureFileName(gate, 2, 12, &time);
    EXPECT_TRUE(motion.contains("_3]")) << motion.toStdString();
    EXPECT_FALSE(motion.contains("RealCapture"));

    m_store->SetCaptureFormat(1);
    EXPECT_TRUE(Live().BuildPictureFileName(gate, 0, 14, &time).endsWith(".bmp"));
    // Back to the first format, so the checks below do not run with the bitmap setting.
    m_store->SetCaptureFormat(0);

    const QString unsafe = Live().BuildPictureFileName(evil, 0, 14, &time);
    ASSERT_FALSE(unsafe.isEmpty());
    // absolutePath gives the folder holding the file. It equals the picture folder only if no part
    // of the device name acted as a folder.
    EXPECT_EQ(QFileInfo(unsafe).absolutePath(), pictures) << unsafe.toStdString();
    EXPECT_TRUE(Live().BuildPictureFileName(4242, 0, 14, &time).isEmpty());
}

}  // namespace
