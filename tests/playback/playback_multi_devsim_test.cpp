// Multi-channel playback against devsim, driven through the device record page as a person
// does it: every ticked channel plays, one window each, in the order ticked, whatever played
// before and however the ticks came about. Which channel a cell shows is read from the label
// devsim burns into its pictures.
#include "PlaybackDevsimFixture.h"

#if defined(ORVANE_ENGINE_E2E)

namespace {

struct MultiPlayCase {
    const char* name;
    int earlierWindow;       // the window the first camera played in alone before; -1 none
    bool tickedBeforeMulti;  // the first camera's tick from single mode stays into multi mode
    bool otherDevice;        // a channel of a second device is ticked and unticked among them
};

void PrintTo(const MultiPlayCase& c, std::ostream* out) { *out << c.name; }

const MultiPlayCase kCases[] = {
    {"Fresh", -1, false, false},
    {"FreshFirstTickedBeforeMulti", -1, true, false},
    {"AfterSinglePlayInFirstWindow", 0, true, false},
    {"AfterSinglePlayInSecondWindow", 1, true, false},
    {"AfterSinglePlayInLastWindow", 3, true, false},
    {"AfterSinglePlayTickedAgainInMulti", 1, false, false},
    {"OtherDeviceUnticked", -1, false, true},
    {"AfterSinglePlayOtherDeviceUnticked", 2, true, true},
};

class MultiPlayOrderTest : public PlaybackDevsimTest, public ::testing::WithParamInterface<MultiPlayCase> {
protected:
    int Opened(const std::string& device)
    {
        int opened = 0;
        for (const auto& e : m_simulator->Device(device)->PlaybackLog())
            opened += e.control == -1 ? 1 : 0;
        return opened;
    }
};

TEST_P(MultiPlayOrderTest, EveryTickedChannelPlaysInItsWindowInOrder)
{
    const MultiPlayCase& c = GetParam();
    PreparePictures({0, 1, 2});
    int other = 0;
    if (c.otherDevice) {
        other = AddSimDevice("dvr2", 4);
        ASSERT_TRUE(testlogin::LogIn(other));
        m_dlg->RefreshDeviceLogins();
        ASSERT_TRUE(m_search->HasDevice(other));
    }
    OpenSection(PLAYBACK_PAGE_DEVICE);
    if (c.tickedBeforeMulti || c.earlierWindow >= 0) {
        ASSERT_NO_FATAL_FAILURE(ClickChannelTick(m_device, 0));
    }

    if (c.earlierWindow >= 0) {
        // The first camera alone, played by file in the window the operator chose.
        OpenSection(PLAYBACK_PAGE_PLAYER);
        ASSERT_NO_FATAL_FAILURE(ActivateCell(c.earlierWindow));
        OpenSection(PLAYBACK_PAGE_DEVICE);
        ASSERT_NO_FATAL_FAILURE(SearchYesterday());
        ASSERT_GT(Table()->rowCount(), 1);
        ASSERT_NO_FATAL_FAILURE(ClickRowTick(1));
        QTest::mouseClick(m_dlg->ResultFrame()->PlayAllButton(), Qt::LeftButton);
        ASSERT_TRUE(WaitUntil([&] {
            const PLAY_WND_STATE s = Wnd(c.earlierWindow);
            return s.state == WND_STATE_PLAYBACK && s.channel == 0 && SpeedText(c.earlierWindow) == "1X" &&
                   ShownChannel(c.earlierWindow) == 0;
        })) << "the single play never showed";
        OpenSection(PLAYBACK_PAGE_DEVICE);
        if (!c.tickedBeforeMulti) {
            ASSERT_NO_FATAL_FAILURE(ClickChannelTick(m_device, 0));  // its tick taken off again
        }
    }

    ASSERT_NO_FATAL_FAILURE(ClickMultiChannel());
    if (!c.tickedBeforeMulti) {
        ASSERT_NO_FATAL_FAILURE(ClickChannelTick(m_device, 0));
    }
    if (c.otherDevice) {
        ASSERT_NO_FATAL_FAILURE(ClickChannelTick(other, 1));
    }
    ASSERT_NO_FATAL_FAILURE(ClickChannelTick(m_device, 1));
    if (c.otherDevice) {
        ASSERT_NO_FATAL_FAILURE(ClickChannelTick(other, 1));
    }
    ASSERT_NO_FATAL_FAILURE(ClickChannelTick(m_device, 2));
    ASSERT_EQ(m_search->ChosenCount(), 3);

    ASSERT_NO_FATAL_FAILURE(SearchYesterday());
    const auto records = m_simulator->Device("dvr1")->FindRecords(0, 0, DayBegin(), DayEnd(), 100);
    constexpr int kRow = 3;
    ASSERT_GT(Table()->rowCount(), kRow);
    const devsim::SimRecord& record = records[kRow];
    ASSERT_NO_FATAL_FAILURE(ClickRowTick(kRow));
    const int openedBefore = Opened("dvr1");
    QTest::mouseClick(m_dlg->ResultFrame()->PlayAllButton(), Qt::LeftButton);
    EXPECT_EQ(m_dlg->CellWidget(), m_dlg->Panelux()) << "the player page did not come to the front";
    EXPECT_TRUE(CPlayBackHandle::Instance()->IsMultiPlay());

    for (int w = 0; w < 3; ++w) {
        SCOPED_TRACE(w);
        EXPECT_TRUE(WaitUntil([&] {
            const auto session = Session(w);
            return session && session->session > openedBefore && session->begin == record.begin &&
                   session->end == record.end;
        })) << "the device never played camera " << w + 1 << " for the multi play";
        const PLAY_WND_STATE s = Wnd(w);
        EXPECT_EQ(s.state, WND_STATE_PLAYBACK);
        EXPECT_EQ(s.playbackMode, PLAYBACK_BY_TIME);
        EXPECT_EQ(s.deviceId, m_device);
        EXPECT_EQ(s.channel, w);
        int shown = -1;
        EXPECT_TRUE(WaitUntil([&] { return (shown = ShownChannel(w)) == w; }))
            << "window " << w + 1 << " shows "
            << (shown < 0 ? std::string("no camera") : "camera " + std::to_string(shown + 1));
    }
    EXPECT_EQ(Wnd(3).state, WND_STATE_IDLE) << "the fourth window plays on";
    if (c.otherDevice) {
        EXPECT_EQ(Opened("dvr2"), 0) << "the unticked channel of the other device was played";
    }
    EXPECT_EQ(m_prompts.Count(CScriptedPrompts::Kind::Message), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, MultiPlayOrderTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<MultiPlayCase>& info) { return std::string(info.param.name); });

}  // namespace

#endif
