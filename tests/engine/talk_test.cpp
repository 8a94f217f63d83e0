// Talk: the G.711 encoders, the frame a captured block becomes, the talk module's commands
// against recording services, and one talk end to end through the router, Qarnsdk and devsim.

#include "core/hub/ProcessCmd.h"
#include "engine/audio/CAudioCollection.h"
#include "engine/modules/CDevTalkMdl.h"
#include "engine/talk/CTalkSession.h"
#include "engine/talk/G711.h"
#include "engine/talk/ITalkServices.h"
#include "engine/talk/TalkAudioFrame.h"
#include "support/CTestShell.h"
#include "tests/support/TestStore.h"


#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#ifdef ORVANE_ENGINE_E2E
#include "DevsimFixture.h"
#include "tests/support/TestWait.h"
#endif

namespace {

// Copies the samples' memory as it is, two bytes each in the machine's byte order, because the
// encoders and BuildFrame take raw bytes: 480 samples become a block of 960.
std::vector<char> Samples(const std::vector<int16_t>& s)
{
    std::vector<char> bytes(s.size() * 2);
    std::memcpy(bytes.data(), s.data(), bytes.size());
    return bytes;
}

TEST(G711, KnownCodesOfTheStandardAndTheSignRule)
{
    struct Case {
        int16_t sample;
        uint8_t alaw;
        uint8_t ulaw;
    };
    // Positive codes are ITU-T G.711's; a negative sample is its magnitude's code with bit 7
    // cleared, and -32768 counts as 32767.
    const Case cases[] = {
        {0, 0xD5, 0xFF},      {-1, 0x55, 0x7F},     {1000, 0xFA, 0xCE},   {-1000, 0x7A, 0x4E},
        {16, 0xD4, 0xFD},      {32767, 0xAA, 0x80},  {-32768, 0x2A, 0x00}, {-32767, 0x2A, 0x00},
        {4000, 0x9A, 0xAF},   {256, 0xC5, 0xE7},
    };
    // The sign rule in numbers: 1000 encodes to 0xFA in A-law, and clearing bit 7 gives 0x7A for
    // -1000. In mu-law the same step turns 0xCE into 0x4E.
    for (const Case& c : cases) {
        EXPECT_EQ(LinearToAlaw(c.sample), c.alaw) << c.sample;
        EXPECT_EQ(LinearToUlaw(c.sample), c.ulaw) << c.sample;
    }

    // The buffer encoders agree with the single-sample functions and write half the bytes.
    std::vector<int16_t> all;
    // The counter is an int, since an int16_t could not pass 32767 to end such a loop. Steps of 7
    // give 9363 samples over both signs, the last being 32766.
    for (int s = -32768; s <= 32767; s += 7)
        all.push_back(static_cast<int16_t>(s));
    const auto bytes = Samples(all);
    std::vector<unsigned char> a(all.size()), u(all.size());
    // Starting at -1 means a count the encoder forgot to write cannot pass for a real one.
    int na = -1, nu = -1;
    EXPECT_EQ(G711AlawEncode(bytes.data(), a.data(), static_cast<int>(bytes.size()), &na), 1);
    EXPECT_EQ(G711UlawEncode(bytes.data(), u.data(), static_cast<int>(bytes.size()), &nu), 1);
    ASSERT_EQ(na, static_cast<int>(all.size()));
    ASSERT_EQ(nu, static_cast<int>(all.size()));
    for (size_t i = 0; i < all.size(); ++i) {
        ASSERT_EQ(a[i], LinearToAlaw(all[i]));
        ASSERT_EQ(u[i], LinearToUlaw(all[i]));
    }
    // Larger magnitudes never get a smaller code step (codes are monotonic once the
    // even-bit inversion of A-law is undone).
    int lastA = -1, lastU = 256;
    // The two codes run in opposite directions. A-law with the inversion undone rises from 0x80 at
    // 0 to 0xFF at 32767, while mu-law falls from 0xFF to 0x80. The starting values -1 and 256 lie
    // outside the byte range, so the first comparison holds for any code.
    for (int s = 0; s <= 32767; ++s) {
        const int ca = LinearToAlaw(static_cast<int16_t>(s)) ^ 0x55;
        const int cu = LinearToUlaw(static_cast<int16_t>(s));
        ASSERT_GE(ca, lastA) << s;
        ASSERT_LE(cu, lastU) << s;
        lastA = ca;
        lastU = cu;
    }
}

TEST(TalkFrame, CapturedBlocksBecomeFramesOfTheirType)
{
    // One buffer serves all the frames below, so it needs the full size that BuildFrame may fill.
    // Each check reads only what the latest call wrote.
    std::vector<uint8_t> frame(CTalkSession::kFrameBufferSize);
    // 960 bytes of type 2: 488 bytes, header 00 00 01 F0 0E 02 E0 01, then 480 A-law bytes.
    std::vector<int16_t> samples(480);
    // Signs alternate and magnitudes grow by 60, so both halves of the code table are used. The
    // last sample is -(479 * 60) = -28740, still within 16 bits.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>((i % 2 ? -1 : 1) * static_cast<int>(i) * 60);
    auto block = Samples(samples);
    ASSERT_EQ(CTalkSession::BuildFrame(TALK_AUDIO_G711A, 16, block.data(), 960, frame.data()), 488);
    // The last two bytes are the payload length, low byte first: E0 01 is 0x01E0, or 480.
    const uint8_t header[8] = {0x00, 0x00, 0x01, 0xF0, 0x0E, 0x02, 0xE0, 0x01};
    EXPECT_EQ(std::memcmp(frame.data(), header, 8), 0);
    for (size_t i = 0; i < samples.size(); ++i)
        ASSERT_EQ(frame[8 + i], LinearToAlaw(samples[i])) << i;

    // Type 4: mu-law, codec 10.
    ASSERT_EQ(CTalkSession::BuildFrame(TALK_AUDIO_G711U, 16, block.data(), 320, frame.data()), 8 + 160);
    EXPECT_EQ(frame[4], 10);
    // The first sample is 0, so this byte is 0xFF.
    EXPECT_EQ(frame[8], LinearToUlaw(samples[0]));

    // Types 0 and 1: bytes shifted by 128 into the frame; the captured block stays as it was.
    std::vector<char> pcm = {0, 1, -128, 127};
    const std::vector<char> before = pcm;
    // The length is the 8 header bytes plus one byte for each captured byte, as nothing is
    // compressed here. The shift turns -128 into 0 and 127 into 255.
    ASSERT_EQ(CTalkSession::BuildFrame(TALK_AUDIO_PCM8, 8, pcm.data(), 4, frame.data()), 12);
    EXPECT_EQ(frame[4], 7);
    EXPECT_EQ(frame[8], 128);
    EXPECT_EQ(frame[9], 129);
    EXPECT_EQ(frame[10], 0);
    EXPECT_EQ(frame[11], 255);
    EXPECT_EQ(pcm, before);
    // For these types the codec byte follows the sample width: 16 bits give 12, and 8 bits as well
    // as any unsupported width give 7.
    ASSERT_EQ(CTalkSession::BuildFrame(TALK_AUDIO_PCM8_B, 16, pcm.data(), 4, frame.data()), 12);
    EXPECT_EQ(frame[4], 12);
    ASSERT_EQ(CTalkSession::BuildFrame(TALK_AUDIO_PCM8, 24, pcm.data(), 4, frame.data()), 12);
    EXPECT_EQ(frame[4], 7);  // neither 8 nor 16 bits

    // Type 3 and unknown types: an empty frame.
    EXPECT_EQ(CTalkSession::BuildFrame(TALK_AUDIO_EMPTY, 16, block.data(), 320, frame.data()), 8);
    EXPECT_EQ(CTalkSession::BuildFrame(9, 16, block.data(), 320, frame.data()), 8);
    // The low byte of the payload length, which has to agree with a frame that is header only.
    EXPECT_EQ(frame[6], 0);

    // A block larger than the frame buffer is cut, never written past it.
    std::vector<char> huge(20000, 5);
    // The uncut frame would take 20008 bytes. The A-law one below halves its input and would take
    // 10008, so it is cut only as long as kFrameBufferSize stays below that.
    EXPECT_EQ(CTalkSession::BuildFrame(TALK_AUDIO_PCM8, 8, huge.data(), 20000, frame.data()),
              CTalkSession::kFrameBufferSize);
    EXPECT_EQ(CTalkSession::BuildFrame(TALK_AUDIO_G711A, 16, huge.data(), 20000, frame.data()),
              CTalkSession::kFrameBufferSize);

    // Block sizes and ports by type.
    EXPECT_EQ(CTalkSession::BlockBytesOf(0), 1024);
    EXPECT_EQ(CTalkSession::BlockBytesOf(2), 960);
    EXPECT_EQ(CTalkSession::BlockBytesOf(3), 320);
    EXPECT_EQ(CTalkSession::BlockBytesOf(4), 320);
    // An unknown type gets the same block size as type 0.
    EXPECT_EQ(CTalkSession::BlockBytesOf(7), 1024);
    EXPECT_EQ(CTalkSession::AudioPortOf(0), 100);
    EXPECT_EQ(CTalkSession::AudioPortOf(2), 99);
}

// Records every call; the capture callback is kept so the test plays the microphone.
class RecordingTalkServices : public ITalkServices {
public:
    // The comma operator records the call and then yields the flag. The other one-line overrides
    // work the same way.
    bool HasAdapter(int factory) override { return Log("adapter", factory), adapterLoaded; }
    int StartTalk(int factory, int, const void* format, TalkDataCallback fn, void* user) override
    {
        // Log takes the mutex itself and std::mutex is not recursive, so it has to run before the
        // lock below. Swapping the two lines would deadlock.
        Log("start", factory);
        std::lock_guard l(m);
        if (format)
            std::memcpy(&lastFormat, format, sizeof lastFormat);
        // Kept with its user pointer so that a test can play the device's side and hand audio to
        // the module.
        talkFn = fn;
        talkUser = user;
        return startHandle;
    }
    int SendTalkData(int factory, int handle, const char* data, int length) override
    {
        Log("send", factory);
        std::lock_guard l(m);
        // The bytes are copied because the buffer belongs to the caller, which may reuse it for
        // the next block.
        sent.emplace_back(data, data + length);
        sentHandle = handle;
        return 1;
    }
    bool StopTalk(int factory, int) override { return Log("stoptalk", factory), true; }
    bool OpenAudioRecord(int factory, CaptureCallback fn, int bits, int rate, int blockBytes, void* user) override
    {
        Log("capture", factory);
        std::lock_guard l(m);
        captureFn = fn;
        captureUser = user;
        // Kept in the order bits, rate, block bytes, which the comparison in the tests relies on.
        captureArgs = {bits, rate, blockBytes};
        return captureOk;
    }
    bool CloseAudioRecord(int factory) override
    {
        Log("closecapture", factory);
        std::lock_guard l(m);
        // With the callback gone Capture does nothing, which is how a test sees that late blocks
        // are no longer sent.
        captureFn = nullptr;
        return true;
    }
    bool OpenAudioPort(int factory, int port) override { return Log("port", factory, port), portOk; }
    bool CloseAudioPort(int factory, int port) override { return Log("closeport", factory, port), true; }
    bool InputAudio(int factory, int port, const char*, int length) override
    {
        Log("input", factory, port);
        std::lock_guard l(m);
        inputBytes += length;
        return true;
    }

