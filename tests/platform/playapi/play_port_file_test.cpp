// Recording a stream and playing the file back: same pictures, positions, seeks, pauses, steps,
// speeds, the end callback and what a file holds to show. A simulated clock paces playback, so
// nothing waits for real time.
#include "PictureCollector.h"
#include "StillClock.h"
#include "TestStreamEncoder.h"

#include "platform/playapi/PlayPort.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>

namespace {

using testing_playapi::EncodedPicture;
using testing_playapi::PictureCollector;
using testing_playapi::StreamSpec;

// Gives each test a fresh recording of known content. Thirty pictures in groups of ten have key
// frames at 0, 10 and 20; the file holds 10 to 29, so its videos are numbered 0 to 19 with key
// frames at 0 and 10. The reference pictures come from the same payloads, so comparisons are exact
// to the byte.
class FilePortTest : public ::testing::Test {
protected:
    static constexpr int kPictures = 30;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath("03_recording.bin").toStdString();
        pictures = testing_playapi::EncodePictures(spec, kPictures);
        ASSERT_EQ(pictures.size(), static_cast<size_t>(kPictures));
        reference = testing_playapi::ReferenceDecode(spec, pictures);
        ASSERT_EQ(reference.size(), static_cast<size_t>(kPictures));
        Record();
    }

    // Records a live stream whose recording starts mid-group: the file begins at picture 10.
    void Record()
    {
        // Declared before the port, so it is destroyed after it and outlives the callbacks that
        // point to it.
        PictureCollector live;
        playapi::PlayPort port(20, clock);
        ASSERT_TRUE(port.OpenStream(7680000, PLAYAPI_STREAM_REALTIME, &PictureCollector::OnPicture, &live,
                                    nullptr, 0));
        const std::vector<EncodedPicture> head(pictures.begin(), pictures.begin() + 5);
        const std::vector<EncodedPicture> rest(pictures.begin() + 5, pictures.end());
        const auto headBytes = testing_playapi::FrameStream(spec, head);
        const auto restBytes = testing_playapi::FrameStream(spec, rest);
        ASSERT_TRUE(port.InputData(headBytes.data(), headBytes.size()));
        // Pictures 5 to 9 are predicted from the group begun before the recording and could not be
        // decoded without it, so the file has to wait for the key frame at 10.
        ASSERT_TRUE(port.StartRecord(path));
        EXPECT_FALSE(port.StartRecord(path)) << "one recording per port";
        ASSERT_TRUE(port.InputData(restBytes.data(), restBytes.size()));
        ASSERT_TRUE(port.StartPlay());
        // Waits for the full stream before stopping and closing, so neither can cut it short.
        ASSERT_TRUE(live.WaitForPictures(kPictures));
        ASSERT_TRUE(port.StopRecord());
        EXPECT_FALSE(port.StopRecord()) << "nothing recording";
        ASSERT_TRUE(port.CloseStream());
        ASSERT_EQ(live.Pictures().size(), static_cast<size_t>(kPictures));
    }

    // The reference picture shown for video number v of the file.
    const std::vector<uint8_t>& Expected(size_t v) const { return reference[v + 10]; }

    // Pausing before StartPlay keeps the first picture from being shown, so a test can count
    // deliveries from zero and cause each one itself. Setting the end callback first means that no
    // end can be missed.
    void OpenPaused(playapi::PlayPort& port)
    {
        ASSERT_TRUE(port.OpenFile(path, nullptr, &PictureCollector::OnPicture, &collector));
        ASSERT_TRUE(port.SetFileEndCallback(&PictureCollector::OnFileEnd, &collector));
        ASSERT_TRUE(port.Pause(true));
        ASSERT_TRUE(port.StartPlay());
    }

    StreamSpec spec{160, 120, 25, 10, framing::kVideoCodecH264};
    QTemporaryDir dir;
    std::string path;
    std::vector<EncodedPicture> pictures;
    std::vector<std::vector<uint8_t>> reference;
    // The clock and the collector belong to the fixture, which outlives the ports declared inside
    // the test bodies that use them.
    testing_playapi::StillClock clock;
    PictureCollector collector;
};

