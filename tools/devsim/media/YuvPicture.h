#pragma once

#include <cstdint>
#include <vector>

namespace devsim {

// Writable view of one planar YUV 4:2:0 picture (8-bit, BT.601 limited range). The planes
// belong to whoever made the view; width and height are even.
struct YuvPlanes {
    uint8_t* y = nullptr;
    uint8_t* u = nullptr;
    uint8_t* v = nullptr;
    int strideY = 0;
    int strideU = 0;
    int strideV = 0;
    int width = 0;
    int height = 0;
};

// An owned planar YUV 4:2:0 picture with tightly packed planes.
class YuvPicture {
public:
    YuvPicture() = default;
    YuvPicture(int width, int height);

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    const std::vector<uint8_t>& Y() const { return m_y; }
    const std::vector<uint8_t>& U() const { return m_u; }
    const std::vector<uint8_t>& V() const { return m_v; }

    YuvPlanes Planes();

private:
    int m_width = 0;
    int m_height = 0;
    std::vector<uint8_t> m_y;
    std::vector<uint8_t> m_u;
    std::vector<uint8_t> m_v;
};

} // namespace devsim
