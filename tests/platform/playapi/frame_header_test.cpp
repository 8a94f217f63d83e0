/*
 * Pins the byte layout of the key, predicted and audio headers, then checks that parsing, time
 * packing and length rewriting agree with it. Expected bytes are written out by hand where the
 * layout matters, since a round trip alone would miss a mistake made alike in writer and parser.
 * The remaining tests cover field limits: values that wrap, incomplete input and bytes that are no
 * header.
 */
#include "platform/framing/frame_header.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<uint8_t> Bytes(const uint8_t* p, size_t n)
{
    return std::vector<uint8_t>(p, p + n);
}

TEST(FrameHeader, KeyFrameBytesMatchTheWireFormat)
{
    uint8_t out[16];
    const uint32_t time = framing::PackFrameTime({2013, 7, 18, 10, 20, 30});
    ASSERT_EQ(framing::WriteKeyHeader(out, framing::kVideoCodecH264, 25, 1280, 720, time, 50000), 16U);
    // After the start code and kind come codec, rate 0x19 = 25, then width and height in units of
    // eight pixels: 1280 / 8 = 0xA0 and 720 / 8 = 0x5A. Time and length are little-endian, so
    // 0x35E4A51E starts with 0x1E and 50000 = 0xC350 with 0x50.
    const std::vector<uint8_t> expected = {0x00, 0x00, 0x01, 0xFD, 0x02, 0x19, 0xA0, 0x5A,
                                           0x1E, 0xA5, 0xE4, 0x35, 0x50, 0xC3, 0x00, 0x00};
    EXPECT_EQ(Bytes(out, 16), expected);
}

TEST(FrameHeader, ShortHeadersMatchTheWireFormat)
{
    uint8_t out[8];
    ASSERT_EQ(framing::WritePredictedHeader(out, 3000), 8U);
    // The predicted header has a 32-bit length at offset 4 (3000 = 0x0BB8). The audio header keeps
    // codec and rate code there and has only 16 bits left for the length, 320 = 0x0140.
    EXPECT_EQ(Bytes(out, 8), (std::vector<uint8_t>{0x00, 0x00, 0x01, 0xFC, 0xB8, 0x0B, 0x00, 0x00}));
    ASSERT_EQ(framing::WriteAudioHeader(out, framing::kAudioCodecAlaw, 2, 320), 8U);
    EXPECT_EQ(Bytes(out, 8), (std::vector<uint8_t>{0x00, 0x00, 0x01, 0xF0, 0x0E, 0x02, 0x40, 0x01}));
}

TEST(FrameHeader, WidthThatDoesNotFitAByteWrapsToItsLowBits)
{
    uint8_t out[16];
    // 4096 / 8 is 512, whose low byte is 0; 2160 / 8 is 270, which leaves 14. A reader of such a
    // header therefore cannot take the size from it.
    framing::WriteKeyHeader(out, framing::kVideoCodecH264, 25, 4096, 2160, 0, 1);
    EXPECT_EQ(out[6], 0);
    EXPECT_EQ(out[7], 2160 / 8 % 256);
}

TEST(FrameHeader, ParsesWhatItWrites)
{
    uint8_t out[16];
    // A leap day late in the evening uses high values for day, hour, minute and second, so a field
    // that is too narrow would show.
    const uint32_t time = framing::PackFrameTime({2024, 2, 29, 23, 59, 58});
    framing::WriteKeyHeader(out, framing::kVideoCodecH265, 30, 640, 480, time, 1234);
    framing::FrameHeaderInfo info;
    ASSERT_EQ(framing::ParseFrameHeader(out, 16, info), framing::HeaderParse::kOk);
    EXPECT_EQ(info.kind, framing::kKeyFrame);
    EXPECT_EQ(info.headerSize, 16U);
    EXPECT_EQ(info.codec, framing::kVideoCodecH265);
    EXPECT_EQ(info.width, 640U);
    EXPECT_EQ(info.height, 480U);
    EXPECT_EQ(info.payloadLength, 1234U);
    const framing::FrameTime t = framing::UnpackFrameTime(info.packedTime);
    EXPECT_EQ(t.year, 2024);
    EXPECT_EQ(t.month, 2);
    EXPECT_EQ(t.day, 29);
    EXPECT_EQ(t.hour, 23);
    EXPECT_EQ(t.minute, 59);
    EXPECT_EQ(t.second, 58);
}

