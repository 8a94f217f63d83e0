/*
 * Rebuilds video frames from RTP packets. inputData hands a packet to Take, which extends its
 * sequence number and timestamp beyond their wraps, and Store files a copy in m_frames by
 * timestamp. GetVideoVdFrame handles the oldest frame, at most one result per call: it asks
 * Readiness, then lets FillVdFrame write the frame out, waits for more packets, or gives frames
 * up. m_lastSubmitSeq and m_startRule tie both sides together: they decide which packets come too
 * late and how the next frame may begin. No lock is taken, so calls on one object must not
 * overlap.
 */
#include "adapters/yuttosdk/CRtpStreamDec.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "adapters/yuttosdk/CVdFrame.h"
#include "adapters/yuttosdk/ParseVideoSize.h"
#include "adapters/yuttosdk/YuttoDiagnostics.h"

namespace {

constexpr uint8_t kStartCode[4] = {0, 0, 0, 1};

// How many frames were discarded for lack of room, over all streams; only for diagnostics.
std::atomic<uint32_t> g_frameEraseCount{0};

// Values of the low five bits of a NAL header. Up to 23 they name a single unit; 24 and 28 exist
// only in RTP, for several units in one packet and for one unit spread over several.
enum NalType : int {
    kNalIdr = 5,
    kNalSei = 6,
    kNalSps = 7,
    kNalPps = 8,
    kNalStapA = 24,
    kNalFuA = 28,
};

}  // namespace

// Counts for the whole process and is not reset by Restart, so one stream's losses cannot be read
// from it.
uint32_t CRtpStreamDec::DiscardCount()
{
    return g_frameEraseCount.load();
}

bool CRtpStreamDec::ParameterSet::Same(const uint8_t* data, int n) const
{
    return n == length && std::memcmp(bytes, data, static_cast<size_t>(n)) == 0;
}

// A set that does not fit is refused before anything is written, so the previous set stays usable.
bool CRtpStreamDec::ParameterSet::Store(const uint8_t* data, int n)
{
    if (n <= 0 || n > kParameterSetMax)
        return false;
    std::memcpy(bytes, data, static_cast<size_t>(n));
    length = n;
    return true;
}

bool CRtpStreamDec::ParameterSet::Store(uint8_t first, const uint8_t* rest, int n)
{
    if (n < 0 || n + 1 > kParameterSetMax)
        return false;
    bytes[0] = first;
    std::memcpy(bytes + 1, rest, static_cast<size_t>(n));
    length = n + 1;
    return true;
}

// Extends the 16-bit number to 64 bits. Above 55535 a wrap is expected, and from then on numbers
// up to 10000 count as the next round while high ones still belong to the old. A number from 10001
// to 19999 ends this phase and moves the base. With base 0: 65535 stays 65535, 3 becomes 65539, a
// late 65534 stays 65534, and 10001 sets the base to 65536 and becomes 75537. The result depends
// on earlier calls, so packets must pass in arrival order.
uint64_t CRtpStreamDec::checkSeqOverTurn(uint16_t n)
{
    if (n >= 10001 && n <= 19999 && m_seqWrapping) {
        yutto::DebugLine("seq not overturn\n");
        m_seqBase += 65536;
        m_seqWrapping = false;
    }
    if (n > 55535 && !m_seqWrapping) {
        yutto::DebugLine("seq overturn\n");
        m_seqWrapping = true;
    }
    if (m_seqWrapping && n <= 10000)
        return m_seqBase + n + 65536;
    return m_seqBase + n;
}

// The same scheme for the 32-bit timestamp, with a margin of one million ticks on either side of
// the wrap, about 11 seconds at 90 kHz. With base 0, a timestamp of 500 after 4294967000 becomes
// 4294967796.
uint64_t CRtpStreamDec::checkTmOverTurn(uint32_t m)
{
    if (m >= 1000001u && m <= 1999999u && m_tsWrapping) {
        yutto::DebugLine("tm not overTurn\n");
        m_tsBase += uint64_t{1} << 32;
        m_tsWrapping = false;
    }
    if (m > 4293967295u && !m_tsWrapping) {
        yutto::DebugLine("tm overTurn\n");
        m_tsWrapping = true;
    }
    if (m_tsWrapping && m <= 1000000u)
        return m_tsBase + m + (uint64_t{1} << 32);
    return m_tsBase + m;
}

