#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace devsim {

// A sine tone with an optional on/off cadence (like a ring-back), in 16-bit mono samples.
// The phase and cadence run on across calls, so frames of any length join without clicks.
// Belongs to one thread at a time.
class CToneGenerator {
public:
    struct Settings {
        int sampleRate = 8000;
        int frequencyHz = 1000;
        int amplitude = 8000;  // peak, of 32767
        int onMs = 0;          // 0: a steady tone
        int offMs = 0;
    };

    CToneGenerator();
    explicit CToneGenerator(const Settings& settings);

    const Settings& GetSettings() const { return m_settings; }

    void Fill(std::span<int16_t> samples);
    std::vector<int16_t> Next(size_t count);

private:
    Settings m_settings;
    double m_phase = 0;           // of the sine, in cycles [0, 1)
    int64_t m_sampleNumber = 0;   // for the cadence
};

} // namespace devsim
