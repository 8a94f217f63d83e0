// The live handle's commands, field by field, and the window records they change.

#include "HandleFixture.h"

#include <QSignalSpy>

#include <functional>
#include <map>

namespace {

using RealPlayCommandsTest = HandleFixture;

// One row of the command table: a call on the handle and the single message it must produce. A row
// lists the non-zero words it expects, so a field that strays into a position not listed fails the
// row instead of passing unnoticed.
struct CommandCase {
    const char* name;
    std::function<void(CRealPlayHandle*)> act;
    int type;
    int kind;
    std::map<int, int32_t> words;  // byte position -> value; every other word must be 0
};

// The rows run in order against one fixture and share its hub and windows. The order matters for
// talk: the start comes before the stop, so the check after the loop proves that the stop cleared
// the talking device and not merely that none was ever set.
TEST_F(RealPlayCommandsTest, EachOperationSendsItsCommandWithExactlyItsFields)
{
    const int dev = AddDevice(true);
    // The manual flag belongs to the channel, not to a window. It is what makes the same
    // ToggleLocalRecord call send a stop for window 6 (channel 3) and a start for window 5
    // (channel 2).
    m_store->SetManualRecordFlag(MakeChannelKey(dev, 3), 1);
    Showing(5, dev, 2);                      // not recording
    Showing(6, dev, 3, WND_OPEN_ALARM);      // its channel records
    // SetVideoColor takes no window index and works on the active window, so the colour row
    // expects the device and channel of window 5.
    m_hub->SetActiveLiveWnd(5);

    // Byte 40 holds the device and byte 16 mostly the channel, but positions are reused between
    // commands. Byte 568 is the window index in the recording rows, -1 when a channel is stopped
    // without a window, and the third colour value (33) in the colour row. The close row uses a
    // device number that was never added, because the command goes out without a matching device;
    // there byte 16 carries the second argument.
    const std::vector<CommandCase> cases = {
        {"login", [&](CRealPlayHandle* h) { h->LoginDevice(dev); }, CMD_LOGIN_DEVICE, MSG_KIND_REQUEST, {{40, dev}}},
        {"talk", [&](CRealPlayHandle* h) { h->StartTalk(dev, 2); }, CMD_TALK_START, MSG_KIND_REQUEST,
         {{40, dev}, {16, 2}}},
        {"stop talk", [&](CRealPlayHandle* h) { h->StopTalk(dev); }, CMD_TALK_STOP, MSG_KIND_REQUEST, {{40, dev}}},
        {"offline", [&](CRealPlayHandle* h) { h->NotifyDeviceOffline(dev); }, CMD_DEVICE_OFFLINE, MSG_KIND_NOTICE,
         {{40, dev}}},
        {"toggle starts", [&](CRealPlayHandle* h) { h->ToggleLocalRecord(5); }, CMD_LIVE_START_RECORD,
         MSG_KIND_REQUEST, {{40, dev}, {16, 2}, {568, 5}}},
        {"toggle stops", [&](CRealPlayHandle* h) { h->ToggleLocalRecord(6); }, CMD_LIVE_STOP_RECORD,
         MSG_KIND_REQUEST, {{40, dev}, {16, 3}, {568, 6}}},
        {"start record", [&](CRealPlayHandle* h) { h->StartLocalRecord(6); }, CMD_LIVE_START_RECORD,
         MSG_KIND_REQUEST, {{40, dev}, {16, 3}, {568, 6}}},
        {"stop record", [&](CRealPlayHandle* h) { h->StopLocalRecord(5); }, CMD_LIVE_STOP_RECORD, MSG_KIND_REQUEST,
         {{40, dev}, {16, 2}, {568, 5}}},
        {"stop channel record", [&](CRealPlayHandle* h) { h->StopChannelRecord(dev, 1); }, CMD_LIVE_STOP_RECORD,
         MSG_KIND_REQUEST, {{40, dev}, {16, 1}, {568, -1}}},
        {"sound", [&](CRealPlayHandle* h) { EXPECT_TRUE(h->OpenSound(5)); }, CMD_LIVE_SOUND_ON, MSG_KIND_NOTICE,
         {{40, dev}, {16, 2}}},
        {"colour", [&](CRealPlayHandle* h) { EXPECT_TRUE(h->SetVideoColor(11, 22, 33, 44)); }, CMD_LIVE_SET_COLOR,
         MSG_KIND_NOTICE, {{40, dev}, {16, 2}, {20, 11}, {24, 22}, {568, 33}, {8, 44}}},
        {"query colour", [&](CRealPlayHandle* h) { EXPECT_TRUE(h->QueryVideoColor(6)); }, CMD_LIVE_GET_COLOR,
         MSG_KIND_NOTICE, {{40, dev}, {16, 3}}},
        {"volume", [&](CRealPlayHandle* h) { EXPECT_TRUE(h->SetVolume(5, 70)); }, CMD_LIVE_SET_VOLUME,
         MSG_KIND_NOTICE, {{40, dev}, {16, 2}, {20, 70}}},
        {"query volume", [&](CRealPlayHandle* h) { EXPECT_TRUE(h->QueryVolume(5)); }, CMD_LIVE_GET_VOLUME,
         MSG_KIND_NOTICE, {{40, dev}, {16, 2}}},
        {"capture", [&](CRealPlayHandle* h) { EXPECT_TRUE(h->CapturePicture(6, QStringLiteral("snäp"), 1)); },
         CMD_LIVE_SNAPSHOT, MSG_KIND_NOTICE, {{40, dev}, {16, 3}, {20, 14}, {24, WND_OPEN_ALARM}, {44, 1}}},
        {"close device", [&](CRealPlayHandle* h) { h->CloseDevice(dev + 100, true); }, CMD_LIVE_CLOSE_DEVICE,
         MSG_KIND_REQUEST, {{40, dev + 100}, {16, 1}}},
    };
    for (const CommandCase& c : cases) {
        // Empties the sink so that the count below belongs to this row alone.
        m_sink.Take();
        c.act(m_handle);
        const auto sent = m_sink.Take();
        // An assertion that ends the test, since sent[0] is read right after it and must exist.
        ASSERT_EQ(sent.size(), 1u) << c.name;
        const PROCESS_MSG& m = sent[0];
        EXPECT_EQ(m.type, c.type) << c.name;
        EXPECT_EQ(m.kind, c.kind) << c.name;
        // Walks the message in 4-byte words from byte 8 up to and including byte 568.
        for (int pos = 8; pos <= 568; pos += 4) {
            // Byte 12 and bytes 56 to 567 are never compared, and byte 8 is compared only for
            // notices. A request row therefore cannot state a value for byte 8, while the colour
            // row, a notice, can expect 44 there.
            if (pos == 12 || (pos >= 56 && pos < 568) || (pos == 8 && c.kind == MSG_KIND_REQUEST))
                continue;
            const auto it = c.words.find(pos);
            EXPECT_EQ(m.Word(pos), it == c.words.end() ? 0 : it->second) << c.name << " word +" << pos;
        }
        // The word comparison says nothing about text, so the file name is checked by itself. Its
        // non-ASCII letter shows that the conversion from QString keeps such characters.
        if (c.type == CMD_LIVE_SNAPSHOT) {
            EXPECT_EQ(m.Text(), "snäp");
        }
    }
    EXPECT_EQ(m_hub->GetTalkingDevice(), 0);  // the stop talk cleared it
}

// The sink is never emptied between these calls, so the one check at the end covers them all.
// Window 0 shows nothing, window 1 is live but paused, and each call must stop before it builds a
// command.
TEST_F(RealPlayCommandsTest, OperationsOnWindowsInTheWrongStateSendNothing)
{
    const int dev = AddDevice(true);
    Showing(1, dev, 0);
    m_hub->GetLiveWnd(1)->SetPlayStatus(0);  // live but paused: no colour, no capture
    m_hub->SetActiveLiveWnd(1);
    m_handle->StopWindow(0);
    m_handle->ToggleLocalRecord(0);
    m_handle->StartLocalRecord(0);
    m_handle->StopRealPlay(dev, 3);  // shown nowhere
    EXPECT_FALSE(m_handle->CapturePicture(0, "x", 0));
    EXPECT_FALSE(m_handle->CapturePicture(1, "x", 0));
    EXPECT_FALSE(m_handle->SetVideoColor(1, 2, 3, 4));
    EXPECT_FALSE(m_handle->QueryVideoColor(1));
    EXPECT_FALSE(m_handle->QueryVideoColor(99));
    // With no active window the colour call has no target. The earlier call failed for another
    // reason: its window was paused.
    m_hub->SetActiveLiveWnd(-1);
    EXPECT_FALSE(m_handle->SetVideoColor(1, 2, 3, 4));
    // The third argument is the window. Window 0 has no live picture, so there is nothing to
    // switch.
    m_handle->SetSVACShowType(dev, 0, 0, 3);
    // A file name that does not fit the command is refused, not cut to another name.
    m_hub->GetLiveWnd(1)->SetPlayStatus(1);
    // Window 1 is playing again at this point, so the refusal can come only from the 600-character
    // name and not from the paused state.
    EXPECT_FALSE(m_handle->CapturePicture(1, QString(600, QLatin1Char('a')), 0));
    EXPECT_TRUE(m_sink.Sent().empty());
}

// Windows 0 and 7 and alarm window 3 show the channel being closed. Window 8 shows another channel
// of the same device, and window 9 the same channel number on another device, so matching on the
// device alone or the channel alone would reset too much.
TEST_F(RealPlayCommandsTest, ClosingAChannelOrADeviceResetsEveryWindowThatShowsIt)
{
    const int dev = AddDevice(true);
    const int other = AddDevice(true);
    Showing(0, dev, 1);
    Showing(7, dev, 1, WND_OPEN_TOUR);
    Showing(8, dev, 2);
    Showing(9, other, 1);
    // Alarm windows are kept apart from the live ones, so this record is filled in directly.
    // Closing a channel has to search both sets.
    m_hub->GetAlarmWnd(3)->Update([&](PLAY_WND_STATE& s) {
        s.deviceId = dev;
        s.channel = 1;
        s.state = WND_STATE_LIVE;
    });
    m_handle->StopRealPlay(dev, 1);
    // One command closes the channel for all three windows; there is no close per window.
    ASSERT_EQ(m_sink.Types(), std::vector<int>{CMD_LIVE_CLOSE_CHANNEL});
    EXPECT_EQ(m_sink.Sent()[0].Get(MsgLiveChannel::DeviceId), dev);
    EXPECT_EQ(m_sink.Sent()[0].Get(MsgLiveChannel::Channel), 1);
    EXPECT_EQ(Wnd(0).state, WND_STATE_IDLE);
    EXPECT_EQ(Wnd(7).state, WND_STATE_IDLE);
    EXPECT_EQ(m_hub->GetAlarmWnd(3)->GetState(), WND_STATE_IDLE);
    EXPECT_EQ(Wnd(8).state, WND_STATE_LIVE);

    // A device close resets its records whatever they show, idle ones included, and always goes out.
    m_hub->GetLiveWnd(20)->SetDeviceId(dev);
    m_sink.Take();
    m_handle->CloseDevice(dev, false);
    ASSERT_EQ(m_sink.Types(), std::vector<int>{CMD_LIVE_CLOSE_DEVICE});
    EXPECT_EQ(Wnd(8).state, WND_STATE_IDLE);
    // Window 20 had a device but was never live, so its cleared device number shows that the reset
    // does not depend on the live state.
    EXPECT_EQ(Wnd(20).deviceId, 0);
    EXPECT_EQ(Wnd(9).state, WND_STATE_LIVE);
    m_sink.Take();
    // No window shows the device any more, yet the command must still be sent.
    m_handle->CloseDevice(dev, false);
    EXPECT_EQ(m_sink.Types(), std::vector<int>{CMD_LIVE_CLOSE_DEVICE});
}

// The closes go out in window order, 2 before 4, and each repeats the source that opened its
// window, so a tour window is closed as a tour window.
TEST_F(RealPlayCommandsTest, StopAllClosesEveryLiveWindowWithItsRecording)
{
    const int dev = AddDevice(true);
    Showing(2, dev, 0);
    Showing(4, dev, 1, WND_OPEN_TOUR);
    m_handle->StopAll();
    const auto sent = m_sink.Sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].Get(MsgLiveCloseWindow::WindowIndex), 2);
    EXPECT_EQ(sent[0].Get(MsgLiveCloseWindow::StopRecord), 1);
    EXPECT_EQ(sent[0].Get(MsgLiveCloseWindow::Source), WND_OPEN_OPERATOR);
    EXPECT_EQ(sent[1].Get(MsgLiveCloseWindow::WindowIndex), 4);
    EXPECT_EQ(sent[1].Get(MsgLiveCloseWindow::Source), WND_OPEN_TOUR);
    EXPECT_EQ(Wnd(2).state, WND_STATE_IDLE);
    EXPECT_EQ(Wnd(4).state, WND_STATE_IDLE);
}

