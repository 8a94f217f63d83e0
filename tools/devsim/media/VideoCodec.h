#pragma once

#include <cstdint>
#include <string_view>

namespace devsim {

// Video codings the simulator can serve. Both travel as Annex B byte streams.
enum class VideoCodec : uint8_t {
    H264 = 0,
    H265 = 1,
};

constexpr std::string_view VideoCodecName(VideoCodec codec)
{
    switch (codec) {
    case VideoCodec::H264: return "H.264";
    case VideoCodec::H265: return "H.265";
    }
    return "unknown";
}

} // namespace devsim