TEST_F(FilePortTest, PlaybackGivesTheRecordedPicturesAtTheirFrameRate)
{
    playapi::PlayPort port(21, clock);
    ASSERT_TRUE(port.OpenFile(path, nullptr, &PictureCollector::OnPicture, &collector));
    ASSERT_TRUE(port.SetFileEndCallback(&PictureCollector::OnFileEnd, &collector));
    EXPECT_FLOAT_EQ(port.Position(), 0.0F);
    // SetUp ran a live port on this same clock; waits it may have left must not count as playback
    // pacing.
    clock.ClearWaits();
    ASSERT_TRUE(port.StartPlay());
    ASSERT_TRUE(collector.WaitForFileEnds(1));
    const auto delivered = collector.Pictures();
    ASSERT_EQ(delivered.size(), 20U);
    for (size_t v = 0; v < delivered.size(); ++v) {
        EXPECT_EQ(delivered[v].yuv, Expected(v)) << "picture " << v;
    }
    EXPECT_FLOAT_EQ(port.Position(), 1.0F);
    for (const auto wait : clock.Waits()) {
        // 1000 ms / 25 = 40 ms. The clock moves only when a port waits on it, so the time spent
        // decoding cannot enter these values.
        EXPECT_EQ(wait, std::chrono::milliseconds(40)) << "25 pictures a second";
    }
    EXPECT_EQ(clock.Waits().size(), 19U) << "the first picture is shown at once";
    EXPECT_EQ(collector.FileEnds(), 1U) << "the end is told once";
    ASSERT_TRUE(port.CloseFile());
}

TEST_F(FilePortTest, FileRefCallbackRunsBeforeOpenReturns)
{
    playapi::PlayPort port(22, clock);
    int calls = 0;
    // The unary plus turns the lambda, which captures nothing, into a plain function pointer; the
    // counter travels through the user argument instead.
    ASSERT_TRUE(port.OpenFile(path, +[](int32_t, void* user) { ++*static_cast<int*>(user); }, nullptr, &calls));
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(port.OpenFile(path, nullptr, nullptr, nullptr)) << "already open";
    // An open file makes the port refuse the stream calls, both feeding and closing, and the file
    // stays open: the CloseFile that follows still succeeds.
    EXPECT_FALSE(port.InputData(reinterpret_cast<const uint8_t*>("x"), 1)) << "a file port takes no stream";
    EXPECT_FALSE(port.CloseStream());
    EXPECT_TRUE(port.CloseFile());
    EXPECT_FALSE(port.CloseFile());
}

