// Replies and notices coming back to the live handle: window records, signals to the pages,
// follow-up commands, log lines and the local-file index.

#include "HandleFixture.h"

#include "core/formats/alarmlink/CAlarmLinkPolicy.h"

#include <QFile>
#include <QSignalSpy>

#include <memory>

namespace {

// Feeds replies and notices straight into the handle, with no module behind it, and reads the
// effects from four places: the signal spies, the commands in m_sink, the queued log lines and the
// files noted in m_indexed. What a reply does often depends on the store or the window records, so
// tests prepare those before handing the message over.
class RealPlayRepliesTest : public HandleFixture {
protected:
    void SetUp() override
    {
        HandleFixture::SetUp();
        // A generic lambda, because each signal is a member pointer of a different type. The base
        // SetUp has to run first, as the spies attach to m_handle.
        auto spy = [&](auto signal) { return std::make_unique<QSignalSpy>(m_handle, signal); };
        m_channelImage = spy(&CRealPlayHandle::sig_SetChannelImage);
        m_refresh = spy(&CRealPlayHandle::sig_RefreshWnd);
        m_button = spy(&CRealPlayHandle::sig_SetWndBtnState);
        m_fresh = spy(&CRealPlayHandle::sig_FreshRtMonitor);
        m_btnStatus = spy(&CRealPlayHandle::sig_RefreshWndBtnStatus);
        m_tip = spy(&CRealPlayHandle::sig_ShowTipMessage);
    }
    // Copies the request and changes only kind and result, so the reply still carries the
    // request's type and fields.
    static PROCESS_MSG ReplyTo(const PROCESS_MSG& request, int result)
    {
        PROCESS_MSG r = request;
        r.kind = MSG_KIND_REPLY;
        r.result = result;
        return r;
    }
    // Turns each emission into a row of ints, so a whole sequence can be compared at once, order
    // included. Bool arguments come out as 0 or 1.
    static std::vector<std::vector<int>> Rows(const QSignalSpy& spy)
    {
        std::vector<std::vector<int>> rows;
        for (const QList<QVariant>& args : spy) {
            std::vector<int> row;
            for (const QVariant& v : args)
                row.push_back(v.toInt());
            rows.push_back(row);
        }
        return rows;
    }
    // The partner defaults are 0 and 0. Since 0 is also a real window number, the partner index
    // alone can't tell whether a pair is meant; the partner's window id, 0 for none, does.
    PROCESS_MSG Close(int device, int channel, int window, int source, int partnerIndex = 0, int partnerId = 0)
    {
        PROCESS_MSG m = PROCESS_MSG::Make(CMD_LIVE_CLOSE_WINDOW, MSG_KIND_REQUEST);
        m.Set(MsgLiveCloseWindow::DeviceId, device);
        m.Set(MsgLiveCloseWindow::Channel, channel);
        m.Set(MsgLiveCloseWindow::WindowIndex, window);
        m.Set(MsgLiveCloseWindow::Source, source);
        m.Set(MsgLiveCloseWindow::PartnerIndex, partnerIndex);
        m.Set(MsgLiveCloseWindow::PartnerWindowId, partnerId);
        return m;
    }
    // Result is 0 for success, negative for a failure and 1 for a stream already shown. The alarm
    // flag decides whether the window number means an alarm window or a live one, as both are
    // numbered from the same range.
    PROCESS_MSG OpenResult(int device, int channel, int window, int result, bool alarm = false)
    {
        PROCESS_MSG n = PROCESS_MSG::Make(NOTICE_LIVE_RESULT, MSG_KIND_NOTICE);
        n.Set(MsgLiveResult::DeviceId, device);
        n.Set(MsgLiveResult::Channel, channel);
        n.Set(MsgLiveResult::WindowIndex, window);
        n.Set(MsgLiveResult::Result, result);
        n.Set(MsgLiveResult::AlarmWindow, alarm ? 1 : 0);
        return n;
    }
    // Carries two texts in one message: the file name in the first block and its folder in the
    // second. The handle has to join them to find the file.
    PROCESS_MSG RecordClosed(int device, int channel, int reason, const QString& name)
    {
        PROCESS_MSG n = PROCESS_MSG::Make(NOTICE_RECORD_FILE, MSG_KIND_NOTICE);
        n.Set(MsgRecordFile::DeviceId, device);
        n.Set(MsgRecordFile::Channel, channel);
        n.Set(MsgRecordFile::Reason, reason);
        n.Set(MsgRecordFile::StartTime, 1000);
        n.Set(MsgRecordFile::StopTime, 1060);
        n.SetTextAt(0, 256, name.toStdString());
        n.SetTextAt(kMsgSecondBlock, 256, m_root.path().toStdString());
        return n;
    }
    // Writes exactly size bytes and returns the full path. The file is flushed and closed when f
    // goes out of scope, so its size on disk is right by the time the caller uses it.
    QString MakeFile(const QString& name, qint64 size)
    {
        QFile f(m_root.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(size, 'v'));
        return f.fileName();
    }

