/*
 * Feeds hand-made RTP packets to the reassembly and compares the delivered frames with the Annex B
 * bytes they were cut from. The first group of tests drives a CRtpStreamDec directly and asks it
 * for frames with GetVideoVdFrame, which exposes the number extension and the result codes. The
 * Reassembly fixture goes one level up: packets enter a CRtpStreamHolder and finished frames land
 * in a FrameCollector in the order of delivery. Sequence numbers and time stamps are state that
 * runs through a whole test, so the feeding order and the running counter decide what counts as a
 * gap, a late packet or a new session.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "adapters/yuttosdk/CPacketImp.h"
#include "adapters/yuttosdk/CPacketManagerImp.h"
#include "adapters/yuttosdk/CRTPPacket.h"
#include "adapters/yuttosdk/CRtpStreamDec.h"
#include "adapters/yuttosdk/CRtpStreamHolder.h"
#include "adapters/yuttosdk/CVdFrame.h"
#include "RtpTestPackets.h"

using namespace rtptest;

namespace {

// Passed to InputPacket as the kind of data; the collector gets the same value back with a frame,
// as lastDataType.
constexpr int kRtpData = 4;
const Bytes kPSlice = Slice(0x41, 60);  // nal_ref_idc 2, non-IDR slice

class Reassembly : public ::testing::Test {
protected:
    // The packet buffer lives only for this call, while a frame may need many calls, so the tests
    // rely on no pointer into it being used afterwards.
    void Feed(const RtpSpec& spec, const Bytes& payload)
    {
        const Bytes packet = Rtp(spec, payload);
        holder.InputPacket(kRtpData, packet.data(), static_cast<int>(packet.size()));
    }
    // One frame of single-NAL or fragment payloads at consecutive sequence numbers; the marker
    // goes on the last packet.
    void FeedFrame(uint16_t& seq, uint32_t ts, const std::vector<Bytes>& payloads, bool marker = true)
    {
        // The sequence number is the caller's own variable, so the next call continues without a
        // gap and 65535 is followed by 0. With marker false no packet of the frame is marked,
        // which leaves its end to be inferred.
        for (size_t i = 0; i < payloads.size(); ++i) {
            RtpSpec s;
            s.seq = seq++;
            s.ts = ts;
            s.marker = marker && i + 1 == payloads.size();
            Feed(s, payloads[i]);
        }
    }
    // Five packets with the default size: SPS, PPS and three fragments of up to 1000 bytes. Tests
    // that skip sequence numbers or count packets depend on this layout.
    std::vector<Bytes> KeyFramePackets(size_t sliceSize = 3000)
    {
        std::vector<Bytes> packets{Sps(sps), Pps()};
        for (const Bytes& f : FuA(Slice(0x65, sliceSize), 1000))
            packets.push_back(f);
        return packets;
    }

    SpsSpec sps;  // 1280 x 720 progressive
    CPacketManagerImp pool;
    FrameCollector out;
    // Declared last because it is built on the collector and the pool; members are destroyed in
    // reverse order, so the holder goes first.
    CRtpStreamHolder holder{&out, pool};
};

TEST(RtpSequence, ExtendsThroughTheTurnOver)
{
    // The decoder remembers the cycle between calls, so the rows only make sense in this order.
    // After 65535 the 0 becomes 65536, and 12000 becomes 65536 + 12000 = 77536.
    CRtpStreamDec dec;
    const std::pair<uint16_t, uint64_t> table[] = {
        {65534, 65534}, {65535, 65535}, {0, 65536}, {1, 65537}, {12000, 77536}, {12001, 77537},
        {30000, 95536}};
    for (const auto& [in, expected] : table)
        EXPECT_EQ(dec.checkSeqOverTurn(in), expected) << in;
}

TEST(RtpSequence, LowNumberWithoutTurnOverStaysInItsCycle)
{
    // A decoder that has seen no high number must not take a low first one for a turn-over, or the
    // stream would begin a cycle too far on.
    CRtpStreamDec dec;
    EXPECT_EQ(dec.checkSeqOverTurn(100), 100u);
    EXPECT_EQ(dec.checkSeqOverTurn(5000), 5000u);
}

TEST(RtpTimestamp, ExtendsThroughTheTurnOver)
{
    // The 32-bit counterpart: once past the turn-over 4294967296 is added, so 500000 becomes
    // 4295467296. The later calls check that it is added once and not again for values that simply
    // go on rising.
    CRtpStreamDec dec;
    EXPECT_EQ(dec.checkTmOverTurn(4294000000u), 4294000000u);
    EXPECT_EQ(dec.checkTmOverTurn(500000u), 4295467296u);
    EXPECT_EQ(dec.checkTmOverTurn(1500000u), 4296467296u);  // turn-over done, base moved
    EXPECT_EQ(dec.checkTmOverTurn(1503600u), 4296470896u);
}

// The result codes of GetVideoVdFrame for the oldest buffered frame.
TEST(RtpFrameReadiness, ResultCodes)
{
    struct P {
        uint16_t seq;
        uint32_t ts;
        bool marker;
        uint8_t nal;  // 0x01 would infer a marker, so unmarked cases use FU-A starts
    };
    struct Case {
        const char* name;
        std::vector<P> packets;
        int expected;
    };
    // Packets with the same time stamp form one frame. A marker ends a frame for certain, so it is
    // done even with nothing behind it; a guessed end or no end at all needs the next frame as
    // evidence. That frame continues when its first number directly follows: 1 then 2 is done,
    // while 1 then 3 leaves open whether 2 belonged to the first frame.
    const Case cases[] = {
        {"nothing buffered", {}, CRtpStreamDec::kNoFrame},
        {"one complete frame", {{1, 100, true, 0x41}}, CRtpStreamDec::kFrameDone},
        {"end guessed from the NAL unit, no next frame", {{1, 100, false, 0x01}}, CRtpStreamDec::kOnlyOneFrame},
        {"missing inside", {{1, 100, false, 0x7C}, {3, 100, true, 0x41}, {4, 200, true, 0x41}},
         CRtpStreamDec::kPacketsMissing},
        {"no marker, no next frame", {{1, 100, false, 0x7C}}, CRtpStreamDec::kNoMarkerNoNextFrame},
        {"no marker, next does not continue", {{1, 100, false, 0x7C}, {3, 200, true, 0x41}},
         CRtpStreamDec::kNoMarkerNoContinuation},
        {"no marker, next continues", {{1, 100, false, 0x7C}, {2, 200, true, 0x41}},
         CRtpStreamDec::kFrameDone},
        {"complete with a next frame", {{1, 100, true, 0x41}, {2, 200, true, 0x41}},
         CRtpStreamDec::kFrameDone},
    };
    for (const Case& c : cases) {
        // Pool, frame and decoder are new for each case, since the decoder keeps its buffered
        // frames and last submitted number. The pool stands before the frame so that it is
        // destroyed after it.
        CPacketManagerImp pool;
        CVdFrame frame(pool);
        CRtpStreamDec dec;
        bool waiting = false;
        for (const P& p : c.packets) {
            RtpSpec s;
            s.seq = p.seq;
            s.ts = p.ts;
            s.marker = p.marker;
            // An FU-A start fragment (no end bit) never infers a marker.
            const Bytes payload = p.nal == 0x7C ? Bytes{0x7C, 0x81, 0xAA, 0xBB} : Bytes{p.nal, 0x11, 0x22};
            // The bytes and the parsed packet end with this loop pass, before GetVideoVdFrame is
            // asked for the frame.
            const Bytes bytes = Rtp(s, payload);
            CRTPPacket packet(bytes.data(), static_cast<int>(bytes.size()));
            ASSERT_TRUE(packet.Parse());
            ASSERT_EQ(dec.inputData(&packet, static_cast<int>(bytes.size()), waiting), 0);
        }
        EXPECT_EQ(dec.GetVideoVdFrame(frame), c.expected) << c.name;
        frame.Reset();
    }
}

TEST(RtpFrameReadiness, FrameNotContinuingTheLastSubmittedOneWaits)
{
    CPacketManagerImp pool;
    CVdFrame frame(pool);
    CRtpStreamDec dec;
    bool waiting = false;
    // Three complete frames of one packet each, with 3 and 4 missing between the second and the
    // third.
    for (auto [seq, ts] : {std::pair<uint16_t, uint32_t>{1, 100}, {2, 200}, {5, 300}}) {
        RtpSpec s;
        s.seq = seq;
        s.ts = ts;
        s.marker = true;
        const Bytes bytes = Rtp(s, {0x41, 0x11});
        CRTPPacket packet(bytes.data(), static_cast<int>(bytes.size()));
        ASSERT_TRUE(packet.Parse());
        dec.inputData(&packet, static_cast<int>(bytes.size()), waiting);
    }
    EXPECT_EQ(dec.GetVideoVdFrame(frame), CRtpStreamDec::kFrameDone);
    frame.Reset();
    EXPECT_EQ(dec.GetVideoVdFrame(frame), CRtpStreamDec::kFrameDone);
    frame.Reset();
    EXPECT_EQ(dec.LastSubmittedSequence(), 2u);
    // The third frame is complete in itself, but 5 does not follow 2, so it is held back: a packet
    // or a whole frame may still arrive in between.
    EXPECT_EQ(dec.GetVideoVdFrame(frame), CRtpStreamDec::kNotContinuing);
}

TEST(RtpInput, ShortAndLatePacketsAreRefused)
{
    CRtpStreamDec dec;
    bool waiting = false;
    // The length given here is plausible, so the refusal can only come from the null pointer.
    EXPECT_EQ(dec.inputData(nullptr, 20, waiting), -1);
    // One byte less than the fixed RTP header of 12 bytes; it has a result code of its own,
    // different from that of a null or late packet.
    const Bytes tiny(11, 0x80);
    CRTPPacket shortPacket(tiny.data(), 11);
    EXPECT_EQ(dec.inputData(&shortPacket, 11, waiting), -2);

    CPacketManagerImp pool;
    CVdFrame frame(pool);
    for (uint16_t seq : {10, 11}) {
        RtpSpec s;
        s.seq = seq;
        // Distinct time stamps, 36000 and 39600, make two frames out of the two packets.
        s.ts = seq * 3600u;
        s.marker = true;
        const Bytes bytes = Rtp(s, {0x41, 0x01});
        CRTPPacket p(bytes.data(), static_cast<int>(bytes.size()));
        ASSERT_TRUE(p.Parse());
        ASSERT_EQ(dec.inputData(&p, static_cast<int>(bytes.size()), waiting), 0);
    }
    // Handing out the frame of number 10 is what makes everything up to 10 late; until then a 9
    // could still have belonged in front.
    ASSERT_EQ(dec.GetVideoVdFrame(frame), 0);
    frame.Reset();
    RtpSpec late;
    late.seq = 9;
    // The time stamp is newer than both frames, so only the sequence number can be the reason for
    // refusing the packet.
    late.ts = 99999;
    const Bytes bytes = Rtp(late, {0x41, 0x01});
    CRTPPacket p(bytes.data(), static_cast<int>(bytes.size()));
    ASSERT_TRUE(p.Parse());
    EXPECT_EQ(dec.inputData(&p, static_cast<int>(bytes.size()), waiting), -1);
    // The frame of number 11 is still there: the refused packet neither added a frame nor removed
    // one.
    EXPECT_EQ(dec.BufferedFrames(), 1u);
}

TEST_F(Reassembly, CompleteFrameGoesOutOnItsMarkerPacket)
{
    uint16_t seq = 100;
    FeedFrame(seq, 3600, {kPSlice});
    ASSERT_EQ(out.frames.size(), 1u);
    EXPECT_FALSE(out.frames[0].Key());
    // The fourth header byte tells the kinds of frame apart: 0xFC for this predicted one, 0xFD for
    // a key frame.
    EXPECT_EQ(out.frames[0].header[3], 0xFC);
    EXPECT_EQ(out.frames[0].payload, AnnexB({kPSlice}));
    EXPECT_EQ(out.frames[0].LengthField(), out.frames[0].payload.size());
    EXPECT_EQ(out.lastDataType, kRtpData);
}

TEST_F(Reassembly, FragmentedKeyFrameGetsParameterSetsOnlyBeforeItsFirstSlice)
{
    uint16_t seq = 1;
    const Bytes slice1 = Slice(0x65, 2500, 3);
    const Bytes slice2 = Slice(0x65, 1800, 9);
    std::vector<Bytes> packets{Sps(sps), Pps()};
    for (const Bytes& f : FuA(slice1, 1000))
        packets.push_back(f);
    for (const Bytes& f : FuA(slice2, 1000))
        packets.push_back(f);
    FeedFrame(seq, 9000, packets);
    ASSERT_EQ(out.frames.size(), 1u);
    const DeliveredFrame& f = out.frames[0];
    ASSERT_TRUE(f.Key());
    EXPECT_EQ(f.header[3], 0xFD);
    EXPECT_EQ(f.header[4], 2);
    // The low five bits hold the frame rate and 64 is set beside them: 25 | 64 = 89. No rate has
    // been measured after a single frame, so 25 is the starting value.
    EXPECT_EQ(f.header[5], 25 | 64);
    // Sizes are stored in units of eight pixels so that they fit a byte: 1280 becomes 160 and 720
    // becomes 90.
    EXPECT_EQ(f.header[6], 1280 / 8);
    EXPECT_EQ(f.header[7], 720 / 8);
    EXPECT_EQ(f.payload, AnnexB({Sps(sps), Pps(), slice1, slice2}));
    EXPECT_EQ(f.LengthField(), f.payload.size());
    EXPECT_EQ(holder.Decoder().Width(), 1280);
    EXPECT_EQ(holder.Decoder().Height(), 720);
}

TEST_F(Reassembly, SingleNalKeyFrameIsAKeyFrameWithParameterSets)
{
    uint16_t seq = 1;
    const Bytes idr = Slice(0x65, 400);
    FeedFrame(seq, 3600, {Sps(sps), Pps(), idr});
    ASSERT_EQ(out.frames.size(), 1u);
    EXPECT_TRUE(out.frames[0].Key());
    EXPECT_EQ(out.frames[0].payload, AnnexB({Sps(sps), Pps(), idr}));

    // A later single-NAL key frame gets the stored sets again, without repeating them in-band.
    FeedFrame(seq, 10800, {idr});
    ASSERT_EQ(out.frames.size(), 2u);
    EXPECT_TRUE(out.frames[1].Key());
    EXPECT_EQ(out.frames[1].payload, AnnexB({Sps(sps), Pps(), idr}));
}

TEST_F(Reassembly, SeiOfTheFrameGoesBehindTheParameterSets)
{
    uint16_t seq = 1;
    const Bytes idr = Slice(0x65, 3000);
    std::vector<Bytes> packets{Sps(sps), Pps(), Sei()};
    for (const Bytes& f : FuA(idr, 1200))
        packets.push_back(f);
    FeedFrame(seq, 3600, packets);
    ASSERT_EQ(out.frames.size(), 1u);
    EXPECT_EQ(out.frames[0].payload, AnnexB({Sps(sps), Pps(), Sei(), idr}));
}

TEST_F(Reassembly, StapAOfSlicesWritesEachUnit)
{
    uint16_t seq = 1;
    const Bytes a = Slice(0x41, 30, 1);
    const Bytes b = Slice(0x41, 45, 2);
    // A single packet with two NAL units: the two-byte sizes of the aggregation must vanish and
    // each unit get a start code of its own.
    FeedFrame(seq, 3600, {StapA({a, b})});
    ASSERT_EQ(out.frames.size(), 1u);
    EXPECT_EQ(out.frames[0].payload, AnnexB({a, b}));
}

TEST_F(Reassembly, StapABeginningWithAParameterSetIsIgnoredWhole)
{
    uint16_t seq = 1;
    const Bytes idr = Slice(0x65, 200);
    // The aggregate still uses up sequence number 1, so ignoring its content leaves no gap and the
    // slice at number 2 is delivered, without any parameter sets in front. Sets reach the decoder
    // only when they do not come at the head of a STAP-A.
    FeedFrame(seq, 3600, {StapA({Sps(sps), Pps()}), idr});
    ASSERT_EQ(out.frames.size(), 1u);
    EXPECT_EQ(out.frames[0].payload, AnnexB({idr}));
    EXPECT_EQ(holder.Decoder().Width(), 0);  // the SPS was not stored
}

TEST_F(Reassembly, StapACarryingAKeySliceIsAKeyFrame)
{
    uint16_t seq = 1;
    const Bytes idr1 = Slice(0x65, 40, 1);
    const Bytes idr2 = Slice(0x65, 50, 2);
    // The packet's own type is that of an aggregate, so whether this is a key frame has to be
    // found from the units inside it.
    FeedFrame(seq, 3600, {Sps(sps), Pps(), StapA({idr1, idr2})});
    ASSERT_EQ(out.frames.size(), 1u);
    EXPECT_TRUE(out.frames[0].Key());
    EXPECT_EQ(out.frames[0].payload, AnnexB({Sps(sps), Pps(), idr1, idr2}));
}

TEST_F(Reassembly, StapAUnitsAreBoundedByThePayload)
{
    uint16_t seq = 1;
    const Bytes a = Slice(0x41, 30, 1);
    Bytes stap = StapA({a});
    stap.insert(stap.end(), {0x10, 0x00, 0x41, 0x42});  // claims 4096 bytes, has 2
    FeedFrame(seq, 3600, {stap});
    ASSERT_EQ(out.frames.size(), 1u);
    // The unit whose size reaches past the payload is left out entirely, not shortened to the two
    // bytes present, and the good unit before it is kept.
    EXPECT_EQ(out.frames[0].payload, AnnexB({a}));
}

TEST_F(Reassembly, FrameOfParameterSetsOnlyIsNotDelivered)
{
    uint16_t seq = 1;
    // Nothing here is a picture, so no frame goes out, yet the SPS is still evaluated, which the
    // width at the end shows. The SEI does not leak into the predicted frame that follows either.
    FeedFrame(seq, 3600, {Sps(sps), Pps(), Sei()});
    FeedFrame(seq, 7200, {kPSlice});
    ASSERT_EQ(out.frames.size(), 1u);
    EXPECT_EQ(out.frames[0].payload, AnnexB({kPSlice}));
    EXPECT_EQ(holder.Decoder().Width(), 1280);
}

TEST_F(Reassembly, ReorderedPacketsAreRebuiltInSequenceOrder)
{
    const Bytes idr = Slice(0x65, 5000);
    std::vector<Bytes> packets{Sps(sps), Pps()};
    for (const Bytes& f : FuA(idr, 1000))
        packets.push_back(f);
    // Feed in the order 6, 0, 4, 2, 1, 5, 3 with the marker on the last sequence number.
    const int order[] = {6, 0, 4, 2, 1, 5, 3};
    ASSERT_EQ(packets.size(), 7u);
    // The marker packet arrives first, so knowing the end must not release the frame while numbers
    // below it are missing. Number 503 closes the last hole, and only then can the whole payload
    // come out.
    for (int i : order) {
        RtpSpec s;
        s.seq = static_cast<uint16_t>(500 + i);
        s.ts = 3600;
        s.marker = i == 6;
        Feed(s, packets[static_cast<size_t>(i)]);
    }
    ASSERT_EQ(out.frames.size(), 1u);
    EXPECT_EQ(out.frames[0].payload, AnnexB({Sps(sps), Pps(), idr}));
}

TEST_F(Reassembly, StreamRunsThroughTheSequenceAndTimestampTurnOver)
{
    // Each slice takes three fragments, so the third frame starts at 65530 + 6, which is 0 again.
    // The time stamp turns over separately: the sixth frame has 4294967295 and the seventh 3599.
    uint16_t seq = 65530;
    uint32_t ts = 4294967295u - 3600u * 5;
    std::vector<Bytes> expected;
    for (int i = 0; i < 12; ++i) {
        const Bytes slice = Slice(0x41, 1500 + static_cast<size_t>(i), static_cast<uint8_t>(i));
        FeedFrame(seq, ts, FuA(slice, 700));
        expected.push_back(slice);
        ts += 3600;
    }
    ASSERT_EQ(out.frames.size(), 12u);
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(out.frames[i].payload, AnnexB({expected[i]})) << i;
}

TEST_F(Reassembly, DuplicateSequenceNumberKeepsTheFirstCopy)
{
    uint16_t seq = 1;
    const Bytes first = Slice(0x41, 40, 1);
    RtpSpec s;
    s.seq = 1;
    s.ts = 3600;
    // Both copies have number 1 and time stamp 3600 but different content, so the payload shows
    // which one was kept. The frame with number 2 then follows without a gap.
    Feed(s, FuA(first, 100)[0]);
    Feed(s, FuA(Slice(0x41, 40, 77), 100)[0]);
    seq = 2;
    FeedFrame(seq, 7200, {kPSlice});
    ASSERT_EQ(out.frames.size(), 2u);
    EXPECT_EQ(out.frames[0].payload, AnnexB({first}));
}

TEST_F(Reassembly, OlderTimestampMatchingNoFrameStartsANewestFrame)
{
    const Bytes a = Slice(0x41, 20, 1), b = Slice(0x41, 20, 2), c = Slice(0x41, 20, 3), d = Slice(0x41, 20, 4);
    uint16_t seq = 1;
    FeedFrame(seq, 7200, {a});
    FeedFrame(seq, 10800, {b});
    // The sequence numbers run on from 1 to 4 and decide the order. Raising the time stamp to one
    // above the newest, 10800 + 1, keeps this frame behind b and still ahead of d at 14400.
    FeedFrame(seq, 3600, {c});  // older than the newest frame: becomes 10801
    FeedFrame(seq, 14400, {d});
    ASSERT_EQ(out.frames.size(), 4u);
    EXPECT_EQ(out.frames[0].payload, AnnexB({a}));
    EXPECT_EQ(out.frames[1].payload, AnnexB({b}));
    EXPECT_EQ(out.frames[2].payload, AnnexB({c}));
    EXPECT_EQ(out.frames[3].payload, AnnexB({d}));
}

// Frame of sequence numbers 10, 11 and 13 (12 is lost) at time stamp 3600.
void FeedDamagedFrame(const std::function<void(const RtpSpec&, const Bytes&)>& feed, uint8_t nalHeader = 0x41)
{
    // The header byte decides what a loss costs: 0x41 is a picture others refer to, 0x01 one that
    // no other needs.
    const std::vector<Bytes> fragments = FuA(Slice(nalHeader, 4000), 1000);
    ASSERT_EQ(fragments.size(), 4u);
    // The marker on 13 makes the end known, so the frame lacks nothing but number 12. Callers
    // carry on with number 14.
    for (int i : {0, 1, 3}) {
        RtpSpec s;
        s.seq = static_cast<uint16_t>(10 + i);
        s.ts = 3600;
        s.marker = i == 3;
        feed(s, fragments[static_cast<size_t>(i)]);
    }
}

TEST_F(Reassembly, LostPacketIsWaitedForAFewFrameIntervalsThenTheStreamResumesAtTheNextKeyFrame)
{
    FeedDamagedFrame([this](const RtpSpec& s, const Bytes& p) { Feed(s, p); });
    // The counter is static and may already have been raised by other tests, so only the
    // difference means anything.
    const uint32_t discardsBefore = CRtpStreamDec::DiscardCount();
    uint16_t seq = 14;
    uint32_t ts = 7200;
    // Four frame intervals of stream time (25 per second) behind the damaged frame it is given up.
    for (int i = 0; i < 3; ++i, ts += 3600)
        FeedFrame(seq, ts, {kPSlice});
    EXPECT_TRUE(out.frames.empty());
    // The damaged frame and the three complete ones queued behind it; none may overtake it during
    // the wait.
    EXPECT_EQ(holder.Decoder().BufferedFrames(), 4u);
    EXPECT_FALSE(holder.WaitingForKeyFrame());
    // This frame has time stamp 18000, and 18000 - 3600 = 14400 is four intervals of 3600. Its
    // arrival is what ends the wait; there is no timer, only stream time.
    FeedFrame(seq, ts, {kPSlice});
    ts += 3600;
    EXPECT_EQ(CRtpStreamDec::DiscardCount(), discardsBefore + 1);
    EXPECT_TRUE(out.frames.empty());  // predicted frames behind a gap are not shown
    EXPECT_TRUE(holder.WaitingForKeyFrame());
    EXPECT_EQ(holder.Decoder().BufferedFrames(), 0u);

    FeedFrame(seq, ts, {kPSlice});
    ts += 3600;
    EXPECT_TRUE(out.frames.empty());
    FeedFrame(seq, ts, KeyFramePackets());  // out on its marker
    ts += 3600;
    ASSERT_EQ(out.frames.size(), 1u);
    EXPECT_TRUE(out.frames[0].Key());
    FeedFrame(seq, ts, {kPSlice});
    ASSERT_EQ(out.frames.size(), 2u);
    EXPECT_FALSE(out.frames[1].Key());
    EXPECT_FALSE(holder.WaitingForKeyFrame());
}

TEST_F(Reassembly, DamagedPictureNoOtherRefersToIsDroppedAlone)
{
    // nal_ref_idc 0: the pictures behind it do not depend on it.
    FeedDamagedFrame([this](const RtpSpec& s, const Bytes& p) { Feed(s, p); }, 0x01);
    uint16_t seq = 14;
    uint32_t ts = 7200;
    // The fourth frame, at 18000, again ends the wait. Since nothing depends on the lost picture,
    // the four complete frames are delivered instead of being thrown away, and no key frame is
    // awaited.
    for (int i = 0; i < 4; ++i, ts += 3600)
        FeedFrame(seq, ts, {kPSlice});
    ASSERT_EQ(out.frames.size(), 4u);
    EXPECT_FALSE(holder.WaitingForKeyFrame());
    FeedFrame(seq, ts, {kPSlice});
    EXPECT_EQ(out.frames.size(), 5u);
}

TEST_F(Reassembly, CompleteKeyFrameBehindAGapEndsTheWaitAtOnce)
{
    FeedDamagedFrame([this](const RtpSpec& s, const Bytes& p) { Feed(s, p); });
    uint16_t seq = 14;
    FeedFrame(seq, 7200, {kPSlice});
    const std::vector<Bytes> key = KeyFramePackets();
    // Only two intervals behind the damaged frame, so the wait has not run out. A whole key frame
    // needs nothing before it, so the damaged frame and the predicted one at 7200 are both dropped
    // in its favour.
    FeedFrame(seq, 10800, key);
    ASSERT_EQ(out.frames.size(), 1u);
    EXPECT_TRUE(out.frames[0].Key());
    EXPECT_EQ(holder.Decoder().BufferedFrames(), 0u);
    FeedFrame(seq, 14400, {kPSlice});
    EXPECT_EQ(out.frames.size(), 2u);
}

TEST_F(Reassembly, KeyFrameMissingItsFirstPacketsIsNoPlaceToResume)
{
    FeedDamagedFrame([this](const RtpSpec& s, const Bytes& p) { Feed(s, p); });
    uint16_t seq = 14;
    const std::vector<Bytes> key = KeyFramePackets();
    // The remaining fragments have a start, an end and a marker and look whole by themselves. Only
    // the unexplained numbers 14 and 15 show that something belonging to the frame may be missing.
    seq = static_cast<uint16_t>(seq + 2);  // SPS and PPS lost; the slice fragments follow
    FeedFrame(seq, 7200, std::vector<Bytes>(key.begin() + 2, key.end()));
    EXPECT_TRUE(out.frames.empty());
    uint32_t ts = 10800;
    // The last of these has time stamp 28800, six intervals behind the incomplete key frame at
    // 7200. So its wait has run out as well, and it must still not have been used as a starting
    // point.
    for (int i = 0; i < 6; ++i, ts += 3600)
        FeedFrame(seq, ts, {kPSlice});
    EXPECT_TRUE(out.frames.empty());
    FeedFrame(seq, ts, key);
    ASSERT_EQ(out.frames.size(), 1u);
    EXPECT_TRUE(out.frames[0].Key());
}

TEST_F(Reassembly, PacketArrivingLateWithinTheWaitFillsTheGap)
{
    FeedDamagedFrame([this](const RtpSpec& s, const Bytes& p) { Feed(s, p); });
    uint16_t seq = 14;
    FeedFrame(seq, 7200, {kPSlice});
    FeedFrame(seq, 10800, {kPSlice});
    EXPECT_TRUE(out.frames.empty());
    RtpSpec late;
    late.seq = 12;
    late.ts = 3600;
    // The missing third fragment, cut from the same slice as in FeedDamagedFrame. It completes the
    // oldest frame, and the two waiting behind it follow in the same call, so three come out
    // together.
    Feed(late, FuA(Slice(0x41, 4000), 1000)[2]);
    ASSERT_EQ(out.frames.size(), 3u);
    EXPECT_EQ(out.frames[0].payload, AnnexB({Slice(0x41, 4000)}));
    EXPECT_FALSE(holder.WaitingForKeyFrame());
}

// A camera that opens its session again starts with other sequence numbers (often lower ones)
// and mostly another SSRC: the stream starts over and shows the new session's key frame.
TEST_F(Reassembly, NewSessionOfTheCameraStartsTheStreamOver)
{
    struct Case {
        const char* name;
        uint16_t newSeq;
        uint32_t newSsrc;
        bool restart;   // the SDK says the session was opened again
    };
    // The first session ends at number 40009. Numbers from 39990 or 39995 would look like late
    // packets of it, so there only the changed SSRC or the call of Restart reveals the new
    // session. With the same SSRC and no call, the size of the jump has to do it, downwards or
    // upwards.
    const Case cases[] = {
        {"another SSRC, lower sequence", 100, 0x55667788, false},
        {"another SSRC, sequence close below", 39990, 0x55667788, false},
        {"same SSRC, far lower sequence", 100, 0x11223344, false},
        {"same SSRC, far higher sequence", 52000, 0x11223344, false},
        {"reopened, sequence close below", 39995, 0x11223344, true},
    };
    for (const Case& c : cases) {
        // Each case needs its own holder, because what is tested is the state left behind by the
        // first session.
        CPacketManagerImp casePool;
        FrameCollector caseOut;
        CRtpStreamHolder caseHolder(&caseOut, casePool);
        auto feedFrame = [&](uint16_t& s, uint32_t ts, const std::vector<Bytes>& payloads, uint32_t ssrc) {
            for (size_t i = 0; i < payloads.size(); ++i) {
                RtpSpec spec;
                spec.seq = s++;
                spec.ts = ts;
                spec.ssrc = ssrc;
                spec.marker = i + 1 == payloads.size();
                const Bytes packet = Rtp(spec, payloads[i]);
                caseHolder.InputPacket(kRtpData, packet.data(), static_cast<int>(packet.size()));
            }
        };
        uint16_t seq = 40000;
        uint32_t ts = 900000;
        // The old session: five packets of a key frame, 40000 to 40004, then five predicted frames
        // up to 40009, six frames in total.
        feedFrame(seq, ts, KeyFramePackets(), 0x11223344);
        for (int i = 0; i < 5; ++i)
            feedFrame(seq, ts += 3600, {kPSlice}, 0x11223344);
        ASSERT_EQ(caseOut.frames.size(), 6u) << c.name;
        if (c.restart)
            caseHolder.Restart();
        uint16_t fresh = c.newSeq;
        // The time stamp falls back too, from 918000, so the new session cannot be ordered behind
        // the old one by time either.
        uint32_t freshTs = 12345;
        feedFrame(fresh, freshTs, KeyFramePackets(), c.newSsrc);
        for (int i = 0; i < 3; ++i)
            feedFrame(fresh, freshTs += 3600, {kPSlice}, c.newSsrc);
        // Six old frames, the new key frame and three predicted ones. Noticing the new session
        // must not cost any of its first packets, or the key frame would be incomplete and all
        // four would be missing.
        ASSERT_EQ(caseOut.frames.size(), 10u) << c.name;
        EXPECT_TRUE(caseOut.frames[6].Key()) << c.name;
        EXPECT_EQ(caseOut.frames[6].payload, AnnexB({Sps(sps), Pps(), Slice(0x65, 3000)})) << c.name;
        EXPECT_FALSE(caseHolder.WaitingForKeyFrame()) << c.name;
    }
}

TEST_F(Reassembly, OneStrayPacketFarOffTheSequenceDoesNotStartTheStreamOver)
{
    uint16_t seq = 40000;
    FeedFrame(seq, 3600, KeyFramePackets());
    RtpSpec stray;
    stray.seq = 7;
    stray.ts = 999999;
    // A jump like this counts as a new session only if more packets bear it out. The real stream
    // goes on at 40005, and the three frames counted below are the key frame and the two predicted
    // ones, without the stray.
    Feed(stray, kPSlice);
    FeedFrame(seq, 7200, {kPSlice});
    FeedFrame(seq, 10800, {kPSlice});
    ASSERT_EQ(out.frames.size(), 3u);
    EXPECT_FALSE(holder.WaitingForKeyFrame());
}

TEST_F(Reassembly, MissingMarkerIsInferredFromTheNalUnit)
{
    uint16_t seq = 1;
    // FU-A whose end fragment says the unit is complete, without the RTP marker.
    FeedFrame(seq, 3600, FuA(Slice(0x41, 2000), 800), false);
    // A guessed end is confirmed by the next frame's first packet; only a marker bit counts at once.
    EXPECT_TRUE(out.frames.empty());
    // Single NAL of type 1 always ends a picture.
    FeedFrame(seq, 7200, {Slice(0x01, 20)}, false);
    EXPECT_EQ(out.frames.size(), 1u);
    // Two frames come out on this packet: it confirms the guessed end of the one before, and its
    // own marker completes it at once.
    FeedFrame(seq, 10800, {kPSlice});
    ASSERT_EQ(out.frames.size(), 3u);
}

TEST_F(Reassembly, NonH264PayloadTypeIsWrittenUnchanged)
{
    uint16_t seq = 1;
    const Bytes raw{0xDE, 0xAD, 0xBE, 0xEF, 0x00};
    RtpSpec s;
    s.seq = seq++;
    s.ts = 3600;
    s.marker = true;
    s.payloadType = 26;
    Feed(s, raw);
    ASSERT_EQ(out.frames.size(), 1u);
    // No start code is put in front: for another payload type the bytes are not treated as NAL
    // units.
    EXPECT_EQ(out.frames[0].payload, raw);
}

TEST_F(Reassembly, CsrcAndExtensionAreSkippedAndBoundedByThePacket)
{
    const Bytes slice = Slice(0x41, 50);
    RtpSpec s;
    s.seq = 1;
    s.ts = 3600;
    s.marker = true;
    // Together with the extension below the payload starts at byte 36: 12 of fixed header, 8 for
    // two CSRC entries, 4 of extension header and 12 for three words.
    s.csrcCount = 2;
    s.extensionWords = 3;
    Feed(s, slice);
    // Damaged headers: a CSRC list or extension reaching past the packet, and runts.
    RtpSpec bad = s;
    bad.seq = 2;
    bad.ts = 7200;
    Bytes tooManyCsrc = Rtp(bad, {});
    // Claims 15 CSRC entries, so the header alone would take 12 + 60 = 72 bytes, more than the
    // packet has. It bears number 2, which the good frame at the end uses as well; had it been
    // taken in, that frame would lose to it as a duplicate.
    tooManyCsrc[0] = 0x8F;
    holder.InputPacket(kRtpData, tooManyCsrc.data(), static_cast<int>(tooManyCsrc.size()));
    Bytes longExtension = Rtp(bad, {0x41});
    longExtension[longExtension.size() - 1 - 12 - 4 * 8 + 8 + 2] = 0x7F;  // length field high byte
    holder.InputPacket(kRtpData, longExtension.data(), static_cast<int>(longExtension.size()));
    holder.InputPacket(kRtpData, tooManyCsrc.data(), 0);
    holder.InputPacket(kRtpData, tooManyCsrc.data(), 5);
    uint16_t seq = 2;
    FeedFrame(seq, 7200, {kPSlice});  // the damaged packets took nothing from the stream
    ASSERT_EQ(out.frames.size(), 2u);
    EXPECT_EQ(out.frames[0].payload, AnnexB({slice}));
    EXPECT_EQ(out.frames[1].payload, AnnexB({kPSlice}));
}

// The interval is in ticks of the 90 kHz video clock, so 3600 stands for 90000 / 3600 = 25 frames
// a second.
struct RateCase {
    uint32_t interval;
    int expectedRate;
};

// The fixture is already a gtest Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class FrameRate : public Reassembly, public ::testing::WithParamInterface<RateCase> {};

TEST_P(FrameRate, IsMeasuredOverTenIntervals)
{
    const RateCase c = GetParam();
    uint16_t seq = 1;
    uint32_t ts = 90000;
    // Eleven frames enclose ten intervals. An interval of 6000 gives 15; one of 100 would give 900
    // and one of 1000000 less than 1, and in both cases the rate stays at 25.
    for (int i = 0; i < 11; ++i, ts += c.interval)
        FeedFrame(seq, ts, {kPSlice});
    // The rate is written into the header of key frames, so one has to follow the measurement to
    // show it: 30 appears there as 30 | 64 = 94.
    FeedFrame(seq, ts, KeyFramePackets(500));
    EXPECT_EQ(holder.Decoder().FrameRate(), c.expectedRate);
    ASSERT_EQ(out.frames.size(), 12u);
    ASSERT_TRUE(out.frames.back().Key());
    EXPECT_EQ(out.frames.back().header[5], (c.expectedRate & 31) | 64);
}

INSTANTIATE_TEST_SUITE_P(Table, FrameRate,
                         ::testing::Values(RateCase{3600, 25}, RateCase{9000, 10},
                                           RateCase{6000, 15}, RateCase{3000, 30},
                                           RateCase{100, 25} /* 900 is refused */,
                                           RateCase{1000000, 25} /* below 1 is refused */));

