// Builds the packet run of a Dravonet stream and cuts it into blocks (BLOCKS.md in
// platform/dravonet). Used by the simulator's Dravonet front end and by tests that feed the
// stream reader.
#pragma once

#include <cstdint>
#include <ctime>
#include <vector>

namespace devsim {

struct DravonetVideoFrame {
    bool key = false;
    int fps = 25;
    int width = 704;
    int height = 576;
    std::time_t when = 0;
};

// Appends one packet (header and payload) to run.
void AppendDravonetVideo(std::vector<uint8_t>& run, const DravonetVideoFrame& frame,
                         const uint8_t* payload, uint32_t length, uint32_t sequence);
void AppendDravonetAudio(std::vector<uint8_t>& run, std::time_t when, const uint8_t* payload,
                         uint32_t length, uint32_t sequence);

// The audio every packet of the simulator carries: G.711 mu-law at 8000 Hz, 8 bits a sample.
inline constexpr uint8_t kDravonetAudioCoding = 14;
inline constexpr uint8_t kDravonetAudioBits = 8;

// Appends one packet's frame as a client keeps it: the frame header of the client's framing
// (platform/framing) and the payload, so a download's file can be checked against what was sent.
void AppendKeptVideo(std::vector<uint8_t>& out, const DravonetVideoFrame& frame, const uint8_t* payload,
                     uint32_t length);
void AppendKeptAudio(std::vector<uint8_t>& out, const uint8_t* payload, uint32_t length);

// Cuts a run into blocks of at most blockBytes, at multiples of blockBytes counted from the
// stream's first byte (streamOffset is the offset of run's first byte in the stream), so block
// bounds fall wherever they fall inside packets.
std::vector<std::vector<uint8_t>> CutDravonetBlocks(const std::vector<uint8_t>& run,
                                                    uint64_t streamOffset, uint32_t blockBytes);

}  // namespace devsim
