// A DirectDraw object of one monitor: creates surfaces and clippers and knows the monitor's
// display mode. Surfaces of an object become lost when the display mode changes (the monitor's
// size or depth), as the renderer expects from DirectDraw.
//
// Threads: GUI thread (surfaces are drawn with QPainter and shown in widgets).
#pragma once

#include "platform/ddraw/DDrawTypes.h"

#include <QPointer>
#include <QRect>
#include <QScreen>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class QWidget;

namespace ddraw {

class CDirectDrawSurface;
class CDirectDrawClipper;

// A monitor's device id as the enumeration hands it out (16 bytes).
using DeviceGuid = std::array<uint8_t, 16>;

// What a display mode looks like and whether surfaces made in it are still valid.
struct DisplayState {
    QPointer<QScreen> screen;
    QRect geometry;         // the monitor's rectangle when the object was created
    int depth = 32;
    uint32_t lostGeneration = 0;  // raised whenever surfaces must be restored

    // True when the monitor's current mode differs from the one the object was created in.
    bool ModeChanged() const;
};

class CDirectDraw {
public:
    // The object of the monitor with this id, or of the primary monitor for null.
    // DDERR_NODIRECTDRAWHW when there is no screen (no GUI application).
    static int Create(const DeviceGuid* device, std::unique_ptr<CDirectDraw>* out);

    // Every monitor with its id; the primary monitor comes first.
    struct Monitor {
        DeviceGuid guid;
        QScreen* screen;
    };
    static std::vector<Monitor> EnumerateMonitors();

    // What the driver offers. By default: blits with stretching and shrinking, FourCC blits,
    // and the planar YV12 format only, since that is the format swscale converts and scales in
    // one pass; the packed formats would need a packing pass first. Tests choose others.
    struct DriverProfile {
        DDCAPS caps{DDCAPS_BLT | DDCAPS_BLTFOURCC,
                    DDFXCAPS_BLTSHRINKX | DDFXCAPS_BLTSHRINKY | DDFXCAPS_BLTSTRETCHX | DDFXCAPS_BLTSTRETCHY};
        std::vector<uint32_t> fourCCs{kFourCCYV12};
    };
    static void SetDriverProfile(const DriverProfile& profile);
    static DriverProfile CurrentDriverProfile();

    int SetCooperativeLevel(QWidget* window, int32_t level);
    int CreateSurface(const DDSURFACEDESC& desc, std::unique_ptr<CDirectDrawSurface>* out);
    int CreateClipper(std::shared_ptr<CDirectDrawClipper>* out);
    int GetCaps(DDCAPS* caps) const;
    int GetDisplayMode(int32_t* width, int32_t* height, int32_t* bitsPerPixel) const;

    // The monitor's top-left corner in desktop coordinates.
    QPoint Origin() const { return m_display->geometry.topLeft(); }
    // Makes every surface of this object lost, as a display-mode switch does (tests).
    void LoseSurfaces() { ++m_display->lostGeneration; }

private:
    explicit CDirectDraw(QScreen* screen);

    std::shared_ptr<DisplayState> m_display;
    QPointer<QWidget> m_window;
};

}  // namespace ddraw
