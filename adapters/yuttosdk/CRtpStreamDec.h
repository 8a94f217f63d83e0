// Puts the RTP packets of one H.264 stream (RFC 6184) in order, groups them into frames by
// timestamp and rebuilds each complete frame as an Annex B byte stream into a CVdFrame.
// One per live stream; used only on the stream's data thread.
//
// A frame goes out as soon as it is known complete: its packets follow the previous frame's
// without a gap and its marker packet has arrived. A gap is waited for only a few frame
// intervals of stream time; then the damaged frame is dropped and the stream waits for a key
// frame, and a complete key frame behind a gap ends the wait at once. A new source (another
// SSRC, a jump of the sequence numbers, or Restart after a reconnect) starts over.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "adapters/yuttosdk/CRTPPacket.h"

class CVdFrame;

class CRtpStreamDec {
public:
    static constexpr int kMaxBufferFrames = 64;
    static constexpr int kClockRate = 90000;
    static constexpr int kParameterSetMax = 1024;
    // A gap is waited for this many frame intervals of stream time, at most kGapWaitMaxMs.
    static constexpr int kGapWaitFrames = 4;
    static constexpr int kGapWaitMaxMs = 500;
    // Sequence steps beyond these (forward, backward) mean the camera started a new session.
    static constexpr int kMaxDropout = 3000;
    static constexpr int kMaxMisorder = 100;

    // Results of GetVideoVdFrame.
    enum : int {
        kFrameDone = 0,
        kNoFrame = 1,
        kFrameEmpty = 2,
        kNotContinuing = 3,
        kNoMarkerNoContinuation = 4,
        kPacketsMissing = 5,
        kOnlyOneFrame = 8,  // its end is only guessed from the NAL unit: waits for the next frame
        kNoMarkerNoNextFrame = 9,
        kNoMarkerNextEmpty = 10,
        kFrameDropped = 11,  // a damaged frame was given up (or skipped for a key frame behind it)
        kFillFailedBase = 60,
    };

    using PacketMap = std::map<uint64_t, std::unique_ptr<CRTPPacket>>;

    CRtpStreamDec() = default;
    CRtpStreamDec(const CRtpStreamDec&) = delete;
    CRtpStreamDec& operator=(const CRtpStreamDec&) = delete;

    // Takes one parsed packet. 0 stored (or dropped as a duplicate), -1 no packet, a late
    // packet or one held until the next confirms a sequence jump, -2 shorter than an RTP
    // header. Starting over for a new source sets `waitingForKeyFrame`.
    int inputData(const CRTPPacket* packet, int totalLength, bool& waitingForKeyFrame);
    // Hands the oldest buffered frame to `frame` when it is complete (see the result enum);
    // dropping a damaged frame sets `waitingForKeyFrame`.
    int GetVideoVdFrame(CVdFrame& frame, bool& waitingForKeyFrame);
    int GetVideoVdFrame(CVdFrame& frame);
    // Forgets the stream (the camera's session was opened again); kept: parameter sets and the
    // picture size.
    void Restart();
    // Rebuilds one frame: 0 done, 5 a negative payload length, 4 a block write failed.
    int FillVdFrame(CVdFrame& frame, const PacketMap& packets);

    uint64_t checkSeqOverTurn(uint16_t sequence);
    uint64_t checkTmOverTurn(uint32_t timestamp);

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int FrameRate() const { return m_frameRate; }
    size_t BufferedFrames() const { return m_frames.size(); }
    uint64_t LastSubmittedSequence() const { return m_lastSubmitSeq; }
    // Frames given up over all streams (a gap, no room, or skipped for a key frame); only for
    // diagnostics.
    static uint32_t DiscardCount();

private:
    struct ParameterSet {
        uint8_t bytes[kParameterSetMax] = {};
        int length = 0;
        bool Same(const uint8_t* data, int n) const;
        bool Store(const uint8_t* data, int n);
        bool Store(uint8_t first, const uint8_t* rest, int n);
    };

    struct FrameSlot {
        PacketMap packets;
        bool key = false;          // holds a key-frame slice
        bool unreferenced = false; // a slice of it says no other picture refers to it (nal_ref_idc 0)
        uint64_t markerSeq = 0;    // a packet whose RTP marker bit was set
        bool hasMarker = false;
    };
    using FrameMap = std::map<uint64_t, FrameSlot>;

    int Readiness(FrameMap::const_iterator it) const;
    static bool BeginsNal(const CRTPPacket& packet);
    bool StartsPicture(const CRTPPacket& packet) const;
    uint64_t GapWaitTicks() const;
    int Store(std::unique_ptr<CRTPPacket> copy, uint64_t s, uint64_t t, bool newest);
    int Take(const CRTPPacket& packet, bool& waitingForKeyFrame);
    void MeasureFrameRate(uint64_t timestamp);
    bool WriteNal(CVdFrame& frame, const uint8_t* nal, int length, int& counted);
    bool WriteParameterSets(CVdFrame& frame, const uint8_t* singleSei, int singleSeiLength);
    void OnSps(CVdFrame& frame, const uint8_t* nal, int length);
    void OnFragmentedSps(const uint8_t* payload, int length);

    uint64_t m_seqBase = 0;
    bool m_seqWrapping = false;
    uint64_t m_tsBase = 0;
    bool m_tsWrapping = false;
    uint64_t m_lastSubmitSeq = 0;   // the last packet of the last frame handed out or dropped
    uint64_t m_lastSubmitTs = 0;
    bool m_submitted = false;
    // How the next frame's first packet is recognised: right behind m_lastSubmitSeq (the last
    // frame ended with its marker), by its own first packet (after a loss or a restart), or by
    // beginning a NAL unit (the very first frame of a stream).
    enum class StartRule { kAny, kContinues, kOwnStart };
    StartRule m_startRule = StartRule::kAny;
    uint32_t m_ssrc = 0;
    bool m_haveSsrc = false;
    uint16_t m_highestSeq = 0;      // as sent, for telling a jump from a loss
    uint64_t m_highestExtSeq = 0;
    bool m_haveSeq = false;
    std::unique_ptr<CRTPPacket> m_jumped;  // the first packet after a jump, until the next confirms it
    // The last time stamp moved behind the newest frame, so that the rest of its frame follows.
    bool m_remapped = false;
    uint64_t m_remapFrom = 0;
    uint64_t m_remapTo = 0;
    FrameMap m_frames;
    int m_maxFrames = kMaxBufferFrames;
    int m_clockRate = kClockRate;
    ParameterSet m_sps;
    ParameterSet m_pps;
    int m_width = 0;
    int m_height = 0;
    std::vector<uint8_t> m_pendingSei;  // from a fragmented SEI, waits for the next key frame
    int m_frameRate = 25;
    uint64_t m_rateStartTs = 0;
    int m_rateFrameCount = 0;
    bool m_parameterSetsToSend = false;
};
