// Brightness, contrast, saturation and hue applied to delivered pictures.
//
// Values run 0..128 with 64 meaning "as decoded"; at 64/64/64/64 Apply does nothing, so ports
// nobody adjusts pay nothing. Luma goes through a 256-entry table; chroma is scaled (saturation)
// and rotated (hue) around the neutral point through a second pair of tables per channel pair.
#pragma once

#include "platform/playapi/Picture.h"

#include <array>
#include <cstdint>

namespace playapi {

class ColorAdjust {
public:
    static constexpr int kMin = 0;
    static constexpr int kMax = 128;
    static constexpr int kNeutral = 64;

    ColorAdjust();

    // False, changing nothing, when a value lies outside kMin..kMax.
    bool Set(int brightness, int contrast, int saturation, int hue);
    void Get(int& brightness, int& contrast, int& saturation, int& hue) const;
    bool IsNeutral() const { return m_neutral; }

    void Apply(Picture& picture) const;

private:
    void Rebuild();

    int m_brightness = kNeutral;
    int m_contrast = kNeutral;
    int m_saturation = kNeutral;
    int m_hue = kNeutral;
    bool m_neutral = true;
    std::array<uint8_t, 256> m_luma{};
    // Chroma in 16.16 fixed point: u' = 128 + a*(u-128) - b*(v-128); v' = 128 + b*(u-128) + a*(v-128)
    int32_t m_cosScaled = 65536;
    int32_t m_sinScaled = 0;
};

}  // namespace playapi
