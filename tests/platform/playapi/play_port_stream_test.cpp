// Stream ports: framed H.264/H.265 in, YUV 4:2:0 pictures out through the decode callback.
#include "PictureCollector.h"
#include "StillClock.h"
#include "TestStreamEncoder.h"

#include "platform/playapi/PasswordTag.h"
#include "platform/playapi/PlayPort.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>

namespace {

using testing_playapi::EncodedPicture;
using testing_playapi::PictureCollector;
using testing_playapi::StillClock;
using testing_playapi::StreamSpec;

// Source buffer size for the tests that expect each picture back. A full real-time buffer drops
// frames while InputData still succeeds, so a test stream that outgrew this size would show up as
// missing pictures, not as a refused call.
constexpr int kBuffer = 7680000;

// The ports under test are locals of the test bodies, so they are destroyed before the clock and
// the collector they were given. A port that became a member would have to be declared after both
// to keep that order.
class StreamPortTest : public ::testing::Test {
protected:
    // Needs a port with nothing open. A failed ASSERT returns from this helper alone, so the
    // calling test runs on and fails again at its next step.
    void Open(playapi::PlayPort& port)
    {
        ASSERT_TRUE(port.OpenStream(kBuffer, PLAYAPI_STREAM_REALTIME, &PictureCollector::OnPicture,
                                    &collector, nullptr, 0));
        // Not only password trouble comes through this callback: the unknown codec test receives
        // its error here too.
        ASSERT_TRUE(port.SetPasswordCallback(&PictureCollector::OnError, &collector));
    }

    // Cuts the stream at arbitrary places, so a piece may end inside a header or a payload, or
    // hold several small frames at once. The fixed seed makes the cuts repeatable with a given
    // standard library.
    static void FeedInRandomChunks(playapi::PlayPort& port, const std::vector<uint8_t>& bytes, unsigned seed)
    {
        std::mt19937 rng(seed);
        std::uniform_int_distribution<size_t> chunk(1, 3000);
        for (size_t pos = 0; pos < bytes.size();) {
            // Clamps the last piece to what is left: with 10 bytes remaining and a draw of 2500,
            // 10 are fed. The smallest draw is 1, so each pass moves forward and the loop ends.
            const size_t n = std::min(chunk(rng), bytes.size() - pos);
            ASSERT_TRUE(port.InputData(bytes.data() + pos, n));
            pos += n;
        }
    }

