// FRAME_HEADER bytes as the play library and download files receive them.
#include <gtest/gtest.h>

#include <vector>

#include "adapters/brennsdk/FrameHeader.h"

namespace {

// Builds frames from zeroed structs, runs them through BuildFrameHeader and compares the bytes: 16
// for a key frame, 8 for predicted and audio frames, none for frames it skips.
READER_FRAME_INFO Video(int type, int length)
{
    READER_FRAME_INFO frame{};
    frame.kind = 1;
    frame.frameType = type;
    frame.length = length;
    return frame;
}

std::vector<uint8_t> Header(const READER_FRAME_INFO& frame)
{
    uint8_t out[brenn::kMaxFrameHeaderSize] = {};
    const int length = brenn::BuildFrameHeader(frame, out);
    // A length of 0 gives an empty vector, which is how the skip cases recognise a refused frame.
    return std::vector<uint8_t>(out, out + length);
}

TEST(BrennFrameHeader, KeyFrameGoldenBytes)
{
    READER_FRAME_INFO frame = Video(0, 50000);
    frame.frameRate = 25;
    frame.width = 1280;
    frame.height = 720;
    frame.year = 2013;
    frame.month = 7;
    frame.day = 18;
    frame.hour = 10;
    frame.minute = 20;
    frame.second = 30;
    // 0xA0 and 0x5A are 1280 / 8 and 720 / 8. The time is little-endian 0x35E4A51E: year - 2000
    // from bit 26, month from 22, day from 17, hour from 12, minute from 6, then seconds. 50000
    // follows as 50 C3 00 00.
    const std::vector<uint8_t> expected = {0x00, 0x00, 0x01, 0xFD, 0x02, 0x19, 0xA0, 0x5A,
                                           0x1E, 0xA5, 0xE4, 0x35, 0x50, 0xC3, 0x00, 0x00};
    EXPECT_EQ(Header(frame), expected);
}

TEST(BrennFrameHeader, PredictedAndAudioFrames)
{
    EXPECT_EQ(Header(Video(1, 3000)), (std::vector<uint8_t>{0x00, 0x00, 0x01, 0xFC, 0xB8, 0x0B, 0x00, 0x00}));

    READER_FRAME_INFO audio{};
    audio.kind = 2;
    audio.length = 320;
    audio.audioCodec = 0x10E;  // only the low byte travels
    audio.audioBits = 8;
    // Audio length takes two bytes, low first (320 = 0x0140), where video uses four.
    EXPECT_EQ(Header(audio), (std::vector<uint8_t>{0x00, 0x00, 0x01, 0xF0, 0x0E, 0x08, 0x40, 0x01}));
}

TEST(BrennFrameHeader, WidthTooLargeForAByteWrapsAndUnknownFramesAreSkipped)
{
    READER_FRAME_INFO wide = Video(0, 10);
    wide.width = 4096;
    wide.height = 2160;
    const auto header = Header(wide);
    ASSERT_EQ(header.size(), 16u);
    // 4096 / 8 = 512, whose low byte is 0; 2160 / 8 = 270 leaves 14.
    EXPECT_EQ(header[6], 0);
    EXPECT_EQ(header[7], 2160 / 8 % 256);

    struct Case {
        int kind;
        int type;
        int length;
    } skipped[] = {{1, 2, 10}, {1, -1, 10}, {3, 0, 10}, {0, 0, 10}, {1, 0, -5}};
    for (const Case& c : skipped) {
        READER_FRAME_INFO frame{};
        frame.kind = c.kind;
        frame.frameType = c.type;
        frame.length = c.length;
        EXPECT_TRUE(Header(frame).empty()) << c.kind << "/" << c.type << "/" << c.length;
    }
}

}  // namespace