// The packet must have been parsed, since Store reads its payload. Returns 0 when the packet was
// stored or was a duplicate, -1 when it is null, too late or held back as a possible jump, and -2
// when it is too short. waitingForKeyFrame is only ever set to true here; clearing it is up to the
// caller.
int CRtpStreamDec::inputData(const CRTPPacket* packet, int totalLength, bool& waitingForKeyFrame)
{
    if (packet == nullptr) {
        yutto::DebugLine("CRtpStreamDec::inputData(): no packet\n");
        return -1;
    }
    if (totalLength < CRTPPacket::kFixedHeaderSize || packet->TotalLength() < CRTPPacket::kFixedHeaderSize) {
        yutto::DebugLine("CRtpStreamDec::inputData(): packet of %d bytes\n", totalLength);
        return -2;
    }
    return Take(*packet, waitingForKeyFrame);
}

// Forgets everything tied to the numbering of the old source. Parameter sets, picture size and
// measured frame rate are kept. With nothing submitted to continue from, kOwnStart makes the first
// frame prove its beginning by its own packets.
void CRtpStreamDec::Restart()
{
    m_frames.clear();
    m_seqBase = 0;
    m_seqWrapping = false;
    m_tsBase = 0;
    m_tsWrapping = false;
    m_lastSubmitSeq = 0;
    m_lastSubmitTs = 0;
    m_submitted = false;
    m_startRule = StartRule::kOwnStart;
    m_haveSsrc = false;
    m_haveSeq = false;
    m_highestSeq = 0;
    m_highestExtSeq = 0;
    m_jumped.reset();
    m_remapped = false;
    m_rateFrameCount = 0;
}

int CRtpStreamDec::Take(const CRTPPacket& packet, bool& waitingForKeyFrame)
{
    const uint32_t ssrc = packet.Ssrc();
    const uint16_t seq = packet.Sequence();
    if (m_haveSsrc && ssrc != m_ssrc) {
        yutto::DebugLine("CRtpStreamDec: new source %08X after %08X, starting over\n", ssrc, m_ssrc);
        Restart();
        waitingForKeyFrame = true;
    }
    m_haveSsrc = true;
    m_ssrc = ssrc;

    bool forward = !m_haveSeq;
    if (m_haveSeq) {
        // Distance modulo 65536, so a wrap needs no special case: from 65534 to 2 is a step of 4,
        // while 65530 gives 65532, which means 4 back. Only steps between the two limits count as
        // a jump.
        const uint16_t step = static_cast<uint16_t>(seq - m_highestSeq);
        if (step >= kMaxDropout && step <= 65536 - kMaxMisorder) {
            // One stray packet must not throw the stream away: the jump counts once the packet
            // after it follows.
            if (!m_jumped || static_cast<uint16_t>(m_jumped->Sequence() + 1) != seq) {
                // Replaces a packet held earlier that this one does not follow. The copy is needed
                // because the caller's buffer may be gone by the time the next packet comes.
                m_jumped = packet.Clone();
                return -1;
            }
            yutto::DebugLine("CRtpStreamDec: sequence jumped from %u to %u, starting over\n",
                             static_cast<unsigned>(m_highestSeq), static_cast<unsigned>(seq));
            // Taken out before Restart, which clears m_jumped. Both packets are then fed in order;
            // the first finds m_haveSeq false and is accepted without a jump test, so the
            // recursion ends there.
            std::unique_ptr<CRTPPacket> first = std::move(m_jumped);
            Restart();
            waitingForKeyFrame = true;
            Take(*first, waitingForKeyFrame);
            return Take(packet, waitingForKeyFrame);
        }
        m_jumped.reset();
        forward = step != 0 && step < kMaxDropout;
    }
    const uint64_t s = checkSeqOverTurn(seq);
    const uint64_t t = checkTmOverTurn(packet.Timestamp());
    // Compared by extended number and before m_highestExtSeq is updated. Store needs it to tell a
    // new picture with an old timestamp from a packet that was merely overtaken on the way.
    const bool newest = !m_haveSeq || s > m_highestExtSeq;
    if (forward)
        m_highestSeq = seq;
    if (newest)
        m_highestExtSeq = s;
    m_haveSeq = true;

    // The frame this packet belonged to has been delivered or given up; storing it would open a
    // frame that can never be completed.
    if (m_submitted && s <= m_lastSubmitSeq) {
        yutto::DebugLine("CRtpStreamDec::inputData(): late packet seq=%llu last=%llu\n",
                         static_cast<unsigned long long>(s),
                         static_cast<unsigned long long>(m_lastSubmitSeq));
        return -1;
    }
    return Store(packet.Clone(), s, t, newest);
}