    StillClock clock;  // no frame is ever late: every one fed is decoded
    PictureCollector collector;
};

struct CodecCase {
    // Becomes the suffix of the test name, where GoogleTest accepts only letters, digits and
    // underscores and wants each name unique within the suite.
    const char* name;
    StreamSpec spec;
};

class StreamCodecTest : public StreamPortTest, public ::testing::WithParamInterface<CodecCase> {};

// Decodes the same encoded pictures twice, once with the reference decoder and once through the
// port, and compares the results byte for byte. A lost, doubled, reordered or damaged picture
// therefore fails.
TEST_P(StreamCodecTest, RandomChunksGiveExactlyTheEncodedPictures)
{
    const StreamSpec spec = GetParam().spec;
    const std::vector<EncodedPicture> pictures = testing_playapi::EncodePictures(spec, 30);
    ASSERT_EQ(pictures.size(), 30U);
    const auto reference = testing_playapi::ReferenceDecode(spec, pictures);
    ASSERT_EQ(reference.size(), 30U);

    playapi::PlayPort port(1, clock);
    Open(port);
    ASSERT_TRUE(port.StartPlay());
    FeedInRandomChunks(port, testing_playapi::FrameStream(spec, pictures), 42);
    ASSERT_TRUE(collector.WaitForPictures(30));
    ASSERT_TRUE(port.StopPlay());

    const auto delivered = collector.Pictures();
    // Counted after StopPlay has joined the decode thread, so no further picture can arrive and a
    // surplus one fails here.
    ASSERT_EQ(delivered.size(), 30U);
    for (size_t i = 0; i < delivered.size(); ++i) {
        EXPECT_EQ(delivered[i].port, 1);
        EXPECT_EQ(delivered[i].width, spec.width);
        EXPECT_EQ(delivered[i].height, spec.height);
        // 4:2:0 holds one full luma plane and two chroma planes of a quarter the size: 160 x 120
        // gives 19200 + 2 * 4800 = 28800 bytes, which is width * height * 3 / 2.
        ASSERT_EQ(delivered[i].yuv.size(), static_cast<size_t>(spec.width * spec.height * 3 / 2));
        EXPECT_EQ(delivered[i].yuv, reference[i]) << "picture " << i;
    }
    EXPECT_EQ(port.DecodeErrors(), 0U);
    EXPECT_TRUE(collector.Errors().empty());
}

// 162 x 98 is even, as 4:2:0 needs, but not a multiple of the 16-pixel macroblock. H.264 codes it
// as 176 x 112 and crops, so a port that ignored the crop or the row padding would fail this case.
INSTANTIATE_TEST_SUITE_P(Codecs, StreamCodecTest,
                         ::testing::Values(CodecCase{"H264", {160, 120, 25, 10, framing::kVideoCodecH264}},
                                           CodecCase{"H265", {192, 128, 25, 10, framing::kVideoCodecH265}},
                                           CodecCase{"OddSize", {162, 98, 25, 10, framing::kVideoCodecH264}}),
                         [](const auto& info) { return std::string(info.param.name); });

// For streams whose number of delivered pictures is not known beforehand. The port must be
// playing: the loop has no time limit, and without a decode thread a filled queue would not empty.
void DrainAndStop(playapi::PlayPort& port)
{
    // StopPlay joins the decode thread, so once the queue is empty everything has been delivered.
    while (port.BufferValue(PLAYAPI_BUF_VIDEO_SOURCE) > 0) {
        std::this_thread::yield();
    }
    ASSERT_TRUE(port.StopPlay());
}

// Runs one port through three deliveries of the same stream: lent planes, packed pictures with
// adjusted colour, and the plain packed callback. Each phase waits for its 20 pictures before the
// settings change, so no picture of one phase is decoded under the settings of the next.
TEST_F(StreamPortTest, LentPlanesCarryThePicturesAndSnapshotsAndColourStillWork)
{
    for (const StreamSpec spec : {StreamSpec{160, 120, 25, 10, framing::kVideoCodecH264},
                                  StreamSpec{162, 98, 25, 10, framing::kVideoCodecH264}}) {
        SCOPED_TRACE(std::to_string(spec.width) + "x" + std::to_string(spec.height));
        // The collector is shared by both sizes, while the port is new for each.
        collector.Clear();
        const std::vector<EncodedPicture> pictures = testing_playapi::EncodePictures(spec, 20);
        const auto reference = testing_playapi::ReferenceDecode(spec, pictures);
        ASSERT_EQ(reference.size(), 20U);

        playapi::PlayPort port(4, clock);
        EXPECT_FALSE(port.SetPlanesCallback(&PictureCollector::OnPlanes, &collector)) << "nothing open";
        Open(port);
        ASSERT_TRUE(port.SetPlanesCallback(&PictureCollector::OnPlanes, &collector));
        ASSERT_TRUE(port.StartPlay());
        const auto bytes = testing_playapi::FrameStream(spec, pictures);
        FeedInRandomChunks(port, std::vector<uint8_t>(bytes.begin(), bytes.end()), 7);
        ASSERT_TRUE(collector.WaitForPictures(20));
        auto delivered = collector.Pictures();
        // Both callbacks write to the same collector, so a picture handed to both would be counted
        // twice.
        ASSERT_EQ(delivered.size(), 20U) << "the packed callback must not get them too";
        for (size_t i = 0; i < delivered.size(); ++i) {
            EXPECT_EQ(delivered[i].width, spec.width);
            // A lent row may be longer than the picture is wide. The comparison below is with
            // tightly packed reference data, so that padding must not end up in the collected
            // bytes.
            EXPECT_GE(delivered[i].strideY, spec.width);
            EXPECT_EQ(delivered[i].yuv, reference[i]) << "picture " << i;
        }

        // The last picture was only lent, yet a snapshot still has it.
        QTemporaryDir dir;
        const std::string bmp = dir.filePath(QStringLiteral("last.bmp")).toStdString();
        ASSERT_TRUE(port.CatchPicture(bmp, PLAYAPI_PICTURE_BMP));
        QImage shot(QString::fromStdString(bmp));
        // A missing or unreadable file loads as a null image of size 0 x 0, so this also catches a
        // snapshot that was not written.
        EXPECT_EQ(shot.size(), QSize(spec.width, spec.height));

        // Adjusted colours are never written into the decoder's pictures: those come packed
        // and adjusted, and the next key frame decodes as before.
        collector.Clear();
        // The order is brightness, contrast, saturation, hue, with 64 as neutral. Only saturation
        // changes here, which is why luma must still equal the reference while both chroma planes
        // go flat.
        ASSERT_TRUE(port.SetColor(64, 64, 0, 64));
        FeedInRandomChunks(port, std::vector<uint8_t>(bytes.begin(), bytes.end()), 8);
        ASSERT_TRUE(collector.WaitForPictures(20));
        delivered = collector.Pictures();
        const size_t luma = static_cast<size_t>(spec.width * spec.height);
        for (size_t i = 0; i < delivered.size(); ++i) {
            EXPECT_EQ(delivered[i].strideY, spec.width);
            EXPECT_TRUE(std::equal(reference[i].begin(), reference[i].begin() + static_cast<long>(luma),
                                   delivered[i].yuv.begin())) << "picture " << i;
            // 128 is the zero point of 8-bit chroma, meaning no colour. For 160 x 120 these are
            // the 9600 bytes after the 19200 of luma.
            EXPECT_TRUE(std::all_of(delivered[i].yuv.begin() + static_cast<long>(luma), delivered[i].yuv.end(),
                                    [](uint8_t v) { return v == 128; })) << "picture " << i;
        }
        // Back to the packed callback.
        collector.Clear();
        ASSERT_TRUE(port.SetColor(64, 64, 64, 64));
        // A null callback is a valid argument and hands delivery back to the callback given to
        // OpenStream, without reopening the port.
        ASSERT_TRUE(port.SetPlanesCallback(nullptr, nullptr));
        FeedInRandomChunks(port, std::vector<uint8_t>(bytes.begin(), bytes.end()), 9);
        ASSERT_TRUE(collector.WaitForPictures(20));
        // Packed pictures reach the collector without a stride and are recorded with 0; a lent or
        // adjusted one would show at least the width.
        EXPECT_EQ(collector.Pictures().front().strideY, 0) << "packed callback";
        EXPECT_EQ(collector.Pictures().back().yuv, reference.back());
        ASSERT_TRUE(port.StopPlay());
    }
}

// The damage is done before framing, so the frames stay well formed and the decoder, not the
// parser, has to cope. An undamaged stream follows, and its pictures must come out exact.
TEST_F(StreamPortTest, CorruptFramesAreCountedAndDecodingResumesAtTheNextKeyFrame)
{
    const StreamSpec spec;
    std::vector<EncodedPicture> pictures = testing_playapi::EncodePictures(spec, 30);
    ASSERT_EQ(pictures.size(), 30U);
    // Smash the body of a predicted picture, cut one short, and send a key frame of noise.
    for (size_t i = 2; i < pictures[3].payload.size(); ++i) {
        // Overwrites all but the first two bytes with a falling pattern that wraps at a byte:
        // index 2 gives 0xFD, index 255 gives 0x00 and index 256 gives 0xFF again.
        pictures[3].payload[i] = static_cast<uint8_t>(0xFF - i);
    }
    pictures[13].payload.resize(3);
    EncodedPicture noise;
    // Marked as a key frame so that it poses as a point where decoding may resume.
    noise.key = true;
    noise.payload = {0x00, 0x00, 0x00, 0x01, 0x67, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x01, 0x65};
    std::mt19937 rng(3);
    for (int i = 0; i < 400; ++i) {
        // Setting the top bit keeps each byte between 0x80 and 0xFF. Without zero bytes the noise
        // cannot form a start code by chance and split itself into further units.
        noise.payload.push_back(static_cast<uint8_t>(rng() | 0x80));
    }
    // Inserted only after pictures 3 and 13 were damaged by index; the originals from 25 on move
    // up by one.
    pictures.insert(pictures.begin() + 25, noise);
    // A separate encoding that refers to nothing in the damaged stream, so its reference holds
    // whatever the decoder made of the earlier pictures.
    const std::vector<EncodedPicture> tail = testing_playapi::EncodePictures(spec, 10);
    const auto tailReference = testing_playapi::ReferenceDecode(spec, tail);

    playapi::PlayPort port(2, clock);
    Open(port);
    ASSERT_TRUE(port.StartPlay());
    FeedInRandomChunks(port, testing_playapi::FrameStream(spec, pictures), 5);
    FeedInRandomChunks(port, testing_playapi::FrameStream(spec, tail), 6);
    DrainAndStop(port);

    const auto delivered = collector.Pictures();
    // Also guards the index below: with fewer than 10 pictures, the unsigned size() - 10 would
    // wrap. With 33 delivered, the loop compares pictures 23 to 32.
    ASSERT_GE(delivered.size(), 10U);
    for (size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(delivered[delivered.size() - 10 + i].yuv, tailReference[i]) << "tail picture " << i;
    }
    for (const auto& p : delivered) {
        // How many damaged pictures come out, and what they look like, is left open; only their
        // size is fixed.
        EXPECT_EQ(p.width, spec.width);
        EXPECT_EQ(p.height, spec.height);
    }
    EXPECT_GT(port.DecodeErrors(), 0U);
}

TEST_F(StreamPortTest, UnknownCodecIsReportedOnceAndNeverDecoded)
{
    StreamSpec spec;
    const std::vector<EncodedPicture> pictures = testing_playapi::EncodePictures(spec, 20);
    // Changed after encoding, so the payloads are sound H.264 and only the codec named in the
    // framing is unknown.
    spec.codec = 0x33;  // not a codec we know
    playapi::PlayPort port(3, clock);
    Open(port);
    ASSERT_TRUE(port.StartPlay());
    const std::vector<uint8_t> bytes = testing_playapi::FrameStream(spec, pictures);
    ASSERT_TRUE(port.InputData(bytes.data(), bytes.size()));
    ASSERT_TRUE(collector.WaitForErrors(1));
    // Lets the rest of the 20 frames pass through before the errors are compared, so a second
    // report would be seen.
    DrainAndStop(port);
    EXPECT_TRUE(collector.Pictures().empty());
    EXPECT_EQ(collector.Errors(), (std::vector<std::pair<int, int>>{{3, PLAYAPI_ERROR_UNSUPPORTED_CODEC}}));
}

// Puts the password's tag in front of each key picture's payload and leaves predicted pictures as
// they are. It works on its own copy, so the caller's plain pictures stay usable.
std::vector<EncodedPicture> Protect(std::vector<EncodedPicture> pictures, const std::string& password)
{
    const auto tag = playapi::PasswordTag(password);
    for (EncodedPicture& p : pictures) {
        if (p.key) {
            p.payload.insert(p.payload.begin(), tag.begin(), tag.end());
        }
    }
    return pictures;
}

TEST_F(StreamPortTest, ProtectedStreamNeedsTheRightPassword)
{
    StreamSpec spec;
    const std::vector<EncodedPicture> plain = testing_playapi::EncodePictures(spec, 20);
    // The flag is combined with the codec value, so the framing still tells which codec lies
    // beneath the protection.
    spec.codec = framing::kVideoCodecH264 | framing::kVideoCodecProtectedFlag;
    const std::vector<uint8_t> bytes = testing_playapi::FrameStream(spec, Protect(plain, "s3cret"));

    struct Case {
        const char* password;
        int error;
        size_t pictures;
    };
    const Case cases[] = {{"", PLAYAPI_ERROR_NEED_PASSWORD, 0},
                          {"guess", PLAYAPI_ERROR_WRONG_PASSWORD, 0},
                          {"s3cret", 0, 20}};
    for (const Case& c : cases) {
        collector.Clear();
        // A new port for each case, so neither the password nor an error already reported carries
        // over.
        playapi::PlayPort port(4, clock);
        Open(port);
        PlayApi_DecodeParam param{};
        // Copies at most one byte less than the field holds. The struct was zeroed, so the
        // password stays terminated even if it fills the field.
        std::strncpy(param.password, c.password, sizeof param.password - 1);
        ASSERT_TRUE(port.SetParam(PLAYAPI_PARAM_DECODE, &param));
        ASSERT_TRUE(port.StartPlay());
        ASSERT_TRUE(port.InputData(bytes.data(), bytes.size()));
        if (c.error != 0) {
            ASSERT_TRUE(collector.WaitForErrors(1)) << c.password;
            // No picture can be waited for here, so the queue is drained instead; the exact
            // comparison then shows one report for the whole stream, not one per frame.
            DrainAndStop(port);
            EXPECT_EQ(collector.Errors(), (std::vector<std::pair<int, int>>{{4, c.error}})) << c.password;
        } else {
            ASSERT_TRUE(collector.WaitForPictures(c.pictures));
            port.StopPlay();
            EXPECT_TRUE(collector.Errors().empty());
        }
        EXPECT_EQ(collector.Pictures().size(), c.pictures) << c.password;
    }
}

TEST_F(StreamPortTest, PasswordCallbackSurvivesCloseAndReopen)
{
    StreamSpec spec;
    const std::vector<EncodedPicture> plain = testing_playapi::EncodePictures(spec, 10);
    spec.codec = framing::kVideoCodecH264 | framing::kVideoCodecProtectedFlag;
    const std::vector<uint8_t> bytes = testing_playapi::FrameStream(spec, Protect(plain, "pw"));
    playapi::PlayPort port(5, clock);
    // Set before anything is open, which this callback allows and SetPlanesCallback does not. It
    // is not set again in the loop, so the second round's error proves that it outlived
    // CloseStream.
    ASSERT_TRUE(port.SetPasswordCallback(&PictureCollector::OnError, &collector));
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(port.OpenStream(kBuffer, PLAYAPI_STREAM_REALTIME, nullptr, nullptr, nullptr, 0));
        ASSERT_TRUE(port.StartPlay());
        ASSERT_TRUE(port.InputData(bytes.data(), bytes.size()));
        // The collector is not cleared between rounds, so the count builds up: round 0 waits for
        // one error, round 1 for two.
        ASSERT_TRUE(collector.WaitForErrors(static_cast<size_t>(round + 1)));
        ASSERT_TRUE(port.CloseStream());
    }
}