    // Plays one captured block as the play library's capture thread would.
    void Capture(const std::vector<char>& block)
    {
        CaptureCallback fn;
        void* user;
        {
            // The lock covers only the copying of the pointers. The callback leads back into
            // SendTalkData, which takes the same mutex, so calling it with the lock held would
            // deadlock.
            std::lock_guard l(m);
            fn = captureFn;
            user = captureUser;
        }
        if (fn)
            fn(block.data(), static_cast<int32_t>(block.size()), user);
    }
    int Count(const std::string& what) const
    {
        std::lock_guard l(m);
        int n = 0;
        for (const auto& c : calls)
            n += c.what == what;
        return n;
    }
    struct Call {
        std::string what;
        int factory;
        int port;
    };
    // Returns a copy, so a caller can walk the list without the lock while other threads go on
    // recording.
    std::vector<Call> Calls() const
    {
        std::lock_guard l(m);
        return calls;
    }

    // The switches a test turns off to make one step of a talk start fail.
    bool adapterLoaded = true, captureOk = true, portOk = true;
    // The handle StartTalk answers with. The module takes 0 as a failed start.
    int startHandle = 77;

    // Mutable because Count and Calls are const and still have to lock. Module code can call the
    // services from other threads than the test's.
    mutable std::mutex m;
    std::vector<Call> calls;
    CaptureCallback captureFn = nullptr;
    void* captureUser = nullptr;
    std::vector<int> captureArgs;
    TalkDataCallback talkFn = nullptr;
    void* talkUser = nullptr;
    TALK_FORMAT_INFO lastFormat{};
    std::vector<std::vector<char>> sent;
    int sentHandle = 0;
    int inputBytes = 0;

private:
    // A port of -1 marks calls that have none.
    void Log(const char* what, int factory, int port = -1)
    {
        std::lock_guard l(m);
        calls.push_back({what, factory, port});
    }
};

// Runs the talk module inside a test shell with a real store, while the services only record.
// Commands travel through the router as in the program, so the checks cover the answers as well as
// the calls that reach the services.
class TalkModuleTest : public ::testing::Test {
protected:
    static constexpr int kFactory = 3;

