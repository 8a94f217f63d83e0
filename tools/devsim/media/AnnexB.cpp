#include "AnnexB.h"

namespace devsim {

int NalTypeOf(VideoCodec codec, uint8_t firstHeaderByte)
{
    switch (codec) {
    case VideoCodec::H264: return firstHeaderByte & 0x1F;
    case VideoCodec::H265: return (firstHeaderByte >> 1) & 0x3F;
    }
    return -1;
}

bool IsParameterSet(VideoCodec codec, int nalType)
{
    switch (codec) {
    case VideoCodec::H264: return nalType == nal::kH264Sps || nalType == nal::kH264Pps;
    case VideoCodec::H265:
        return nalType == nal::kH265Vps || nalType == nal::kH265Sps || nalType == nal::kH265Pps;
    }
    return false;
}

std::vector<NalUnit> SplitAnnexB(VideoCodec codec, std::span<const uint8_t> s)
{
    // Offsets of the first byte after each 00 00 01.
    std::vector<size_t> starts;
    for (size_t i = 0; i + 2 < s.size();) {
        if (s[i + 2] > 1) {
            i += 3;
        } else if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1) {
            starts.push_back(i + 3);
            i += 3;
        } else {
            ++i;
        }
    }
    std::vector<NalUnit> units;
    units.reserve(starts.size());
    for (size_t k = 0; k < starts.size(); ++k) {
        const size_t begin = starts[k];
        size_t end = k + 1 < starts.size() ? starts[k + 1] - 3 : s.size();
        // A 4-byte start code (or trailing_zero_8bits) leaves zeros that belong to no NAL unit.
        while (end > begin && s[end - 1] == 0)
            --end;
        if (end <= begin)
            continue;
        units.push_back(NalUnit{begin, end - begin, NalTypeOf(codec, s[begin])});
    }
    return units;
}

} // namespace devsim