    std::unique_ptr<QSignalSpy> m_channelImage, m_refresh, m_button, m_fresh, m_btnStatus, m_tip;
};

TEST_F(RealPlayRepliesTest, ClosingRepliesSetIconsAndRefreshTheWindowsTheyFreed)
{
    const int dev = AddDevice(true);
    // The reply says -1, yet the icon and the refresh are still expected: a close request frees
    // its window whatever the result.
    m_handle->OnResult(Close(dev, 1, 4, WND_OPEN_OPERATOR), ReplyTo(Close(dev, 1, 4, 1), -1));
    EXPECT_EQ(Rows(*m_channelImage), (std::vector<std::vector<int>>{{dev, 1, CRealPlayHandle::IMAGE_IDLE}}));
    // Window 0 is not refreshed for a request that names no pair.
    EXPECT_EQ(Rows(*m_refresh), (std::vector<std::vector<int>>{{4, CRealPlayHandle::REFRESH_LIVE}}));

    m_refresh->clear();
    m_channelImage->clear();
    CHANNEL_STATUS open{1, 1, 1};
    m_store->SetChannelStatus(MakeChannelKey(dev, 2), open);  // still open elsewhere: icon stays
    // This request names window 10 with its real id, so both 9 and 10 are refreshed. The channel's
    // icon is a separate matter and depends on the stored channel status.
    const PROCESS_MSG pair = Close(dev, 2, 9, WND_OPEN_OPERATOR, 10, Id(10));
    m_handle->OnResult(pair, ReplyTo(pair, 0));
    EXPECT_EQ(m_channelImage->count(), 0);
    EXPECT_EQ(Rows(*m_refresh), (std::vector<std::vector<int>>{{9, 0}, {10, 0}}));

    m_refresh->clear();
    // The source in the request picks the kind of refresh: an alarm source refreshes alarm window
    // 3, not live window 3.
    m_handle->OnResult(Close(dev, 1, 3, WND_OPEN_ALARM), ReplyTo(Close(dev, 1, 3, 2), 0));
    EXPECT_EQ(Rows(*m_refresh), (std::vector<std::vector<int>>{{3, CRealPlayHandle::REFRESH_ALARM}}));

    m_refresh->clear();
    m_channelImage->clear();
    // No device has this id, so neither signal may fire; the two counts are added to check both at
    // once.
    m_handle->OnResult(Close(dev + 50, 1, 3, 1), ReplyTo(Close(dev + 50, 1, 3, 1), 0));  // deleted meanwhile
    EXPECT_EQ(m_refresh->count() + m_channelImage->count(), 0);
}

TEST_F(RealPlayRepliesTest, DeviceCloseReplyLogsOutOnlyAfterSuccess)
{
    const int dev = AddDevice(true);
    // Leaves one live window busy, which matters for the refresh count at the end.
    Showing(0, dev, 0);
    PROCESS_MSG close = PROCESS_MSG::Make(CMD_LIVE_CLOSE_DEVICE, MSG_KIND_REQUEST);
    close.Set(MsgLiveCloseDevice::DeviceId, dev);
    close.Set(MsgLiveCloseDevice::Logout, 1);
    // A failed close must change nothing: no logout goes out and no window is refreshed, so the
    // device stays logged in and the close can be tried again.
    m_handle->OnResult(close, ReplyTo(close, -1));
    EXPECT_TRUE(m_sink.Sent().empty());
    EXPECT_EQ(m_refresh->count(), 0);
    m_handle->OnResult(close, ReplyTo(close, 0));
    // Take() also empties the sink, so later checks see only newer commands.
    const auto sent = m_sink.Take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, CMD_LOGOUT_DEVICE);
    EXPECT_EQ(sent[0].kind, MSG_KIND_NOTICE);
    EXPECT_EQ(sent[0].Get(MsgLogin::DeviceId), dev);
    EXPECT_EQ(sent[0].Get(MsgLogin::OldLoginHandle), 0);
    // Window 0 still has its live record and is left out, so 36 windows less one gives 35
    // refreshes.
    EXPECT_EQ(m_refresh->count(), 35);  // every idle live window
}

