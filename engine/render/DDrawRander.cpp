/*
 * Draws YUV pictures into a widget through DirectDraw-style surfaces. Open notes the window and
 * builds the device, primary, video and RGB surfaces for its monitor. Render then brings each
 * picture into the video surface, blits it scaled and converted to the RGB surface, adds the
 * optional rectangle and blits the result to the primary. m_dest, the window's inner area relative
 * to its monitor, sets the size of the RGB surface and is refreshed by UpdatePosition on each
 * visible draw. Close drops the surfaces but keeps window, port and sizes, which lets Render
 * reopen by itself.
 */
#include "engine/render/DDrawRander.h"

#include "core/log/CLogManager.h"
#include "engine/render/CMonitorManager.h"
#include "platform/ddraw/CDirectDrawClipper.h"

#include <QPainter>

#include <array>

namespace {

// Border left free around the picture inside the window.
constexpr int kInset = 2;

// Pairs a surface format with the routine that writes planes into it; CreateSurfaces sets both
// together, so m_packer always fits m_video.
struct SurfaceFormat {
    uint32_t fourCC;
    PixelPacker packer;
};
// Tried in this order; the first the driver accepts wins.
constexpr std::array<SurfaceFormat, 3> kFormats{{
    {ddraw::kFourCCUYVY, &PackUYVY},
    {ddraw::kFourCCYUY2, &PackYUY2},
    {ddraw::kFourCCYV12, &CopyPlanesYV12},
}};

}  // namespace

DDrawRander::DDrawRander() = default;

DDrawRander::~DDrawRander() { ReleaseAll(); }

uint32_t DDrawRander::VideoFourCC() const { return m_video ? m_video->FourCC() : 0; }

int DDrawRander::Open(int port, void* window, int width, int height, bool windowIsWidget)
{
    m_port = port;
    auto* widget = static_cast<QWidget*>(window);
    // Compared before m_window is overwritten, so opening again on the same widget does not
    // connect the signal twice.
    if (windowIsWidget && widget != nullptr && m_window != widget)
        connect(this, &DDrawRander::sig_refreshWnd, widget, qOverload<>(&QWidget::update));
    m_window = widget;
    m_width = width;
    m_height = height;
    // Comes first so that the RGB surface is created at the window's size. With no primary surface
    // yet this returns -1 after storing m_dest, so the result is not used.
    UpdatePosition();
    return InitDirectDraw();
}

int DDrawRander::InitDirectDraw()
{
    ReleaseAll();
    CMonitorManager* monitors = CMonitorManager::Instance();
    monitors->Enumerate();
    std::optional<ddraw::DeviceGuid> device;
    // Also refreshes the origin that UpdatePosition subtracts. If it changed, the next Render sees
    // a different m_dest and makes the RGB surface again.
    monitors->FindMonitor(m_window.data(), &device, &m_originX, &m_originY);
    if (ddraw::CDirectDraw::Create(device ? &*device : nullptr, &m_ddraw) != ddraw::DD_OK)
        return kNoDirectDraw;
    if (m_ddraw->SetCooperativeLevel(m_window.data(), ddraw::DDSCL_NORMAL) != ddraw::DD_OK)
        return kNoCooperativeLevel;
    ddraw::DDSURFACEDESC primary;
    primary.primary = true;
    if (m_ddraw->CreateSurface(primary, &m_primary) != ddraw::DD_OK)
        return kNoPrimarySurface;
    ddraw::DDCAPS caps{};
    if (m_ddraw->GetCaps(&caps) != ddraw::DD_OK)
        return kNoCaps;
    const uint32_t fx = ddraw::DDFXCAPS_BLTSHRINKX | ddraw::DDFXCAPS_BLTSHRINKY | ddraw::DDFXCAPS_BLTSTRETCHX |
                        ddraw::DDFXCAPS_BLTSTRETCHY;
    // Both blit bits and all four scaling bits are required, since Render leaves scaling in either
    // direction to the blit.
    if ((caps.caps & (ddraw::DDCAPS_BLT | ddraw::DDCAPS_BLTFOURCC)) != (ddraw::DDCAPS_BLT | ddraw::DDCAPS_BLTFOURCC) ||
        (caps.fxCaps & fx) != fx)
        return kNoBlitCaps;
    int32_t w = 0, h = 0, bpp = 0;
    m_ddraw->GetDisplayMode(&w, &h, &bpp);
    if (CreateSurfaces() < 0)
        return kNoSurfaces;
    return 0;
}