int CRtpStreamDec::Store(std::unique_ptr<CRTPPacket> copy, uint64_t s, uint64_t t, bool newest)
{
    // Read before SetMarker below may change the copy. The slot's hasMarker thus records only
    // markers the sender set, while a guessed one lives in the copy alone; Readiness trusts the
    // two differently.
    const bool marker = copy->Marker();
    bool key = false;
    bool unreferenced = false;
    if (copy->PayloadLength() > 0 && copy->PayloadType() >= 96) {
        const uint8_t* payload = copy->Payload();
        const int length = copy->PayloadLength();
        const int type = payload[0] & 0x1F;
        // nal_ref_idc is the same for every slice of a picture; 0 means nothing refers to it.
        auto slice = [&key, &unreferenced](uint8_t header, int sliceType) {
            if (sliceType < 1 || sliceType > 5)
                return;
            key = key || sliceType == kNalIdr;
            unreferenced = unreferenced || (header & 0x60) == 0;
        };
        if (type == kNalFuA) {
            if (length > 1)
                slice(payload[0], payload[1] & 0x1F);
        } else if (type == kNalStapA) {
            // Skips the aggregate's own header byte, then reads a 2-byte size before each unit. A
            // size of 0 or one beyond the payload ends the walk, so no byte outside the packet is
            // read.
            for (int offset = 1; offset + 2 < length;) {
                const int size = payload[offset] << 8 | payload[offset + 1];
                offset += 2;
                if (size <= 0 || size > length - offset)
                    break;
                slice(payload[offset], payload[offset] & 0x1F);
                offset += size;
            }
        } else {
            slice(payload[0], type);
        }
    }
    if (!marker && copy->PayloadLength() > 0) {
        // Many cameras leave the marker clear; the NAL unit tells where a picture ends.
        const uint8_t* payload = copy->Payload();
        const int type = payload[0] & 0x1F;
        // Guessed for the last fragment of a unit, for any type 1 slice, and for types 2 to 5 and
        // 9 to 22 when the upper nal_ref_idc bit is set: 0x65 qualifies, 0x25 does not. Parameter
        // sets, SEI and aggregates never end a picture this way.
        bool inferred = false;
        if (type == kNalFuA)
            inferred = copy->PayloadLength() > 1 && (payload[1] & 0x40) != 0;
        else if (type == 1)
            inferred = true;
        else if ((type >= 1 && type <= 5) || (type >= 9 && type <= 22))
            inferred = (payload[0] & 0x40) != 0;
        if (inferred)
            copy->SetMarker();
    }

    // The remaining packets of a moved picture still carry its original timestamp and must join
    // the same slot. Only the latest move is remembered, and only while its slot exists.
    if (m_remapped && t == m_remapFrom && m_frames.count(m_remapTo) != 0)
        t = m_remapTo;
    auto slot = m_frames.find(t);
    if (slot == m_frames.end()) {
        // Frames are kept in timestamp order. A time stamp at or before the newest frame's is
        // a picture sent out of presentation order (or a camera's clock stepping back) when
        // its packet is the newest one, and then goes last; a packet that arrived out of order
        // keeps its place.
        uint64_t floor = m_submitted ? m_lastSubmitTs : 0;
        if (!m_frames.empty())
            floor = std::max(floor, m_frames.rbegin()->first);
        if ((m_submitted || !m_frames.empty()) && t <= floor && (newest || (m_submitted && t <= m_lastSubmitTs))) {
            // With the newest frame at 9000, a newest packet stamped 6000 opens slot 9001, and
            // later packets stamped 6000 follow it there. One tick keeps the order without
            // overtaking the next regular picture.
            m_remapped = true;
            m_remapFrom = t;
            m_remapTo = floor + 1;
            t = floor + 1;
        }
        slot = m_frames.emplace(t, FrameSlot{}).first;
    }
    FrameSlot& frame = slot->second;
    if (!frame.packets.try_emplace(s, std::move(copy)).second)
        return 0;  // a duplicate keeps the first copy
    frame.key = frame.key || key;
    frame.unreferenced = frame.unreferenced || unreferenced;
    // The highest marked packet counts, whatever order they arrive in. Readiness compares it with
    // the last packet of the frame, so a marker followed by more packets does not end the frame.
    if (marker && (!frame.hasMarker || s > frame.markerSeq)) {
        frame.hasMarker = true;
        frame.markerSeq = s;
    }
    return 0;
}