// The order is part of the expectation: the device close comes first, then the talk stop. An
// offline device skips the close but still gets the talk stop.
TEST_F(RealPlayCommandsTest, LogoutClosesALoggedInDeviceAndAlwaysStopsItsTalk)
{
    const int online = AddDevice(true);
    const int offline = AddDevice(false);
    m_handle->LogoutDevice(online);
    // The extra parentheses keep the comma inside the braces from being read as a separator of
    // macro arguments.
    EXPECT_EQ(m_sink.Types(), (std::vector<int>{CMD_LIVE_CLOSE_DEVICE, CMD_TALK_STOP}));
    EXPECT_EQ(m_sink.Sent()[0].Get(MsgLiveCloseDevice::Logout), 1);
    m_sink.Take();
    m_handle->LogoutDevice(offline);
    EXPECT_EQ(m_sink.Types(), std::vector<int>{CMD_TALK_STOP});
}

// StartRealPlay takes device, channel, stream, window, source and a final flag. Both values of the
// flag are tried for the operator, so neither one may bypass the missing right.
TEST_F(RealPlayCommandsTest, LiveViewNeedsTheOperatorsRightButToursDoNot)
{
    const int dev = AddDevice(true);
    m_store->GetUserInfo()->UserPower = 0;
    m_handle->StartRealPlay(dev, 0, 1, 0, WND_OPEN_OPERATOR, true);
    m_handle->StartRealPlay(dev, 0, 1, 0, WND_OPEN_OPERATOR, false);
    EXPECT_TRUE(m_sink.Sent().empty());
    EXPECT_EQ(Wnd(0).state, WND_STATE_IDLE);
    m_handle->StartRealPlay(dev, 0, 2, 1, WND_OPEN_TOUR, true);
    EXPECT_EQ(m_sink.Types(), std::vector<int>{CMD_LIVE_OPEN});
}

