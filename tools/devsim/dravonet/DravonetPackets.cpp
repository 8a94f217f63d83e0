/*
 * Builds packets of a Dravonet stream, and beside them the same frames in the form a client keeps
 * on disk, so that a test can compare the two. The packet functions fill a fixed header and append
 * it with its payload to one growing run. The kept functions do the same with the client's shorter
 * frame headers. Cutting comes last and ignores packet bounds, working from the run's position in
 * the stream. Nothing is shared between calls, so the caller keeps the sequence numbers and the
 * stream offset.
 */
#include "tools/devsim/dravonet/DravonetPackets.h"

#include <algorithm>
#include <cstring>

#include "platform/dravonet/wire/DravonetProtocol.h"
#include "platform/framing/frame_header.h"
#include "tools/devsim/core/FrameHeader.h"

namespace devsim {

using namespace dravonet::wire;

namespace {

void Append(std::vector<uint8_t>& run, const PacketHeader& header, const uint8_t* payload,
            uint32_t length)
{
    const size_t at = run.size();
    run.resize(at + sizeof header + length);
    std::memcpy(run.data() + at, &header, sizeof header);
    // An empty payload may come with a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (length > 0) {
        std::memcpy(run.data() + at + sizeof header, payload, length);
    }
}

void AppendKept(std::vector<uint8_t>& out, const uint8_t* header, size_t headerLength, const uint8_t* payload,
                uint32_t length)
{
    const size_t at = out.size();
    out.resize(at + headerLength + length);
    std::memcpy(out.data() + at, header, headerLength);
    if (length > 0) {
        std::memcpy(out.data() + at + headerLength, payload, length);
    }
}

}  // namespace

void AppendDravonetVideo(std::vector<uint8_t>& run, const DravonetVideoFrame& frame,
                         const uint8_t* payload, uint32_t length, uint32_t sequence)
{
    // Starts zeroed, so the fields a video packet does not use go out as zeros.
    PacketHeader header{};
    header.magic = kPacketMagic;
    header.kind = kPacketVideo;
    header.frameType = frame.key ? kFrameKey : kFramePredicted;
    header.fps = static_cast<uint8_t>(frame.fps);
    header.length = length;
    header.time = static_cast<uint32_t>(frame.when);
    header.width = static_cast<uint16_t>(frame.width);
    header.height = static_cast<uint16_t>(frame.height);
    header.sequence = sequence;
    Append(run, header, payload, length);
}

void AppendDravonetAudio(std::vector<uint8_t>& run, std::time_t when, const uint8_t* payload,
                         uint32_t length, uint32_t sequence)
{
    PacketHeader header{};
    header.magic = kPacketMagic;
    header.kind = kPacketAudio;
    header.audioCodec = kDravonetAudioCoding;
    header.audioBits = kDravonetAudioBits;
    header.length = length;
    header.time = static_cast<uint32_t>(when);
    header.sequence = sequence;
    Append(run, header, payload, length);
}

void AppendKeptVideo(std::vector<uint8_t>& out, const DravonetVideoFrame& frame, const uint8_t* payload,
                     uint32_t length)
{
    uint8_t header[framing::kMaxHeaderSize];
    // The header length depends on the frame: a key header also carries codec, rate, picture size
    // and time, a predicted one just the payload length.
    const size_t size = frame.key ? framing::WriteKeyHeader(header, framing::kVideoCodecH264,
                                                            static_cast<uint8_t>(frame.fps),
                                                            static_cast<uint32_t>(frame.width),
                                                            static_cast<uint32_t>(frame.height),
                                                            PackFrameTime(frame.when), length)
                                  : framing::WritePredictedHeader(header, length);
    AppendKept(out, header, size, payload, length);
}

void AppendKeptAudio(std::vector<uint8_t>& out, const uint8_t* payload, uint32_t length)
{
    uint8_t header[framing::kMaxHeaderSize];
    // The length travels in 16 bits, so one audio payload must stay below 65536 bytes.
    const size_t size = framing::WriteAudioHeader(header, kDravonetAudioCoding, kDravonetAudioBits,
                                                  static_cast<uint16_t>(length));
    AppendKept(out, header, size, payload, length);
}

std::vector<std::vector<uint8_t>> CutDravonetBlocks(const std::vector<uint8_t>& run,
                                                    uint64_t streamOffset, uint32_t blockBytes)
{
    std::vector<std::vector<uint8_t>> blocks;
    size_t at = 0;
    while (at < run.size()) {
        // With blockBytes 400, streamOffset 1000 and a run of 500 bytes, the first block starts
        // 200 bytes into its slot and takes 200; the second starts on a bound and takes the last
        // 300. An empty run gives no blocks, and blockBytes must not be zero.
        const uint64_t inBlock = (streamOffset + at) % blockBytes;
        const size_t take = std::min<size_t>(run.size() - at, blockBytes - inBlock);
        blocks.emplace_back(run.begin() + static_cast<std::ptrdiff_t>(at),
                            run.begin() + static_cast<std::ptrdiff_t>(at + take));
        at += take;
    }
    return blocks;
}

}  // namespace devsim