TEST_F(StreamPortTest, SourceBufferIsBoundedAndItsQueriesTellTheTruth)
{
    const StreamSpec spec{640, 480, 25, 10, framing::kVideoCodecH264};
    const std::vector<EncodedPicture> pictures = testing_playapi::EncodePictures(spec, 60);
    const std::vector<uint8_t> bytes = testing_playapi::FrameStream(spec, pictures);
    // The port is filled and queried but not started, so it needs no StillClock.
    playapi::PlayPort port(6);
    // A paced stream refuses what does not fit (real-time streams drop old frames instead).
    ASSERT_TRUE(port.OpenStream(PLAYAPI_MIN_SOURCE_BUFFER, PLAYAPI_STREAM_FILE,
                                &PictureCollector::OnPicture, &collector, nullptr, 0));
    // Not playing yet: everything stays in the buffer until it is full.
    size_t accepted = 0;
    size_t framesAccepted = 0;
    for (const EncodedPicture& p : pictures) {
        const auto framed = testing_playapi::FramePicture(spec, p);
        if (!port.InputData(framed.data(), framed.size())) {
            break;
        }
        // Counts only accepted frames. The fill level must later match this sum exactly, which
        // shows that a refused frame leaves no part of itself behind.
        accepted += framed.size();
        ++framesAccepted;
    }
    ASSERT_GT(framesAccepted, 0U);
    // Proves that the loop ended on a refusal and not because the pictures ran out.
    ASSERT_LT(accepted, bytes.size()) << "the test stream must overflow the smallest buffer";
    EXPECT_LE(accepted, static_cast<size_t>(PLAYAPI_MIN_SOURCE_BUFFER));
    EXPECT_EQ(port.SourceBufferFill(), static_cast<int>(accepted));
    EXPECT_EQ(port.BufferValue(PLAYAPI_BUF_VIDEO_SOURCE), static_cast<int>(framesAccepted));
    EXPECT_EQ(port.BufferValue(PLAYAPI_BUF_AUDIO_SOURCE), 0);

    // Half a frame waits in the parser and counts as well.
    ASSERT_TRUE(port.ResetSourceBuffer());
    EXPECT_EQ(port.SourceBufferFill(), 0);
    const auto framed = testing_playapi::FramePicture(spec, pictures[0]);
    ASSERT_TRUE(port.InputData(framed.data(), framed.size() / 2));
    EXPECT_EQ(port.SourceBufferFill(), static_cast<int>(framed.size() / 2));
    EXPECT_EQ(port.BufferValue(PLAYAPI_BUF_VIDEO_SOURCE), 0);
    // Subtracting the half, not halving again, keeps the odd byte: 1001 bytes go in as 500 and
    // 501. The frame counts as queued once its last byte is in.
    ASSERT_TRUE(port.InputData(framed.data() + framed.size() / 2, framed.size() - framed.size() / 2));
    EXPECT_EQ(port.BufferValue(PLAYAPI_BUF_VIDEO_SOURCE), 1);
    ASSERT_TRUE(port.ResetBuffer(PLAYAPI_BUF_VIDEO_SOURCE));
    EXPECT_EQ(port.BufferValue(PLAYAPI_BUF_VIDEO_SOURCE), 0);
    EXPECT_EQ(port.SourceBufferFill(), 0);
}

