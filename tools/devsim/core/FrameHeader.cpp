#include "tools/devsim/core/FrameHeader.h"

namespace devsim {

namespace {

// Byte by byte: appending a small array with insert() trips false array-bounds warnings of
// GCC 12 at -O3.
template <size_t N>
void AppendBytes(std::vector<uint8_t>& out, const uint8_t (&bytes)[N])
{
    for (uint8_t byte : bytes) {
        out.push_back(byte);
    }
}

void AppendU32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

}  // namespace

uint32_t PackFrameTime(std::time_t when)
{
    std::tm local{};
    localtime_r(&when, &local);
    const uint32_t year = static_cast<uint32_t>(local.tm_year + 1900 - 2000);
    return (year << 26) | (static_cast<uint32_t>(local.tm_mon + 1) << 22)
           | (static_cast<uint32_t>(local.tm_mday) << 17) | (static_cast<uint32_t>(local.tm_hour) << 12)
           | (static_cast<uint32_t>(local.tm_min) << 6) | static_cast<uint32_t>(local.tm_sec);
}

void AppendKeyFrameHeader(std::vector<uint8_t>& out, int fps, int width, int height,
                          std::time_t when, uint32_t payloadLength)
{
    const uint8_t start[] = {0, 0, 1, 0xFD, 2, static_cast<uint8_t>(fps),
                             static_cast<uint8_t>(width / 8), static_cast<uint8_t>(height / 8)};
    AppendBytes(out, start);
    AppendU32(out, PackFrameTime(when));
    AppendU32(out, payloadLength);
}

void AppendPredictedFrameHeader(std::vector<uint8_t>& out, uint32_t payloadLength)
{
    const uint8_t start[] = {0, 0, 1, 0xFC};
    AppendBytes(out, start);
    AppendU32(out, payloadLength);
}

void AppendAudioFrameHeader(std::vector<uint8_t>& out, uint8_t codec, uint8_t rate,
                            uint16_t payloadLength)
{
    const uint8_t start[] = {0, 0, 1, 0xF0, codec, rate, static_cast<uint8_t>(payloadLength),
                             static_cast<uint8_t>(payloadLength >> 8)};
    AppendBytes(out, start);
}

}  // namespace devsim
