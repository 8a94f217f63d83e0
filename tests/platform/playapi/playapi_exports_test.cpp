// The shared library as the client sees it: loaded at run time, every function found by name.
#include "PictureCollector.h"
#include "TestStreamEncoder.h"

#include "platform/loader/CDynamicLibrary.h"
#include "platform/playapi/playapi.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/log.h>
#include <libavutil/version.h>
}

#include <atomic>
#include <filesystem>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using testing_playapi::PictureCollector;
using testing_playapi::StreamSpec;

// gtest builds a fresh fixture for each test, so every test opens the library itself and starts
// with a collector of its own. The functions are called only through pointers looked up by name,
// as a client that loads the library would call them.
class PlayApiLibraryTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps gtest from running the test body, so the tests need not check
    // again that the library opened.
    void SetUp() override { ASSERT_TRUE(library.Open(PLAYAPI_LIBRARY_PATH)) << library.LastError(); }

    // Fn is a plain function type, such as decltype gives for a declared function, and the pointer
    // is added here.
    template <typename Fn>
    Fn* Get(const char* name)
    {
        return library.Resolve<Fn*>(name);
    }

    CDynamicLibrary library;
    PictureCollector collector;
};

// One name gives both the type, taken from the header's declaration, and the text to look up, so
// the two cannot drift apart. decltype does not evaluate its operand, so this makes no link-time
// reference to the function.
#define PLAYAPI_FN(name) Get<decltype(name)>(#name)

TEST_F(PlayApiLibraryTest, ExportsEveryFunctionTheClientLooksUp)
{
    // Written out as text instead of through PLAYAPI_FN, so that renaming a function in the header
    // does not silently rename what is looked up. The spelling "Forhead" is part of the exported
    // name and must stay.
    const char* names[] = {
        "PlayApi_OpenStreamEx", "PlayApi_OpenStream", "PlayApi_SetStreamOpenMode", "PlayApi_SetDisplayBuf",
        "PlayApi_CloseStream", "PlayApi_OpenFileEx", "PlayApi_CloseFile", "PlayApi_StartPlay",
        "PlayApi_StopPlay", "PlayApi_PlayFast", "PlayApi_PlaySlow", "PlayApi_PlayPause",
        "PlayApi_PlayOneByOneForhead", "PlayApi_PlayOneByOneBack", "PlayApi_GetPlayPos", "PlayApi_SetPlayPos",
        "PlayApi_PlaySound", "PlayApi_StopSoundShare", "PlayApi_StopSound", "PlayApi_InputData",
        "PlayApi_OpenAudioRecord", "PlayApi_CloseAudioRecord", "PlayApi_CatchPic", "PlayApi_SetColor",
        "PlayApi_GetColor", "PlayApi_SetVolume", "PlayApi_GetVolume", "PlayApi_GetBufferValue",
        "PlayApi_GetSourceBufferRemain", "PlayApi_ResetBuffer", "PlayApi_ResetSourceBuffer",
        "PlayApi_RefreshPlay", "PlayApi_QueryInfo", "PlayApi_StartDataRecord", "PlayApi_StopDataRecord",
        "PlayApi_SetFileEndCallBack", "PlayApi_SetParam", "PlayApi_SetNeedDecodePasswordCallbackFun",
        "PlayApi_SetDecodePlanesCallback",
    };
    // EXPECT lets the loop go on, so one run names all the missing functions.
    for (const char* name : names) {
        EXPECT_NE(library.Symbol(name), nullptr) << name;
    }
    // Nothing of the library's insides is visible.
    EXPECT_EQ(library.Symbol("_ZN7playapi9PortTable8InstanceEv"), nullptr);
}