int DDrawRander::CreateRgbSurface()
{
    ddraw::DDSURFACEDESC desc;
    desc.fourCC = ddraw::kFormatXRGB32;
    desc.width = m_dest.right - m_dest.left;
    desc.height = m_dest.bottom - m_dest.top;
    // A destination without width falls back to the picture's size in both directions.
    if (desc.width == 0) {
        desc.width = m_width;
        desc.height = m_height;
    }
    return m_ddraw->CreateSurface(desc, &m_rgb);
}

int DDrawRander::CreateSurfaces()
{
    m_video.reset();
    m_packer = nullptr;
    int result = ddraw::DDERR_INVALIDPIXELFORMAT;
    for (const SurfaceFormat& format : kFormats) {
        ddraw::DDSURFACEDESC desc;
        desc.width = m_width;
        desc.height = m_height;
        desc.fourCC = format.fourCC;
        result = m_ddraw->CreateSurface(desc, &m_video);
        if (result == ddraw::DD_OK) {
            m_packer = format.packer;
            break;
        }
    }
    if (!m_video)
        return result;

    // A failure here does not stop the set-up: the clipper is still attached and the code is
    // returned at the end.
    int remembered = CreateRgbSurface();
    if (remembered != ddraw::DD_OK)
        ORVANE_LOG(LOG_WARNING, "the RGB surface for pictures was not created (%d)", remembered);

    // The clipper keeps blits to the primary inside the visible part of the window, so windows
    // lying over it are not painted on.
    std::shared_ptr<ddraw::CDirectDrawClipper> clipper;
    if (int r = m_ddraw->CreateClipper(&clipper); r != ddraw::DD_OK)
        return r;
    if (int r = clipper->SetHWnd(m_window.data()); r != ddraw::DD_OK)
        return r;
    if (int r = m_primary->SetClipper(clipper); r != ddraw::DD_OK)
        return r;
    return remembered;
}

int DDrawRander::UpdatePosition()
{
    if (!m_window)
        return -1;
    const QPoint topLeft = m_window->mapToGlobal(QPoint(0, 0));
    const QRect client(topLeft - QPoint(m_originX, m_originY), m_window->size());
    const int left = client.left();
    const int top = client.top();
    // Computed from the width because QRect::right() is one less than left plus width. A window at
    // desktop x 2000 on a monitor starting at 1920 has left 80 and m_dest.left 82; a 352 x 288
    // client leaves 348 x 284 for the picture.
    const int right = left + client.width();
    const int bottom = top + client.height();
    const ddraw::DDRECT dest{left + kInset, top + kInset, right - kInset, bottom - kInset};
    if (dest.left == m_dest.left && dest.top == m_dest.top && dest.right == m_dest.right && dest.bottom == m_dest.bottom)
        return 0;
    m_dest = dest;
    if ((left <= 0 && top <= 0 && right <= 0 && bottom <= 0) || !m_primary)
        return -1;
    // The RGB surface must match the destination, so it is replaced after any change of the
    // rectangle, even a plain move.
    m_rgb.reset();
    if (!m_ddraw || CreateRgbSurface() != ddraw::DD_OK)
        return -1;
    return 0;
}

