#pragma once

#include "CToneGenerator.h"
#include "G711.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace devsim {

// One frame of G.711 audio as a device sends it: 8 kHz mono, one byte per sample.
struct G711Frame {
    std::shared_ptr<const std::vector<uint8_t>> data;
    G711Law law = G711Law::ALaw;
    int64_t sequence = 0;  // running frame number, from 0
    int64_t ptsMs = 0;     // presentation time of the first sample
    int sampleRate = 8000;
};

// Device-side audio for streams and talk: a tone cut into G.711 frames of a fixed duration
// (20 or 40 ms are usual; 60 ms is what the client's talk path sends). Belongs to one thread
// at a time.
class CG711FrameSource {
public:
    // frameMs is clamped to 10..1000 and rounded down to whole samples.
    CG711FrameSource(G711Law law, int frameMs, const CToneGenerator::Settings& tone = {},
                     int64_t ptsBaseMs = 0);

    int SamplesPerFrame() const { return m_samplesPerFrame; }
    G711Frame Next();

private:
    G711Law m_law;
    int m_samplesPerFrame;
    int64_t m_ptsBaseMs;
    int64_t m_sequence = 0;
    CToneGenerator m_tone;
    std::vector<int16_t> m_scratch;
};

} // namespace devsim