TEST(FrameHeader, ParseTellsIncompleteFromInvalid)
{
    struct Case {
        std::vector<uint8_t> bytes;
        framing::HeaderParse expected;
    };
    // Input that is still a prefix of some header asks for more, while the first byte that cannot
    // belong to one makes it invalid at once, even at length 1. The eight-byte 0xFC case is
    // complete although its one payload byte is absent: only the header is judged.
    const std::vector<Case> cases = {
        {{}, framing::HeaderParse::kNeedMore},
        {{0x00}, framing::HeaderParse::kNeedMore},
        {{0x00, 0x00, 0x01}, framing::HeaderParse::kNeedMore},
        {{0x00, 0x00, 0x01, 0xFD, 0x02, 0x19, 0xA0}, framing::HeaderParse::kNeedMore},
        {{0x00, 0x00, 0x01, 0xFC, 0x01, 0x00, 0x00}, framing::HeaderParse::kNeedMore},
        {{0x00, 0x00, 0x01, 0xFC, 0x01, 0x00, 0x00, 0x00}, framing::HeaderParse::kOk},
        {{0x01}, framing::HeaderParse::kInvalid},
        {{0x00, 0x01}, framing::HeaderParse::kInvalid},
        {{0x00, 0x00, 0x01, 0x65}, framing::HeaderParse::kInvalid},
        {{0x00, 0x00, 0x00, 0x01}, framing::HeaderParse::kInvalid},
    };
    for (const Case& c : cases) {
        framing::FrameHeaderInfo info;
        EXPECT_EQ(framing::ParseFrameHeader(c.bytes.data(), c.bytes.size(), info), c.expected)
            << "case of " << c.bytes.size() << " bytes";
    }
}

TEST(FrameHeader, PackedTimeKeepsFieldsInTheirBits)
{
    // The year counts from 2000 at bit 26, then month at 22, day at 17, hour at 12, minute at 6
    // and second at 0. Here 13, 7, 18, 10, 20 and 30 combine to 0x35E4A51E.
    EXPECT_EQ(framing::PackFrameTime({2013, 7, 18, 10, 20, 30}), 0x35E4A51Eu);
    EXPECT_EQ(framing::PackFrameTime({2000, 1, 1, 0, 0, 0}), (1u << 22) | (1u << 17));
    // Out-of-range values must not spill ones over the other fields.
    EXPECT_EQ(framing::PackFrameTime({1999, 1, 1, 0, 0, 0}), (1u << 22) | (1u << 17));
    // 64 + 30 sets a seventh bit, which would land in the minutes if it were not dropped.
    EXPECT_EQ(framing::PackFrameTime({2013, 7, 18, 10, 20, 64 + 30}), 0x35E4A51Eu);
    // A minute of -1 has all its high bits set. Shifting out the twelve bits of minute and second
    // compares only hour and above, which must stay untouched.
    EXPECT_EQ(framing::PackFrameTime({2013, 7, 18, 10, -1, 0}) >> 12, 0x35E4A51Eu >> 12);
}

TEST(FrameHeader, PayloadLengthIsRewrittenInPlace)
{
    uint8_t key[16];
    framing::WriteKeyHeader(key, framing::kVideoCodecH264, 25, 96, 64, 0, 0);
    ASSERT_TRUE(framing::SetPayloadLength(key, 0x01020304));
    uint8_t predicted[8];
    framing::WritePredictedHeader(predicted, 0);
    ASSERT_TRUE(framing::SetPayloadLength(predicted, 77));
    uint8_t audio[8];
    framing::WriteAudioHeader(audio, framing::kAudioCodecAlaw, 0, 0);
    // The audio length field takes only the low 16 bits, so 0x10140 reads back as 0x0140 although
    // the call reports success.
    ASSERT_TRUE(framing::SetPayloadLength(audio, 0x10140));
    framing::FrameHeaderInfo info;
    ASSERT_EQ(framing::ParseFrameHeader(key, 16, info), framing::HeaderParse::kOk);
    EXPECT_EQ(info.payloadLength, 0x01020304u);
    ASSERT_EQ(framing::ParseFrameHeader(predicted, 8, info), framing::HeaderParse::kOk);
    EXPECT_EQ(info.payloadLength, 77u);
    ASSERT_EQ(framing::ParseFrameHeader(audio, 8, info), framing::HeaderParse::kOk);
    EXPECT_EQ(info.payloadLength, 0x0140u);
    // Three zeros before the 1 make this a four-byte start code, not a frame header, so the
    // rewrite must refuse it.
    uint8_t notAHeader[16] = {0, 0, 0, 1, 0x65};
    EXPECT_FALSE(framing::SetPayloadLength(notAHeader, 5));
}

TEST(FrameHeader, FrameRateByteOfBothFamilies)
{
    EXPECT_EQ(framing::FrameRateOf(25), 25);
    // 25 with bit 6 set is 89; that bit must not count towards the rate. A rate of zero falls back
    // to 25.
    EXPECT_EQ(framing::FrameRateOf((25 & 31) | 64), 25);
    EXPECT_EQ(framing::FrameRateOf(0), 25);
    EXPECT_EQ(framing::FrameRateOf(30), 30);
}

}  // namespace