TEST_F(RealPlayRepliesTest, RecordRepliesFindTheirWindowAlsoWhenTheRequestNamedNone)
{
    const int dev = AddDevice(true);
    // Window 0 shows another channel of the same device. With context 0 in the request, a handle
    // that trusted the context would mark this window; the right one, 12, is found by device and
    // channel.
    Showing(0, dev, 0);
    Showing(12, dev, 3);
    // Set before the reply comes in, because the handle takes the recording state from this flag
    // in the store and not from the reply.
    m_store->SetManualRecordFlag(MakeChannelKey(dev, 3), 1);
    PROCESS_MSG start = PROCESS_MSG::Make(CMD_LIVE_START_RECORD, MSG_KIND_REQUEST);
    start.Set(MsgLiveChannel::DeviceId, dev);
    start.Set(MsgLiveChannel::Channel, 3);
    start.context = 0;  // the main window's close sender names no window
    m_handle->OnResult(start, ReplyTo(start, 0));
    EXPECT_FALSE(Wnd(0).recording);
    EXPECT_TRUE(Wnd(12).recording);
    // A row is window, button, state: the record button of window 12 is switched on.
    EXPECT_EQ(Rows(*m_button), (std::vector<std::vector<int>>{{12, CRealPlayHandle::BTN_RECORD, 1}}));
    EXPECT_EQ(Rows(*m_fresh), (std::vector<std::vector<int>>{{12}}));

    // The engine cleared the flag: the button is released, whatever the reply's result.
    m_store->SetManualRecordFlag(MakeChannelKey(dev, 3), 0);
    // Differs from the start request in type and in naming window 12 itself. The flag is already
    // 0, so even a reply of -1 releases the button.
    PROCESS_MSG stop = start;
    stop.type = CMD_LIVE_STOP_RECORD;
    stop.context = 12;
    m_button->clear();
    m_handle->OnResult(stop, ReplyTo(stop, -1));
    EXPECT_FALSE(Wnd(12).recording);
    EXPECT_EQ(Rows(*m_button), (std::vector<std::vector<int>>{{12, 1, 0}}));
}

