#include "platform/playapi/ColorAdjust.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace playapi {

namespace {
uint8_t Clamp8(int v)
{
    return static_cast<uint8_t>(std::clamp(v, 0, 255));
}
}  // namespace

ColorAdjust::ColorAdjust()
{
    Rebuild();
}

bool ColorAdjust::Set(int brightness, int contrast, int saturation, int hue)
{
    for (int v : {brightness, contrast, saturation, hue}) {
        if (v < kMin || v > kMax) {
            return false;
        }
    }
    m_brightness = brightness;
    m_contrast = contrast;
    m_saturation = saturation;
    m_hue = hue;
    Rebuild();
    return true;
}

void ColorAdjust::Get(int& brightness, int& contrast, int& saturation, int& hue) const
{
    brightness = m_brightness;
    contrast = m_contrast;
    saturation = m_saturation;
    hue = m_hue;
}

void ColorAdjust::Rebuild()
{
    m_neutral = m_brightness == kNeutral && m_contrast == kNeutral && m_saturation == kNeutral &&
                m_hue == kNeutral;
    // Brightness shifts by up to +-128 levels; contrast scales 0..2x around mid grey.
    const double gain = static_cast<double>(m_contrast) / kNeutral;
    const int shift = (m_brightness - kNeutral) * 2;
    for (int i = 0; i < 256; ++i) {
        const double v = (i - 128) * gain + 128 + shift;
        m_luma[static_cast<size_t>(i)] = Clamp8(static_cast<int>(std::lround(v)));
    }
    // Saturation scales chroma 0..2x; hue turns it by up to +-180 degrees.
    const double sat = static_cast<double>(m_saturation) / kNeutral;
    const double angle = (m_hue - kNeutral) * std::numbers::pi / kNeutral;
    m_cosScaled = static_cast<int32_t>(std::lround(std::cos(angle) * sat * 65536.0));
    m_sinScaled = static_cast<int32_t>(std::lround(std::sin(angle) * sat * 65536.0));
}

void ColorAdjust::Apply(Picture& picture) const
{
    if (m_neutral || picture.Empty()) {
        return;
    }
    uint8_t* y = picture.Y();
    const size_t luma = picture.LumaSize();
    if (m_brightness != kNeutral || m_contrast != kNeutral) {
        for (size_t i = 0; i < luma; ++i) {
            y[i] = m_luma[y[i]];
        }
    }
    if (m_saturation != kNeutral || m_hue != kNeutral) {
        uint8_t* u = picture.U();
        uint8_t* v = picture.V();
        const size_t chroma = picture.ChromaSize();
        for (size_t i = 0; i < chroma; ++i) {
            const int32_t cu = u[i] - 128;
            const int32_t cv = v[i] - 128;
            u[i] = Clamp8(128 + ((m_cosScaled * cu - m_sinScaled * cv) >> 16));
            v[i] = Clamp8(128 + ((m_sinScaled * cu + m_cosScaled * cv) >> 16));
        }
    }
}

}  // namespace playapi