TEST_F(FilePortTest, StepsSeeksAndPauseShowTheRightPictures)
{
    playapi::PlayPort port(23, clock);
    OpenPaused(port);
    EXPECT_FALSE(port.StepBack()) << "nothing shown yet";

    struct Step {
        const char* what;
        std::function<bool()> action;
        size_t shown;       // video number expected on show
        float position;     // afterwards
    };
    // Position afterwards is (shown + 1) / 20, as it counts the picture on show as played. A seek
    // to 0.5 lands on 0.5 * 20 = 10, a key frame; the step back then shows 9, which belongs to the
    // group that starts at 0. A seek to 0.96 gives 19.2, hence picture 19 and position 1.
    const std::vector<Step> steps = {
        {"forward", [&] { return port.StepForward(); }, 0, 1.0F / 20},
        {"forward", [&] { return port.StepForward(); }, 1, 2.0F / 20},
        {"forward", [&] { return port.StepForward(); }, 2, 3.0F / 20},
        {"back", [&] { return port.StepBack(); }, 1, 2.0F / 20},
        {"seek to the middle", [&] { return port.SetPosition(0.5F); }, 10, 11.0F / 20},
        {"back across a key frame", [&] { return port.StepBack(); }, 9, 10.0F / 20},
        {"seek near the end", [&] { return port.SetPosition(0.96F); }, 19, 1.0F},
    };
    size_t count = 0;
    for (const Step& step : steps) {
        ASSERT_TRUE(step.action()) << step.what;
        ++count;
        ASSERT_TRUE(collector.WaitForPictures(count)) << step.what;
        const auto delivered = collector.Pictures();
        // Exactly one delivery for each action: pictures that had to be decoded on the way to the
        // target must not reach the callback.
        ASSERT_EQ(delivered.size(), count) << step.what;
        EXPECT_EQ(delivered.back().yuv, Expected(step.shown)) << step.what << " shows " << step.shown;
        EXPECT_FLOAT_EQ(port.Position(), step.position) << step.what;
    }
    EXPECT_FALSE(port.StepForward()) << "at the end";
    EXPECT_FALSE(port.SetPosition(1.5F));
    EXPECT_FALSE(port.SetPosition(-0.1F));

    // Back to the start and let it run: everything from there, then the end once.
    ASSERT_TRUE(port.SetPosition(0.0F));
    // Even while paused, a seek shows its target, so this accounts for picture 0.
    ASSERT_TRUE(collector.WaitForPictures(count + 1));
    ASSERT_TRUE(port.Pause(false));
    ASSERT_TRUE(collector.WaitForFileEnds(1));
    const auto delivered = collector.Pictures();
    // The seek delivered picture 0 and the run adds the other 19. A total of 21 would mean that
    // resuming showed picture 0 twice.
    ASSERT_EQ(delivered.size(), count + 20);
    for (size_t v = 0; v < 20; ++v) {
        EXPECT_EQ(delivered[count + v].yuv, Expected(v)) << "run picture " << v;
    }

    framing::FrameTime time;
    // Key headers carry the default time 7:08:09. Even 19 pictures at 40 ms add only 760 ms, so
    // the second stays 9.
    ASSERT_TRUE(port.FrameTime(time));
    EXPECT_EQ(time.year, 2024);
    EXPECT_EQ(time.second, 9) << "19 pictures after the key frame at 25 a second are within its second";
}

TEST_F(FilePortTest, ClipOfAFileHoldsWhatWasPlayedFromTheNextKeyFrame)
{
    playapi::PlayPort port(26, clock);
    OpenPaused(port);
    const std::string clip = dir.filePath("clip.bin").toStdString();
    // Recording starts while paused and before anything is shown, so the clip's content is decided
    // by the seek alone: videos 10 to 19, ten pictures.
    ASSERT_TRUE(port.StartRecord(clip));
    ASSERT_TRUE(port.SetPosition(0.5F));  // shows picture 10, a key frame
    ASSERT_TRUE(collector.WaitForPictures(1));
    ASSERT_TRUE(port.Pause(false));
    ASSERT_TRUE(collector.WaitForFileEnds(1));
    // Stopped before the second port opens the clip, so the player reads a finished file.
    ASSERT_TRUE(port.StopRecord());

    PictureCollector clipPictures;
    playapi::PlayPort player(27, clock);
    ASSERT_TRUE(player.OpenFile(clip, nullptr, &PictureCollector::OnPicture, &clipPictures));
    ASSERT_TRUE(player.SetFileEndCallback(&PictureCollector::OnFileEnd, &clipPictures));
    ASSERT_TRUE(player.StartPlay());
    ASSERT_TRUE(clipPictures.WaitForFileEnds(1));
    const auto delivered = clipPictures.Pictures();
    ASSERT_EQ(delivered.size(), 10U);
    for (size_t v = 0; v < delivered.size(); ++v) {
        EXPECT_EQ(delivered[v].yuv, Expected(10 + v)) << "clip picture " << v;
    }
}

