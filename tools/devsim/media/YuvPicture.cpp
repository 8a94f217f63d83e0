/*
 * Allocates the three planes of a 4:2:0 picture and lends out a view of them, which is usable only
 * while the picture lives and is not assigned to.
 */
#include "YuvPicture.h"

#include <stdexcept>

namespace devsim {

YuvPicture::YuvPicture(int width, int height)
    : m_width(width), m_height(height)
{
    // Even sides let chroma halve exactly: 704x576 gives 405504 luma bytes and 101376 per chroma
    // plane.
    if (width <= 0 || height <= 0 || width % 2 != 0 || height % 2 != 0)
        throw std::invalid_argument("YuvPicture: width and height must be positive and even");
    const auto lumaSize = static_cast<size_t>(width) * static_cast<size_t>(height);
    // Luma 16 with chroma 128 is black in limited range.
    m_y.assign(lumaSize, 16);
    m_u.assign(lumaSize / 4, 128);
    m_v.assign(lumaSize / 4, 128);
}

YuvPlanes YuvPicture::Planes()
{
    return YuvPlanes{m_y.data(), m_u.data(), m_v.data(), m_width, m_width / 2, m_width / 2,
                     m_width, m_height};
}

} // namespace devsim