TEST_F(RealPlayRepliesTest, LoginReplyBuildsTheTreeTellsTheConfigurationHandleAndLogs)
{
    const int dvr = AddDevice(false);
    const int decoder = AddDevice(false, false, DEVICE_TYPE_DECODER);
    QSignalSpy items(m_handle, &CRealPlayHandle::sig_CreateDevChannelItem);
    QSignalSpy devImage(m_handle, &CRealPlayHandle::sig_SetDevImage);
    QSignalSpy playback(m_handle, &CRealPlayHandle::sig_InsertDeviceToPlaybackDlg);
    QSignalSpy logined(m_handle, &CRealPlayHandle::sig_DeviceLogined);
    // Both devices go through the same steps; they differ only in type, so the division request
    // seen below can be put down to the decoder.
    for (int dev : {dvr, decoder}) {
        PROCESS_MSG login = PROCESS_MSG::Make(CMD_LOGIN_DEVICE, MSG_KIND_REQUEST);
        login.Set(MsgLogin::DeviceId, dev);
        m_handle->OnResult(login, ReplyTo(login, 0));
    }
    EXPECT_EQ(Rows(items), (std::vector<std::vector<int>>{{dvr, 4}, {decoder, 4}}));
    EXPECT_EQ(Rows(devImage), (std::vector<std::vector<int>>{{dvr, 0, 0}, {decoder, 0, 0}}));
    EXPECT_EQ(Rows(playback), (std::vector<std::vector<int>>{{dvr, 0}, {decoder, 0}}));
    EXPECT_EQ(Rows(logined), (std::vector<std::vector<int>>{{dvr}, {decoder}}));
    // Only the decoder's division is read.
    ASSERT_EQ(m_sink.Types(), std::vector<int>{CMD_DEC_GET_DIVISION});
    EXPECT_EQ(m_sink.Sent()[0].Get(MsgDecoderDivision::DecoderId), decoder);

    PROCESS_MSG login = PROCESS_MSG::Make(CMD_LOGIN_DEVICE, MSG_KIND_REQUEST);
    login.Set(MsgLogin::DeviceId, dvr);
    // A failed login adds no tree items, so the count stays at the 2 from the successful ones. It
    // still writes a log line.
    m_handle->OnResult(login, ReplyTo(login, -2));
    EXPECT_EQ(items.count(), 2);
    const auto lines = Queued();
    ASSERT_EQ(lines.size(), 3u);
    for (const PROCESS_MSG& l : lines) {
        EXPECT_EQ(l.type, NOTICE_LOG_LINE);
        EXPECT_EQ(l.Get(MsgLogLine::LineKind), MsgLogLine::kOperationLine);
        // Only checked for being set, since it comes from the clock.
        EXPECT_NE(l.Get(MsgLogLine::Time), 0);
    }
    EXPECT_EQ(lines[0].Text(), "[dev1] Oper.Device: Tip.Login success");
    EXPECT_EQ(lines[2].Text(), "[dev1] Oper.Device: Tip.Login error");
}

TEST_F(RealPlayRepliesTest, FailedTalkStartClearsTheTalkingDevice)
{
    const int dev = AddDevice(true);
    m_handle->StartTalk(dev, 2);
    // The command the handle really sent serves as the request for both replies. at(0) throws if
    // nothing was sent, so the test can't go on with a missing command.
    const PROCESS_MSG talk = m_sink.Take().at(0);
    m_handle->OnResult(talk, ReplyTo(talk, 0));
    EXPECT_EQ(m_hub->GetTalkingDevice(), dev);
    // The same request answered with a failure has to undo the talking state, 0 meaning that no
    // device is talking. Otherwise the hub would go on naming a device with no talk running.
    m_handle->OnResult(talk, ReplyTo(talk, -1));
    EXPECT_EQ(m_hub->GetTalkingDevice(), 0);
}

TEST_F(RealPlayRepliesTest, SvacRepliesRefreshTheButtonsOfTheWindowsTheyChanged)
{
    Showing(3, 1, 0);
    Showing(4, 1, 0);
    // Only window 4 has sound, so its row for button 3 must end in 1 while window 3's ends in 0.
    // This shows that each window's buttons are set from its own record.
    m_hub->GetLiveWnd(4)->SetSound(true);
    m_hub->SetActiveLiveWnd(3);
    PROCESS_MSG split = PROCESS_MSG::Make(CMD_LIVE_SVAC_PARAM, MSG_KIND_REQUEST);
    split.Set(MsgLiveSvacParam::WindowIndex, 3);
    split.Set(MsgLiveSvacParam::WindowId, Id(3));
    // A failed change leaves the windows as they were, so no button is touched.
    m_handle->OnResult(split, ReplyTo(split, -1));
    EXPECT_EQ(m_button->count(), 0);
    m_handle->OnResult(split, ReplyTo(split, 0));
    // Two rows per window: button 1 shows recording and button 3 shows sound.
    EXPECT_EQ(Rows(*m_button), (std::vector<std::vector<int>>{{3, 1, 0}, {3, 3, 0}}));
    EXPECT_EQ(Rows(*m_fresh), (std::vector<std::vector<int>>{{3}}));

    m_button->clear();
    m_fresh->clear();
    PROCESS_MSG form = split;
    // Naming a partner adds window 4's two buttons after window 3's. The monitor refresh is still
    // expected for window 3 alone.
    form.Set(MsgLiveSvacParam::PartnerIndex, 4);
    form.Set(MsgLiveSvacParam::PartnerWindowId, Id(4));
    m_handle->OnResult(form, ReplyTo(form, 0));
    EXPECT_EQ(Rows(*m_button), (std::vector<std::vector<int>>{{3, 1, 0}, {3, 3, 0}, {4, 1, 0}, {4, 3, 1}}));
    EXPECT_EQ(Rows(*m_fresh), (std::vector<std::vector<int>>{{3}}));
}

