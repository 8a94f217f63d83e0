/*
 * Checks the simulated device directly, and then through the simulator that holds it by name.
 * Tests about time pass the device a function that returns a local variable, so the present moment
 * is fixed and expected hours can be computed exactly. Alarms and drops come out through
 * listeners, each a pair of callbacks of which either may be left empty. The last test reaches the
 * same device state through text commands and judges them by the first word of the answer.
 */
#include "tools/devsim/core/CDeviceSimulator.h"
#include "tools/devsim/core/CSimDevice.h"

#include <gtest/gtest.h>

namespace {

using devsim::CSimDevice;
using devsim::DeviceSpec;

// The limits the tests probe come from here: channels 0 to 3, alarm inputs 0 and 1, and one day of
// recordings, which makes 24 hourly records. No account is set, so the default one applies.
DeviceSpec SmallDvr()
{
    DeviceSpec spec;
    spec.name = "dvr1";
    spec.channels = 4;
    spec.alarmInputs = 2;
    spec.recordDays = 1;
    return spec;
}

TEST(CSimDevice, AccountsDefaultToAdminAndOtherwiseAreExact)
{
    CSimDevice plain(SmallDvr());
    EXPECT_TRUE(plain.CheckAccount("admin", "admin"));
    EXPECT_FALSE(plain.CheckAccount("admin", ""));

    DeviceSpec spec = SmallDvr();
    // Naming any account replaces the default, so admin no longer gets in.
    spec.accounts = {{"op", "pw"}};
    CSimDevice custom(spec);
    EXPECT_TRUE(custom.CheckAccount("op", "pw"));
    EXPECT_FALSE(custom.CheckAccount("admin", "admin"));
    EXPECT_FALSE(custom.CheckAccount("op", "pw "));
}

TEST(CSimDevice, AlarmsAreAnnouncedOnChangeOnlyAndBounded)
{
    CSimDevice device(SmallDvr());
    std::vector<std::tuple<int, int, bool>> seen;
    auto id = device.AddListener({[&](int kind, int channel, bool on) { seen.emplace_back(kind, channel, on); }, {}});

    EXPECT_TRUE(device.SetAlarm(devsim::kSimAlarmMotion, 3, true));
    EXPECT_TRUE(device.SetAlarm(devsim::kSimAlarmMotion, 3, true));   // same state: silent
    EXPECT_TRUE(device.SetAlarm(devsim::kSimAlarmMotion, 3, false));
    EXPECT_FALSE(device.SetAlarm(devsim::kSimAlarmMotion, 4, true));  // channel beyond 4
    EXPECT_FALSE(device.SetAlarm(devsim::kSimAlarmInput, 2, true));   // only 2 inputs
    // Channel 0 would be valid, so the refusal must come from the kind.
    EXPECT_FALSE(device.SetAlarm(6, 0, true));
    EXPECT_FALSE(device.SetAlarm(devsim::kSimAlarmDiskFull, 32, true));
    // Of the seven calls above only two changed a state: motion on channel 3 going on and then
    // off.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], std::make_tuple(1, 3, true));
    EXPECT_EQ(seen[1], std::make_tuple(1, 3, false));

    device.RemoveListener(id);
    // With the listener gone the state still changes, but nobody is told.
    device.SetAlarm(devsim::kSimAlarmInput, 0, true);
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(device.AlarmStates(devsim::kSimAlarmInput)[0], 1);
}

TEST(CSimDevice, ClockFollowsTheInjectedWallClock)
{
    std::time_t wall = 1'700'000'000;
    CSimDevice device(SmallDvr(), [&] { return wall; });
    EXPECT_EQ(device.Now(), wall);
    device.SetClock(wall + 500);
    // SetClock keeps a difference from the wall clock, not a fixed time. Set 500 seconds ahead,
    // the device stays 500 ahead after the wall clock moves on by ten.
    wall += 10;
    EXPECT_EQ(device.Now(), wall + 500);
}

TEST(CSimDevice, RecordsCoverThePastDaysByHourAndType)
{
    // Integer division rounds down to a full hour, 1699999200, and 1800 more puts the clock at
    // half past. The current hour is thus unfinished, and end is the last full hour.
    const std::time_t wall = 1'700'000'000 / 3600 * 3600 + 1800;
    CSimDevice device(SmallDvr(), [&] { return wall; });
    const std::time_t end = wall / 3600 * 3600;
    // Type 0 matches every type. The range reaches an hour past end, yet the unfinished hour must
    // give no record: 24 come back and the last stops at end.
    auto all = device.FindRecords(1, 0, end - 24 * 3600, end + 3600, 1000);
    ASSERT_EQ(all.size(), 24u);
    EXPECT_EQ(all.front().begin, end - 24 * 3600);
    EXPECT_EQ(all.back().end, end);
    auto motion = device.FindRecords(1, 2, end - 24 * 3600, end, 1000);
    EXPECT_EQ(motion.size(), 8u);
    for (const auto& record : motion) {
        EXPECT_EQ(record.type, 2);
    }
    EXPECT_EQ(device.FindRecords(1, 0, end - 24 * 3600, end, 5).size(), 5u);
    EXPECT_TRUE(device.FindRecords(9, 0, end - 3600, end, 10).empty());
    EXPECT_TRUE(device.FindRecords(1, 12, end - 3600, end, 10).empty());
    // A range that ends before it begins finds nothing.
    EXPECT_TRUE(device.FindRecords(1, 0, end, end - 3600, 10).empty());
}

TEST(CSimDevice, PicturesAreTakenTenMinutesIntoEachRecordedHour)
{
    const std::time_t wall = 1'700'000'000 / 3600 * 3600 + 1800;
    CSimDevice device(SmallDvr(), [&] { return wall; });
    const std::time_t end = wall / 3600 * 3600;
    auto motion = device.FindPictures(1, 2, end - 24 * 3600, end, 1000);
    ASSERT_EQ(motion.size(), 8u);
    for (const auto& picture : motion) {
        EXPECT_EQ(picture.type, 2);
        // Hours start at multiples of 3600, so the remainder is the number of seconds into the
        // hour; 600 is ten minutes.
        EXPECT_EQ(picture.begin % 3600, 600);
        EXPECT_EQ(picture.begin, picture.end);
        EXPECT_NE(picture.name.find(".jpg"), std::string::npos);
    }
    // A range that starts after an hour's snapshot does not find it; the bound holds.
    auto late = device.FindPictures(1, 0, end - 2 * 3600 + 601, end, 1000);
    // The search starts at 601 seconds into the earlier hour, one second after its picture, which
    // leaves only the picture of the last hour.
    ASSERT_EQ(late.size(), 1u);
    EXPECT_EQ(late.front().begin, end - 3600 + 600);
    EXPECT_EQ(device.FindPictures(1, 0, end - 24 * 3600, end, 3).size(), 3u);
    EXPECT_TRUE(device.FindPictures(9, 0, end - 3600, end, 10).empty());
    EXPECT_TRUE(device.FindPictures(1, 0, end - 3600, end, 0).empty());
}

TEST(CDeviceSimulator, ControlCommandsRaiseAlarmsAndDrop)
{
    devsim::CDeviceSimulator simulator;
    std::string error;
    ASSERT_TRUE(simulator.AddDevice(SmallDvr(), error)) << error;
    EXPECT_FALSE(simulator.AddDevice(SmallDvr(), error));  // same name
    DeviceSpec unknown = SmallDvr();
    unknown.name = "x";
    unknown.family = "nosuch";
    // The name is new, so only the unknown family can cause this refusal.
    EXPECT_FALSE(simulator.AddDevice(unknown, error));

    int drops = 0;
    simulator.Device("dvr1")->AddListener({{}, [&] { ++drops; }});
    // rfind with position 0 looks only at the start of the text, so 0 means the answer begins with
    // OK, whatever follows.
    EXPECT_EQ(simulator.Execute("alarm dvr1 loss 2 on").rfind("OK", 0), 0u);
    EXPECT_EQ(simulator.Device("dvr1")->AlarmStates(devsim::kSimAlarmVideoLoss)[2], 1);
    EXPECT_EQ(simulator.Execute("alarm dvr1 loss 9 on").rfind("ERR", 0), 0u);
    EXPECT_EQ(simulator.Execute("alarm dvr1 smoke 0 on").rfind("ERR", 0), 0u);
    EXPECT_EQ(simulator.Execute("alarm nobody input 0 on").rfind("ERR", 0), 0u);
    EXPECT_EQ(simulator.Execute("drop dvr1").rfind("OK", 0), 0u);
    EXPECT_EQ(drops, 1);
    // The entry reads name, family, host and port. The port is not compared, because the spec does
    // not fix one.
    EXPECT_NE(simulator.Execute("list").find("dvr1:korvanet:127.0.0.1:"), std::string::npos);
    EXPECT_EQ(simulator.Execute("frobnicate dvr1").rfind("ERR", 0), 0u);
}

}  // namespace
