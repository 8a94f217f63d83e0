/*
 * Turns a pointer offset into a direction by comparing its slope with two fixed tangents, after
 * the centre and the exact axes are dealt with.
 */
#include "PtzZone.h"

#include "PaneluxTypes.h"

#include <cmath>
#include <cstdlib>

namespace {

// Sector borders at 22.5 and 67.5 degrees, worked out once rather than on every mouse move.
const double kTanLow = std::tan(3.1415926 / 8);
const double kTanHigh = std::tan(3 * 3.1415926 / 8);

} // namespace

int PtzZoneFor(int dx, int dy, int deadX, int deadY)
{
    if (std::abs(dx) <= deadX && std::abs(dy) <= deadY)
        return PTZ_ZONE_CENTER;
    if (dx == 0)
        return dy > 0 ? PTZ_ZONE_DOWN : PTZ_ZONE_UP;
    if (dy == 0)
        return dx > 0 ? PTZ_ZONE_RIGHT : PTZ_ZONE_LEFT;

    const double a = std::abs(dx);
    const double b = std::abs(dy);
    const bool right = dx > 0;
    const bool below = dy > 0;
    if (b < a * kTanLow)
        return right ? PTZ_ZONE_RIGHT : PTZ_ZONE_LEFT;
    // With dx = 100 the borders lie near 41 and 241: dy = -40 gives right, dy = -50 gives
    // right-up.
    if (b > a * kTanHigh)
        return below ? PTZ_ZONE_DOWN : PTZ_ZONE_UP;
    if (right)
        return below ? PTZ_ZONE_RIGHT_DOWN : PTZ_ZONE_RIGHT_UP;
    return below ? PTZ_ZONE_LEFT_DOWN : PTZ_ZONE_LEFT_UP;
}