TEST_F(RealPlayRepliesTest, LostDeviceCleansUpAndMarksOnlyTheOperatorsWindowsAsWaiting)
{
    const int dev = AddDevice(true);
    Showing(0, dev, 0);
    Showing(1, dev, 1);
    // Opened by a tour and not by the operator. It must not be marked as waiting, so it won't be
    // reopened when the device returns.
    Showing(2, dev, 2, WND_OPEN_TOUR);
    // The notice carries only the device and its old login handle. Whether the device was lost or
    // came back is read from the store, so the state must be set before the notice is handled.
    m_store->SetDeviceState(dev, DEVICE_STATE_CONNECTION_LOST);
    QSignalSpy timer(m_handle, &CRealPlayHandle::sig_StartReconnectTimer);
    QSignalSpy emap(m_handle, &CRealPlayHandle::sig_ClearEmapAlarms);
    QSignalSpy playback(m_handle, &CRealPlayHandle::sig_DelDeviceFromPlaybackDlg);
    PROCESS_MSG lost = PROCESS_MSG::Make(NOTICE_DEVICE_STATE, MSG_KIND_NOTICE);
    lost.Set(MsgDeviceState::DeviceId, dev);
    // A non-zero old handle means there is a login to clean up. The value has to come back
    // unchanged in the logout command.
    lost.Set(MsgDeviceState::OldLoginHandle, 77);
    EXPECT_EQ(m_handle->OnMessage(lost), 0);

    const auto sent = m_sink.Take();
    ASSERT_EQ(sent.size(), 2u);
    // The order is part of the check: logout with the old handle first, then the offline command.
    EXPECT_EQ(sent[0].type, CMD_LOGOUT_DEVICE);
    EXPECT_EQ(sent[0].kind, MSG_KIND_NOTICE);
    EXPECT_EQ(sent[0].Get(MsgLogin::OldLoginHandle), 77);
    EXPECT_EQ(sent[1].type, CMD_DEVICE_OFFLINE);
    EXPECT_EQ(sent[1].Get(MsgDeviceOffline::DeviceId), dev);
    EXPECT_EQ(Wnd(0).reconnectWait, 1);
    EXPECT_EQ(Wnd(1).reconnectWait, 1);
    EXPECT_EQ(Wnd(2).reconnectWait, 0);
    EXPECT_GE(timer.count(), 1);
    const auto lines = Queued();
    ASSERT_EQ(lines.size(), 1u);
    // This line has the alarm kind as its line kind, unlike the operation lines written for
    // logins, and names the device in the offline message's field.
    EXPECT_EQ(lines[0].Get(MsgLogLine::LineKind), ALARM_KIND_DISCONNECT);
    EXPECT_EQ(lines[0].Get(MsgDeviceOffline::DeviceId), dev);
    EXPECT_EQ(emap.count(), 1);
    EXPECT_EQ(playback.count(), 1);

    // A device that never logged in (old handle 0) sends nothing and writes no line, but the
    // map and the playback list still forget it.
    PROCESS_MSG never = lost;
    never.Set(MsgDeviceState::OldLoginHandle, 0);
    m_handle->OnMessage(never);
    EXPECT_TRUE(m_sink.Sent().empty());
    EXPECT_TRUE(Queued().empty());
    EXPECT_EQ(emap.count(), 2);
    EXPECT_EQ(playback.count(), 2);

    // Logged in again: the tree is refreshed, and the display reopens the waiting windows at
    // once rather than at its next tick; a device no window waits for reopens nothing.
    QSignalSpy update(m_handle, &CRealPlayHandle::sig_UpdateDevice);
    QSignalSpy now(m_handle, &CRealPlayHandle::sig_ReconnectNow);
    m_store->SetDeviceState(dev, DEVICE_STATE_LOGGED_IN);
    // The same message as before, with old handle 0, now takes the login path because only the
    // stored state has changed. Windows 0 and 1 still wait for this device, so one reconnect
    // signal is due.
    m_handle->OnMessage(never);
    EXPECT_EQ(update.count(), 1);
    EXPECT_EQ(now.count(), 1);
    EXPECT_TRUE(m_sink.Sent().empty());
    const int other = AddDevice(true);
    m_store->SetDeviceState(other, DEVICE_STATE_LOGGED_IN);
    // This device is logged in too, but no window record waits for it, so the reconnect count
    // stays at 1.
    never.Set(MsgDeviceState::DeviceId, other);
    m_handle->OnMessage(never);
    EXPECT_EQ(now.count(), 1);
}