TEST_F(PlayApiLibraryTest, StreamDecodesThroughTheExportsAndCatchPicWritesBothFormats)
{
    const StreamSpec spec{320, 240, 25, 10, framing::kVideoCodecH264};
    const auto pictures = testing_playapi::EncodePictures(spec, 12);
    const auto bytes = testing_playapi::FrameStream(spec, pictures);
    const int port = 11;
    // The picture kind here is 1; the test of bad arguments below shows 2 being refused. The
    // collector travels as the user pointer, because the callback is a plain function.
    ASSERT_TRUE(PLAYAPI_FN(PlayApi_OpenStreamEx)(port, 7680000, 0, &PictureCollector::OnPicture, 1, &collector));
    ASSERT_TRUE(PLAYAPI_FN(PlayApi_StartPlay)(port, 0));
    ASSERT_TRUE(PLAYAPI_FN(PlayApi_InputData)(port, reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<int32_t>(bytes.size())));
    // Decoding runs on the port's own thread. Waiting for all 12 pictures makes sure there is one
    // to catch and a frame time to ask for.
    ASSERT_TRUE(collector.WaitForPictures(12));

    QTemporaryDir dir;
    struct Case {
        int type;
        const char* name;
        const char* format;
    };
    // Type 0 must give a JPEG and type 1 a BMP. The last case has a type that is neither and a
    // name without a suffix, and still expects a BMP, so such a type is not an error.
    for (const Case& c : {Case{0, "snap.jpg", "JPG"}, Case{1, "snap.bmp", "BMP"}, Case{5, "snap", "BMP"}}) {
        const std::string path = dir.filePath(c.name).toStdString();
        ASSERT_TRUE(PLAYAPI_FN(PlayApi_CatchPic)(port, path.c_str(), c.type)) << c.name;
        QImage image;
        ASSERT_TRUE(image.load(QString::fromStdString(path), c.format)) << c.name;
        EXPECT_EQ(image.width(), spec.width);
        EXPECT_EQ(image.height(), spec.height);
    }

    // Six values of 4 bytes each make the 24 bytes that must be reported as written.
    int32_t frameTime[6] = {};
    int32_t written = 0;
    ASSERT_TRUE(PLAYAPI_FN(PlayApi_QueryInfo)(port, PLAYAPI_QUERY_FRAME_TIME, reinterpret_cast<char*>(frameTime),
                                              sizeof frameTime, &written));
    EXPECT_EQ(written, 24);
    EXPECT_EQ(frameTime[0], 2024);
    EXPECT_EQ(frameTime[1], 5);
    EXPECT_EQ(frameTime[2], 6);

    EXPECT_TRUE(PLAYAPI_FN(PlayApi_StopPlay)(port));
    EXPECT_TRUE(PLAYAPI_FN(PlayApi_CloseStream)(port));
    // The same call worked while the port was open, so the last picture must not outlive the
    // close.
    EXPECT_FALSE(PLAYAPI_FN(PlayApi_CatchPic)(port, dir.filePath("after.bmp").toStdString().c_str(), 1))
        << "a closed port has no picture";
}

TEST_F(PlayApiLibraryTest, PathsLongerThanTheLimitAreRefusedNotCut)
{
    QTemporaryDir dir;
    const std::string base = dir.path().toStdString() + "/";
    // Fills the name up so that the whole path is exactly at the limit: a folder part of 20
    // characters gets PLAYAPI_MAX_PATH - 20 letters. The subtraction is unsigned, so the folder
    // part must be shorter than the limit.
    const std::string fits = base + std::string(PLAYAPI_MAX_PATH - base.size(), 'a');
    // One character more than fits. Cutting this path at the limit would give exactly the path in
    // fits, which is how a cut would show.
    const std::string tooLong = fits + "b";
    ASSERT_EQ(fits.size(), static_cast<size_t>(PLAYAPI_MAX_PATH));
    const int port = 12;
    ASSERT_TRUE(PLAYAPI_FN(PlayApi_OpenStream)(port, nullptr, 0, 1024000));
    // The refusals come before the recording that succeeds, because that one creates the file
    // whose absence is checked here.
    EXPECT_FALSE(PLAYAPI_FN(PlayApi_StartDataRecord)(port, tooLong.c_str(), 0));
    EXPECT_FALSE(std::filesystem::exists(tooLong));
    EXPECT_FALSE(std::filesystem::exists(fits)) << "the cut path must not be created either";
    EXPECT_FALSE(PLAYAPI_FN(PlayApi_CatchPic)(port, tooLong.c_str(), 1));
    EXPECT_FALSE(PLAYAPI_FN(PlayApi_OpenFileEx)(port + 1, tooLong.c_str(), nullptr, nullptr, nullptr));
    // A path of exactly PLAYAPI_MAX_PATH characters is accepted, so the limit does not count the
    // terminating null.
    EXPECT_TRUE(PLAYAPI_FN(PlayApi_StartDataRecord)(port, fits.c_str(), 0));
    EXPECT_TRUE(std::filesystem::exists(fits));
    EXPECT_TRUE(PLAYAPI_FN(PlayApi_StopDataRecord)(port));
    EXPECT_TRUE(PLAYAPI_FN(PlayApi_CloseStream)(port));
}

