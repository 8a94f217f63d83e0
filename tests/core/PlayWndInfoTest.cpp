/*
 * Pins down how a play window record starts, resets, copies and compares. Each test builds its own
 * records, changes them through Update, which hands a callback the state by reference, and reads
 * the outcome through Get or the single-field getters. The device name lookup is the one piece of
 * state shared by all records, so the test that installs it also has to remove it.
 */
#include "core/hub/CPlayWndInfo.h"

#include <gtest/gtest.h>

namespace {

TEST(PlayWndInfo, NewRecordIsIdle)
{
    CPlayWndInfo w(5);
    const PLAY_WND_STATE s = w.Get();
    EXPECT_EQ(s.index, 5);
    EXPECT_EQ(s.speed, 1024);
    EXPECT_EQ(s.state, WND_STATE_IDLE);
    EXPECT_EQ(s.partner, nullptr);
}

TEST(PlayWndInfo, ResetKeepsHandleIndexModeAndSvacType)
{
    CPlayWndInfo w(2);
    CPlayWndInfo partner(3);
    // The record only has to store this pointer and give it back, so a made-up address serves and
    // no widget has to exist.
    auto* handle = reinterpret_cast<QWidget*>(0x10);
    w.SetWndHandle(handle);
    w.Update([&](PLAY_WND_STATE& s) {
        s.playbackMode = 1;
        s.svacShowType = 3;
        s.state = WND_STATE_LIVE;
        s.deviceId = 4;
        s.speed = 2048;
        s.recording = 1;
        s.partner = &partner;
        s.index = 99;  // the index never changes
    });
    partner.SetDeviceId(4);
    w.Reset();
    const PLAY_WND_STATE s = w.Get();
    EXPECT_EQ(s.wndHandle, handle);
    EXPECT_EQ(s.index, 2);
    EXPECT_EQ(s.playbackMode, 1);
    EXPECT_EQ(s.svacShowType, 3);
    EXPECT_EQ(s.state, 0);
    EXPECT_EQ(s.deviceId, 0);
    EXPECT_EQ(s.speed, 1024);
    EXPECT_EQ(s.recording, 0);
    EXPECT_EQ(s.partner, nullptr);
    EXPECT_EQ(partner.GetDeviceId(), 4);  // the partner's record is not touched
}

TEST(PlayWndInfo, CopyFromTakesPlayStateOnly)
{
    CPlayWndInfo src(1), dst(2);
    // dst is left as constructed, so the last five checks after the copy must see its own values:
    // index 2, and 0 for recording, sound, playback mode and double-click state.
    src.Update([](PLAY_WND_STATE& s) {
        s.state = WND_STATE_PLAYBACK;
        s.deviceId = 8;
        s.channel = 3;
        s.speed = 512;
        s.stayTime = 30;
        s.recording = 1;
        s.sound = 1;
        s.playbackMode = 1;
        s.dblClickState = 2;
    });
    dst.CopyFrom(src);
    const PLAY_WND_STATE d = dst.Get();
    EXPECT_EQ(d.state, WND_STATE_PLAYBACK);
    EXPECT_EQ(d.deviceId, 8);
    EXPECT_EQ(d.channel, 3);
    EXPECT_EQ(d.speed, 512);
    EXPECT_EQ(d.stayTime, 30);
    EXPECT_EQ(d.index, 2);
    EXPECT_EQ(d.recording, 0);
    EXPECT_EQ(d.sound, 0);
    EXPECT_EQ(d.playbackMode, 0);
    EXPECT_EQ(d.dblClickState, 0);
    dst.CopyFrom(dst);  // self copy is harmless
    EXPECT_EQ(dst.GetDeviceId(), 8);
}

TEST(PlayWndInfo, ShowingAndSameSource)
{
    struct Case {
        int device, channel, stream;
        bool showing, same;
    };
    // IsShowing compares device and channel, while IsSameSource also compares the stream. The last
    // row shows the difference: 9:2 is being shown, but stream 2 against 1 makes it another
    // source.
    const Case cases[] = {
        {9, 2, 1, true, true},
        {9, 3, 1, false, false},  // only the device matches
        {8, 2, 1, false, false},  // only the channel matches
        {9, 2, 2, true, false},   // same channel, sub stream
    };
    CPlayWndInfo w(0);
    w.Update([](PLAY_WND_STATE& s) { s.deviceId = 9; s.channel = 2; s.stream = 1; });
    for (const Case& c : cases) {
        CPlayWndInfo other(1);
        other.Update([&](PLAY_WND_STATE& s) { s.deviceId = c.device; s.channel = c.channel; s.stream = c.stream; });
        EXPECT_EQ(w.IsShowing(c.device, c.channel), c.showing) << c.device << ":" << c.channel;
        EXPECT_EQ(w.IsSameSource(other), c.same) << c.device << ":" << c.channel << "/" << c.stream;
    }
}

TEST(PlayWndInfo, DeviceNameComesFromTheStoreLookup)
{
    CPlayWndInfo w(0);
    w.SetDeviceId(4);
    QString name = QStringLiteral("unchanged");
    CPlayWndInfo::SetDeviceNameLookup(nullptr);
    EXPECT_FALSE(w.GetDeviceName(&name));
    // Knows device 4 only and leaves out alone when it fails, which is why the name is still
    // "unchanged" after the id becomes 5.
    CPlayWndInfo::SetDeviceNameLookup([](int id, QString* out) {
        if (id != 4)
            return false;
        *out = QStringLiteral("Gate");
        return true;
    });
    EXPECT_TRUE(w.GetDeviceName(&name));
    EXPECT_EQ(name, QStringLiteral("Gate"));
    w.SetDeviceId(5);  // deleted device
    name = QStringLiteral("unchanged");
    EXPECT_FALSE(w.GetDeviceName(&name));
    EXPECT_EQ(name, QStringLiteral("unchanged"));
    // The lookup is static and would outlive this test, so it is cleared here.
    CPlayWndInfo::SetDeviceNameLookup(nullptr);
}

}  // namespace
