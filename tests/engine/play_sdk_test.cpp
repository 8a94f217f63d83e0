// CPlaySdk: every PlayApi_ function found by name at each call, a missing one failing its call;
// end to end through the SDK registry with the real play library.
#include "PictureCollector.h"
#include "TestStreamEncoder.h"

#include "engine/play/CPlaySdk.h"
#include "engine/sdk/CSdkManager.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>

namespace {

using testing_playapi::PictureCollector;

// With the variable unset the result is an empty string, and the paths built from it then start at
// the root of the file system; the tests below skip when the library is not found there.
QString RunDir()
{
    const char* run = std::getenv("ORVANE_RUN_DIR");
    return run != nullptr ? QString::fromUtf8(run) : QString();
}

// A missing file and a failed open both give null, which the callers turn into a skipped test. On
// success the caller owns the library and moves it into a CPlaySdk.
std::unique_ptr<CDynamicLibrary> Load(const QString& path)
{
    auto library = std::make_unique<CDynamicLibrary>();
    if (!QFile::exists(path) || !library->Open(path.toStdString())) {
        return nullptr;
    }
    return library;
}

// Every operation of the binding, called with harmless arguments; true when it reported success.
std::vector<std::pair<const char*, std::function<bool(const CPlaySdk&)>>> AllCalls()
{
    // Static storage lets the lambdas use these two without capturing them, and keeps them alive
    // after this function has returned, which is when the calls are made.
    static int32_t value = 0;
    static char buffer[32] = {};
    // The order of the list matters. Ports 70 and 71 are opened by the first entries, used by the
    // following ones and closed last, so a use moved before its open or after its close would
    // change the answer. Port 72 is not opened by any entry, and the entries that use it negate
    // the result: they count the refusal as the expected answer.
    return {
        {"OpenStreamEx", [](const CPlaySdk& s) { return s.OpenStreamEx(70, 7680000, 0, nullptr, 1, nullptr); }},
        {"OpenStream", [](const CPlaySdk& s) { return s.OpenStream(71, nullptr, 0, 1024000); }},
        {"SetStreamOpenMode", [](const CPlaySdk& s) { return s.SetStreamOpenMode(71, 0); }},
        {"SetDisplayBuf", [](const CPlaySdk& s) { return s.SetDisplayBuf(71, 6); }},
        {"StartPlay", [](const CPlaySdk& s) { return s.StartPlay(71, 0); }},
        {"PlaySound", [](const CPlaySdk& s) { return s.PlaySound(71); }},
        {"SetColor", [](const CPlaySdk& s) { return s.SetColor(71, 0, 64, 64, 64, 64); }},
        {"GetColor", [](const CPlaySdk& s) { return s.GetColor(71, 0, &value, &value, &value, &value); }},
        {"SetVolume", [](const CPlaySdk& s) { return s.SetVolume(71, 100); }},
        {"GetVolume", [](const CPlaySdk& s) { return s.GetVolume(71) != 0; }},
        {"GetBufferValue", [](const CPlaySdk& s) { return s.GetBufferValue(71, 1) == 0; }},
        {"GetSourceBufferRemain", [](const CPlaySdk& s) { return s.GetSourceBufferRemain(71) == 0; }},
        {"ResetBuffer", [](const CPlaySdk& s) { return s.ResetBuffer(71, 3); }},
        {"ResetSourceBuffer", [](const CPlaySdk& s) { return s.ResetSourceBuffer(71); }},
        {"PlayFast", [](const CPlaySdk& s) { return s.PlayFast(71); }},
        {"PlaySlow", [](const CPlaySdk& s) { return s.PlaySlow(71); }},
        {"PlayPause", [](const CPlaySdk& s) { return s.PlayPause(71, 0); }},
        {"SetParam", [](const CPlaySdk& s) {
             // The struct behind the pointer goes with the parameter id: a display mode here, a
             // PlayApi_DecodeParam for PLAYAPI_PARAM_DECODE in the tests below.
             PlayApi_DisplayModeParam mode{0, 0};
             return s.SetParam(71, PLAYAPI_PARAM_DISPLAY_MODE, &mode);
         }},
        {"SetNeedDecodePasswordCallbackFun",
         [](const CPlaySdk& s) { return s.SetNeedDecodePasswordCallbackFun(71, nullptr, nullptr); }},
        {"StopSoundShare", [](const CPlaySdk& s) { return s.StopSoundShare(71); }},
        {"StopSound", [](const CPlaySdk& s) { return s.StopSound(); }},
        {"StopPlay", [](const CPlaySdk& s) { return s.StopPlay(71); }},
        {"CloseStream", [](const CPlaySdk& s) { return s.CloseStream(71); }},
        {"CloseStream 70", [](const CPlaySdk& s) { return s.CloseStream(70); }},
        // These fail on the real library too (nothing open, no picture, no file): they are here
        // to be called, and to fail, through a library that lacks them.
        {"InputData", [](const CPlaySdk& s) { return !s.InputData(72, "abc", 3); }},
        {"OpenFileEx", [](const CPlaySdk& s) { return !s.OpenFileEx(72, "/nonexistent", nullptr, nullptr, nullptr); }},
        {"CloseFile", [](const CPlaySdk& s) { return !s.CloseFile(72); }},
        {"PlayOneByOneForhead", [](const CPlaySdk& s) { return !s.PlayOneByOneForhead(72); }},
        {"PlayOneByOneBack", [](const CPlaySdk& s) { return !s.PlayOneByOneBack(72); }},
        {"SetPlayPos", [](const CPlaySdk& s) { return !s.SetPlayPos(72, 0.5F); }},
        {"GetPlayPos", [](const CPlaySdk& s) { return s.GetPlayPos(72) == 0.0F; }},
        {"RefreshPlay", [](const CPlaySdk& s) { return !s.RefreshPlay(72); }},
        {"QueryInfo", [](const CPlaySdk& s) { return !s.QueryInfo(72, 1, buffer, sizeof buffer, &value); }},
        {"CatchPic", [](const CPlaySdk& s) { return !s.CatchPic(72, "/nonexistent/x.bmp", 1); }},
        {"StartDataRecord", [](const CPlaySdk& s) { return !s.StartDataRecord(72, "/nonexistent/x", 0); }},
        {"StopDataRecord", [](const CPlaySdk& s) { return !s.StopDataRecord(72); }},
        {"SetFileEndCallBack", [](const CPlaySdk& s) { return !s.SetFileEndCallBack(72, nullptr, nullptr); }},
        {"CloseAudioRecord", [](const CPlaySdk& s) { return !s.CloseAudioRecord(); }},
        {"OpenAudioRecord", [](const CPlaySdk& s) { return !s.OpenAudioRecord(nullptr, 16, 8000, 960, 0, nullptr); }},
    };
}

// A binding built on a null library must still be callable: each kind of answer has its own
// failure value, false for booleans, 0 for numbers and null for a resolved function.
TEST(PlaySdkBinding, WithoutALibraryEveryCallFails)
{
    const CPlaySdk sdk(0, nullptr);
    // Starting from 5 instead of 0 makes a stray write of zeros visible in the check after
    // GetColor.
    int32_t b = 5, c = 5, s = 5, h = 5;
    EXPECT_FALSE(sdk.OpenStreamEx(0, 7680000, 0, nullptr, 1, nullptr));
    EXPECT_FALSE(sdk.InputData(0, "abc", 3));
    EXPECT_FALSE(sdk.GetColor(0, 0, &b, &c, &s, &h));
    EXPECT_EQ(b, 5) << "nothing was called";
    EXPECT_EQ(sdk.GetVolume(0), 0);
    EXPECT_EQ(sdk.GetBufferValue(0, 1), 0);
    EXPECT_FLOAT_EQ(sdk.GetPlayPos(0), 0.0F);
    EXPECT_FALSE(sdk.StopSound());
    EXPECT_EQ(sdk.Resolve<void (*)()>("PlayApi_StopSound"), nullptr);
}

TEST(PlaySdkBinding, RealLibraryAnswersEveryCallAndUnloadEndsThem)
{
    auto library = Load(RunDir() + "/bin/SDK/libplayapi.so");
    if (!library) {
        GTEST_SKIP() << "play library not built (run through ctest)";
    }
    // The binding takes over the library here, so the local pointer is empty afterwards. The
    // object is not const because Unload is called on it below.
    CPlaySdk sdk(0, std::move(library));
    // The calls run in list order on one binding, since later entries rely on the ports the
    // earlier ones opened. The name in the message tells which call failed.
    for (const auto& [name, call] : AllCalls()) {
        EXPECT_TRUE(call(sdk)) << name;
    }
    sdk.Unload();
    // The same call succeeded inside the loop and port 71 was closed there again, so a false
    // answer now comes from the unload and not from a port still in use.
    EXPECT_FALSE(sdk.OpenStream(71, nullptr, 0, 1024000)) << "unloaded";
}

TEST(PlaySdkBinding, MissingExportsFailWhileThePresentOnesWork)
{
    // The fixture directory lies beside the run directory, hence the step up to the parent.
    auto library = Load(RunDir() + "/../test_fixtures/sdk/libfixture_play_partial.so");
    if (!library) {
        GTEST_SKIP() << "fixture library not built (run through ctest)";
    }
    const CPlaySdk sdk(4, std::move(library));
    // Present: their own answers come through.
    EXPECT_TRUE(sdk.InputData(7, "abc", 3));
    // Only the port differs from the call before, so the two answers together show that the result
    // comes from the library and is not a fixed value of the binding.
    EXPECT_FALSE(sdk.InputData(8, "abc", 3));
    // The mask compares the low 16 bits alone; whatever the upper half holds is not checked.
    EXPECT_EQ(sdk.GetVolume(2) & 0xFFFF, 2);
    // A quarter can be told apart from the 0.0F that a missing function gives.
    EXPECT_FLOAT_EQ(sdk.GetPlayPos(0), 0.25F);
    EXPECT_FALSE(sdk.StopSound()) << "only the low byte of a boolean answer counts";
    // Missing: the call fails without effect, e.g. SVAC settings while live video still plays.
    PlayApi_DecodeParam param{};
    EXPECT_FALSE(sdk.SetParam(7, PLAYAPI_PARAM_DECODE, &param));
    EXPECT_FALSE(sdk.OpenStreamEx(7, 7680000, 0, nullptr, 1, nullptr));
    int32_t b = 9;
    // One variable serves all four outputs, so a write through any of the pointers would change
    // the 9.
    EXPECT_FALSE(sdk.GetColor(7, 0, &b, &b, &b, &b));
    EXPECT_EQ(b, 9);
    EXPECT_EQ(sdk.GetBufferValue(7, 1), 0);
}

// The data passes through every layer: the XML list names the library, the manager loads it, the
// binding feeds it frames, and its picture callback fills the collector.
TEST(PlaySdkBinding, RegistryLoadsThePlayLibraryAndAStreamDecodesThroughIt)
{
    const QString source = RunDir() + "/bin/SDK/libplayapi.so";
    if (!QFile::exists(source)) {
        GTEST_SKIP() << "play library not built (run through ctest)";
    }
    // A private tree lets the test write its own list. The directory is declared before the
    // manager, so it is removed only after the manager has been destroyed.
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath("SDK"));
    // The play library comes with the small library holding its codec printer.
    for (const char* name : {"libplayapi.so", "libplayapi_codeclog.so"}) {
        ASSERT_TRUE(QFile::copy(RunDir() + "/bin/SDK/" + name, dir.path() + "/SDK/" + name)) << name;
    }
    QFile list(dir.path() + "/SDK/SDKInfo.xml");
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write(R"(<?xml version="1.0" encoding="UTF-8"?>
<NetSDK><Total Number="1"></Total></NetSDK>
<PlaySDK><Total Number="1"><PlaySDKName path="libplayapi.so" fac="1" Dirpath="."/></Total></PlaySDK>
)");
    // Closing writes out what QFile still buffers; the manager would otherwise risk reading an
    // incomplete list.
    list.close();