// An open for this offline device is held back while a check command goes out, and the id of the
// parked open travels in the context of that check. OnResult uses it to find the open and send it;
// until then the window record stays idle.
TEST_F(RealPlayCommandsTest, ParkedOpenWaitsForItsCheckAndGoesOutOnTheReplyWhateverItSays)
{
    const int dev = AddDevice(false);
    m_handle->StartRealPlay(dev, 2, 1, 4, WND_OPEN_OPERATOR, true);
    auto sent = m_sink.Take();
    ASSERT_EQ(sent.size(), 1u);
    const PROCESS_MSG ask = sent[0];
    EXPECT_EQ(ask.type, CMD_SVAC_CHECK);
    EXPECT_EQ(ask.context, 1);  // the first parked id
    EXPECT_EQ(Wnd(4).state, WND_STATE_IDLE);

    // The reply starts as a copy of the request so that it carries the same context; without the
    // matching id the parked open would not be found.
    PROCESS_MSG reply = ask;
    reply.kind = MSG_KIND_REPLY;
    reply.result = -1;  // the check failed: the operator's window opens all the same
    EXPECT_EQ(m_handle->OnResult(ask, reply), 0);
    EXPECT_EQ(m_handle->OnResult(ask, reply), 0);  // a second reply finds nothing parked
    sent = m_sink.Take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, CMD_LIVE_OPEN);
    EXPECT_EQ(sent[0].Get(MsgLiveOpen::WindowIndex), 4);
    EXPECT_EQ(sent[0].Get(MsgLiveOpen::WindowId), Id(4));
    EXPECT_EQ(Wnd(4).state, WND_STATE_LIVE);
    // The first reply already removed id 1, so taking it again reports -1.
    EXPECT_EQ(m_handle->TakeParkedCommand(1, nullptr), -1);

    // The next park takes the next id.
    m_handle->StartRealPlay(dev, 0, 1, 9, WND_OPEN_OPERATOR, true);
    // Ids go on counting after a parked open is taken: the second one is 2, not 1 again.
    EXPECT_EQ(m_sink.Take().at(0).context, 2);
}