    void SetUp() override
    {
        ASSERT_TRUE(m_root.Open());
        m_store = m_root.Store();
        // Installed before the shell is built, so the modules find these services from the start.
        // TearDown goes the opposite way: the shell and its modules end first, and only then are
        // the services removed.
        ITalkServices::Install(&m_services);
        m_shell = std::make_unique<CTestShell>();
    }
    void TearDown() override
    {
        m_shell.reset();
        ITalkServices::Install(nullptr);
        m_root.Close();
    }

    int AddDevice(const char* name, bool loggedIn = true, bool withFormat = true)
    {
        const int id = AddTestDevice(TestDevice(name, "127.0.0." + std::to_string(++m_devices))
                                         .Port(0)
                                         .Channels(0)
                                         .Type(0)
                                         .Factory(kFactory)
                                         .User("")
                                         .LoginHandle(5));
        // State 2 is what a start requires of the device; without it the answer is -3.
        if (loggedIn)
            m_store->SetDeviceState(id, 2);
        if (withFormat) {
            TALK_FORMAT_LIST list{};
            list.count = 1;
            // The format a start hands on: 16 and 8000 come back in the capture arguments, and the
            // whole record goes to StartTalk.
            list.formats[0] = TALK_FORMAT_INFO{2, 16, 8000, 0};
            m_store->SetTalkFormats(id, &list);
        }
        return id;
    }
    // Requests return the module's result. Notices have no reply, so the function waits until the
    // shell has settled and returns 0, which says nothing about the outcome; tests check
    // TalkingDevice and the recorded calls instead.
    int Send(int command, int device, int kind = MSG_KIND_REQUEST, int type = TALK_AUDIO_G711A)
    {
        PROCESS_MSG m = PROCESS_MSG::Make(command, kind);
        m.Set(MsgTalk::DeviceId, device);
        m.Set(MsgTalk::TalkType, type);
        m_shell->SendCommand(m);
        if (kind != MSG_KIND_REQUEST) {
            EXPECT_TRUE(m_shell->Settle(30000));
            return 0;
        }
        auto reply = m_shell->WaitForReply(m.id, 30000);
        EXPECT_TRUE(reply);
        // -999 is none of the results the tests expect, so a missing reply cannot be mistaken for
        // an answer.
        return reply ? reply->reply.result : -999;
    }
    CDevTalkMdl& Talk() { return *dynamic_cast<CDevTalkMdl*>(m_shell->Router().Module(MODULE_TALK)); }