TEST_F(PlayApiLibraryTest, BadPortsAndArgumentsFailWithoutHarm)
{
    auto open = PLAYAPI_FN(PlayApi_OpenStreamEx);
    EXPECT_FALSE(open(-1, 7680000, 0, nullptr, 1, nullptr));
    // PLAYAPI_MAX_PORTS is itself refused as a port number.
    EXPECT_FALSE(open(PLAYAPI_MAX_PORTS, 7680000, 0, nullptr, 1, nullptr));
    EXPECT_FALSE(open(13, 7680000, 0, nullptr, 2, nullptr)) << "only YUV 4:2:0 pictures";
    EXPECT_FALSE(PLAYAPI_FN(PlayApi_InputData)(13, nullptr, 10));
    EXPECT_FALSE(PLAYAPI_FN(PlayApi_InputData)(13, "x", -1));
    // These two return the value itself and have no separate way to report failure, so a port with
    // nothing open answers 0.
    EXPECT_EQ(PLAYAPI_FN(PlayApi_GetVolume)(999), 0);
    EXPECT_FLOAT_EQ(PLAYAPI_FN(PlayApi_GetPlayPos)(999), 0.0F);
    EXPECT_FALSE(PLAYAPI_FN(PlayApi_SetParam)(13, PLAYAPI_PARAM_DECODE, nullptr));
    // The text is real memory, so the refusal cannot come from a null pointer as it may in the
    // call before.
    EXPECT_FALSE(PLAYAPI_FN(PlayApi_SetParam)(13, 99, "xxxxxxxx"));
    PlayApi_DisplayModeParam mode{2, 0};
    // Nothing is open on port 13, so the display mode can be set ahead of an open. Mode 2 is
    // accepted and 3 is not.
    EXPECT_TRUE(PLAYAPI_FN(PlayApi_SetParam)(13, PLAYAPI_PARAM_DISPLAY_MODE, &mode));
    mode.mode = 3;
    EXPECT_FALSE(PLAYAPI_FN(PlayApi_SetParam)(13, PLAYAPI_PARAM_DISPLAY_MODE, &mode));
    int32_t b = 0;
    // One null among the four outputs must make the call fail instead of being written through.
    EXPECT_FALSE(PLAYAPI_FN(PlayApi_GetColor)(13, 0, &b, &b, &b, nullptr));
    EXPECT_FALSE(PLAYAPI_FN(PlayApi_QueryInfo)(13, 2, reinterpret_cast<char*>(&b), 4, nullptr));
}

TEST_F(PlayApiLibraryTest, SoundPortOpensAndPlaysSilentlyWithoutAnAudioDevice)
{
    // The talk module's sequence for the device's audio; G.711 frames then go in through InputData.
    const int port = 99;
    ASSERT_TRUE(PLAYAPI_FN(PlayApi_OpenStream)(port, nullptr, 0, 1024000));
    ASSERT_TRUE(PLAYAPI_FN(PlayApi_SetStreamOpenMode)(port, 0));
    ASSERT_TRUE(PLAYAPI_FN(PlayApi_SetDisplayBuf)(port, 6));
    ASSERT_TRUE(PLAYAPI_FN(PlayApi_StartPlay)(port, 0));
    ASSERT_TRUE(PLAYAPI_FN(PlayApi_PlaySound)(port));
    ASSERT_TRUE(PLAYAPI_FN(PlayApi_SetVolume)(port, 40000));
    // 40000 is 0x9C40 and fits the low 16 bits, the half compared here; whatever the upper half
    // holds is left out.
    EXPECT_EQ(PLAYAPI_FN(PlayApi_GetVolume)(port) & 0xFFFF, 40000);
    // The last value is neither of the two named codecs. Its frame must be taken like the others,
    // so one unknown audio frame does not make feeding the port fail.
    for (uint8_t codec : {framing::kAudioCodecAlaw, framing::kAudioCodecMulaw, uint8_t{0x77}}) {
        const auto frame = testing_playapi::FrameAudio(codec, std::vector<uint8_t>(480, 0xD5));
        EXPECT_TRUE(PLAYAPI_FN(PlayApi_InputData)(port, reinterpret_cast<const char*>(frame.data()),
                                                  static_cast<int32_t>(frame.size())));
    }
    // Takes no port, unlike PlaySound.
    EXPECT_TRUE(PLAYAPI_FN(PlayApi_StopSound)());
    EXPECT_TRUE(PLAYAPI_FN(PlayApi_StopPlay)(port));
    EXPECT_TRUE(PLAYAPI_FN(PlayApi_CloseStream)(port));
    EXPECT_FALSE(PLAYAPI_FN(PlayApi_PlaySound)(port)) << "nothing open on the port";
}

