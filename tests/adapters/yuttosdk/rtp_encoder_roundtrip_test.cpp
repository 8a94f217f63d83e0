// Real encoder output, cut into RTP packets by the simulator's packetiser, rebuilt by the
// reassembly: the Annex B bytes that come out are the encoder's, with every packet kind used.
#include <gtest/gtest.h>

#include <span>
#include <string>

#include "adapters/yuttosdk/CPacketManagerImp.h"
#include "adapters/yuttosdk/CRtpStreamHolder.h"
#include "media/AnnexB.h"
#include "media/CVideoLoop.h"
#include "tools/devsim/rtsp/CH264RtpPacketizer.h"
#include "RtpTestPackets.h"

using namespace rtptest;

namespace {

// The encoder's access unit with every start code written as 00 00 00 01.
Bytes Normalised(const std::vector<uint8_t>& au)
{
    Bytes out;
    for (const devsim::NalUnit& unit : devsim::SplitAnnexB(devsim::VideoCodec::H264, std::span<const uint8_t>(au))) {
        out.insert(out.end(), {0, 0, 0, 1});
        out.insert(out.end(), au.begin() + static_cast<long>(unit.offset),
                   au.begin() + static_cast<long>(unit.offset + unit.size));
    }
    return out;
}

struct RoundTripCase {
    const char* name;
    int width;
    int height;
    int kbps;
    size_t maxPayload;  // small limits force FU-A, large ones single NAL units and STAP-A
};

class EncoderRoundTrip : public ::testing::TestWithParam<RoundTripCase> {
protected:
    static std::shared_ptr<const devsim::CVideoLoop> Loop(const RoundTripCase& c)
    {
        devsim::VideoLoopParams params;
        params.channel = 0;
        params.width = c.width;
        params.height = c.height;
        params.bitrateKbps = c.kbps;
        params.fps = 25;
        params.gopLength = 10;
        params.loopSeconds = 1;
        std::string error;
        auto loop = devsim::CVideoLoop::Create(params, &error);
        EXPECT_NE(loop, nullptr) << error;
        return loop;
    }
};

TEST_P(EncoderRoundTrip, ReassembledBytesEqualTheEncodersOutput)
{
    const RoundTripCase c = GetParam();
    auto loop = Loop(c);
    ASSERT_NE(loop, nullptr);
    CPacketManagerImp pool;
    FrameCollector out;
    CRtpStreamHolder holder(&out, pool);
    devsim::CH264RtpPacketizer packetizer(0xCAFE, 65500, c.maxPayload);  // runs through the wrap

    std::vector<devsim::EncodedVideoFrame> sent;
    std::vector<std::vector<uint8_t>> packets;
    int kinds[32] = {};
    uint32_t timestamp = 4294967295u - 90000u;  // and through the timestamp wrap
    for (int i = 0; i < loop->FrameCount() * 2; ++i) {
        const devsim::EncodedVideoFrame frame = loop->Frame(i);
        sent.push_back(frame);
        packets.clear();
        packetizer.Packetize(frame.data->data(), frame.data->size(), timestamp, frame.key, packets);
        for (const auto& p : packets) {
            ++kinds[p[12] & 0x1F];
            holder.InputPacket(4, p.data(), static_cast<int>(p.size()));
        }
        timestamp += 3600;
    }
    // Every frame came out, in order, the last one too.
    ASSERT_EQ(out.frames.size(), sent.size());
    for (size_t i = 0; i < out.frames.size(); ++i) {
        EXPECT_EQ(out.frames[i].Key(), sent[i].key) << c.name << " frame " << i;
        EXPECT_EQ(out.frames[i].payload, Normalised(*sent[i].data)) << c.name << " frame " << i;
        EXPECT_EQ(out.frames[i].LengthField(), out.frames[i].payload.size());
        if (out.frames[i].Key()) {
            EXPECT_EQ(out.frames[i].header[6], c.width / 8);
            EXPECT_EQ(out.frames[i].header[7], c.height / 8);
        }
    }
    EXPECT_EQ(holder.Decoder().Width(), c.width);
    EXPECT_EQ(holder.Decoder().Height(), c.height);
    EXPECT_EQ(holder.Decoder().FrameRate(), 25);
    // Which packet kinds the case produced, so the table below is known to cover each path.
    ::testing::Test::RecordProperty("fu_a", kinds[28]);
    ::testing::Test::RecordProperty("stap_a", kinds[24]);
    if (c.maxPayload <= 200) {
        EXPECT_GT(kinds[28], 0) << "expected FU-A fragments";
    }
    if (c.maxPayload >= 60000) {
        EXPECT_GT(kinds[24], 0) << "expected STAP-A packets";
        EXPECT_GT(kinds[5], 0) << "expected single-NAL key slices";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, EncoderRoundTrip,
    ::testing::Values(RoundTripCase{"fragments", 352, 288, 256, 200},
                      RoundTripCase{"typical", 704, 576, 1024, 1400},
                      RoundTripCase{"aggregated and single", 176, 144, 64, 65000}),
    [](const ::testing::TestParamInfo<RoundTripCase>& info) { return std::to_string(info.index); });

}  // namespace
