// The PTZ zone under the pointer.

#include "PaneluxTypes.h"
#include "PtzZone.h"

#include <gtest/gtest.h>

namespace {

struct ZoneCase
{
    int dx, dy;
    int zone;
};

TEST(PtzZone, EightSectorsAndTheDeadZone)
{
    // A 400 x 300 picture: dead zone |dx| <= 40, |dy| <= 30.
    const ZoneCase cases[] = {
        {0, 0, PTZ_ZONE_CENTER},      {40, 30, PTZ_ZONE_CENTER},   {-40, -30, PTZ_ZONE_CENTER},
        {41, 0, PTZ_ZONE_RIGHT},      {-41, 0, PTZ_ZONE_LEFT},     {0, 31, PTZ_ZONE_DOWN},
        {0, -31, PTZ_ZONE_UP},        {41, 30, PTZ_ZONE_RIGHT_DOWN},
        {100, 41, PTZ_ZONE_RIGHT},    // just under 22.5 degrees
        {100, 42, PTZ_ZONE_RIGHT_DOWN},
        {100, 241, PTZ_ZONE_RIGHT_DOWN},  // just under 67.5 degrees
        {100, 242, PTZ_ZONE_DOWN},
        {-100, 100, PTZ_ZONE_LEFT_DOWN}, {-100, -100, PTZ_ZONE_LEFT_UP},
        {100, -100, PTZ_ZONE_RIGHT_UP},  {-200, -50, PTZ_ZONE_LEFT},
        {-20, -140, PTZ_ZONE_UP},        {30, 140, PTZ_ZONE_DOWN},
        // Outside the dead zone on one axis only still gives a direction.
        {10, 35, PTZ_ZONE_DOWN},         {45, 5, PTZ_ZONE_RIGHT},
    };
    for (const ZoneCase& c : cases)
        EXPECT_EQ(PtzZoneFor(c.dx, c.dy, 40, 30), c.zone) << c.dx << "," << c.dy;
}

TEST(PtzZone, NoDeadZoneOnATinyPicture)
{
    EXPECT_EQ(PtzZoneFor(0, 0, 0, 0), PTZ_ZONE_CENTER);
    EXPECT_EQ(PtzZoneFor(1, 0, 0, 0), PTZ_ZONE_RIGHT);
    EXPECT_EQ(PtzZoneFor(-1, -1, 0, 0), PTZ_ZONE_LEFT_UP);
}

} // namespace