// One port goes through its whole life, so each expectation depends on the state left by the lines
// above it. Refused calls must change nothing, or the later ones would fail.
TEST_F(StreamPortTest, StateRulesOfTheStreamCalls)
{
    playapi::PlayPort port(7, clock);
    const uint8_t byte = 0;
    EXPECT_FALSE(port.InputData(&byte, 1)) << "no stream open";
    EXPECT_FALSE(port.StartPlay());
    EXPECT_FALSE(port.CloseStream());
    EXPECT_FALSE(port.OpenStream(1000, PLAYAPI_STREAM_REALTIME, nullptr, nullptr, nullptr, 0)) << "buffer too small";
    EXPECT_FALSE(port.OpenStream(kBuffer, 7, nullptr, nullptr, nullptr, 0)) << "unknown mode";
    ASSERT_TRUE(port.OpenStream(kBuffer, PLAYAPI_STREAM_REALTIME, nullptr, nullptr, nullptr, 0));
    EXPECT_FALSE(port.OpenStream(kBuffer, PLAYAPI_STREAM_REALTIME, nullptr, nullptr, nullptr, 0)) << "already open";
    EXPECT_FALSE(port.OpenFile("/nonexistent", nullptr, nullptr, nullptr)) << "a stream is open";
    EXPECT_FALSE(port.StepForward()) << "streams have no steps";
    EXPECT_FALSE(port.SetPosition(0.5F));
    EXPECT_FLOAT_EQ(port.Position(), 0.0F);
    EXPECT_TRUE(port.StartPlay());
    EXPECT_TRUE(port.StartPlay()) << "already playing";
    EXPECT_TRUE(port.Pause(true));
    EXPECT_TRUE(port.Pause(false));
    EXPECT_TRUE(port.StopPlay());
    EXPECT_TRUE(port.CloseStream());
    EXPECT_FALSE(port.Pause(true)) << "nothing open";
    EXPECT_FALSE(port.IsOpen());
}