// Whether a packet begins a NAL unit (anything but the middle or end of a fragmented one).
bool CRtpStreamDec::BeginsNal(const CRTPPacket& packet)
{
    if (packet.PayloadType() < 96 || packet.PayloadLength() < 1)
        return true;
    const uint8_t* p = packet.Payload();
    return (p[0] & 0x1F) != kNalFuA || (packet.PayloadLength() >= 2 && (p[1] & 0x80) != 0);
}

// Whether a packet begins a picture: a parameter set, SEI or delimiter in front of it, or the
// start of a slice whose first macroblock is 0.
bool CRtpStreamDec::StartsPicture(const CRTPPacket& packet) const
{
    if (packet.PayloadType() < 96)
        return true;  // not H.264: nothing to tell by
    const uint8_t* p = packet.Payload();
    const int n = packet.PayloadLength();
    if (n < 1)
        return false;
    auto leads = [](int type, const uint8_t* rest, int restLength) {
        if (type == kNalSei || type == kNalSps || type == kNalPps || type == 9)
            return true;
        // first_mb_in_slice is the first field of a slice header; coded ue(v), 0 is a single 1 bit.
        return type >= 1 && type <= 5 && restLength > 0 && (rest[0] & 0x80) != 0;
    };
    const int type = p[0] & 0x1F;
    // Only a start fragment carries the slice header; it begins at the third byte, behind the FU
    // indicator and FU header.
    if (type == kNalFuA)
        return n >= 3 && (p[1] & 0x80) != 0 && leads(p[1] & 0x1F, p + 2, n - 2);
    // Only the first unit is examined: its NAL header is at byte 3, behind the aggregate's header
    // and the 2-byte size.
    if (type == kNalStapA)
        return n >= 4 && leads(p[3] & 0x1F, p + 4, n - 4);
    return leads(type, p + 1, n - 1);
}

// How far, in timestamp ticks, the stream may run on past an incomplete frame. The wait is counted
// in frames, with 25 per second assumed until a rate is known; one frame at 90 kHz is then 3600
// ticks. The cap keeps a low frame rate from stretching the wait.
uint64_t CRtpStreamDec::GapWaitTicks() const
{
    const int rate = m_frameRate > 0 ? m_frameRate : 25;
    const uint64_t frames = static_cast<uint64_t>(kGapWaitFrames) * static_cast<uint64_t>(m_clockRate) /
                            static_cast<uint64_t>(rate);
    const uint64_t cap = static_cast<uint64_t>(kGapWaitMaxMs) * static_cast<uint64_t>(m_clockRate) / 1000;
    return std::min(frames, cap);
}

// Tests a frame in three steps: its end is known, no number is missing between its first and last
// packet, and its beginning is certain. Anything other than kFrameDone names the first test that
// failed. It changes nothing, so GetVideoVdFrame can also try it on later frames.
int CRtpStreamDec::Readiness(FrameMap::const_iterator it) const
{
    const PacketMap& packets = it->second.packets;
    if (packets.empty())
        return kFrameEmpty;
    const uint64_t low = packets.begin()->first;
    const uint64_t high = packets.rbegin()->first;

    const FrameSlot& frame = it->second;
    // A marker from the sender on the last packet settles the end. With a guessed marker it is
    // enough that a later frame exists. Without either, the next frame must begin at exactly the
    // following number, or packets of this frame could still be on their way.
    if (!(frame.hasMarker && frame.markerSeq == high)) {
        auto next = std::next(it);
        if (!packets.rbegin()->second->Marker()) {
            if (next == m_frames.end())
                return kNoMarkerNoNextFrame;
            if (next->second.packets.empty())
                return kNoMarkerNextEmpty;
            if (next->second.packets.begin()->first != high + 1)
                return kNoMarkerNoContinuation;
        } else if (next == m_frames.end()) {
            return kOnlyOneFrame;  // the end is only guessed: the next frame confirms it
        }
    }
    // Keys are unique, so a full range has high - low + 1 entries: 100, 101 and 103 are 3 packets
    // where 4 are needed.
    if (packets.size() < high - low + 1)
        return kPacketsMissing;
    bool starts = false;
    if (it == m_frames.begin()) {
        // Directly following the last submitted packet proves that nothing is missing in front.
        // The other rules decide what may stand in for this proof after a loss or at the start of
        // the stream.
        const bool continues = m_submitted && low == m_lastSubmitSeq + 1;
        switch (m_startRule) {
        case StartRule::kAny:
            starts = continues || (!m_submitted && BeginsNal(*packets.begin()->second));
            break;
        case StartRule::kContinues:
            starts = continues;
            break;
        case StartRule::kOwnStart:
            starts = continues || StartsPicture(*packets.begin()->second);
            break;
        }
    } else {
        // For a later frame, the packets of the frame before it take the place of m_lastSubmitSeq.
        const PacketMap& before = std::prev(it)->second.packets;
        starts = (!before.empty() && before.rbegin()->first + 1 == low) || StartsPicture(*packets.begin()->second);
    }
    if (!starts)
        return kNotContinuing;

    return kFrameDone;
}

