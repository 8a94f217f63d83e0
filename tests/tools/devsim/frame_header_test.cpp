// The frame headers simulated devices put in front of their frames.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/framing/frame_header.h"
#include "tools/devsim/core/FrameHeader.h"

namespace {

// Builds headers with the simulator's writer and reads them back with the platform's parser, so
// both sides must agree on the layout. Each codec gets one key and one predicted frame.
TEST(DevsimFrameHeader, KeyFramesNameTheLoopsCodecAndPredictedFramesTheirLength)
{
    struct Case {
        devsim::SimCodec codec;
        uint8_t expected;
    } cases[] = {{devsim::SimCodec::H264, framing::kVideoCodecH264},
                 {devsim::SimCodec::H265, framing::kVideoCodecH265}};
    for (const Case& c : cases) {
        devsim::SimVideoLoop loop;
        loop.width = 704;
        loop.height = 576;
        loop.fps = 25;
        loop.codec = c.codec;
        // The flag marks a key frame. The sizes, 1000 and 300 bytes, differ so that a length can
        // be traced to its frame.
        const devsim::SimFrame key{std::make_shared<const std::vector<uint8_t>>(1000, 0x11), true};
        const devsim::SimFrame predicted{std::make_shared<const std::vector<uint8_t>>(300, 0x22), false};
        const std::time_t when = 1700000000;

        std::vector<uint8_t> out = {0xAA};  // appended after what is there
        devsim::AppendFrameHeader(out, loop, key, when);
        // One byte already there plus the header: the 1000 payload bytes are not appended, only
        // their length is recorded.
        ASSERT_EQ(out.size(), 1 + framing::kKeyHeaderSize);
        EXPECT_EQ(out[0], 0xAA);
        framing::FrameHeaderInfo info;
        // Parsing starts behind the 0xAA byte, hence the + 1 and the - 1.
        ASSERT_EQ(framing::ParseFrameHeader(out.data() + 1, out.size() - 1, info), framing::HeaderParse::kOk);
        EXPECT_EQ(info.kind, framing::kKeyFrame);
        EXPECT_EQ(info.codec, c.expected);
        EXPECT_EQ(framing::FrameRateOf(info.rateByte), 25);
        EXPECT_EQ(info.width, 704u);
        EXPECT_EQ(info.height, 576u);
        EXPECT_EQ(info.payloadLength, 1000u);
        EXPECT_EQ(info.packedTime, devsim::PackFrameTime(when));

        // Emptied so that the second header starts at index 0 and the size check below counts that
        // header alone.
        out.clear();
        devsim::AppendFrameHeader(out, loop, predicted, when);
        ASSERT_EQ(framing::ParseFrameHeader(out.data(), out.size(), info), framing::HeaderParse::kOk);
        EXPECT_EQ(info.kind, framing::kPredictedFrame);
        // info still held 1000 from the key frame, so 300 shows that this parse wrote the length
        // anew.
        EXPECT_EQ(info.payloadLength, 300u);
        EXPECT_EQ(out.size(), framing::kShortHeaderSize);
    }
}

}  // namespace
