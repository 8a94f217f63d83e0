#include "platform/ddraw/CDirectDrawSurface.h"

#include "platform/ddraw/CDirectDraw.h"
#include "platform/ddraw/CDirectDrawClipper.h"
#include "platform/ddraw/CPrimaryPresenter.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include <QWidget>

#include <algorithm>

namespace ddraw {

namespace {

// Rows start on 64-byte boundaries, as swscale's vector code likes them.
constexpr int32_t kRowAlign = 64;

int32_t AlignUp(int32_t v) { return (v + kRowAlign - 1) / kRowAlign * kRowAlign; }
// swscale's vector code reads and writes whole vectors past the last pixel of a row; this much
// spare memory after every buffer keeps that inside it.
constexpr size_t kTailSlack = 512;

// The whole surface, or the rectangle clipped to it; false when nothing of it is inside.
bool Clip(const DDRECT* rect, int32_t width, int32_t height, DDRECT* out)
{
    DDRECT r = rect != nullptr ? *rect : DDRECT{0, 0, width, height};
    r.left = std::clamp(r.left, 0, width);
    r.right = std::clamp(r.right, 0, width);
    r.top = std::clamp(r.top, 0, height);
    r.bottom = std::clamp(r.bottom, 0, height);
    *out = r;
    return r.left < r.right && r.top < r.bottom;
}

}  // namespace

CDirectDrawSurface::CDirectDrawSurface(std::shared_ptr<DisplayState> display, const DDSURFACEDESC& desc)
    : m_display(std::move(display))
    , m_desc(desc)
    , m_restoredGeneration(m_display->lostGeneration)
{
    if (m_desc.primary) {
        m_presenter = std::make_unique<CPrimaryPresenter>();
        return;
    }
    size_t bytes = 0;
    switch (m_desc.fourCC) {
    case kFourCCYV12:
        m_pitch = AlignUp((m_desc.width + 1) / 2 * 2);
        // Y, then V and U of half the rows at half the pitch, plus one spare chroma row pair so
        // that an odd height never reads past the end.
        bytes = static_cast<size_t>(m_pitch) * static_cast<size_t>(m_desc.height) * 3 / 2 + static_cast<size_t>(m_pitch) * 2;
        break;
    case kFourCCUYVY:
    case kFourCCYUY2:
        m_pitch = AlignUp((m_desc.width + 1) / 2 * 4);
        bytes = static_cast<size_t>(m_pitch) * static_cast<size_t>(m_desc.height);
        break;
    default:
        m_pitch = AlignUp(m_desc.width * 4);
        bytes = static_cast<size_t>(m_pitch) * static_cast<size_t>(m_desc.height);
        break;
    }
    m_memory = std::make_shared<std::vector<uint8_t>>(bytes + kTailSlack, 0);
}

CDirectDrawSurface::~CDirectDrawSurface()
{
    m_presenter.reset();
    sws_freeContext(m_scaler);
    sws_freeContext(m_converter);
}

bool CDirectDrawSurface::IsLost() const { return m_restoredGeneration != m_display->lostGeneration || m_display->ModeChanged(); }

int CDirectDrawSurface::Lock(uint8_t** bits, int32_t* pitch)
{
    if (bits == nullptr || pitch == nullptr || m_desc.primary)
        return DDERR_INVALIDPARAMS;
    if (IsLost())
        return DDERR_SURFACELOST;
    if (m_locked)
        return DDERR_SURFACEBUSY;
    m_locked = true;
    *bits = m_memory->data();
    *pitch = m_pitch;
    return DD_OK;
}

int CDirectDrawSurface::Unlock()
{
    if (!m_locked)
        return DDERR_NOTLOCKED;
    m_locked = false;
    return DD_OK;
}

int CDirectDrawSurface::UsePlanes(const uint8_t* y, const uint8_t* u, const uint8_t* v, int32_t yPitch)
{
    if (m_desc.fourCC != kFourCCYV12)
        return DDERR_INVALIDPIXELFORMAT;
    if (y == nullptr || u == nullptr || v == nullptr) {
        m_planes[0] = m_planes[1] = m_planes[2] = nullptr;
        return DD_OK;
    }
    if (yPitch < m_desc.width)
        return DDERR_INVALIDPARAMS;
    m_planes[0] = y;
    m_planes[1] = u;
    m_planes[2] = v;
    m_planePitch = yPitch;
    return DD_OK;
}

int CDirectDrawSurface::Restore()
{
    if (m_desc.primary && m_display->ModeChanged())
        return DDERR_WRONGMODE;
    m_restoredGeneration = m_display->lostGeneration;
    return DD_OK;
}

int CDirectDrawSurface::SetClipper(std::shared_ptr<CDirectDrawClipper> clipper)
{
    m_clipper = std::move(clipper);
    return DD_OK;
}

int CDirectDrawSurface::GetDC(QImage** image)
{
    if (image == nullptr || m_desc.primary || m_desc.fourCC != kFormatXRGB32)
        return DDERR_INVALIDPARAMS;
    if (IsLost())
        return DDERR_SURFACELOST;
    if (m_locked || m_dc)
        return DDERR_SURFACEBUSY;
    m_dc = std::make_unique<QImage>(m_memory->data(), m_desc.width, m_desc.height, m_pitch, QImage::Format_RGB32);
    *image = m_dc.get();
    return DD_OK;
}

int CDirectDrawSurface::ReleaseDC(QImage* image)
{
    if (!m_dc || image != m_dc.get())
        return DDERR_INVALIDPARAMS;
    m_dc.reset();
    return DD_OK;
}

int CDirectDrawSurface::Blt(const DDRECT* target, CDirectDrawSurface* source, const DDRECT* sourceRect)
{
    if (source == nullptr || source == this || source->m_desc.primary)
        return DDERR_INVALIDPARAMS;
    if (IsLost() || source->IsLost())
        return DDERR_SURFACELOST;
    if (m_locked || source->m_locked || m_dc || source->m_dc)
        return DDERR_SURFACEBUSY;
    if (m_desc.primary)
        return BltToPrimary(target, source, sourceRect);
    if (m_desc.fourCC != kFormatXRGB32)
        return DDERR_INVALIDPIXELFORMAT;

    DDRECT from;
    DDRECT to;
    if (!Clip(sourceRect, source->m_desc.width, source->m_desc.height, &from) ||
        !Clip(target, m_desc.width, m_desc.height, &to))
        return DD_OK;  // nothing to draw

    const uint8_t* srcData[4] = {};
    int srcStride[4] = {};
    AVPixelFormat srcFormat = AV_PIX_FMT_NONE;
    const uint8_t* mem = source->m_memory->data();
    const int32_t pitch = source->m_pitch;
    switch (source->m_desc.fourCC) {
    case kFourCCYV12: {
        // Chroma is shared by 2x2 pixels: start the part on an even pixel.
        from.left &= ~1;
        from.top &= ~1;
        const bool borrowed = source->m_planes[0] != nullptr;
        const int32_t ypitch = borrowed ? source->m_planePitch : pitch;
        const int32_t cpitch = ypitch / 2;
        const size_t planeY = static_cast<size_t>(pitch) * static_cast<size_t>(source->m_desc.height);
        const uint8_t* y = borrowed ? source->m_planes[0] : mem;
        const uint8_t* u = borrowed ? source->m_planes[1] : mem + planeY * 5 / 4;
        const uint8_t* v = borrowed ? source->m_planes[2] : mem + planeY;
        const size_t chromaOffset = static_cast<size_t>(from.top / 2) * static_cast<size_t>(cpitch) + static_cast<size_t>(from.left / 2);
        srcFormat = AV_PIX_FMT_YUV420P;
        srcData[0] = y + static_cast<size_t>(from.top) * static_cast<size_t>(ypitch) + static_cast<size_t>(from.left);
        srcData[1] = u + chromaOffset;
        srcData[2] = v + chromaOffset;
        srcStride[0] = ypitch;
        srcStride[1] = cpitch;
        srcStride[2] = cpitch;
        break;
    }
    case kFourCCUYVY:
    case kFourCCYUY2:
        from.left &= ~1;
        srcFormat = source->m_desc.fourCC == kFourCCUYVY ? AV_PIX_FMT_UYVY422 : AV_PIX_FMT_YUYV422;
        srcData[0] = mem + static_cast<size_t>(from.top) * static_cast<size_t>(pitch) + static_cast<size_t>(from.left) * 2;
        srcStride[0] = pitch;
        break;
    case kFormatXRGB32:
        srcFormat = AV_PIX_FMT_BGRA;
        srcData[0] = mem + static_cast<size_t>(from.top) * static_cast<size_t>(pitch) + static_cast<size_t>(from.left) * 4;
        srcStride[0] = pitch;
        break;
    default:
        return DDERR_INVALIDPIXELFORMAT;
    }

    uint8_t* dstData[4] = {m_memory->data() + static_cast<size_t>(to.top) * static_cast<size_t>(m_pitch) +
                               static_cast<size_t>(to.left) * 4,
                           nullptr, nullptr, nullptr};
    int dstStride[4] = {m_pitch, 0, 0, 0};
    const bool scaled = from.Width() != to.Width() || from.Height() != to.Height();
    if (scaled && srcFormat != AV_PIX_FMT_BGRA) {
        // Scale in YUV first, then convert at the target size: swscale's scaled packed-RGB
        // output is plain C, its unscaled YUV->RGB conversion and its YUV scalers are
        // vectorised, so the two passes cost a third of the one (measured at D1 to a 36-window
        // cell and to full screen).
        const int32_t w = to.Width();
        const int32_t h = to.Height();
        // For an odd width swscale converts with full horizontal chroma interpolation in plain
        // C, several times slower than its vectorised path for even widths. When the target
        // reaches the surface's right edge, the row's padding has room for one more pixel: the
        // conversion then runs one column wider into the padding; what is shown is what an
        // even-width cell gets.
        const int32_t cw = (w & 1) != 0 && to.right == m_desc.width && m_pitch >= (m_desc.width + 1) * 4 ? w + 1 : w;
        const int32_t ypitch = AlignUp(cw);
        const int32_t cpitch = AlignUp((cw + 1) / 2);
        const size_t ybytes = static_cast<size_t>(ypitch) * static_cast<size_t>(h);
        const size_t cbytes = static_cast<size_t>(cpitch) * static_cast<size_t>((h + 1) / 2);
        if (m_scaled.size() < ybytes + 2 * cbytes + kTailSlack)
            m_scaled.resize(ybytes + 2 * cbytes + kTailSlack);
        uint8_t* mid[4] = {m_scaled.data(), m_scaled.data() + ybytes, m_scaled.data() + ybytes + cbytes, nullptr};
        int midStride[4] = {ypitch, cpitch, cpitch, 0};
        ContextFor(m_scaler, m_scalerParams, {from.Width(), from.Height(), srcFormat, w, h, AV_PIX_FMT_YUV420P});
        ContextFor(m_converter, m_converterParams, {cw, h, AV_PIX_FMT_YUV420P, cw, h, AV_PIX_FMT_BGRA});
        if (m_scaler == nullptr || m_converter == nullptr)
            return DDERR_GENERIC;
        sws_scale(m_scaler, srcData, srcStride, 0, from.Height(), mid, midStride);
        sws_scale(m_converter, mid, midStride, 0, h, dstData, dstStride);
        return DD_OK;
    }
    // An odd width converts in plain C (see above); a source with a spare column beside the
    // part, into a target whose padding has room for it, converts one column wider.
    const int32_t spare = srcFormat == AV_PIX_FMT_YUV420P && !scaled && (to.Width() & 1) != 0 &&
                                  to.right == m_desc.width && m_pitch >= (m_desc.width + 1) * 4 &&
                                  from.right < source->m_desc.width
                              ? 1
                              : 0;
    ContextFor(m_converter, m_converterParams,
               {from.Width() + spare, from.Height(), srcFormat, to.Width() + spare, to.Height(), AV_PIX_FMT_BGRA});
    if (m_converter == nullptr)
        return DDERR_GENERIC;
    sws_scale(m_converter, srcData, srcStride, 0, from.Height(), dstData, dstStride);
    return DD_OK;
}

SwsContext* CDirectDrawSurface::ContextFor(SwsContext*& context, ScalerParams& made, const ScalerParams& wanted)
{
    // Not sws_getCachedContext: swscale changes a context's flags while it sets it up (it forces
    // full horizontal chroma interpolation for an odd RGB width), after which the cache never
    // recognises the context again and builds a new one for every picture.
    if (context != nullptr && made == wanted)
        return context;
    sws_freeContext(context);
    context = sws_getContext(wanted.srcWidth, wanted.srcHeight, static_cast<AVPixelFormat>(wanted.srcFormat),
                             wanted.dstWidth, wanted.dstHeight, static_cast<AVPixelFormat>(wanted.dstFormat),
                             SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
    made = context != nullptr ? wanted : ScalerParams{};
    ++m_scalerBuilds;
    return context;
}

int CDirectDrawSurface::BltToPrimary(const DDRECT* target, CDirectDrawSurface* source, const DDRECT* sourceRect)
{
    if (source->m_desc.fourCC != kFormatXRGB32)
        return DDERR_INVALIDPIXELFORMAT;
    QWidget* window = m_clipper ? m_clipper->Window() : nullptr;
    if (window == nullptr)
        return DDERR_NOCLIPPER;
    DDRECT from;
    if (!Clip(sourceRect, source->m_desc.width, source->m_desc.height, &from))
        return DD_OK;
    const DDRECT to = target != nullptr ? *target : DDRECT{0, 0, m_desc.width, m_desc.height};
    if (to.Width() <= 0 || to.Height() <= 0)
        return DD_OK;
    // Monitor coordinates to the window's own; the paint is clipped to what is visible of it.
    const QPoint global = m_display->geometry.topLeft() + QPoint(to.left, to.top);
    const QRect inWindow(window->mapFromGlobal(global), QSize(to.Width(), to.Height()));
    m_presenter->Show(window, source->m_memory, source->m_desc.width, source->m_desc.height, source->m_pitch,
                      QRect(from.left, from.top, from.Width(), from.Height()), inWindow);
    return DD_OK;
}

}  // namespace ddraw