int CRtpStreamDec::GetVideoVdFrame(CVdFrame& frame)
{
    bool waitingForKeyFrame = false;
    return GetVideoVdFrame(frame, waitingForKeyFrame);
}

// Call it repeatedly: each call delivers or removes at most one step's worth of frames. kFrameDone
// means the frame was filled, kFrameDropped that frames were given up and another call may
// succeed, and the waiting codes leave m_frames unchanged. waitingForKeyFrame is set when the
// decoder has lost its references and is never cleared.
int CRtpStreamDec::GetVideoVdFrame(CVdFrame& frame, bool& waitingForKeyFrame)
{
    if (m_frames.empty())
        return kNoFrame;
    auto oldest = m_frames.begin();
    const int ready = Readiness(oldest);
    if (ready == kFrameDone) {
        const PacketMap& packets = oldest->second.packets;
        // Recorded before filling, so a frame that fails to fill still counts as submitted and is
        // not tried again. The slot is erased only afterwards, because packets refers into it.
        m_lastSubmitSeq = packets.rbegin()->first;
        m_lastSubmitTs = oldest->first;
        m_submitted = true;
        m_startRule = StartRule::kContinues;
        MeasureFrameRate(oldest->first);
        const int fill = FillVdFrame(frame, packets);
        m_frames.erase(oldest);
        return fill != 0 ? kFillFailedBase + fill : kFrameDone;
    }
    if (ready == kFrameEmpty) {
        m_frames.erase(oldest);
        return kFrameEmpty;
    }

    // A complete key frame behind the gap ends the wait at once: what lies before it is of no
    // use to the decoder any more.
    for (auto it = std::next(oldest); it != m_frames.end(); ++it) {
        if (!it->second.key || Readiness(it) != kFrameDone)
            continue;
        const auto before = std::prev(it);
        const uint32_t dropped = static_cast<uint32_t>(std::distance(m_frames.begin(), it));
        g_frameEraseCount.fetch_add(dropped);
        yutto::DebugLine("session=%lu, %u frame(s) before a key frame given up, seq=[%llu]\n",
                         static_cast<unsigned long>(m_ssrc), static_cast<unsigned>(dropped),
                         static_cast<unsigned long long>(it->second.packets.begin()->first));
        // Set to the number just before the key frame, so that frame counts as a direct
        // continuation. It is delivered by the next call, not this one.
        m_lastSubmitSeq = std::max(m_submitted ? m_lastSubmitSeq : 0, it->second.packets.begin()->first - 1);
        m_lastSubmitTs = before->first;
        m_submitted = true;
        m_startRule = StartRule::kOwnStart;  // the key frame's start was told by its own packets
        m_frames.erase(m_frames.begin(), it);
        waitingForKeyFrame = true;
        // The measurement starts afresh, as a span across dropped frames would give too low a
        // rate.
        m_rateFrameCount = 0;
        return kFrameDropped;
    }

    // Time is measured by the stream's own timestamps, not by a clock: while no newer frame
    // arrives, an incomplete one is kept. The frame limit bounds memory when timestamps advance
    // slowly.
    const bool overdue = m_frames.rbegin()->first - oldest->first >= GapWaitTicks();
    if (!overdue && static_cast<int>(m_frames.size()) <= m_maxFrames)
        return ready;
    // The missing packets are not coming: the damaged frame is given up, and unless no other
    // picture refers to it, what follows is of no use until a key frame.
    const FrameSlot& damaged = oldest->second;
    const uint64_t high = damaged.packets.rbegin()->first;
    const uint32_t erased = g_frameEraseCount.fetch_add(1);
    yutto::DebugLine("session=%lu,discard frame[%llu],seq=[%llu:%llu],_lastSubmitSeq=[%llu:%llu], "
                     "frames=%d, g_uiFrameEraseTime=[%d]\n",
                     static_cast<unsigned long>(m_ssrc), static_cast<unsigned long long>(oldest->first),
                     static_cast<unsigned long long>(damaged.packets.begin()->first),
                     static_cast<unsigned long long>(high), static_cast<unsigned long long>(m_lastSubmitSeq),
                     static_cast<unsigned long long>(m_lastSubmitTs), static_cast<int>(m_frames.size()),
                     static_cast<int>(erased));
    // Moving past the damaged frame makes Take reject its stragglers. The maximum keeps the number
    // from falling back when the frame's packets are older than what was already submitted.
    m_lastSubmitSeq = std::max(m_submitted ? m_lastSubmitSeq : 0, high);
    m_lastSubmitTs = oldest->first;
    m_submitted = true;
    // Its marker tells where the next frame starts; without it the next frame must show its
    // own start.
    m_startRule = damaged.hasMarker && damaged.markerSeq == high ? StartRule::kContinues : StartRule::kOwnStart;
    if (!damaged.unreferenced)
        waitingForKeyFrame = true;
    m_frames.erase(oldest);
    m_rateFrameCount = 0;
    return kFrameDropped;
}