// SetSVACShowType takes device, channel, window and form. Form 3 turns one window into a linked
// pair and form 2 splits it again, and both window records must agree at each step.
TEST_F(RealPlayCommandsTest, SvacDisplayFormsAndSplitsTwoWindowPairs)
{
    const int dev = AddDevice(true, true);
    SVAC_INFO svac{};
    svac.svacStream = 1;
    svac.showType = 0;
    svac.roiShown = 1;
    CopyFixedText(svac.decodePassword, "0123456789abcdefXYZ");  // 19 bytes: 16 travel
    m_store->SetSvacInfo(dev, 1, svac);
    Showing(35, dev, 1);
    // Set before the pair is formed, so that the flag found later on window 0 can only be a copy
    // from window 35.
    m_hub->GetLiveWnd(35)->SetRecording(true);
    Showing(0, dev, 3);  // taken by another channel: closed for the pair
    QSignalSpy message(m_handle, &CRealPlayHandle::sig_SetWndMessage);

    m_handle->SetSVACShowType(dev, 1, 35, 3);
    auto sent = m_sink.Take();
    // Window 0 must be closed before the form command names it as partner, or its old channel
    // would still be open. Window 35 pairs with window 0, not with 36, so the partner index wraps
    // round.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].type, CMD_LIVE_CLOSE_WINDOW);
    EXPECT_EQ(sent[0].Get(MsgLiveCloseWindow::WindowIndex), 0);
    const PROCESS_MSG form = sent[1];
    EXPECT_EQ(form.type, CMD_LIVE_SVAC_PARAM);
    EXPECT_EQ(form.Get(MsgLiveSvacParam::ShowType), 3);
    EXPECT_EQ(form.Get(MsgLiveSvacParam::WindowIndex), 35);
    EXPECT_EQ(form.Get(MsgLiveSvacParam::PartnerIndex), 0);
    EXPECT_EQ(form.Get(MsgLiveSvacParam::WindowId), Id(35));
    EXPECT_EQ(form.Get(MsgLiveSvacParam::PartnerWindowId), Id(0));
    // The length of 17 is explicit so that the comparison covers the 16 password bytes and the
    // byte of value 1 directly behind them. The last three characters, XYZ, must not appear.
    EXPECT_EQ(std::string(form.text, 17), std::string("0123456789abcdef\x01", 17));
    EXPECT_EQ(Wnd(35).partner, m_hub->GetLiveWnd(0));
    EXPECT_EQ(Wnd(35).firstOfPair, 1);
    EXPECT_EQ(Wnd(0).partner, m_hub->GetLiveWnd(35));
    EXPECT_EQ(Wnd(0).deviceId, dev);
    EXPECT_EQ(Wnd(0).recording, 1);  // the partner copies the recording flag
    EXPECT_EQ(Wnd(0).svacShowType, 3);
    ASSERT_EQ(message.count(), 1);
    EXPECT_EQ(message.at(0).at(0).toInt(), 35);

    // Split from the second window: the first keeps the video, the second is released.
    m_handle->SetSVACShowType(dev, 1, 0, 2);
    sent = m_sink.Take();
    ASSERT_EQ(sent.size(), 1u);
    // The command names window 0, on which the split was asked for, although window 35 is the one
    // that keeps the picture. The zero partner id marks it as no longer a pair.
    EXPECT_EQ(sent[0].Get(MsgLiveSvacParam::WindowIndex), 0);
    EXPECT_EQ(sent[0].Get(MsgLiveSvacParam::WindowId), Id(0));
    EXPECT_EQ(sent[0].Get(MsgLiveSvacParam::PartnerWindowId), 0);
    EXPECT_EQ(Wnd(0).state, WND_STATE_IDLE);
    EXPECT_EQ(Wnd(35).partner, nullptr);
    EXPECT_EQ(Wnd(35).firstOfPair, 0);
    EXPECT_EQ(Wnd(35).svacShowType, 2);
    // The message is again for window 35, the first of the former pair, and not for the window
    // passed in.
    EXPECT_EQ(message.at(1).at(0).toInt(), 35);

    // A tour window or a sub stream is left alone, its text too.
    Showing(10, dev, 1, WND_OPEN_TOUR);
    // The last argument is the stream; 2 makes this the sub stream case.
    Showing(11, dev, 1, WND_OPEN_OPERATOR, 2);
    m_handle->SetSVACShowType(dev, 1, 10, 3);
    m_handle->SetSVACShowType(dev, 1, 11, 3);
    EXPECT_TRUE(m_sink.Sent().empty());
    EXPECT_EQ(message.count(), 2);
}