int DDrawRander::Render(const uint8_t* y, const uint8_t* u, const uint8_t* v, int width, int height,
                        const VIDEO_RECT* source)
{
    if (y == nullptr || u == nullptr || v == nullptr || width <= 0 || height <= 0)
        return 0;
    // Scaled pictures from the ring change size with the window, and each new size rebuilds all
    // surfaces. Missing surfaces lead here too, so a failed open is tried again with the next
    // picture.
    if (width != m_width || height != m_height || !m_video || !m_primary) {
        Close();
        m_width = width;
        m_height = height;
        if (Open(m_port, m_window.data(), width, height, false) < 0)
            return -1;
    }
    // A minimised or hidden window shows nothing; its surfaces stay for when it comes back.
    if (!m_window || !m_window->isVisible() || m_window->window()->isMinimized())
        return 0;
    if (UpdatePosition() < 0 || !m_rgb)
        return 0;
    // UpdatePosition returns 0 for an unchanged rectangle even when it lies off the monitor, so
    // that case is caught here.
    if (m_dest.left <= 0 && m_dest.top <= 0 && m_dest.right <= 0 && m_dest.bottom <= 0)
        return 0;

    uint8_t* bits = nullptr;
    int32_t pitch = 0;
    const int locked = m_video->Lock(&bits, &pitch);
    // After a loss the surfaces are restored and this picture is skipped; their contents are gone,
    // and the next picture fills them again.
    if (locked == ddraw::DDERR_SURFACELOST) {
        m_rgb->Restore();
        const int primary = m_primary->Restore();
        m_video->Restore();
        if (primary == ddraw::DDERR_WRONGMODE) {
            // The display mode changed: everything is made again for the new mode.
            Close();
            return Open(m_port, m_window.data(), m_width, m_height, false) < 0 ? -1 : 0;
        }
        m_video->Unlock();
        return 0;
    }
    if (locked != ddraw::DD_OK)
        return 0;
    // The planar surface reads the frame where it lies (the window's ring, held under the
    // window's lock for this whole call): the blit is then the only pass over the picture.
    const bool inPlace = m_video->FourCC() == ddraw::kFourCCYV12 && m_video->UsePlanes(y, u, v, width) == ddraw::DD_OK;
    if (!inPlace)
        m_packer(y, u, v, bits, pitch, m_video->Width(), m_video->Height());
    m_video->Unlock();

    ddraw::DDRECT part{};
    if (source != nullptr)
        part = {source->left, source->top, source->right, source->bottom};
    // Scaling and colour conversion happen in this one blit; a null part takes the whole picture.
    m_rgb->Blt(nullptr, m_video.get(), source != nullptr ? &part : nullptr);
    // The surface must not keep pointers into the ring: once the window's lock is released, the
    // slot can be overwritten or the ring reallocated.
    if (inPlace)
        m_video->UsePlanes(nullptr, nullptr, nullptr, 0);

    // Drawn after scaling, so the rectangle is in window-area pixels and its lines stay one pixel
    // wide at any zoom.
    if (m_drawRectEnabled) {
        QImage* dc = nullptr;
        if (m_rgb->GetDC(&dc) == ddraw::DD_OK) {
            DrawRectangle(dc);
            m_rgb->ReleaseDC(dc);
        }
    }

    const int result = m_primary->Blt(&m_dest, m_rgb.get(), nullptr);
    if (result == ddraw::DDERR_SURFACELOST) {
        m_primary->Restore();
        m_video->Restore();
        m_rgb->Restore();
    }
    return result;
}

void DDrawRander::DrawRectangle(QImage* image)
{
    // The painter ends when this method returns, before Render releases the image.
    QPainter painter(image);
    painter.setPen(QPen(QColor(0, 255, 0), 1));
    const QPoint lt(m_drawRect.left, m_drawRect.top);
    const QPoint lb(m_drawRect.left, m_drawRect.bottom);
    const QPoint rb(m_drawRect.right, m_drawRect.bottom);
    const QPoint rt(m_drawRect.right, m_drawRect.top);
    painter.drawLine(lt, lb);
    painter.drawLine(lb, rb);
    painter.drawLine(rb, rt);
    painter.drawLine(rt, lt);
}

void DDrawRander::GetSize(int* width, int* height)
{
    if (width != nullptr)
        *width = m_dest.right - m_dest.left;
    if (height != nullptr)
        *height = m_dest.bottom - m_dest.top;
}

// Reports the area as of the last open or draw, so a resized window changes the size of stored
// pictures only after its next tick. The outputs are untouched when it returns false.
bool DDrawRander::WantsScaledPictures(int* width, int* height)
{
    const int w = m_dest.right - m_dest.left;
    const int h = m_dest.bottom - m_dest.top;
    if (w <= 0 || h <= 0)
        return false;
    *width = w;
    *height = h;
    return true;
}

void DDrawRander::ReleaseAll()
{
    // Surfaces go before the device object that created them. A repeated call finds nothing left
    // to release, which lets InitDirectDraw, Close and the destructor all use it.
    m_rgb.reset();
    m_video.reset();
    m_primary.reset();
    if (m_ddraw)
        m_ddraw->SetCooperativeLevel(m_window.data(), ddraw::DDSCL_NORMAL);
    m_ddraw.reset();
    m_packer = nullptr;
}

int DDrawRander::Close()
{
    ReleaseAll();
    return 0;
}
