// The PTZ code table: every code with both stop flags under every run state of the channel,
// and the request the live handle sends for the active live window.

#include "HandleFixture.h"

#include "liveview/handles/PtzRequest.h"

namespace {

// One row of the code table: the request, what its value word holds and whether the stop flag
// travels; `whenRunning` is the run state under which the code becomes `stopCode`.
struct PtzRow {
    int code;
    int command;
    // Says where the expected value word comes from: SPEED, PRESET and CRUISE are read from the
    // target, AUX depends on the code, and ZERO and ONE are constants.
    enum Value { SPEED, PRESET, CRUISE, AUX, ZERO, ONE } value;
    bool stopTravels;
    // The default lies below the lowest run state the test tries (-1), so a row that names no
    // state never matches and its code is expected unchanged.
    int whenRunning = -2;
    int stopCode = 0;
};

const std::vector<PtzRow>& Table()
{
    static const std::vector<PtzRow> rows = {
        {0, 259, PtzRow::SPEED, true},   {1, 259, PtzRow::SPEED, true},   {2, 259, PtzRow::SPEED, true},
        {3, 259, PtzRow::SPEED, true},   {32, 259, PtzRow::SPEED, true},  {33, 259, PtzRow::SPEED, true},
        {34, 259, PtzRow::SPEED, true},  {35, 259, PtzRow::SPEED, true},  {4, 260, PtzRow::SPEED, true},
        {5, 260, PtzRow::SPEED, true},   {6, 260, PtzRow::SPEED, true},   {7, 260, PtzRow::SPEED, true},
        {8, 260, PtzRow::SPEED, true},   {9, 260, PtzRow::SPEED, true},   {10, 261, PtzRow::PRESET, false},
        {13, 261, PtzRow::CRUISE, true}, {14, 261, PtzRow::AUX, false},   {15, 261, PtzRow::AUX, false},
        {39, 261, PtzRow::ZERO, false, PTZ_RUN_PAN_CRUISE, 40},           {40, 261, PtzRow::ZERO, false},
        {41, 261, PtzRow::ONE, false},   {42, 261, PtzRow::ONE, false},
        {43, 261, PtzRow::ONE, false, PTZ_RUN_LINE_SCAN, 44},             {44, 261, PtzRow::ONE, false},
        {45, 261, PtzRow::ONE, false},   {46, 261, PtzRow::ONE, false},
        {47, 261, PtzRow::ONE, false, PTZ_RUN_PATTERN, 48},               {48, 261, PtzRow::ONE, false},
        {52, 261, PtzRow::ONE, false},   {53, 261, PtzRow::ONE, false},
    };
    return rows;
}

TEST(PtzRequestTable, EveryCodeWithEveryStopFlagUnderEveryRunState)
{
    // The five numbers all differ, so a request that takes its value from the wrong field of the
    // target fails the comparison.
    PtzTarget t;
    t.deviceId = 7;
    t.channel = 3;
    t.speed = 5;
    t.preset = 12;
    t.cruise = 4;
    // The range runs past both ends of the table and over its gaps, such as 11, 12 and 16 to 31; a
    // code without a row must be refused.
    for (int code = -1; code <= 60; ++code) {
        const PtzRow* row = nullptr;
        for (const PtzRow& r : Table())
            row = r.code == code ? &r : row;
        for (int stop = 0; stop <= 1; ++stop) {
            for (int run = -1; run <= PTZ_RUN_PAN_CRUISE; ++run) {
                t.runState = run;
                // A new message for each combination, so that nothing written for an earlier code
                // can satisfy or spoil the checks below.
                PROCESS_MSG m;
                const bool sent = MakePtzRequest(t, code, stop, &m);
                const std::string where = "code " + std::to_string(code) + " stop " + std::to_string(stop) +
                                          " run " + std::to_string(run);
                // Code 10 is the one listed code that is also refused: with the stop flag set it
                // yields no request, whatever the run state.
                if (!row || (code == 10 && stop == 1)) {
                    EXPECT_FALSE(sent) << where;
                    continue;
                }
                ASSERT_TRUE(sent) << where;
                EXPECT_EQ(m.type, row->command) << where;
                EXPECT_EQ(m.kind, MSG_KIND_REQUEST) << where;
                EXPECT_EQ(m.Get(MsgPtzControl::DeviceId), 7) << where;
                EXPECT_EQ(m.Get(MsgPtzControl::Channel), 3) << where;
                // The code sent may differ from the code asked for. Code 14 with stop 1 goes out
                // as 53, and with stop 0 as 52; code 39 goes out as 40 while the channel is in
                // PTZ_RUN_PAN_CRUISE and as 39 otherwise, with either stop flag.
                int expectCode = code;
                if (code == 14 || code == 15)
                    expectCode = stop ? 53 : 52;
                else if (row->whenRunning == run)
                    expectCode = row->stopCode;
                EXPECT_EQ(m.Get(MsgPtzControl::PtzCode), expectCode) << where;
                int value = 0;
                switch (row->value) {
                case PtzRow::SPEED: value = 5; break;
                case PtzRow::PRESET: value = 12; break;
                case PtzRow::CRUISE: value = 4; break;
                // Codes 14 and 15 are both sent as 52 or 53, so only this value, 1 or 2, still
                // tells them apart.
                case PtzRow::AUX: value = code == 14 ? 1 : 2; break;
                case PtzRow::ZERO: value = 0; break;
                case PtzRow::ONE: value = 1; break;
                }
                EXPECT_EQ(m.Get(MsgPtzControl::SpeedOrArgument), value) << where;
                // Where the flag does not travel the word must be 0 even for stop 1; for codes 14
                // and 15 the stop is already expressed by code 53.
                EXPECT_EQ(m.Get(MsgPtzControl::Stop), row->stopTravels ? stop : 0) << where;
                // These words must stay zero for every accepted code.
                for (int pos : {28, 32, 36, 44, 52, 568})
                    EXPECT_EQ(m.Word(pos), 0) << where << " +" << pos;
            }
        }
    }
}

using PtzControlTest = HandleFixture;

TEST_F(PtzControlTest, SteersTheActiveLiveWindowsChannelWithTheHubsValues)
{
    const int dev = AddDevice(true);
    Showing(6, dev, 2);
    m_hub->SetActiveLiveWnd(6);
    m_handle->PtzControl(PTZ_CODE_UP, 0);  // speed 8 until the slider moves
    m_hub->SetPtzSpeed(3);
    m_handle->PtzControl(PTZ_CODE_UP, 1);
    PTZ_RUN_STATE run{};
    run.state = PTZ_RUN_LINE_SCAN;
    // Keyed by the device and channel that window 6 shows, because the handle has to find the run
    // state through the active window.
    m_store->SetPtzRunState(MakeChannelKey(dev, 2), run);
    m_handle->PtzControl(PTZ_CODE_LINE_SCAN_START, 0);
    m_handle->PtzControl(PTZ_CODE_PATTERN_RUN_START, 0);
    const auto sent = m_sink.Take();
    // Stops the test here if a request is missing, since the lines below index all four.
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0].Get(MsgPtzControl::SpeedOrArgument), 8);
    EXPECT_EQ(sent[0].Get(MsgPtzControl::DeviceId), dev);
    EXPECT_EQ(sent[0].Get(MsgPtzControl::Channel), 2);
    EXPECT_EQ(sent[1].Get(MsgPtzControl::SpeedOrArgument), 3);
    EXPECT_EQ(sent[1].Get(MsgPtzControl::Stop), 1);
    EXPECT_EQ(sent[2].Get(MsgPtzControl::PtzCode), 44);  // the channel scans: the toggle stops it
    // A running line scan turns only its own toggle into a stop; the pattern's start keeps its
    // code.
    EXPECT_EQ(sent[3].Get(MsgPtzControl::PtzCode), 47);

    // No live video in the active window, no active window, or no PTZ right: nothing.
    m_hub->SetActiveLiveWnd(7);
    m_handle->PtzControl(PTZ_CODE_UP, 0);
    m_hub->SetActiveLiveWnd(-1);
    m_handle->PtzControl(PTZ_CODE_UP, 0);
    // Back to the window that worked above, so the missing right is the only thing left to hold
    // the request back.
    m_hub->SetActiveLiveWnd(6);
    m_store->GetUserInfo()->UserPower = 1 << RIGHT_REAL_MONITOR;
    m_handle->PtzControl(PTZ_CODE_UP, 0);
    // Covers all three attempts at once, and relies on Take() having emptied the sink of the first
    // four requests.
    EXPECT_TRUE(m_sink.Sent().empty());
}

}  // namespace
