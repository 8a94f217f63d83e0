#pragma once

#include "VideoCodec.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace devsim {

// One NAL unit found in an Annex B byte stream: its bytes start after the start code.
struct NalUnit {
    size_t offset = 0;  // of the NAL header byte
    size_t size = 0;    // bytes up to the next start code (trailing zero bytes excluded)
    int type = -1;      // nal_unit_type of the codec
};

// NAL unit types the simulator cares about.
namespace nal {
constexpr int kH264Idr = 5;
constexpr int kH264Sei = 6;
constexpr int kH264Sps = 7;
constexpr int kH264Pps = 8;
constexpr int kH265Vps = 32;
constexpr int kH265Sps = 33;
constexpr int kH265Pps = 34;
} // namespace nal

// The nal_unit_type in the header byte(s) that start a NAL unit of the codec.
int NalTypeOf(VideoCodec codec, uint8_t firstHeaderByte);

// Splits an Annex B stream (3- or 4-byte start codes) into its NAL units; bytes before the
// first start code are ignored. Useful for RTP packetisation as well as for checks.
std::vector<NalUnit> SplitAnnexB(VideoCodec codec, std::span<const uint8_t> stream);

// True for the codec's parameter sets (H.264 SPS/PPS, H.265 VPS/SPS/PPS).
bool IsParameterSet(VideoCodec codec, int nalType);

} // namespace devsim