TEST_F(StreamPortTest, ColourAndVolumeStayWithinRangeAndResetOnClose)
{
    playapi::PlayPort port(8, clock);
    int b = 0, c = 0, s = 0, h = 0;
    EXPECT_FALSE(port.SetColor(64, 64, 64, 64)) << "closed";
    ASSERT_TRUE(port.OpenStream(kBuffer, PLAYAPI_STREAM_REALTIME, nullptr, nullptr, nullptr, 0));
    ASSERT_TRUE(port.GetColor(b, c, s, h));
    EXPECT_EQ(b, 64);
    ASSERT_TRUE(port.SetColor(10, 20, 30, 40));
    // One value out of range refuses the whole call: the 10, 20, 30, 40 set before must all still
    // be there.
    EXPECT_FALSE(port.SetColor(10, 20, 30, 400));
    ASSERT_TRUE(port.GetColor(b, c, s, h));
    EXPECT_EQ(std::vector<int>({b, c, s, h}), std::vector<int>({10, 20, 30, 40}));
    EXPECT_TRUE(port.SetVolume(1234));
    EXPECT_FALSE(port.SetVolume(70000));
    EXPECT_EQ(port.Volume(), 1234);
    ASSERT_TRUE(port.CloseStream());
    ASSERT_TRUE(port.OpenStream(kBuffer, PLAYAPI_STREAM_REALTIME, nullptr, nullptr, nullptr, 0));
    ASSERT_TRUE(port.GetColor(b, c, s, h));
    // The port held 10 before it was closed, so 64 shows that reopening starts from neutral
    // colour.
    EXPECT_EQ(b, 64);
}