// Works on groups of 11 delivered frames, that is 10 intervals; the last frame of one group is the
// first of the next.
void CRtpStreamDec::MeasureFrameRate(uint64_t timestamp)
{
    if (m_rateFrameCount <= 0) {
        m_rateFrameCount = 0;
        m_rateStartTs = timestamp;
    }
    ++m_rateFrameCount;
    if (m_rateFrameCount < 11)
        return;
    const uint64_t span = timestamp - m_rateStartTs;
    if (span > 0) {
        const uint64_t ticks = uint64_t{10} * static_cast<uint64_t>(m_clockRate);
        // Rounded to the nearest whole number: at 90 kHz a span of 30030 ticks gives (900000 +
        // 15015) / 30030 = 30. A result outside 1 to 31 is only logged and the previous rate
        // stays.
        const uint64_t rate = (ticks + span / 2) / span;
        if (rate >= 1 && rate <= 31)
            m_frameRate = static_cast<int>(rate);
        else
            yutto::DebugLine("CRtpStreamDec::GetVideoVdFrame(): line(%d) error iRate=%d\r\n", 432,
                             static_cast<int>(rate > 0x7FFFFFFF ? 0x7FFFFFFF : rate));
    }
    m_rateStartTs = timestamp;
    m_rateFrameCount = 1;
}

// Adds the unit's length without the start code to counted, which FillVdFrame uses to see whether
// a frame holds any data.
bool CRtpStreamDec::WriteNal(CVdFrame& frame, const uint8_t* nal, int length, int& counted)
{
    if (!frame.pushData(kStartCode, 4) || !frame.pushData(nal, length))
        return false;
    counted += length;
    return true;
}

// The stream's parameter sets (and any SEI waiting for a key frame) go in front of the first
// key-frame slice of a frame, so a decoder can start at every key frame.
bool CRtpStreamDec::WriteParameterSets(CVdFrame& frame, const uint8_t* singleSei, int singleSeiLength)
{
    if (!m_parameterSetsToSend)
        return true;
    // FillVdFrame raises this flag once per frame, so a key frame of several slices gets its sets
    // before the first slice only. The local counted leaves the frame's own total alone.
    m_parameterSetsToSend = false;
    int counted = 0;
    if (m_sps.length > 0 && !WriteNal(frame, m_sps.bytes, m_sps.length, counted))
        return false;
    if (m_pps.length > 0 && !WriteNal(frame, m_pps.bytes, m_pps.length, counted))
        return false;
    if (singleSei != nullptr && !WriteNal(frame, singleSei, singleSeiLength, counted))
        return false;
    if (!m_pendingSei.empty()) {
        const bool ok = WriteNal(frame, m_pendingSei.data(), static_cast<int>(m_pendingSei.size()), counted);
        // Cleared even when writing failed, so a waiting SEI is used for one key frame at most.
        m_pendingSei.clear();
        if (!ok)
            return false;
    }
    return true;
}

void CRtpStreamDec::OnSps(CVdFrame& frame, const uint8_t* nal, int length)
{
    // Cameras tend to repeat the same set; an unchanged one needs no parsing. One that cannot be
    // parsed leaves the old set and size in force.
    if (m_sps.Same(nal, length))
        return;
    std::vector<uint8_t> annexB(kStartCode, kStartCode + 4);
    annexB.insert(annexB.end(), nal, nal + length);
    int width = 0;
    int height = 0;
    int clock = 0;
    if (ParseVideoSize(static_cast<int>(annexB.size()), annexB.data(), &width, &height, &clock) <= 0) {
        yutto::DebugLine("CRtpStreamDec::FillVdFrame(): line(%d) desps widht, height failed! len=%d\n",
                         811, length);
        return;
    }
    yutto::DebugLine("CRtpStreamDec::FillVdFrame(): line(%d) uiWidth=%d, uiHeight=%d\n", 815, width,
                     height);
    if (width > 0) {
        if (width != m_width || height != m_height) {
            // The frame was given the old size when filling began, so a change found in its own
            // packets has to be passed on here.
            frame.width = width;
            frame.height = height;
        }
        m_width = width;
        m_height = height;
    }
    m_sps.Store(nal, length);
}