    CSdkManager manager(dir.path());
    manager.LoadAll();
    // The 1 is the fac value given in the list above.
    const CPlaySdk* sdk = manager.GetPlaySdk(1);
    ASSERT_NE(sdk, nullptr);

    const testing_playapi::StreamSpec spec;
    const auto pictures = testing_playapi::EncodePictures(spec, 15);
    PictureCollector collector;
    const int port = 3;
    // The collector's address travels as the user pointer of the callback, so the collector has to
    // outlive the open stream; the stream is closed below while it is still in scope.
    ASSERT_TRUE(sdk->OpenStreamEx(port, 7680000, 0, &PictureCollector::OnPicture, 1, &collector));
    ASSERT_TRUE(sdk->StartPlay(port, 0));
    PlayApi_DecodeParam param{};
    std::strcpy(param.password, "1234");
    param.roi = 1;
    // The settings are applied between the start and the first frame, and all pictures fed
    // afterwards must still decode.
    EXPECT_TRUE(sdk->SetParam(port, PLAYAPI_PARAM_DECODE, &param));
    // A live port skips ahead when its queue falls half a second behind, which a loaded machine
    // can make of a whole stream fed at once: one frame at a time, each decoded before the next,
    // is never behind, so every picture must come through.
    for (size_t i = 0; i < pictures.size(); ++i) {
        const auto bytes = testing_playapi::FramePicture(spec, pictures[i]);
        ASSERT_TRUE(sdk->InputData(port, reinterpret_cast<const char*>(bytes.data()), static_cast<int32_t>(bytes.size())));
        ASSERT_TRUE(collector.WaitForPictures(i + 1)) << "picture " << i;
    }
    EXPECT_TRUE(sdk->StopPlay(port));
    EXPECT_TRUE(sdk->CloseStream(port));
    const auto delivered = collector.Pictures();
    // The exact count also catches surplus pictures, and it must hold before the first element is
    // read.
    ASSERT_EQ(delivered.size(), 15U);
    EXPECT_EQ(delivered[0].width, spec.width);
    // Planar 4:2:0 takes one and a half bytes per pixel, full-size luma plus two quarter-size
    // colour planes: 640 x 480 would give 460800 bytes.
    EXPECT_EQ(delivered[0].yuv.size(), static_cast<size_t>(spec.width * spec.height * 3 / 2));
}

}  // namespace