TEST_F(Reassembly, LargeFrameSpansTwoPoolBlocks)
{
    uint16_t seq = 1;
    // 716800 bytes in 512 fragments. The length field must cover the whole frame and not just its
    // first block, and with one start code for the one NAL unit it is the slice size plus 4.
    const Bytes big = Slice(0x41, 700 * 1024);
    FeedFrame(seq, 3600, FuA(big, 1400));
    ASSERT_EQ(out.frames.size(), 1u);
    EXPECT_EQ(out.frames[0].blocks, 2);
    EXPECT_EQ(out.frames[0].LengthField(), big.size() + 4);
    EXPECT_EQ(out.frames[0].payload, AnnexB({big}));
    // Every block went back to the pool.
    for (int level = 0; level < pool.LevelCount(); ++level)
        EXPECT_EQ(pool.FreeBlockCount(level), 1) << level;
}

TEST_F(Reassembly, FrameCutShortByADryPoolIsDroppedAndTheStreamWaitsForAKeyFrame)
{
    std::vector<CPacketImp*> held;
    // Takes blocks until the pool has none left for such a request, so the frames fed next arrive
    // complete but find no room to be written to. The blocks stay with the test until it releases
    // them.
    while (CPacketImp* p = pool.AllocPacket(1024))
        held.push_back(p);
    uint16_t seq = 1;
    uint32_t ts = 3600;
    FeedFrame(seq, ts, {kPSlice});
    ts += 3600;
    FeedFrame(seq, ts, {kPSlice});
    ts += 3600;
    EXPECT_TRUE(out.frames.empty());
    EXPECT_TRUE(holder.WaitingForKeyFrame());
    for (CPacketImp* p : held)
        p->Release();
    FeedFrame(seq, ts, {kPSlice});  // the frame before is predicted: skipped
    ts += 3600;
    FeedFrame(seq, ts, KeyFramePackets());
    ASSERT_EQ(out.frames.size(), 1u);
    EXPECT_TRUE(out.frames[0].Key());
}