// Links between paired windows must be dropped on both sides when one of them is released.
// Otherwise a later close of one window could take down an unrelated picture in the other.
TEST_F(RealPlayCommandsTest, APairBrokenByAFailedOpenNeverClosesWhatItsFormerPartnerShowsLater)
{
    const int dev = AddDevice(true);
    Showing(2, dev, 1);
    Showing(3, dev, 1);
    // The pair is built by hand, with links both ways. The reconnect wait on window 2 is what lets
    // it survive the failure of its partner.
    m_hub->GetLiveWnd(2)->Update([&](PLAY_WND_STATE& s) {
        s.partner = m_hub->GetLiveWnd(3);
        s.firstOfPair = 1;
        s.reconnectWait = 1;
    });
    m_hub->GetLiveWnd(3)->Update([&](PLAY_WND_STATE& s) { s.partner = m_hub->GetLiveWnd(2); });
    // Window 3 fails and is released; window 2 waits for its device and goes on alone.
    PROCESS_MSG failed = PROCESS_MSG::Make(NOTICE_LIVE_RESULT, MSG_KIND_NOTICE);
    // The failure names window 3 by index, together with the device and channel it was opening.
    failed.Set(MsgLiveResult::DeviceId, dev);
    failed.Set(MsgLiveResult::Channel, 1);
    failed.Set(MsgLiveResult::WindowIndex, 3);
    failed.Set(MsgLiveResult::Result, -1);
    m_handle->OnMessage(failed);
    EXPECT_EQ(Wnd(3).state, WND_STATE_IDLE);
    EXPECT_EQ(Wnd(2).partner, nullptr);
    EXPECT_EQ(Wnd(2).firstOfPair, 0);

    // Even a record still pointing at a former partner closes only itself.
    Showing(3, dev, 0);
    // A one-sided link: window 2 points at window 3, but window 3 now shows channel 0 and does not
    // point back. StopWindow must not trust such a link, so the partner id in the command is 0 and
    // window 3 stays live.
    m_hub->GetLiveWnd(2)->SetPartner(m_hub->GetLiveWnd(3));
    m_handle->StopWindow(2);
    const auto sent = m_sink.Take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Get(MsgLiveCloseWindow::WindowIndex), 2);
    EXPECT_EQ(sent[0].Get(MsgLiveCloseWindow::PartnerWindowId), 0);
    EXPECT_EQ(Wnd(3).state, WND_STATE_LIVE);
    EXPECT_EQ(Wnd(3).channel, 0);
}

