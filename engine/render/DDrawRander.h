// The renderer every video window uses: the frame is written into a YUV video surface, blitted
// (converted and stretched in one pass) onto an RGB surface of the window's drawing area, the
// green rectangle is drawn there, and the RGB surface is blitted 1:1 onto the primary surface at
// the window's position, inside the window's visible area (platform/ddraw).
//
// The drawing area is the window's client area less a 2-pixel border on every side.
//
// Threads: GUI thread, under the owning window's lock (SetDrawRect and GetSize may come from a
// module thread under the same lock).
#pragma once

#include "engine/render/PixelPackers.h"
#include "engine/render/VideoRender.h"
#include "platform/ddraw/CDirectDraw.h"
#include "platform/ddraw/CDirectDrawSurface.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>

class DDrawRander : public QObject, public VideoRender {
    Q_OBJECT

public:
    // Open's error codes.
    enum OpenError {
        kNoDirectDraw = -1,
        kNoCooperativeLevel = -2,
        kNoPrimarySurface = -3,
        kNoSurfaces = -4,
        kNoBlitCaps = -5,
        kNoCaps = -6,
    };

    DDrawRander();
    ~DDrawRander() override;

    int Open(int port, void* window, int width, int height, bool windowIsWidget) override;
    int Close() override;
    int Render(const uint8_t* y, const uint8_t* u, const uint8_t* v, int width, int height,
               const VIDEO_RECT* source) override;
    int UpdatePosition() override;
    void GetSize(int* width, int* height) override;
    // The drawing area, once the window's position is known.
    bool WantsScaledPictures(int* width, int* height) override;

    // The video surface's FourCC (0 before the first successful open).
    uint32_t VideoFourCC() const;
    // The display object (tests simulate display-mode switches through it).
    ddraw::CDirectDraw* DirectDraw() const { return m_ddraw.get(); }
    ddraw::CDirectDrawSurface* PrimarySurface() const { return m_primary.get(); }

signals:
    void sig_refreshWnd();

private:
    int InitDirectDraw();
    int CreateSurfaces();
    int CreateRgbSurface();
    void ReleaseAll();
    void DrawRectangle(QImage* image);

    std::unique_ptr<ddraw::CDirectDraw> m_ddraw;
    std::unique_ptr<ddraw::CDirectDrawSurface> m_primary;
    std::unique_ptr<ddraw::CDirectDrawSurface> m_video;
    std::unique_ptr<ddraw::CDirectDrawSurface> m_rgb;
    QPointer<QWidget> m_window;
    int m_port = 0;
    int m_width = 352;
    int m_height = 288;
    PixelPacker m_packer = nullptr;
    ddraw::DDRECT m_dest{0, 0, 0, 0};
    int m_originX = 0;
    int m_originY = 0;
};
