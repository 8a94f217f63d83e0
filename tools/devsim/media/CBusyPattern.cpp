#include "CBusyPattern.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace devsim {

namespace {

uint32_t Hash(uint32_t x, uint32_t y, uint32_t z)
{
    uint32_t h = x * 0x8da6b343u ^ y * 0xd8163841u ^ z * 0xcb1ab31fu;
    h ^= h >> 15;
    h *= 0x2c1b3c6du;
    h ^= h >> 12;
    h *= 0x297a2d39u;
    h ^= h >> 15;
    return h;
}

uint8_t Clamp(int v) { return static_cast<uint8_t>(std::clamp(v, 16, 235)); }

} // namespace

CBusyPattern::CBusyPattern(int width, int height, int loopFrames)
    : m_width(width), m_height(height), m_loopFrames(loopFrames)
{
    if (width < 16 || height < 16 || width % 2 != 0 || height % 2 != 0)
        throw std::invalid_argument("CBusyPattern: width and height must be even and at least 16");
    if (loopFrames < 1)
        throw std::invalid_argument("CBusyPattern: loop length must be at least 1");
    // Gratings whose periods divide the width keep the texture seamless as it wraps sideways;
    // hashed grain adds the fine detail of foliage, brick or gravel.
    const double w = width;
    const double tau = 2.0 * std::numbers::pi;
    m_textureY.resize(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double v = 40.0 * std::sin(tau * 7.0 * x / w + 0.05 * y)
                             + 25.0 * std::sin(tau * 31.0 * x / w) * std::cos(0.11 * y)
                             + 18.0 * std::sin(tau * 97.0 * x / w + 0.37 * y);
            const int grain = static_cast<int>(Hash(static_cast<uint32_t>(x), static_cast<uint32_t>(y), 7u) % 41) - 20;
            m_textureY[static_cast<size_t>(y) * width + x] = Clamp(126 + static_cast<int>(v) + grain);
        }
    }
    const int cw = width / 2;
    const int ch = height / 2;
    m_textureU.resize(static_cast<size_t>(cw) * ch);
    m_textureV.resize(static_cast<size_t>(cw) * ch);
    for (int y = 0; y < ch; ++y) {
        for (int x = 0; x < cw; ++x) {
            const double a = tau * 3.0 * x / cw + 0.02 * y;
            const int grain = static_cast<int>(Hash(static_cast<uint32_t>(x), static_cast<uint32_t>(y), 11u) % 17) - 8;
            m_textureU[static_cast<size_t>(y) * cw + x] = Clamp(128 + static_cast<int>(30.0 * std::sin(a)) + grain);
            m_textureV[static_cast<size_t>(y) * cw + x] = Clamp(128 + static_cast<int>(30.0 * std::cos(a * 1.7)) - grain);
        }
    }
}

void CBusyPattern::Render(int frame, const YuvPlanes& p) const
{
    if (p.width != m_width || p.height != m_height)
        throw std::invalid_argument("CBusyPattern: picture size differs from the pattern's");
    const int f = ((frame % m_loopFrames) + m_loopFrames) % m_loopFrames;
    const auto seed = static_cast<uint32_t>(f + 1);

    // The texture pans once across the picture per loop, like a slowly turning camera.
    const int pan = static_cast<int>(static_cast<int64_t>(m_width) * f / m_loopFrames);
    for (int y = 0; y < m_height; ++y) {
        const uint8_t* tex = m_textureY.data() + static_cast<size_t>(y) * m_width;
        uint8_t* out = p.y + static_cast<ptrdiff_t>(y) * p.strideY;
        uint32_t h = Hash(static_cast<uint32_t>(y), seed, 3u);
        for (int x = 0; x < m_width; ++x) {
            // Sensor noise: a cheap generator per row, fresh on each picture.
            h ^= h << 13;
            h ^= h >> 17;
            h ^= h << 5;
            const int noise = static_cast<int>(h & 15) - 8;
            const int sx = x + pan < m_width ? x + pan : x + pan - m_width;
            out[x] = Clamp(tex[sx] + noise);
        }
    }
    const int cw = m_width / 2;
    const int panC = pan / 2;
    for (int y = 0; y < m_height / 2; ++y) {
        const uint8_t* tu = m_textureU.data() + static_cast<size_t>(y) * cw;
        const uint8_t* tv = m_textureV.data() + static_cast<size_t>(y) * cw;
        uint8_t* ou = p.u + static_cast<ptrdiff_t>(y) * p.strideU;
        uint8_t* ov = p.v + static_cast<ptrdiff_t>(y) * p.strideV;
        for (int x = 0; x < cw; ++x) {
            const int sx = (x + panC) % cw;
            ou[x] = tu[sx];
            ov[x] = tv[sx];
        }
    }

    // Shapes that cross the scene on their own paths, as people and cars would.
    const double tau = 2.0 * std::numbers::pi;
    const double phase = tau * f / m_loopFrames;
    for (int k = 0; k < 4; ++k) {
        const int r = std::max(4, m_height / (8 + 2 * k));
        const int cx = static_cast<int>(m_width * (0.5 + 0.38 * std::sin(phase * (k % 2 + 1) + k)));
        const int cy = static_cast<int>(m_height * (0.5 + 0.35 * std::cos(phase + 1.3 * k)));
        const uint8_t luma = static_cast<uint8_t>(60 + 45 * k);
        for (int y = std::max(0, cy - r); y < std::min(m_height, cy + r); ++y) {
            for (int x = std::max(0, cx - r); x < std::min(m_width, cx + r); ++x) {
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) {
                    uint8_t& px = p.y[static_cast<ptrdiff_t>(y) * p.strideY + x];
                    px = static_cast<uint8_t>((px + 3 * luma) / 4);
                    if (((x | y) & 1) == 0) {
                        p.u[static_cast<ptrdiff_t>(y / 2) * p.strideU + x / 2] = static_cast<uint8_t>(90 + 40 * k);
                        p.v[static_cast<ptrdiff_t>(y / 2) * p.strideV + x / 2] = static_cast<uint8_t>(200 - 35 * k);
                    }
                }
            }
        }
    }
}

} // namespace devsim
