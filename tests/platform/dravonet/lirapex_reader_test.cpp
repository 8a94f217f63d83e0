// The Lirapex reader: frames out of Dravonet blocks however they were cut, resynchronising on
// damage and refusing what is not a Dravonet stream.
#include <gtest/gtest.h>

#include <vector>

#include "platform/lirapex/lirapex.h"
#include "tools/devsim/dravonet/DravonetPackets.h"

namespace {

class Reader {
public:
    Reader() : m_handle(Lirapex_Create(0, 0)) {}
    ~Reader() { Lirapex_Destroy(m_handle); }
    int32_t Input(const std::vector<uint8_t>& bytes)
    {
        return Lirapex_InputData(m_handle, bytes.data(), static_cast<int32_t>(bytes.size()));
    }
    std::vector<std::vector<uint8_t>> Frames()
    {
        std::vector<std::vector<uint8_t>> frames;
        while (const READER_FRAME_INFO* frame = Lirapex_GetNextFrame(m_handle)) {
            // The record is packed: copy the pointer out rather than bind a reference to it.
            const uint8_t* payload = frame->payload;
            frames.emplace_back(payload, payload + frame->length);
        }
        return frames;
    }
    LIRAPEX_HANDLE m_handle;
};

std::vector<uint8_t> Video(uint8_t seed, size_t length)
{
    std::vector<uint8_t> run;
    std::vector<uint8_t> payload(length, seed);
    devsim::AppendDravonetVideo(run, {seed == 1, 25, 640, 480, 1700000000}, payload.data(),
                                static_cast<uint32_t>(payload.size()), seed);
    return run;
}

TEST(LirapexReader, FrameFieldsAndMagicSplitAcrossBlocks)
{
    Reader reader;
    const auto run = Video(1, 50);
    // Byte by byte: the magic and the header arrive in pieces.
    for (uint8_t byte : run) {
        ASSERT_EQ(reader.Input({byte}), 0);
    }
    const READER_FRAME_INFO* frame = Lirapex_GetNextFrame(reader.m_handle);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->kind, 1);
    EXPECT_EQ(frame->frameType, 0);
    EXPECT_EQ(frame->length, 50);
    EXPECT_EQ(frame->width, 640);
    EXPECT_EQ(frame->height, 480);
    EXPECT_EQ(frame->frameRate, 25);
    EXPECT_EQ(Lirapex_GetNextFrame(reader.m_handle), nullptr);
}

TEST(LirapexReader, SkipsDamageToTheNextPacket)
{
    Reader reader;
    std::vector<uint8_t> bytes = {'x', 'D', 'R', 'V', 'y', 0, 0};  // a stream joined midway
    auto first = Video(2, 10);
    bytes.insert(bytes.end(), first.begin(), first.end());
    auto broken = Video(3, 10);
    broken[8] = 0xFF;  // length far beyond the limit: not a packet start
    broken[9] = 0xFF;
    broken[10] = 0xFF;
    broken[11] = 0x7F;
    bytes.insert(bytes.end(), broken.begin(), broken.end());
    auto last = Video(4, 12);
    bytes.insert(bytes.end(), last.begin(), last.end());
    ASSERT_EQ(reader.Input(bytes), 0);
    const auto frames = reader.Frames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0], std::vector<uint8_t>(10, 2));
    EXPECT_EQ(frames[1], std::vector<uint8_t>(12, 4));
}

TEST(LirapexReader, RefusesBadArguments)
{
    Reader reader;
    const uint8_t byte = 0;
    EXPECT_EQ(Lirapex_InputData(nullptr, &byte, 1), -1);
    EXPECT_EQ(Lirapex_InputData(reader.m_handle, nullptr, 1), -1);
    EXPECT_EQ(Lirapex_InputData(reader.m_handle, &byte, -4), -1);
    EXPECT_EQ(Lirapex_GetNextFrame(nullptr), nullptr);
}

}  // namespace
