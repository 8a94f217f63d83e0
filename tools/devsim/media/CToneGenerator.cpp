/*
 * Produces sine samples from a phase and a sample counter that carry over between calls. The
 * constructor clamps the settings once, so Fill can divide by the rate without checking. Next is
 * Fill on a fresh buffer.
 */
#include "CToneGenerator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace devsim {

CToneGenerator::CToneGenerator() : CToneGenerator(Settings{}) {}

CToneGenerator::CToneGenerator(const Settings& settings) : m_settings(settings)
{
    m_settings.sampleRate = std::max(m_settings.sampleRate, 1);
    // Half the sample rate is the highest frequency that samples can represent.
    m_settings.frequencyHz = std::clamp(m_settings.frequencyHz, 0, m_settings.sampleRate / 2);
    m_settings.amplitude = std::clamp(m_settings.amplitude, 0, 32767);
    m_settings.onMs = std::max(m_settings.onMs, 0);
    m_settings.offMs = std::max(m_settings.offMs, 0);
}

void CToneGenerator::Fill(std::span<int16_t> samples)
{
    const double step = static_cast<double>(m_settings.frequencyHz) / m_settings.sampleRate;
    const int64_t onSamples = int64_t{m_settings.onMs} * m_settings.sampleRate / 1000;
    const int64_t cycleSamples = onSamples + int64_t{m_settings.offMs} * m_settings.sampleRate / 1000;
    // Both parts must last at least one sample, otherwise the tone is steady. This also keeps a
    // zero cycle length away from the modulo below.
    const bool cadence = onSamples > 0 && cycleSamples > onSamples;
    for (int16_t& s : samples) {
        const bool on = !cadence || m_sampleNumber % cycleSamples < onSamples;
        s = on ? static_cast<int16_t>(std::lround(m_settings.amplitude
                                                  * std::sin(2 * std::numbers::pi * m_phase)))
               : int16_t{0};
        // The phase advances through silence too, and dropping whole cycles keeps it small, so
        // precision does not fade on long runs.
        m_phase += step;
        m_phase -= std::floor(m_phase);
        ++m_sampleNumber;
    }
}

std::vector<int16_t> CToneGenerator::Next(size_t count)
{
    std::vector<int16_t> samples(count);
    Fill(samples);
    return samples;
}

} // namespace devsim