TEST_F(RealPlayRepliesTest, OpenResultsKeepTheRecordsOfTheOpenTheyAnswer)
{
    const int dev = AddDevice(true);
    m_hub->SetActiveLiveWnd(2);
    // Success on the active live window: icon, buttons, wait flag cleared (partner's too).
    Showing(2, dev, 1);
    Showing(3, dev, 1);
    // The two records point at each other and both wait. The result below names window 2 only, so
    // window 3's flag can only be cleared through the partner link.
    m_hub->GetLiveWnd(2)->Update([&](PLAY_WND_STATE& s) {
        s.partner = m_hub->GetLiveWnd(3);
        s.firstOfPair = 1;
        s.reconnectWait = 1;
    });
    m_hub->GetLiveWnd(3)->Update([&](PLAY_WND_STATE& s) {
        s.partner = m_hub->GetLiveWnd(2);
        s.reconnectWait = 1;
    });
    m_handle->OnMessage(OpenResult(dev, 1, 2, 0));
    EXPECT_EQ(Wnd(2).reconnectWait, 0);
    EXPECT_EQ(Wnd(3).reconnectWait, 0);
    EXPECT_EQ(Rows(*m_channelImage), (std::vector<std::vector<int>>{{dev, 1, CRealPlayHandle::IMAGE_PLAYING}}));
    EXPECT_EQ(Rows(*m_btnStatus), (std::vector<std::vector<int>>{{2}}));

    // An alarm window with the active window's number: its open time, no live buttons.
    m_hub->GetAlarmWnd(2)->Update([&](PLAY_WND_STATE& s) {
        s.deviceId = dev;
        s.channel = 0;
        s.state = WND_STATE_LIVE;
    });
    m_handle->OnMessage(OpenResult(dev, 0, 2, 0, true));
    EXPECT_NE(m_hub->GetAlarmWnd(2)->Get().alarmOpenTime, 0);
    EXPECT_EQ(m_btnStatus->count(), 1);

    // A failed open of a pair that does not wait resets both records.
    m_handle->OnMessage(OpenResult(dev, 1, 3, -1));
    EXPECT_EQ(Wnd(2).state, WND_STATE_IDLE);
    EXPECT_EQ(Wnd(3).state, WND_STATE_IDLE);

    // A window waiting for its device keeps its record through a failed reopen.
    Showing(5, dev, 0);
    m_hub->GetLiveWnd(5)->SetReconnectWait(1);
    m_handle->OnMessage(OpenResult(dev, 0, 5, -1));
    EXPECT_EQ(Wnd(5).state, WND_STATE_LIVE);
    // Reopened twice (the engine answers the second with 1, already shown): the window stays.
    m_handle->OnMessage(OpenResult(dev, 0, 5, 0));
    m_handle->OnMessage(OpenResult(dev, 0, 5, 1));
    EXPECT_EQ(Wnd(5).state, WND_STATE_LIVE);
    EXPECT_EQ(Wnd(5).deviceId, dev);

    // A late failure of an open the window no longer shows leaves the new open alone.
    Showing(6, dev, 3);
    m_handle->OnMessage(OpenResult(dev, 2, 6, -1));
    EXPECT_EQ(Wnd(6).state, WND_STATE_LIVE);
    EXPECT_EQ(Wnd(6).channel, 3);
    // 40 is past the last live window. The notice is still answered with 0, as handled, and
    // touches no record.
    EXPECT_EQ(m_handle->OnMessage(OpenResult(dev, 0, 40, 0)), 0);  // no such window
}