TEST_F(PlayApiLibraryTest, MicrophoneCaptureOpensOnlyWithAValidFormat)
{
    auto open = PLAYAPI_FN(PlayApi_OpenAudioRecord);
    // The plus turns the lambda, which captures nothing, into a plain function pointer.
    auto cb = +[](const char*, int32_t, void*) {};
    // Each refused call differs in one argument from the one tried below: no callback, 12 instead
    // of 16, 1 instead of 0.
    EXPECT_FALSE(open(nullptr, 16, 8000, 960, 0, nullptr));
    EXPECT_FALSE(open(cb, 12, 8000, 960, 0, nullptr));
    EXPECT_FALSE(open(cb, 16, 8000, 960, 1, nullptr));
    // On a machine with a microphone the open succeeds and closes again; without one it fails.
    if (open(cb, 16, 8000, 960, 0, nullptr)) {
        EXPECT_FALSE(open(cb, 16, 8000, 960, 0, nullptr)) << "one capture at a time";
        EXPECT_TRUE(PLAYAPI_FN(PlayApi_CloseAudioRecord)());
    }
    // Nothing is open here on either path: the capture was closed above or never opened.
    EXPECT_FALSE(PLAYAPI_FN(PlayApi_CloseAudioRecord)()) << "nothing open";
}

// libavutil stays in the process when the library goes (this program links it, as the program and
// the device simulator do) and calls the printer the library gave it without a lock: a message it
// is writing while the library is unloaded must still end whole, and reach the log.
namespace held {
std::promise<void>* inside = nullptr;
std::shared_future<void> resume;
// Only the first call signals and waits. A second set_value on the same promise would throw.
std::atomic<bool> first{true};
std::mutex linesMutex;
std::vector<std::string> lines;

// libavutil asks for this name while it formats the line, so blocking here holds the message open
// inside the printer.
const char* ItemName(void*)
{
    if (first.exchange(false)) {
        inside->set_value();
        resume.wait();
    }
    return "held";
}

// Qt may call the handler from any thread, hence the lock. The null check comes first because a
// std::string cannot be built from null.
void KeepCodecLines(QtMsgType, const QMessageLogContext& context, const QString& text)
{
    if (context.category != nullptr && std::string(context.category) == "orvane.playapi.codec") {
        std::lock_guard lock(linesMutex);
        lines.push_back(text.toStdString());
    }
}
}  // namespace held

TEST_F(PlayApiLibraryTest, ACodecMessageBeingWrittenWhenTheLibraryIsUnloadedEndsWholeInTheLog)
{
    // The library takes libavcodec's messages over with its first decoder.
    const StreamSpec spec{160, 120, 25, 5, framing::kVideoCodecH264};
    const auto bytes = testing_playapi::FrameStream(spec, testing_playapi::EncodePictures(spec, 2));
    const int port = 14;
    ASSERT_TRUE(PLAYAPI_FN(PlayApi_OpenStreamEx)(port, 7680000, 0, &PictureCollector::OnPicture, 1, &collector));
    ASSERT_TRUE(PLAYAPI_FN(PlayApi_StartPlay)(port, 0));
    ASSERT_TRUE(PLAYAPI_FN(PlayApi_InputData)(port, reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<int32_t>(bytes.size())));
    // One picture is enough to show that a decoder was made.
    ASSERT_TRUE(collector.WaitForPictures(1));
    EXPECT_TRUE(PLAYAPI_FN(PlayApi_StopPlay)(port));
    EXPECT_TRUE(PLAYAPI_FN(PlayApi_CloseStream)(port));

    std::promise<void> inside;
    std::promise<void> resume;
    held::inside = &inside;
    held::resume = resume.get_future().share();
    held::first = true;
    AVClass heldClass{};
    heldClass.class_name = "held";
    heldClass.item_name = &held::ItemName;
    heldClass.version = LIBAVUTIL_VERSION_INT;
    // av_log expects a context whose first member is a pointer to its AVClass.
    struct {
        const AVClass* avClass;
    } context{&heldClass};
    // The handler and the log level belong to the whole process, so both are kept here and put
    // back at the end.
    const QtMessageHandler previous = qInstallMessageHandler(&held::KeepCodecLines);
    const int level = av_log_get_level();
    av_log_set_level(AV_LOG_ERROR);

    // The message stops inside the printer, naming its context, until the library is gone.
    std::thread writer([&context] { av_log(&context, AV_LOG_ERROR, "a message in flight\n"); });
    // Without this wait the library could be gone before the message had entered its printer.
    inside.get_future().wait();
    // The message cannot end until resume is set below, so a Close that waited for it would hang
    // here.
    library.Close();
    resume.set_value();
    // Joined before the old handler returns, so the line still reaches KeepCodecLines.
    writer.join();

    av_log_set_level(level);
    qInstallMessageHandler(previous);
    std::lock_guard lock(held::linesMutex);
    ASSERT_EQ(held::lines.size(), 1U);
    EXPECT_NE(held::lines[0].find("a message in flight"), std::string::npos) << held::lines[0];
}

}  // namespace
