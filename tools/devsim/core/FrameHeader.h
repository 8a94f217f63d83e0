// The frame-header framing in which simulated devices deliver their streams: every frame is a
// header followed by its payload. Key frame 16 bytes (00 00 01 FD), predicted frame 8 bytes
// (00 00 01 FC), audio 8 bytes (00 00 01 F0); multi-byte values little-endian.
#pragma once

#include <cstdint>
#include <ctime>
#include <vector>

namespace devsim {

// Seconds, minutes ... packed as the key frame header carries them (local time).
uint32_t PackFrameTime(std::time_t when);

// Appends the header of one frame to out; the caller appends the payload after it.
void AppendKeyFrameHeader(std::vector<uint8_t>& out, int fps, int width, int height,
                          std::time_t when, uint32_t payloadLength);
void AppendPredictedFrameHeader(std::vector<uint8_t>& out, uint32_t payloadLength);
void AppendAudioFrameHeader(std::vector<uint8_t>& out, uint8_t codec, uint8_t rate,
                            uint16_t payloadLength);

}  // namespace devsim