TEST_F(StreamPortTest, ColourAppliesToDeliveredPictures)
{
    const StreamSpec spec;
    const auto pictures = testing_playapi::EncodePictures(spec, 10);
    const auto reference = testing_playapi::ReferenceDecode(spec, pictures);
    playapi::PlayPort port(9, clock);
    Open(port);
    // Set before StartPlay, so it already applies to the first picture. This covers the packed
    // callback on its own, with no planes callback involved.
    ASSERT_TRUE(port.SetColor(64, 64, 0, 64));  // no colour at all
    ASSERT_TRUE(port.StartPlay());
    const auto bytes = testing_playapi::FrameStream(spec, pictures);
    ASSERT_TRUE(port.InputData(bytes.data(), bytes.size()));
    ASSERT_TRUE(collector.WaitForPictures(10));
    port.StopPlay();
    const auto delivered = collector.Pictures();
    const size_t luma = static_cast<size_t>(spec.width * spec.height);
    for (size_t i = 0; i < delivered.size(); ++i) {
        EXPECT_TRUE(std::equal(reference[i].begin(), reference[i].begin() + static_cast<long>(luma),
                               delivered[i].yuv.begin()));
        EXPECT_TRUE(std::all_of(delivered[i].yuv.begin() + static_cast<long>(luma), delivered[i].yuv.end(),
                                [](uint8_t v) { return v == 128; }));
    }
}

}  // namespace