TEST_F(FilePortTest, SpeedStepsRunFromOneSixteenthToSixteenTimes)
{
    playapi::PlayPort port(24, clock);
    OpenPaused(port);
    // Each step doubles the speed: four steps give 2^4 = 16 and the fifth is refused, leaving the
    // step at 4.
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(port.Fast()) << i;
    }
    EXPECT_FALSE(port.Fast()) << "16x is the fastest";
    EXPECT_EQ(port.SpeedStep(), 4);
    clock.ClearWaits();
    ASSERT_TRUE(port.Pause(false));
    ASSERT_TRUE(collector.WaitForFileEnds(1));
    // The loop below would pass without checking anything if no wait had been noted.
    ASSERT_FALSE(clock.Waits().empty());
    for (const auto wait : clock.Waits()) {
        EXPECT_EQ(wait, std::chrono::microseconds(2500)) << "40 ms / 16";
    }
    // Eight steps lead from 4 down through normal speed to -4, each halving the speed.
    for (int i = 0; i < 8; ++i) {
        EXPECT_TRUE(port.Slow()) << i;
    }
    EXPECT_FALSE(port.Slow()) << "1/16x is the slowest";
    EXPECT_EQ(port.SpeedStep(), -4);

    // Played again from the start at the slowest speed.
    clock.ClearWaits();
    // The port is at its end but not paused, so seeking back makes it run again by itself. The end
    // callback fires once per run, which brings the total to 2.
    ASSERT_TRUE(port.SetPosition(0.0F));
    ASSERT_TRUE(collector.WaitForFileEnds(2));
    ASSERT_FALSE(clock.Waits().empty());
    for (const auto wait : clock.Waits()) {
        EXPECT_EQ(wait, std::chrono::milliseconds(640)) << "40 ms * 16";
    }
}

TEST_F(FilePortTest, OldRecordingOfH265MarkedH264PlaysAsH265)
{
    // Old recordings carry the H.264 codec byte for every stream; the picture data tells H.265.
    const StreamSpec h265{192, 128, 25, 10, framing::kVideoCodecH265, framing::kVideoCodecH264};
    const auto h265Pictures = testing_playapi::EncodePictures(h265, 20);
    ASSERT_EQ(h265Pictures.size(), 20U);
    const auto h265Reference = testing_playapi::ReferenceDecode(h265, h265Pictures);
    ASSERT_EQ(h265Reference.size(), 20U);
    // The key headers get the H.264 byte because headerCodec is set, while the encoder and the
    // reference decoder go by the real codec. Header and payload therefore disagree just as in
    // such a recording.
    const auto bytes = testing_playapi::FrameStream(h265, h265Pictures);
    const std::string oldPath = dir.filePath("old_h265.bin").toStdString();
    std::FILE* out = std::fopen(oldPath.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);

    playapi::PlayPort port(26, clock);
    ASSERT_TRUE(port.OpenFile(oldPath, nullptr, &PictureCollector::OnPicture, &collector));
    ASSERT_TRUE(port.SetFileEndCallback(&PictureCollector::OnFileEnd, &collector));
    ASSERT_TRUE(port.StartPlay());
    ASSERT_TRUE(collector.WaitForFileEnds(1));
    const auto delivered = collector.Pictures();
    ASSERT_EQ(delivered.size(), 20U);
    for (size_t v = 0; v < delivered.size(); ++v) {
        EXPECT_EQ(delivered[v].yuv, h265Reference[v]) << "picture " << v;
    }
    // Finding the real codec must not surface as an error to the client, nor cost any of the
    // twenty pictures checked above.
    EXPECT_TRUE(collector.Errors().empty());
    ASSERT_TRUE(port.CloseFile());
}

