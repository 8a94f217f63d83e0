// Results, capabilities and pixel formats of the display-surface layer.
//
// The layer keeps the shape of DirectDraw 7 that the video renderer was written against
// (objects, surfaces with Lock/Unlock, Blt, a clipper, lost surfaces and display-mode changes),
// over memory surfaces, libswscale and QPainter.
#pragma once

#include <cstdint>

namespace ddraw {

enum Result : int32_t {
    DD_OK = 0,
    DDERR_GENERIC = -1,
    DDERR_INVALIDPARAMS = -2,
    DDERR_INVALIDPIXELFORMAT = -3,  // the driver does not offer this FourCC
    DDERR_OUTOFMEMORY = -4,
    DDERR_SURFACELOST = -5,         // the display mode changed under the surface; Restore it
    DDERR_WRONGMODE = -6,           // the primary cannot be restored in the new display mode
    DDERR_SURFACEBUSY = -7,         // locked already
    DDERR_NOTLOCKED = -8,
    DDERR_NOCLIPPER = -9,           // a primary surface without a clipper has no window to show
    DDERR_NODIRECTDRAWHW = -10,     // no screen to draw on
};

constexpr uint32_t MakeFourCC(char a, char b, char c, char d)
{
    return static_cast<uint32_t>(static_cast<uint8_t>(a)) | (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8) |
           (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16) | (static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24);
}

inline constexpr uint32_t kFourCCUYVY = MakeFourCC('U', 'Y', 'V', 'Y');
inline constexpr uint32_t kFourCCYUY2 = MakeFourCC('Y', 'U', 'Y', '2');
inline constexpr uint32_t kFourCCYV12 = MakeFourCC('Y', 'V', '1', '2');
inline constexpr uint32_t kFourCCYVU9 = MakeFourCC('Y', 'V', 'U', '9');
inline constexpr uint32_t kFourCCIF09 = MakeFourCC('I', 'F', '0', '9');
// Not a FourCC: 32-bit RGB, red in bits 16-23, green 8-15, blue 0-7 (X8R8G8B8).
inline constexpr uint32_t kFormatXRGB32 = 0;

// Driver capabilities (GetCaps).
enum Caps : uint32_t {
    DDCAPS_BLT = 1U << 0,
    DDCAPS_BLTFOURCC = 1U << 1,
};
enum FxCaps : uint32_t {
    DDFXCAPS_BLTSHRINKX = 1U << 0,
    DDFXCAPS_BLTSHRINKY = 1U << 1,
    DDFXCAPS_BLTSTRETCHX = 1U << 2,
    DDFXCAPS_BLTSTRETCHY = 1U << 3,
};
struct DDCAPS {
    uint32_t caps;
    uint32_t fxCaps;
};

// A rectangle: left and top inside, right and bottom outside.
struct DDRECT {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
};

// A surface to create: the primary (the screen, size and format of the display mode) or an
// off-screen plain surface of a size and format.
struct DDSURFACEDESC {
    bool primary = false;
    int32_t width = 0;
    int32_t height = 0;
    uint32_t fourCC = kFormatXRGB32;
};

// Cooperative levels.
enum CooperativeLevel : int32_t { DDSCL_NORMAL = 8 };

}  // namespace ddraw