TEST_F(RealPlayRepliesTest, LinkageNoticeHandsTheEventToTheDialogWhichOwnsItsPolicy)
{
    const int dev = AddDevice(true);
    // Both settings are on, so that the dialog and the map can each be asked to show themselves.
    m_store->m_sysConfig.PopDialog = true;
    m_store->m_sysConfig.PopEmap = true;
    QSignalSpy show(m_handle, &CRealPlayHandle::sig_ShowAlarmVideoDlg);
    QSignalSpy showEmap(m_handle, &CRealPlayHandle::sig_ShowEmap);
    QSignalSpy post(m_handle, &CRealPlayHandle::sig_PostEmapAlarm);
    std::vector<int> offered;
    // Declared after the vector the lambda writes to, so it is destroyed first and the connection
    // ends while the vector still exists.
    QObject receiver;
    // Folds the state into the sign: a plain id means the alarm is on, a negative one means it
    // ended.
    QObject::connect(m_handle, &CRealPlayHandle::sig_AlarmLinkEvent, &receiver,
                     [&](int id, int, int, int, int state) { offered.push_back(state ? id : -id); });

    auto policy = std::make_shared<CAlarmLinkPolicy>(static_cast<int16_t>(ALARM_KIND_MOTION));
    policy->Emap = 1;
    // Watches the policy without keeping it alive, so expired() tells exactly when the last owner
    // has let go.
    std::weak_ptr<CAlarmLinkPolicy> watch = policy;
    ALARM_LINK_EVENT event;
    event.deviceId = dev;
    event.channel = 2;
    event.kind = ALARM_KIND_MOTION;
    // Moved, not copied, so that the test keeps no reference of its own through the local pointer.
    event.policy = std::move(policy);
    const int id = m_hub->PushAlarmLinkEvent(&event);
    // Clears the local event and with it the test's last reference. From here the policy lives
    // only as long as the pushed event does.
    event = ALARM_LINK_EVENT{};
    PROCESS_MSG notice = PROCESS_MSG::Make(NOTICE_ALARM_LINK, MSG_KIND_NOTICE);
    notice.Set(MsgAlarmLink::EventId, id);
    notice.Set(MsgAlarmLink::AlarmState, 1);
    EXPECT_EQ(m_handle->OnMessage(notice), 0);
    // The first notice took the event out of the hub, so the same id finds nothing and gives -1.
    // The counts of 1 below show that this second notice also emitted nothing.
    EXPECT_EQ(m_handle->OnMessage(notice), -1);  // taken once
    EXPECT_EQ(show.count(), 1);
    EXPECT_EQ(showEmap.count(), 1);
    EXPECT_EQ(Rows(post), (std::vector<std::vector<int>>{{dev, 2, ALARM_KIND_MOTION, 1}}));
    EXPECT_EQ(offered, std::vector<int>{id});

    ALARM_LINK_EVENT taken;
    // The handle keeps the event until the dialog fetches it by id. Fetching removes it, so a
    // second try returns false, here with no output wanted.
    ASSERT_TRUE(m_handle->TakeAlarmLinkEvent(id, &taken));
    EXPECT_FALSE(m_handle->TakeAlarmLinkEvent(id, nullptr));
    EXPECT_EQ(taken.deviceId, dev);
    ASSERT_TRUE(taken.policy);
    m_handle->OnMessage(notice);  // nothing the handle does frees the taken policy
    EXPECT_FALSE(watch.expired());
    // Dropping the dialog's copy must free the policy. If it still lived, the hub or the handle
    // would be holding a reference to an event already handed over.
    taken = ALARM_LINK_EVENT{};
    EXPECT_TRUE(watch.expired());
}