// What a file holds to show, told by the headers of its index before it plays: the key frames
// of a codec the library decodes.
TEST_F(FilePortTest, AFileTellsTheKeyFramesItCanShowBeforeItPlays)
{
    auto write = [&](const char* name, const std::vector<uint8_t>& bytes) {
        const std::string file = dir.filePath(name).toStdString();
        std::FILE* out = std::fopen(file.c_str(), "wb");
        // An EXPECT is used because the ASSERT macros return without a value, which a lambda that
        // returns the file name does not allow.
        EXPECT_NE(out, nullptr);
        if (out != nullptr) {
            // An empty vector may have a null data pointer, so the write is skipped; the file is
            // still created, with length zero.
            if (!bytes.empty())
                std::fwrite(bytes.data(), 1, bytes.size(), out);
            std::fclose(out);
        }
        return file;
    };
    // Keeps the payloads and changes only the codec byte in the key headers, so a differing count
    // can come only from that byte.
    auto framed = [&](int headerCodec) {
        StreamSpec other = spec;
        other.headerCodec = headerCodec;
        return testing_playapi::FrameStream(other, pictures);
    };
    // The fixed seed gives the same noise in each run, so the expected count of 0 cannot fail by
    // chance.
    std::mt19937 random(70);
    std::vector<uint8_t> noise(64 * 1024);
    for (uint8_t& b : noise)
        b = static_cast<uint8_t>(random());
    struct Case {
        const char* name;
        std::string file;
        int64_t keys;
    };
    // The recording lacks the group at 0 and has 2 key frames; the framed streams have the full 3.
    // The protected flag does not stop H.264 key frames from counting, while codec 9 makes the
    // same pictures count as 0.
    const Case cases[] = {
        {"a recording that begins mid-group", path, 2},
        {"a stream protected by a password", write("2_protected.bin", framed(framing::kVideoCodecH264 |
                                                                               framing::kVideoCodecProtectedFlag)),
         3},
        {"random bytes", write("2_noise.bin", noise), 0},
        {"an empty file", write("2_empty.bin", {}), 0},
        {"a codec the library lacks", write("2_foreign.bin", framed(9)), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        playapi::PlayPort port(27, clock);
        // -1 means that no file is open, which callers can tell from 0, an open file with nothing
        // to show. Noise and an empty file still open without an error.
        EXPECT_EQ(port.FileKeyFrames(), -1) << "no file";
        ASSERT_TRUE(port.OpenFile(c.file, nullptr, &PictureCollector::OnPicture, &collector)) << "it opens";
        EXPECT_EQ(port.FileKeyFrames(), c.keys);
        ASSERT_TRUE(port.CloseFile());
        EXPECT_EQ(port.FileKeyFrames(), -1);
    }
}

TEST_F(FilePortTest, CorruptOrMissingFilesAreRefusedOrPlayWhatIsWhole)
{
    playapi::PlayPort port(25, clock);
    // The refusal leaves the port free: the same port opens the damaged file further down.
    EXPECT_FALSE(port.OpenFile(dir.filePath("missing.bin").toStdString(), nullptr, nullptr, nullptr));

    // Cut the recording in the middle of a frame and put noise in front: the whole frames play.
    std::FILE* in = std::fopen(path.c_str(), "rb");
    ASSERT_NE(in, nullptr);
    std::vector<uint8_t> bytes(1 << 20);
    // The buffer of 1 MiB shrinks to the bytes read; a recording larger than that would be cut
    // here.
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), in));
    std::fclose(in);
    // The noise contains a start code with 0x99, which is no frame kind, and ends in a zero that
    // touches the first real header, so the search has to go on correctly from there.
    std::vector<uint8_t> damaged = {0x01, 0x02, 0x00, 0x00, 0x01, 0x99, 0x00};
    // Five bytes less leave the last frame with a valid header whose length reaches past the end
    // of the file. The 19 frames before it are whole and must still play, followed by the normal
    // end callback.
    damaged.insert(damaged.end(), bytes.begin(), bytes.end() - 5);
    const std::string damagedPath = dir.filePath("damaged.bin").toStdString();
    std::FILE* out = std::fopen(damagedPath.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(damaged.data(), 1, damaged.size(), out);
    std::fclose(out);

    ASSERT_TRUE(port.OpenFile(damagedPath, nullptr, &PictureCollector::OnPicture, &collector));
    ASSERT_TRUE(port.SetFileEndCallback(&PictureCollector::OnFileEnd, &collector));
    ASSERT_TRUE(port.StartPlay());
    ASSERT_TRUE(collector.WaitForFileEnds(1));
    const auto delivered = collector.Pictures();
    ASSERT_EQ(delivered.size(), 19U) << "the last, cut frame is left out";
    for (size_t v = 0; v < delivered.size(); ++v) {
        EXPECT_EQ(delivered[v].yuv, Expected(v));
    }
}

}  // namespace
