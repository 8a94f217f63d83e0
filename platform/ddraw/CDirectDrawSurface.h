// A surface of the display layer: an off-screen plain surface in memory (YUV FourCC or XRGB32),
// or the primary surface, which stands for the monitor and shows what is blitted to it inside
// its clipper's window.
//
// Threads: GUI thread.
#pragma once

#include "platform/ddraw/DDrawTypes.h"

#include <QImage>

#include <cstdint>
#include <memory>
#include <vector>

struct SwsContext;

namespace ddraw {

struct DisplayState;
class CDirectDrawClipper;
class CPrimaryPresenter;

class CDirectDrawSurface {
public:
    CDirectDrawSurface(std::shared_ptr<DisplayState> display, const DDSURFACEDESC& desc);
    ~CDirectDrawSurface();
    CDirectDrawSurface(const CDirectDrawSurface&) = delete;
    CDirectDrawSurface& operator=(const CDirectDrawSurface&) = delete;

    // The whole surface's memory for writing. YV12: Y rows at pitch, then V rows at pitch / 2
    // starting at pitch * height, then U rows at pitch / 2 starting at pitch * height * 5 / 4.
    // DDERR_SURFACELOST after a display-mode change until Restore.
    int Lock(uint8_t** bits, int32_t* pitch);
    int Unlock();
    // Copies (converting and scaling) `source` part `sourceRect` (null: all of it) into `target`
    // part of this surface (null: all of it). Off-screen XRGB32 targets take any source format;
    // the primary takes XRGB32 sources and shows them in the clipper's window, `target` then
    // being in monitor coordinates.
    int Blt(const DDRECT* target, CDirectDrawSurface* source, const DDRECT* sourceRect);
    // Planar YV12 surfaces only: the next blits read the caller's planes (Y rows of yPitch
    // bytes, U and V rows of yPitch / 2) instead of the surface's memory, which saves copying a
    // decoded picture that already lies in memory in this layout. The planes must stay valid
    // until the blit; null planes return to the surface's own memory.
    int UsePlanes(const uint8_t* y, const uint8_t* u, const uint8_t* v, int32_t yPitch);
    int Restore();
    int SetClipper(std::shared_ptr<CDirectDrawClipper> clipper);
    // A painter's view of an XRGB32 surface's memory (no copy), valid until ReleaseDC.
    int GetDC(QImage** image);
    int ReleaseDC(QImage* image);

    bool IsPrimary() const { return m_desc.primary; }
    uint32_t FourCC() const { return m_desc.fourCC; }
    int32_t Width() const { return m_desc.width; }
    int32_t Height() const { return m_desc.height; }
    int32_t Pitch() const { return m_pitch; }
    bool IsLost() const;
    // swscale contexts made for blits into this surface since creation (diagnostics, tests).
    int64_t ScalerBuilds() const { return m_scalerBuilds; }
    // The primary's presenter (null for off-screen surfaces).
    CPrimaryPresenter* Presenter() const { return m_presenter.get(); }

private:
    // What a swscale context was made for.
    struct ScalerParams {
        int srcWidth = 0;
        int srcHeight = 0;
        int srcFormat = -1;
        int dstWidth = 0;
        int dstHeight = 0;
        int dstFormat = -1;
        bool operator==(const ScalerParams&) const = default;
    };
    SwsContext* ContextFor(SwsContext*& context, ScalerParams& made, const ScalerParams& wanted);
    int BltToPrimary(const DDRECT* target, CDirectDrawSurface* source, const DDRECT* sourceRect);

    std::shared_ptr<DisplayState> m_display;
    DDSURFACEDESC m_desc;
    int32_t m_pitch = 0;
    std::shared_ptr<std::vector<uint8_t>> m_memory;
    bool m_locked = false;
    const uint8_t* m_planes[3] = {nullptr, nullptr, nullptr};
    int32_t m_planePitch = 0;
    uint32_t m_restoredGeneration = 0;
    std::shared_ptr<CDirectDrawClipper> m_clipper;
    std::unique_ptr<CPrimaryPresenter> m_presenter;
    std::unique_ptr<QImage> m_dc;
    // Blits into this surface: the YUV scaler with its picture at the target size, and the
    // converter to RGB; kept between blits.
    SwsContext* m_scaler = nullptr;
    SwsContext* m_converter = nullptr;
    ScalerParams m_scalerParams;
    ScalerParams m_converterParams;
    int64_t m_scalerBuilds = 0;
    std::vector<uint8_t> m_scaled;
};

}  // namespace ddraw