TEST_F(RealPlayRepliesTest, ClosedRecordingsSetTheButtonsAndAreIndexedWhateverTheirSize)
{
    const int dev = AddDevice(true);
    Showing(7, dev, 1);
    // What a reason in the notice leads to: the manual record flag, which the button and the
    // window record must match, and whether a tip is shown.
    struct Case {
        int reason;
        int flag;
        bool tip;
    };
    // Order matters: reason 1 comes first and switches the flag on, so reason 0 really has
    // something to switch off. Reason 2 ends with the flag off as well, but also tells the
    // operator.
    for (const Case& c : {Case{1, 1, false}, Case{0, 0, false}, Case{2, 0, true}}) {
        m_button->clear();
        m_tip->clear();
        m_handle->OnMessage(RecordClosed(dev, 1, c.reason, "none.dav"));
        EXPECT_EQ(m_store->GetManualRecordFlag(MakeChannelKey(dev, 1)), c.flag) << c.reason;
        EXPECT_EQ(Wnd(7).recording, c.flag) << c.reason;
        EXPECT_EQ(Rows(*m_button), (std::vector<std::vector<int>>{{7, 1, c.flag}})) << c.reason;
        EXPECT_EQ(m_tip->count(), c.tip ? 1 : 0) << c.reason;
    }
    EXPECT_TRUE(m_indexed.empty());  // the file named was never there

    // A short recording is the operator's video too: kept and indexed like a long one.
    const QString small = MakeFile("small.dav", 102400);
    const QString large = MakeFile("large.dav", 102401);
    m_handle->OnMessage(RecordClosed(dev, 1, 0, "small.dav"));
    m_handle->OnMessage(RecordClosed(dev, 1, 0, "large.dav"));
    EXPECT_TRUE(QFile::exists(small));
    ASSERT_EQ(m_indexed.size(), 2u);
    const RECORD_FILE_INFO& f = m_indexed[1];
    EXPECT_EQ(f.deviceId, dev);
    EXPECT_EQ(f.picture, 0);
    EXPECT_EQ(f.recordType, 4);
    EXPECT_EQ(f.channel, 1);
    EXPECT_EQ(f.beginTime, 1000);
    EXPECT_EQ(f.endTime, 1060);
    // The indexed path is the folder and the name from the notice joined, and it must equal the
    // path of the file on disk.
    EXPECT_EQ(QString::fromUtf8(f.filePath), large);
    EXPECT_EQ(f.fileSize, 100);
    EXPECT_STREQ(f.deviceAddress, "127.0.0.1");
    EXPECT_EQ(m_indexed[0].fileSize, 100);

    // A device that is gone changes nothing.
    m_handle->OnMessage(RecordClosed(dev + 9, 1, 1, "large.dav"));
    EXPECT_EQ(m_indexed.size(), 2u);
}

TEST_F(RealPlayRepliesTest, SavedPicturesAreIndexedAndAFullDiskStartsTheRecycle)
{
    const int dev = AddDevice(true);
    // 4096 bytes are indexed as 4, by the same unit as recordings.
    const QString picture = MakeFile("p.jpg", 4096);
    PROCESS_MSG saved = PROCESS_MSG::Make(NOTICE_SNAPSHOT, MSG_KIND_NOTICE);
    saved.Set(MsgSnapshot::DeviceId, dev);
    saved.Set(MsgSnapshot::Channel, 2);
    saved.Set(MsgSnapshot::CaptureKind, 14);
    saved.Set(MsgSnapshot::Time, 5000);
    // Unlike a recording notice, this one carries the full path in a single text.
    saved.SetText(picture.toStdString());
    PROCESS_MSG failed = saved;
    // The file is there and all the fields are valid; only the result says that saving failed, and
    // that must be enough to skip the index.
    failed.result = -1;
    m_handle->OnMessage(failed);
    EXPECT_TRUE(m_indexed.empty());
    m_handle->OnMessage(saved);
    ASSERT_EQ(m_indexed.size(), 1u);
    EXPECT_EQ(m_indexed[0].picture, 1);
    // The capture kind is stored as the record type, and the picture flag set above tells the
    // entry from a video.
    EXPECT_EQ(m_indexed[0].recordType, 14);
    EXPECT_EQ(m_indexed[0].channel, 2);
    EXPECT_EQ(m_indexed[0].beginTime, 5000);
    // A picture has a single moment, so its time is used as both begin and end.
    EXPECT_EQ(m_indexed[0].endTime, 5000);
    EXPECT_EQ(m_indexed[0].fileSize, 4);
    EXPECT_EQ(QString::fromUtf8(m_indexed[0].filePath), picture);

    m_handle->OnMessage(PROCESS_MSG::Make(NOTICE_DISK_FULL, MSG_KIND_NOTICE));
    EXPECT_EQ(m_recycles, std::vector<bool>{false}) << "the recording disk is freed, not the picture disk";
}

}  // namespace
