/*
 * Turns a continuous tone into G.711 frames, one per call, and stamps each from a running frame
 * count.
 */
#include "CG711FrameSource.h"

#include <algorithm>

namespace devsim {

CG711FrameSource::CG711FrameSource(G711Law law, int frameMs, const CToneGenerator::Settings& tone,
                                   int64_t ptsBaseMs)
    : m_law(law), m_ptsBaseMs(ptsBaseMs), m_tone(tone)
{
    // At 8000 Hz a 20 ms frame has 160 samples; the floor of 1 matters at rates below 100 Hz,
    // where 10 ms rounds down to none.
    m_samplesPerFrame = std::max(1, std::clamp(frameMs, 10, 1000) * m_tone.GetSettings().sampleRate / 1000);
    m_scratch.resize(static_cast<size_t>(m_samplesPerFrame));
}

G711Frame CG711FrameSource::Next()
{
    m_tone.Fill(m_scratch);
    G711Frame frame;
    frame.data = std::make_shared<const std::vector<uint8_t>>(g711::Encode(m_law, m_scratch));
    frame.law = m_law;
    frame.sequence = m_sequence;
    frame.sampleRate = m_tone.GetSettings().sampleRate;
    // From the sample count, so the stamps never drift.
    frame.ptsMs = m_ptsBaseMs + m_sequence * m_samplesPerFrame * 1000 / frame.sampleRate;
    ++m_sequence;
    return frame;
}

} // namespace devsim
