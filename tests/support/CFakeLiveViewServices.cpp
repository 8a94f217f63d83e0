/*
 * Turns notices and direct calls into entries of one call list and, where the engine expects a
 * follow-up, into commands sent through the shell. After Attach the notice handlers run on
 * whichever thread pumps the shell, while tests read the list from their own, so a mutex guards
 * it.
 */
#include "CFakeLiveViewServices.h"

void CFakeLiveViewServices::Attach()
{
    // The handler holds a bare pointer to this object, which must therefore exist for as long as
    // the shell dispatches notices. Other notice types are ignored.
    m_shell.SetNoticeHandler([this](const PROCESS_MSG& notice) {
        if (notice.type == NOTICE_DEVICE_STATE)
            OnDeviceState(notice);
        else if (notice.type == NOTICE_ALARM)
            OnAlarm(notice);
    });
}

void CFakeLiveViewServices::Record(const std::string& what, int device, int value)
{
    // Held for the append only, never while a command is sent.
    std::lock_guard lock(m_mutex);
    m_calls.push_back({what, device, value});
}

void CFakeLiveViewServices::OnDeviceState(const PROCESS_MSG& notice)
{
    const int device = notice.Get(MsgDeviceState::DeviceId);
    const int oldHandle = notice.Get(MsgDeviceState::OldLoginHandle);
    // No old handle means there is no lost login to clean up, so the notice counts as a login.
    // With an old handle of 7, the code below records Sent204 with value 7 and sends both
    // commands.
    if (oldHandle == 0) {
        Record("RefreshTree", device, 0);
        return;
    }
    // Both commands are of notice kind, so the shell does not keep them as requests waiting for a
    // reply.
    PROCESS_MSG cleanUp = PROCESS_MSG::Make(CMD_LOGOUT_DEVICE, MSG_KIND_NOTICE);
    cleanUp.Set(MsgLogin::DeviceId, device);
    cleanUp.Set(MsgLogin::OldLoginHandle, oldHandle);
    PROCESS_MSG offline = PROCESS_MSG::Make(CMD_DEVICE_OFFLINE, MSG_KIND_NOTICE);
    offline.Set(MsgDeviceOffline::DeviceId, device);
    // Recorded before sending: a test that sees the commands' effects must also see the records.
    Record("Sent204", device, oldHandle);
    Record("Sent101", device, 0);
    Record("WindowsWaiting", device, 0);
    Record("DisconnectLine", device, 0);
    m_shell.SendCommand(cleanUp);
    m_shell.SendCommand(offline);
}

void CFakeLiveViewServices::OnAlarm(const PROCESS_MSG& notice)
{
    Record(notice.Get(MsgAlarm::Start) ? "AlarmStart" : "AlarmEnd", notice.Get(MsgAlarm::DeviceId),
           notice.Get(MsgAlarm::Channel));
}

void CFakeLiveViewServices::NotifyDeviceOffline(int device)
{
    PROCESS_MSG m = PROCESS_MSG::Make(CMD_DEVICE_OFFLINE, MSG_KIND_NOTICE);
    m.Set(MsgDeviceOffline::DeviceId, device);
    Record("Sent101", device, 0);
    m_shell.SendCommand(m);
}

void CFakeLiveViewServices::StartRealPlay(int device, int channel, int, int window, int source, bool)
{
    // One call leaves two entries. In the second, the device field holds the window number and the
    // value field the source.
    Record("StartRealPlay", device, channel);
    Record("Window", window, source);
}

void CFakeLiveViewServices::StopWindow(int window) { Record("StopWindow", 0, window); }

void CFakeLiveViewServices::SetVideoColor(int device, int channel, int brightness, int contrast, int saturation,
                                          int hue)
{
    PROCESS_MSG m = PROCESS_MSG::Make(CMD_LIVE_SET_COLOR, MSG_KIND_NOTICE);
    m.Set(MsgLiveSetColor::DeviceId, device);
    m.Set(MsgLiveSetColor::Channel, channel);
    m.Set(MsgLiveSetColor::Brightness, brightness);
    m.Set(MsgLiveSetColor::Contrast, contrast);
    m.Set(MsgLiveSetColor::Saturation, saturation);
    m.Set(MsgLiveSetColor::Hue, hue);
    // The record has room for device and channel only; the four colour values travel just in the
    // command.
    Record("SetVideoColor", device, channel);
    m_shell.SendCommand(m);
}

void CFakeLiveViewServices::StartTalk(int device, int value)
{
    // Sent as a request, so the shell keeps it and can match the engine's reply to it.
    PROCESS_MSG m = PROCESS_MSG::Make(CMD_TALK_START, MSG_KIND_REQUEST);
    m.Set(MsgTalk::DeviceId, device);
    m.Set(MsgTalk::TalkType, value);
    Record("StartTalk", device, value);
    m_shell.SendCommand(m);
}

std::vector<CFakeLiveViewServices::Call> CFakeLiveViewServices::Calls() const
{
    // Returns a copy, so the caller can walk it while new calls are being recorded.
    std::lock_guard lock(m_mutex);
    return m_calls;
}

int CFakeLiveViewServices::Count(const std::string& what) const
{
    std::lock_guard lock(m_mutex);
    int n = 0;
    for (const Call& c : m_calls)
        n += c.what == what;
    return n;
}
