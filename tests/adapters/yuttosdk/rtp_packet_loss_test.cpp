// A minute of a 1080p camera stream at 4 Mbit/s (25 frames a second, a key frame every second)
// cut into RTP packets, then damaged the way a network does it: 1% of the packets lost, or
// packets delivered out of order. What comes out of the reassembly: how many frames, whether
// each is exactly the picture sent and decodable (a predicted frame only behind the frame it
// refers to), and how long each was held after its last packet arrived.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <vector>

#include "adapters/yuttosdk/CPacketManagerImp.h"
#include "adapters/yuttosdk/CRtpStreamHolder.h"
#include "tools/devsim/rtsp/CH264RtpPacketizer.h"
#include "RtpTestPackets.h"

using namespace rtptest;

namespace {

constexpr int kFps = 25;
constexpr int kSeconds = 60;
constexpr int kFrames = kFps * kSeconds;
constexpr int kFrameMs = 1000 / kFps;

struct SentPacket {
    Bytes bytes;
    int frame = 0;  // index of the picture it belongs to
};

struct Stream {
    std::vector<Bytes> accessUnits;  // Annex B, as a receiver rebuilds them
    std::vector<bool> key;
    std::vector<SentPacket> packets;
};

Stream MakeStream()
{
    constexpr size_t kBytesPerSecond = 4'000'000 / 8;
    constexpr size_t kKeyBytes = 80'000;
    constexpr size_t kPredictedBytes = (kBytesPerSecond - kKeyBytes) / (kFps - 1);
    SpsSpec sps;
    sps.widthMbs = 120;
    sps.heightMapUnits = 68;
    sps.cropBottom = 4;
    std::mt19937 random(1080);
    devsim::CH264RtpPacketizer packetizer(0x1080, 60000);  // runs through the sequence wrap
    Stream stream;
    for (int frame = 0; frame < kFrames; ++frame) {
        const bool key = frame % kFps == 0;
        Bytes slice(key ? kKeyBytes : kPredictedBytes);
        slice[0] = key ? 0x65 : 0x41;
        slice[1] = 0x88;  // first_mb_in_slice 0
        for (size_t i = 2; i < slice.size(); ++i)
            slice[i] = static_cast<uint8_t>(random() | 0x04);  // no start-code look-alikes
        const Bytes au = key ? AnnexB({Sps(sps), Pps(), slice}) : AnnexB({slice});
        std::vector<std::vector<uint8_t>> packets;
        packetizer.Packetize(au.data(), au.size(), static_cast<uint32_t>(frame) * 3600u, key, packets);
        for (auto& p : packets)
            stream.packets.push_back({std::move(p), frame});
        stream.accessUnits.push_back(au);
        stream.key.push_back(key);
    }
    return stream;
}

const Stream& TheStream()
{
    static const Stream stream = MakeStream();
    return stream;
}

struct Outcome {
    int framesOut = 0;
    int wrong = 0;           // not a sent picture, out of order, or not decodable
    int maxDelayMs = 0;      // longest hold after a frame's last packet arrived
    int lastFrameDelayMs = -1;  // -1: the last frame never came out
};

// Feeds the packets in the given order; a frame's delay is the time between the arrival of its
// last packet and its delivery, the clock being the newest picture whose packets have begun
// to arrive (pictures are sent one per frame interval).
Outcome Reassemble(const std::vector<const SentPacket*>& order)
{
    const Stream& stream = TheStream();
    std::map<Bytes, int> indexOf;
    for (int i = 0; i < kFrames; ++i)
        indexOf.emplace(stream.accessUnits[static_cast<size_t>(i)], i);
    std::vector<int> clock(order.size(), 0);
    std::vector<int> lastArrival(kFrames, -1);  // position in `order` of each frame's last packet
    for (size_t at = 0; at < order.size(); ++at) {
        clock[at] = std::max(at > 0 ? clock[at - 1] : 0, order[at]->frame);
        lastArrival[static_cast<size_t>(order[at]->frame)] = static_cast<int>(at);
    }

    CPacketManagerImp pool;
    FrameCollector out;
    CRtpStreamHolder holder(&out, pool);
    Outcome outcome;
    int previous = -1;
    for (size_t at = 0; at < order.size(); ++at) {
        const size_t before = out.frames.size();
        holder.InputPacket(4, order[at]->bytes.data(), static_cast<int>(order[at]->bytes.size()));
        for (size_t f = before; f < out.frames.size(); ++f) {
            const auto found = indexOf.find(out.frames[f].payload);
            if (found == indexOf.end()) {
                ++outcome.wrong;
                continue;
            }
            const int index = found->second;
            const bool decodable = stream.key[static_cast<size_t>(index)] || index == previous + 1;
            if (index <= previous || !decodable || out.frames[f].Key() != stream.key[static_cast<size_t>(index)])
                ++outcome.wrong;
            previous = index;
            ++outcome.framesOut;
            const int arrived = clock[static_cast<size_t>(lastArrival[static_cast<size_t>(index)])];
            const int delayMs = (clock[at] - arrived) * kFrameMs;
            outcome.maxDelayMs = std::max(outcome.maxDelayMs, delayMs);
            if (index == kFrames - 1)
                outcome.lastFrameDelayMs = delayMs;
        }
    }
    return outcome;
}

void Report(const char* name, const Outcome& o)
{
    std::printf("%s: %d of %d frames out, %d wrong, longest hold %d ms, last frame %s%d ms\n", name,
                o.framesOut, kFrames, o.wrong, o.maxDelayMs, o.lastFrameDelayMs < 0 ? "never, " : "",
                o.lastFrameDelayMs);
    ::testing::Test::RecordProperty(std::string(name) + "_frames_out", o.framesOut);
    ::testing::Test::RecordProperty(std::string(name) + "_last_frame_delay_ms", o.lastFrameDelayMs);
}

TEST(RtpStreamDamage, CleanStreamComesOutWholeWithoutHold)
{
    std::vector<const SentPacket*> order;
    for (const SentPacket& p : TheStream().packets)
        order.push_back(&p);
    const Outcome o = Reassemble(order);
    Report("clean", o);
    EXPECT_EQ(o.framesOut, kFrames);
    EXPECT_EQ(o.wrong, 0);
    EXPECT_EQ(o.maxDelayMs, 0);
    EXPECT_EQ(o.lastFrameDelayMs, 0);
}

TEST(RtpStreamDamage, OnePercentLossDropsOnlyDamagedPicturesAndWhatDependsOnThem)
{
    const Stream& stream = TheStream();
    std::mt19937 random(17);
    std::vector<const SentPacket*> order;
    std::vector<bool> damaged(kFrames, false);
    for (const SentPacket& p : stream.packets) {
        if (random() % 100 == 0)
            damaged[static_cast<size_t>(p.frame)] = true;
        else
            order.push_back(&p);
    }
    // What a receiver can show at best: every picture up to the first damaged one of its
    // second, the key frame starting it included.
    int decodable = 0;
    bool chain = false;
    for (int i = 0; i < kFrames; ++i) {
        chain = !damaged[static_cast<size_t>(i)] && (stream.key[static_cast<size_t>(i)] || chain);
        decodable += chain ? 1 : 0;
    }
    const Outcome o = Reassemble(order);
    Report("loss 1%", o);
    std::printf("loss 1%%: %d frames decodable, %ld undamaged\n", decodable,
                static_cast<long>(std::count(damaged.begin(), damaged.end(), false)));
    EXPECT_EQ(o.wrong, 0);
    EXPECT_EQ(o.framesOut, decodable);
    // A damaged picture is waited for at most four frame intervals; a picture that is complete
    // goes out when its last packet arrives.
    EXPECT_EQ(o.maxDelayMs, 0);
    if (!damaged.back()) {
        EXPECT_EQ(o.lastFrameDelayMs, 0);
    }
}

TEST(RtpStreamDamage, ReorderedPacketsLoseNothing)
{
    const Stream& stream = TheStream();
    std::mt19937 random(23);
    std::vector<const SentPacket*> order;
    for (const SentPacket& p : stream.packets)
        order.push_back(&p);
    // One packet in twenty comes up to five places late.
    for (size_t i = 0; i + 6 < order.size(); ++i) {
        if (random() % 20 != 0)
            continue;
        const size_t by = 1 + random() % 5;
        std::rotate(order.begin() + static_cast<long>(i), order.begin() + static_cast<long>(i + 1),
                    order.begin() + static_cast<long>(i + by + 1));
        i += by;
    }
    const Outcome o = Reassemble(order);
    Report("reordered", o);
    EXPECT_EQ(o.framesOut, kFrames);
    EXPECT_EQ(o.wrong, 0);
    EXPECT_LE(o.maxDelayMs, kFrameMs);  // held only until the late packet came
    EXPECT_EQ(o.lastFrameDelayMs, 0);
}

}  // namespace