void CRtpStreamDec::OnFragmentedSps(const uint8_t* payload, int length)
{
    // Behind the two FU-A bytes comes the set without its NAL header. 0x67 is put back in its
    // place (type 7, nal_ref_idc 3), and the comparison therefore starts at the second stored
    // byte.
    const uint8_t* rest = payload + 2;
    const int restLength = length - 2;
    if (m_sps.length == restLength + 1 &&
        std::memcmp(m_sps.bytes + 1, rest, static_cast<size_t>(restLength)) == 0)
        return;
    std::vector<uint8_t> annexB = {0, 0, 0, 1, 0x67};
    annexB.insert(annexB.end(), rest, rest + restLength);
    int width = 0;
    int height = 0;
    int clock = 0;
    if (ParseVideoSize(static_cast<int>(annexB.size()), annexB.data(), &width, &height, &clock) <= 0) {
        yutto::WarningLine("CRtpStreamDec::FillVdFrame(): line(%d) desps widht, height failed!\n", 1021);
        return;
    }
    if (width > 0) {
        m_width = width;
        m_height = height;
    }
    m_sps.Store(0x67, rest, restLength);
}

int CRtpStreamDec::FillVdFrame(CVdFrame& frame, const PacketMap& packets)
{
    frame.frameRate = m_frameRate;
    frame.width = m_width;
    frame.height = m_height;

    // Summed in 64 bits so the check against INT32_MAX works. Each packet adds 4 bytes for a start
    // code, and the 12 further down cover the start codes of SPS, PPS and waiting SEI.
    int64_t budget = 128;
    for (const auto& [seq, packet] : packets) {
        if (packet->PayloadLength() < 0)
            return 5;
        budget += packet->PayloadLength() + 4;
    }
    // Parameter sets and a waiting SEI may be put in front of a key frame on top of the packets.
    budget += m_sps.length + m_pps.length + static_cast<int64_t>(m_pendingSei.size()) + 12;
    if (budget > INT32_MAX)
        return 5;

    if (frame.type != CVdFrame::kTypeKey)
        frame.type = CVdFrame::kTypePredicted;
    frame.Begin(static_cast<int>(budget));
    m_parameterSetsToSend = true;
    const uint8_t* singleSei = nullptr;
    int singleSeiLength = 0;
    int counted = 0;
    int fragmentedType = -1;           // NAL type of the FU-A unit in progress
    std::vector<uint8_t> fragmentedSps;  // a fragmented SPS, in FU-A payload form

    auto failed = [](int line, int length) {
        yutto::DebugLine("CRtpStreamDec::FillVdFrame(): line(%d) fillFrame failed, push data failed, len=%d\n",
                         line, length);
        return 4;
    };

    for (const auto& [seq, packet] : packets) {
        const uint8_t* payload = packet->Payload();
        const int length = packet->PayloadLength();
        const int payloadType = packet->PayloadType();
        // Static payload types are copied as they are, with no start code and no look at the
        // content.
        if (payloadType < 96) {
            if (!frame.pushData(payload, length)) {
                yutto::DebugLine("CRtpStreamDec::FillVdFrame(): line(%d) fillFrame failed, push data "
                                 "failed, len=%d, paytype=%d\n", 1120, length, payloadType);
                return 4;
            }
            counted += length;
            continue;
        }
        if (length <= 0)
            continue;
        const int type = payload[0] & 0x1F;
        if (type <= 5) {
            if (type == kNalIdr) {
                frame.type = CVdFrame::kTypeKey;
                // The sets must stand before the slice that needs them, hence before WriteNal.
                if (!WriteParameterSets(frame, singleSei, singleSeiLength))
                    return failed(870, length);
            }
            if (!WriteNal(frame, payload, length, counted))
                return failed(880, length);
        } else if (type == kNalSei) {
            // Points into the packet, which lives until the caller erases the slot. It is written
            // only if a key slice follows in this frame, and a later SEI replaces it.
            singleSei = payload;
            singleSeiLength = length;
        } else if (type == kNalSps) {
            OnSps(frame, payload, length);
        } else if (type == kNalPps) {
            m_pps.Store(payload, length);
        } else if (type <= 23) {
            // access unit delimiters, end of sequence and the like carry nothing the decoder needs
        } else if (type == kNalStapA) {
            if (length < 4 || (payload[3] & 0x1F) == kNalSps || (payload[3] & 0x1F) == kNalPps)
                continue;
            int offset = 1;
            // Units lie behind one another as size and data: a first unit of 5 bytes has its size
            // at offset 1 and its data at 3, so the next size is at 8.
            while (offset + 2 < length) {
                const int size = payload[offset] << 8 | payload[offset + 1];
                offset += 2;
                if (size > length - offset)
                    break;
                if (size > 0) {
                    const uint8_t* unit = payload + offset;
                    if ((unit[0] & 0x1F) == kNalIdr) {
                        frame.type = CVdFrame::kTypeKey;
                        if (!WriteParameterSets(frame, singleSei, singleSeiLength))
                            return failed(960, size);
                    }
                    if (!WriteNal(frame, unit, size, counted))
                        return failed(965, size);
                }
                offset += size;
            }
        } else if (type == kNalFuA) {
            if (length < 2)
                continue;
            const uint8_t h = payload[1];
            const bool end = (h & 0x40) != 0;
            if (!(h & 0x80)) {
                // A continuation belongs to the unit its start fragment began: parameter sets
                // and SEI are collected, not written into the picture.
                if (fragmentedType == kNalSei) {
                    if (m_pendingSei.size() + static_cast<size_t>(length - 2) <= kParameterSetMax * 64)
                        m_pendingSei.insert(m_pendingSei.end(), payload + 2, payload + length);
                } else if (fragmentedType == kNalSps) {
                    if (fragmentedSps.size() + static_cast<size_t>(length) <= kParameterSetMax + 2)
                        fragmentedSps.insert(fragmentedSps.end(), payload + 2, payload + length);
                    if (end) {
                        OnFragmentedSps(fragmentedSps.data(), static_cast<int>(fragmentedSps.size()));
                        fragmentedSps.clear();
                    }
                } else if (fragmentedType != kNalPps) {
                    // Continues a unit whose start code and header were written with its first
                    // fragment, so only the bytes behind the FU header are added.
                    if (!frame.pushData(payload + 2, length - 2))
                        return failed(1000, length);
                    counted += length - 2;
                }
                if (end)
                    fragmentedType = -1;
                continue;
            }
            const int fragmentType = h & 0x1F;
            fragmentedType = end ? -1 : fragmentType;
            if (fragmentType == kNalIdr) {
                frame.type = CVdFrame::kTypeKey;
                if (!WriteParameterSets(frame, singleSei, singleSeiLength))
                    return failed(1010, length);
            } else if (fragmentType == kNalSei) {
                // Restores the SEI's NAL header and discards an earlier SEI still waiting. This
                // one stays in the member beyond this frame until a key frame takes it.
                m_pendingSei.assign(1, 0x06);
                m_pendingSei.insert(m_pendingSei.end(), payload + 2, payload + length);
                continue;
            } else if (fragmentType == kNalSps) {
                // Kept as the FU-A payload form (two bytes in front) until its end fragment.
                fragmentedSps.assign(payload, payload + std::min(length, kParameterSetMax + 2));
                if (end) {
                    OnFragmentedSps(fragmentedSps.data(), static_cast<int>(fragmentedSps.size()));
                    fragmentedSps.clear();
                }
                continue;
            } else if (fragmentType == kNalPps) {
                continue;
            }
            // Rebuilds the NAL header from nal_ref_idc in the first byte and the type in the
            // second: 0x7C and 0x85 give 0x65, an IDR slice.
            const uint8_t header = static_cast<uint8_t>((payload[0] & 0x60) | (h & 0x1F));
            if (!frame.pushData(kStartCode, 4) || !frame.pushData(&header, 1) ||
                !frame.pushData(payload + 2, length - 2))
                return failed(1040, length);
            counted += length - 1;
        } else {
            yutto::DebugLine("CRtpStreamDec::FillVdFrame(): line(%d) ignore unsupport type %d\n", 1107,
                             type);
        }
    }
    // A set whose end fragment did not come in this frame is read as far as it came.
    if (!fragmentedSps.empty())
        OnFragmentedSps(fragmentedSps.data(), static_cast<int>(fragmentedSps.size()));
    frame.flush();
    // A frame of nothing but parameter sets, SEI or delimiters has no picture data. It still
    // returns 0, so the caller has to look at the type.
    if (counted == 0 && frame.type != CVdFrame::kTypeKey)
        frame.type = CVdFrame::kTypeNone;
    return 0;
}