    TestStore m_root;
    CDataManager* m_store = nullptr;
    RecordingTalkServices m_services;
    std::unique_ptr<CTestShell> m_shell;
    int m_devices = 0;
};

TEST_F(TalkModuleTest, OneTalkAtATimeAndOnlyItsDeviceStopsIt)
{
    const int a = AddDevice("a");
    const int b = AddDevice("b");
    EXPECT_EQ(Send(CMD_TALK_START, 999), -1);  // not in the store
    ASSERT_EQ(Send(CMD_TALK_START, a), 0);
    EXPECT_EQ(Talk().TalkingDevice(), a);
    // Width and rate are those of the device's format, while 960 is the block size of the
    // requested type 2.
    EXPECT_EQ(m_services.captureArgs, (std::vector<int>{16, 8000, 960}));
    EXPECT_EQ(m_services.lastFormat.sampleRate, 8000);
    // The device side starts last, when capture and sound port are already open.
    EXPECT_EQ(m_services.Calls().back().what, "start");

    // -2 means a talk is running, and the device that is already talking gets it too.
    EXPECT_EQ(Send(CMD_TALK_START, a), -2);
    EXPECT_EQ(Send(CMD_TALK_START, b), -2);
    EXPECT_EQ(Send(CMD_TALK_STOP, b), -1);  // another device: the talk goes on
    Send(CMD_TALK_DEVICE_GONE, b, MSG_KIND_NOTICE);
    EXPECT_EQ(Talk().TalkingDevice(), a);
    EXPECT_EQ(m_services.Count("stoptalk"), 0);

    // A captured block goes out as a frame while the talk runs; the device's audio plays on 99.
    std::vector<char> block(960, 0);
    m_services.Capture(block);
    {
        // The lock has its own scope because the audio callback below ends in InputAudio, which
        // takes the same mutex.
        std::lock_guard l(m_services.m);
        ASSERT_EQ(m_services.sent.size(), 1u);
        EXPECT_EQ(m_services.sent[0].size(), 488u);
        // The first byte after the 8 header bytes. The block is silence, and sample 0 encodes to
        // 0xD5.
        EXPECT_EQ(static_cast<uint8_t>(m_services.sent[0][8]), 0xD5);
        EXPECT_EQ(m_services.sentHandle, 77);
    }
    char audio[160] = {};
    m_services.talkFn(77, audio, sizeof audio, 0, m_services.talkUser);
    m_services.talkFn(78, audio, sizeof audio, 0, m_services.talkUser);  // not this talk's handle
    // 160 and not 320: the block that came with handle 78 was dropped.
    EXPECT_EQ(m_services.inputBytes, 160);

    Send(CMD_TALK_DEVICE_GONE, a, MSG_KIND_NOTICE);
    // 0 stands for no talk. The notice named the talking device this time, so it ends the talk and
    // closes capture, port and device side once each.
    EXPECT_EQ(Talk().TalkingDevice(), 0);
    EXPECT_EQ(m_services.Count("closecapture"), 1);
    EXPECT_EQ(m_services.Count("closeport"), 1);
    EXPECT_EQ(m_services.Count("stoptalk"), 1);

    // Stop without a talk answers 0, as a request and as a notice.
    EXPECT_EQ(Send(CMD_TALK_STOP, b), 0);
    Send(CMD_TALK_STOP, b, MSG_KIND_NOTICE);
    // The earlier talk left nothing behind that blocks a new one, and a stop notice ends it just
    // as a request would.
    ASSERT_EQ(Send(CMD_TALK_START, b), 0);
    Send(CMD_TALK_STOP, b, MSG_KIND_NOTICE);
    EXPECT_EQ(Talk().TalkingDevice(), 0);
}

TEST_F(TalkModuleTest, FailedStartsLeaveNothingOpen)
{
    const int offline = AddDevice("offline", false);
    const int mute = AddDevice("mute", true, false);
    const int ok = AddDevice("ok");
    EXPECT_EQ(Send(CMD_TALK_START, offline), -3);
    EXPECT_EQ(Send(CMD_TALK_START, mute), -3);  // empty talk format list
    // Both devices are turned down before any service is opened, so there is nothing to undo.
    EXPECT_EQ(m_services.Count("capture"), 0);

    m_services.portOk = false;
    // The port is tried after the capture is open, so the failure has to close the capture again.
    // The port itself never opened and is not closed.
    EXPECT_EQ(Send(CMD_TALK_START, ok), -3);
    EXPECT_EQ(m_services.Count("capture"), 1);
    EXPECT_EQ(m_services.Count("closecapture"), 1);
    m_services.portOk = true;
    m_services.startHandle = 0;
    // This time capture and port are both open when StartTalk answers 0. That makes two closed
    // captures so far but only one closed port.
    EXPECT_EQ(Send(CMD_TALK_START, ok), -3);
    EXPECT_EQ(m_services.Count("closecapture"), 2);
    EXPECT_EQ(m_services.Count("closeport"), 1);
    m_services.captureOk = false;
    EXPECT_EQ(Send(CMD_TALK_START, ok), -3);
    // The two attempts are those of the earlier failures.
    EXPECT_EQ(m_services.Count("port"), 2);  // no port after a failed capture
    m_services.adapterLoaded = false;
    // The other switches are back to normal, so the missing adapter alone explains the -3.
    m_services.captureOk = true;
    m_services.startHandle = 77;
    EXPECT_EQ(Send(CMD_TALK_START, ok), -3);
    EXPECT_EQ(Talk().TalkingDevice(), 0);
}

TEST_F(TalkModuleTest, StoppingTheTalkOfADeletedDeviceStillClosesEverything)
{
    const int a = AddDevice("a");
    ASSERT_EQ(Send(CMD_TALK_START, a), 0);
    m_store->DeleteDevice(a);
    // The device can no longer be looked up in the store, yet the stop succeeds because the
    // running talk carries what it needs.
    EXPECT_EQ(Send(CMD_TALK_STOP, a), 0);
    // Closed on the deleted device's factory, from the record copied at start.
    for (const char* what : {"closecapture", "closeport", "stoptalk"}) {
        EXPECT_EQ(m_services.Count(what), 1) << what;
        // Checking the factory as well as the count matters: closing on a different factory would
        // leave the real capture, port and talk open.
        for (const auto& c : m_services.Calls())
            if (c.what == what) {
                EXPECT_EQ(c.factory, kFactory) << what;
            }
    }
    // The capture callback is gone: a late block sends nothing.
    m_services.Capture(std::vector<char>(960, 0));
    std::lock_guard l(m_services.m);
    EXPECT_TRUE(m_services.sent.empty());
}

TEST(AudioCollection, BlocksWrittenIntoTheDeviceReachTheCallbackAndNoDeviceMeansNoOpen)
{
    struct Sink {
        int blocks = 0;
        int bytes = 0;
    } sink;
    // A lambda without captures converts to the plain function pointer the callback type needs, so
    // the sink has to travel through the user argument.
    auto callback = [](const char*, int32_t length, void* user) {
        auto* s = static_cast<Sink*>(user);
        s->blocks++;
        s->bytes += length;
    };
    QMyIODevice device;
    ASSERT_TRUE(device.open(QIODevice::ReadWrite | QIODevice::Truncate));
    device.SetCallback(callback, &sink);
    const char data[640] = {};
    EXPECT_EQ(device.write(data, sizeof data), 640);
    char back[16];
    // Nothing is stored for reading back: written bytes go straight to the callback.
    EXPECT_EQ(device.read(back, sizeof back), 0);
    device.SetCallback(nullptr, nullptr);
    // Without a callback the write still reports all 640 bytes as taken, and the sink stays at one
    // block.
    EXPECT_EQ(device.write(data, sizeof data), 640);
    EXPECT_EQ(sink.blocks, 1);
    EXPECT_EQ(sink.bytes, 640);

    // The test machine has no microphone: open reports it and leaves nothing open; on the GUI
    // thread the call runs directly instead of waiting for itself.
    CAudioCollection* capture = CAudioCollection::Instance();
    // The result is kept rather than expected to be false, so the checks below also hold on a
    // machine with a microphone. Closing answers true only if something was open.
    const bool opened = capture->OpenAudioRecord(callback, 16, 8000, 960, 0, &sink);
    EXPECT_EQ(capture->IsOpen(), opened);
    EXPECT_EQ(capture->CloseAudioRecord(), opened);
    EXPECT_FALSE(capture->IsOpen());
}

#ifdef ORVANE_ENGINE_E2E
// The adapter side is the real one (Qarnsdk from the run tree against devsim); the microphone
// and the sound port are played by the test.
class RegistryTalkServices : public RecordingTalkServices {
public:
    explicit RegistryTalkServices(CSdkManager& registry) : m_registry(registry) {}
    bool HasAdapter(int factory) override { return m_registry.GetNetSdk(factory) != nullptr; }
    // Records the call, then starts the talk on the real adapter. The handle returned is the
    // adapter's; the base class's fixed one is ignored. HasAdapter must have answered true first,
    // as the adapter pointer is used unchecked.
    int StartTalk(int factory, int login, const void* format, TalkDataCallback fn, void* user) override
    {
        RecordingTalkServices::StartTalk(factory, login, format, fn, user);
        return m_registry.GetNetSdk(factory)->StartTalk(login, format, fn, user);
    }
    // Goes to the adapter without recording, so sent stays empty here and the test reads the
    // blocks from the simulator instead.
    int SendTalkData(int factory, int handle, const char* data, int length) override
    {
        return m_registry.GetNetSdk(factory)->SendTalkData(handle, data, length);
    }
    bool StopTalk(int factory, int handle) override
    {
        RecordingTalkServices::StopTalk(factory, handle);
        return m_registry.GetNetSdk(factory)->StopTalk(handle, 0);
    }

private:
    // Only a reference: the registry has to outlive these services.
    CSdkManager& m_registry;
};

class TalkDevsimTest : public DevsimFixture {};

TEST_F(TalkDevsimTest, CapturedBlocksReachTheDeviceAsAlawFramesAndItsAudioIsPlayed)
{
    RegistryTalkServices services(*m_registry);
    // The services are a local object and the installed pointer does not own it, so it is taken
    // out again at the end of the test before the object goes away.
    ITalkServices::Install(&services);
    const int id = AddDevice("dvr1");
    // A start needs a device that is logged in, and here the login is a real one against the
    // simulator.
    ASSERT_EQ(Request(CMD_LOGIN_DEVICE, id)->reply.result, 0);

    PROCESS_MSG start = PROCESS_MSG::Make(CMD_TALK_START, MSG_KIND_REQUEST);
    start.Set(MsgTalk::DeviceId, id);
    start.Set(MsgTalk::TalkType, TALK_AUDIO_G711A);
    auto reply = Send(start);
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->reply.result, 0);