// Window 3 waits and its device is back, window 4 waits but its device is still offline, and
// window 5 is live without waiting. Only window 3 may be reopened.
TEST_F(RealPlayCommandsTest, ReconnectTickReopensWaitingWindowsOfDevicesThatAreBack)
{
    const int back = AddDevice(true);
    const int gone = AddDevice(false);
    Showing(3, back, 1);
    Showing(4, gone, 0);
    Showing(5, back, 2);
    m_hub->GetLiveWnd(3)->SetReconnectWait(1);
    m_hub->GetLiveWnd(4)->SetReconnectWait(1);
    // The result counts waiting windows, not reopened ones: windows 3 and 4 give 2, though one
    // command is sent.
    EXPECT_EQ(m_handle->ReopenWaitingWindows(), 2);
    const auto sent = m_sink.Take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, CMD_LIVE_OPEN);
    // The reopen is built from the window record, so device, channel, stream, source and window
    // must come back as they were shown before.
    EXPECT_EQ(sent[0].Get(MsgLiveOpen::DeviceId), back);
    EXPECT_EQ(sent[0].Get(MsgLiveOpen::Channel), 1);
    EXPECT_EQ(sent[0].Get(MsgLiveOpen::Stream), 1);
    EXPECT_EQ(sent[0].Get(MsgLiveOpen::Source), WND_OPEN_OPERATOR);
    EXPECT_EQ(sent[0].Get(MsgLiveOpen::WindowIndex), 3);
    EXPECT_EQ(sent[0].Get(MsgLiveOpen::WindowId), Id(3));
    EXPECT_EQ(sent[0].Get(MsgLiveOpen::PartnerWindowId), 0);
    // Resetting both records also clears their reconnect waits, so the next tick finds nothing to
    // count.
    m_hub->GetLiveWnd(3)->Reset();
    m_hub->GetLiveWnd(4)->Reset();
    EXPECT_EQ(m_handle->ReopenWaitingWindows(), 0);
}

}  // namespace
