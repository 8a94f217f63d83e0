// Puts the RTP packets of one H.264 stream (RFC 6184) in order, groups them into frames by
// timestamp and rebuilds each complete frame as an Annex B byte stream into a CVdFrame.
// One per live stream; used only on the stream's data thread.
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

    // Results of GetVideoVdFrame.
    enum : int {
        kFrameDone = 0,
        kNoFrame = 1,
        kFrameEmpty = 2,
        kNotContinuing = 3,
        kNoMarkerNoContinuation = 4,
        kPacketsMissing = 5,
        kOnlyOneFrame = 8,
        kNoMarkerNoNextFrame = 9,
        kNoMarkerNextEmpty = 10,
        kFillFailedBase = 60,
    };

    using PacketMap = std::map<uint64_t, std::unique_ptr<CRTPPacket>>;

    CRtpStreamDec() = default;
    CRtpStreamDec(const CRtpStreamDec&) = delete;
    CRtpStreamDec& operator=(const CRtpStreamDec&) = delete;

    // Takes one parsed packet. 0 stored (or dropped as a duplicate), -1 no packet or a late
    // packet, -2 shorter than an RTP header. Discarding the oldest frame for lack of room sets
    // `waitingForKeyFrame`.
    int inputData(const CRTPPacket* packet, int totalLength, bool& waitingForKeyFrame);
    // Hands the oldest buffered frame to `frame` when it is complete (see the result enum).
    int GetVideoVdFrame(CVdFrame& frame);
    // Rebuilds one frame: 0 done, 5 a negative payload length, 4 a block write failed.
    int FillVdFrame(CVdFrame& frame, const PacketMap& packets);

    uint64_t checkSeqOverTurn(uint16_t sequence);
    uint64_t checkTmOverTurn(uint32_t timestamp);

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int FrameRate() const { return m_frameRate; }
    size_t BufferedFrames() const { return m_frames.size(); }
    uint64_t LastSubmittedSequence() const { return m_lastSubmitSeq; }
    static uint32_t DiscardCount();

private:
    struct ParameterSet {
        uint8_t bytes[kParameterSetMax] = {};
        int length = 0;
        bool Same(const uint8_t* data, int n) const;
        bool Store(const uint8_t* data, int n);
        bool Store(uint8_t first, const uint8_t* rest, int n);
    };

    void MeasureFrameRate(uint64_t timestamp);
    bool WriteNal(CVdFrame& frame, const uint8_t* nal, int length, int& counted);
    bool WriteParameterSets(CVdFrame& frame, const uint8_t* singleSei, int singleSeiLength);
    void OnSps(CVdFrame& frame, const uint8_t* nal, int length);
    void OnFragmentedSps(const uint8_t* payload, int length);

    uint64_t m_seqBase = 0;
    bool m_seqWrapping = false;
    uint64_t m_tsBase = 0;
    bool m_tsWrapping = false;
    uint64_t m_lastSubmitSeq = 0;
    uint64_t m_lastSubmitTs = 0;
    uint32_t m_ssrc = 0;
    std::map<uint64_t, PacketMap> m_frames;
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