    std::vector<int16_t> samples(480);
    // A ramp from -15000 to 479 * 64 - 15000 = 15656, so both signs occur and a swapped or shifted
    // sample shows up.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(static_cast<int>(i) * 64 - 15000);
    const auto block = Samples(samples);
    for (int i = 0; i < 3; ++i)
        services.Capture(block);
    auto device = m_simulator->Device("dvr1");
    ASSERT_TRUE(device);
    // Blocks and device audio arrive on their own schedule, so the test waits for both before it
    // looks. The checks below decide the outcome, not the wait.
    testwait::PollUntil([&] { return device->TalkBlockCount() >= 3 && services.inputBytes != 0; });
    const auto blocks = device->TalkBlocks();
    // Exactly three: none was lost and none was sent twice.
    ASSERT_EQ(blocks.size(), 3u);
    for (const auto& b : blocks) {
        ASSERT_EQ(b.size(), 488u);
        const uint8_t header[8] = {0x00, 0x00, 0x01, 0xF0, 0x0E, 0x02, 0xE0, 0x01};
        EXPECT_EQ(std::memcmp(b.data(), header, 8), 0);
        for (size_t i = 0; i < samples.size(); ++i)
            ASSERT_EQ(b[8 + i], LinearToAlaw(samples[i])) << i;
    }
    EXPECT_GT(services.inputBytes, 0);  // the device's own audio reached the sound port
    // Only the calls that played audio matter here, and each has to name 99, the sound port of
    // type 2.
    for (const auto& c : services.Calls())
        if (c.what == "input") {
            EXPECT_EQ(c.port, 99);
        }

    PROCESS_MSG stop = PROCESS_MSG::Make(CMD_TALK_STOP, MSG_KIND_REQUEST);
    stop.Set(MsgTalk::DeviceId, id);
    reply = Send(stop);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->reply.result, 0);
    // The reply to the stop comes after the device side was closed, so the call is already
    // recorded when this line runs.
    EXPECT_EQ(services.Count("stoptalk"), 1);
    ITalkServices::Install(nullptr);
}
#endif

}  // namespace
