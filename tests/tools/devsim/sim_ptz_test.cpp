// The simulated PTZ camera: where it points, what its presets and cruises hold, what it runs,
// and the status text that reports all of it.
#include "tools/devsim/core/CSimPtz.h"

#include <gtest/gtest.h>

namespace devsim {
namespace {

TEST(CSimPtz, PresetsRememberPositionsAndCruisesVisitThem)
{
    CSimPtz camera;
    EXPECT_EQ(camera.Status(), "") << "an untouched camera reports nothing";
    camera.SetPreset(0, 1);
    camera.Move(0, 1, 0, 0, 8);
    camera.Move(0, 0, -1, 1, 2);
    EXPECT_EQ(camera.Position(0), (SimPtzPosition{8, -2, 2}));
    camera.SetPreset(0, 2);
    EXPECT_FALSE(camera.GotoPreset(0, 3));
    EXPECT_EQ(camera.Position(0), (SimPtzPosition{8, -2, 2})) << "a missing preset leaves the camera";
    EXPECT_TRUE(camera.GotoPreset(0, 1));
    EXPECT_EQ(camera.Position(0), (SimPtzPosition{}));
    EXPECT_FALSE(camera.HasPreset(1, 1)) << "presets are per channel";

    for (int p : {2, 1, 2})
        camera.AddCruisePoint(0, 1, p);
    EXPECT_TRUE(camera.StartCruise(0, 1));
    EXPECT_EQ(camera.Position(0), (SimPtzPosition{8, -2, 2})) << "a cruise starts at its first point";
    EXPECT_EQ(camera.Status(), " ch0.pos=8,-2,2 ch0.presets=1,2 ch0.cruise1=2,1,2 ch0.run=cruise1 ch0.pattern=none");
    camera.Stop(0, SimPtzRun::Pattern);
    EXPECT_EQ(camera.RunningCruise(0), 1) << "stopping another function changes nothing";

    // Deleting a preset takes it out of every cruise; a hand on the pad ends the cruise.
    camera.DeletePreset(0, 2);
    EXPECT_EQ(camera.CruisePoints(0, 1), std::vector<int>{1});
    camera.Move(0, -1, 0, 0, 1);
    EXPECT_EQ(camera.Running(0), SimPtzRun::None);
    EXPECT_FALSE(camera.StartCruise(0, 5)) << "an empty cruise does not run";
    camera.ClearCruise(0, 1);
    EXPECT_TRUE(camera.CruisePoints(0, 1).empty());
}

TEST(CSimPtz, APatternRunsOnlyOnceRecorded)
{
    CSimPtz camera;
    EXPECT_FALSE(camera.StartPattern(2));
    camera.StartPatternRecording(2);
    EXPECT_NE(camera.Status().find("ch2.pattern=recording"), std::string::npos);
    camera.StopPatternRecording(2);
    EXPECT_TRUE(camera.PatternRecorded(2));
    EXPECT_TRUE(camera.StartPattern(2));
    EXPECT_NE(camera.Status().find("ch2.run=pattern ch2.pattern=recorded"), std::string::npos) << camera.Status();
    camera.StartLineScan(2);
    EXPECT_EQ(camera.Running(2), SimPtzRun::LineScan) << "one function at a time";
    camera.Stop(2, SimPtzRun::LineScan);
    EXPECT_EQ(camera.Running(2), SimPtzRun::None);
}

}  // namespace
}  // namespace devsim
