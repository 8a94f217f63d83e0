/*
 * Checks how FrameAssembler cuts a byte stream into frames when the bytes arrive in arbitrary
 * pieces, with garbage, with an oversized length or cut short. The helpers build frames whose
 * payload repeats one fill byte, and Feed appends a stream in random chunks and notes kind, size
 * and first payload byte of what comes out. That first byte tells which frame was cut.
 */
#include "platform/playapi/FrameAssembler.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using playapi::EncodedFrame;
using playapi::FrameAssembler;

std::vector<uint8_t> KeyFrame(uint8_t fill, uint32_t length)
{
    std::vector<uint8_t> out(16);
    framing::WriteKeyHeader(out.data(), framing::kVideoCodecH264, 25, 160, 120, 0, length);
    out.insert(out.end(), length, fill);
    return out;
}

std::vector<uint8_t> PredictedFrame(uint8_t fill, uint32_t length)
{
    std::vector<uint8_t> out(8);
    framing::WritePredictedHeader(out.data(), length);
    out.insert(out.end(), length, fill);
    return out;
}

struct Cut {
    framing::FrameKind kind;
    size_t size;
    uint8_t first;
};

// The chunk sizes come from the caller's generator, which the tests seed with a constant, so a
// failing split comes back on the next run.
std::vector<Cut> Feed(FrameAssembler& assembler, const std::vector<uint8_t>& stream, std::mt19937& rng,
                      size_t maxChunk)
{
    std::vector<Cut> cuts;
    std::uniform_int_distribution<size_t> chunk(1, maxChunk);
    for (size_t pos = 0; pos < stream.size();) {
        const size_t n = std::min(chunk(rng), stream.size() - pos);
        assembler.Append(stream.data() + pos, n, [&](EncodedFrame&& f) {
            // An empty payload has no first byte to read, so it is noted as 0.
            cuts.push_back({f.header.kind, f.PayloadSize(), f.PayloadSize() ? f.Payload()[0] : uint8_t{0}});
        });
        pos += n;
    }
    return cuts;
}

TEST(FrameAssembler, AnyChunkingGivesTheSameFrames)
{
    std::vector<uint8_t> stream;
    for (int i = 0; i < 30; ++i) {
        // The fill byte is the frame's index and the lengths differ, so lost, swapped or wrongly
        // cut frames show. Key frames carry 500, 870 and 1240 bytes.
        const auto f = i % 10 == 0 ? KeyFrame(static_cast<uint8_t>(i), 500 + i * 37)
                                   : PredictedFrame(static_cast<uint8_t>(i), 50 + i * 11);
        stream.insert(stream.end(), f.begin(), f.end());
    }
    std::mt19937 rng(7);
    for (size_t maxChunk : {1UL, 3UL, 17UL, 1000UL, stream.size()}) {
        FrameAssembler assembler;
        const auto cuts = Feed(assembler, stream, rng, maxChunk);
        ASSERT_EQ(cuts.size(), 30U) << "chunks up to " << maxChunk;
        for (int i = 0; i < 30; ++i) {
            EXPECT_EQ(cuts[static_cast<size_t>(i)].first, i);
            EXPECT_EQ(cuts[static_cast<size_t>(i)].kind, i % 10 == 0 ? framing::kKeyFrame : framing::kPredictedFrame);
        }
        EXPECT_EQ(assembler.PendingBytes(), 0U);
        EXPECT_EQ(assembler.SkippedBytes(), 0U);
    }
}

TEST(FrameAssembler, GarbageBetweenFramesIsSkippedAndCounted)
{
    std::vector<uint8_t> stream = KeyFrame(1, 100);
    // Holds a start code followed by 0x65, which is no frame kind, and ends in a zero that runs
    // into the next header's own zeros. The assembler must drop just that one zero, or the
    // predicted frame would be lost; the count of nine proves it.
    const std::vector<uint8_t> garbage = {0x12, 0x00, 0x00, 0x02, 0x00, 0x00, 0x01, 0x65, 0x00};
    stream.insert(stream.end(), garbage.begin(), garbage.end());
    const auto p = PredictedFrame(2, 40);
    stream.insert(stream.end(), p.begin(), p.end());
    std::mt19937 rng(1);
    for (size_t maxChunk : {1UL, 5UL, stream.size()}) {
        FrameAssembler assembler;
        const auto cuts = Feed(assembler, stream, rng, maxChunk);
        ASSERT_EQ(cuts.size(), 2U);
        EXPECT_EQ(cuts[1].first, 2);
        EXPECT_EQ(assembler.SkippedBytes(), garbage.size());
    }
}

TEST(FrameAssembler, BogusLengthAboveTheLimitIsNotWaitedFor)
{
    FrameAssembler assembler(1000);
    std::vector<uint8_t> stream = PredictedFrame(9, 0);
    // Only the eight header bytes may be skipped: waiting for 5000 bytes would swallow the key
    // frame behind them.
    framing::WritePredictedHeader(stream.data(), 5000);  // claims more than the limit
    const auto k = KeyFrame(3, 200);
    stream.insert(stream.end(), k.begin(), k.end());
    std::vector<uint8_t> firsts;
    assembler.Append(stream.data(), stream.size(), [&](EncodedFrame&& f) { firsts.push_back(f.Payload()[0]); });
    EXPECT_EQ(firsts, std::vector<uint8_t>{3});
    EXPECT_EQ(assembler.SkippedBytes(), 8U);
}

TEST(FrameAssembler, TruncatedFrameWaitsAndResetForgetsIt)
{
    FrameAssembler assembler;
    const auto k = KeyFrame(3, 200);
    int frames = 0;
    // The frame is 216 bytes long, so 100 bytes hold a complete header but only 84 bytes of
    // payload. Pending bytes include the header.
    assembler.Append(k.data(), 100, [&](EncodedFrame&&) { ++frames; });
    EXPECT_EQ(frames, 0);
    EXPECT_EQ(assembler.PendingBytes(), 100U);
    assembler.Reset();
    EXPECT_EQ(assembler.PendingBytes(), 0U);
    assembler.Append(k.data(), k.size(), [&](EncodedFrame&&) { ++frames; });
    EXPECT_EQ(frames, 1);
}

}  // namespace