TEST_F(Reassembly, FragmentedSpsAndSeiAreKeptForTheNextKeyFrame)
{
    SpsSpec other;
    other.widthMbs = 40;
    other.heightMapUnits = 30;  // 640 x 480
    uint16_t seq = 1;
    const Bytes spsNal = Sps(other);
    std::vector<Bytes> packets;
    // The NAL header byte of the set is left out of the body, since a fragment carries the type in
    // its second byte: 0x80 for the start bit plus 7. No end bit is set here or on the SEI below,
    // so these units end where the next one begins.
    Bytes spsStart{0x7C, 0x87};  // FU-A start of type 7 carrying the whole set
    spsStart.insert(spsStart.end(), spsNal.begin() + 1, spsNal.end());
    packets.push_back(spsStart);
    Bytes seiStart{0x7C, 0x86, 0x05, 0x01, 0x42};
    packets.push_back(seiStart);
    packets.push_back(Pps());
    packets.push_back(kPSlice);
    FeedFrame(seq, 3600, packets);
    const Bytes idr = Slice(0x65, 1500);
    // This key frame brings no sets of its own; what precedes its slice was collected from the
    // frame before.
    FeedFrame(seq, 7200, FuA(idr, 600));
    ASSERT_EQ(out.frames.size(), 2u);
    EXPECT_EQ(holder.Decoder().Width(), 640);
    EXPECT_EQ(holder.Decoder().Height(), 480);
    EXPECT_TRUE(out.frames[1].Key());
    // The SEI comes back with the header 0x06, although its fragment indicator 0x7C carried a
    // nal_ref_idc of 3.
    EXPECT_EQ(out.frames[1].payload, AnnexB({spsNal, Pps(), Bytes{0x06, 0x05, 0x01, 0x42}, idr}));
}

TEST_F(Reassembly, FragmentedSeiAndSpsAreCollectedWholeNotWrittenIntoThePicture)
{
    uint16_t seq = 1;
    // The slice helper just supplies 300 bytes under a type 6 header, enough for several fragments
    // of 100.
    Bytes sei = Slice(0x06, 300, 5);
    const Bytes spsNal = Sps(sps);
    const Bytes idr = Slice(0x65, 900);
    std::vector<Bytes> packets;
    for (const Bytes& f : FuA(spsNal, 4))  // a set cut into many small fragments
        packets.push_back(f);
    packets.push_back(Pps());
    for (const Bytes& f : FuA(sei, 100))
        packets.push_back(f);
    for (const Bytes& f : FuA(idr, 400))
        packets.push_back(f);
    FeedFrame(seq, 3600, packets);
    ASSERT_EQ(out.frames.size(), 1u);
    EXPECT_TRUE(out.frames[0].Key());
    EXPECT_EQ(out.frames[0].payload, AnnexB({spsNal, Pps(), sei, idr}));
    // The size can only be read from the set once its four-byte pieces have been joined, so this
    // checks the collected SPS as well as the written one.
    EXPECT_EQ(holder.Decoder().Width(), 1280);
}

}  // namespace
