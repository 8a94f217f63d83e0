#pragma once

#include "adapters/contract/QarnRecords.h"
#include "core/hub/AlarmRecords.h"
#include "core/hub/PlayWndState.h"
#include "core/hub/ProcessMsg.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <mutex>

class CPlayWndInfo;

// The user-interface side of live video: turns window operations into commands for the engine,
// keeps the live and alarm window records in step with what it asked for, and turns the
// replies and notices that come back into record changes and signals for the pages.
//
// Threads: commands come from the GUI thread, the reply pump and the tour runner's thread;
// OnResult and OnMessage run on the reply pump. Window records are changed only through their
// own locks, each change in one step (CPlayWndInfo::Update / ResetIf), so a thread never
// overwrites what another opened a moment before. The handle never touches a widget: it
// emits the signals below, which carry ids only (window numbers, device ids, channels) and
// which Qt queues to the receivers' (GUI) thread.
class CRealPlayHandle : public QObject {
    Q_OBJECT
public:
    // Hands a finished command to the engine. Without one, the handle sends through
    // CCommandBus (the main window's sender, once installed).
    using CommandSender = std::function<int(PROCESS_MSG& msg)>;

    // Word 48 of a 152 for an alarm cell: the alarm dialog's count of the cell's opens, handed
    // back with sig_AlarmWndClosed (the engine does not read it).
    static constexpr MsgWord<48> kAlarmCloseGeneration{};

    // Window kinds of sig_RefreshWnd.
    enum RefreshKind { REFRESH_LIVE = 0, REFRESH_ALARM = 1 };
    // Buttons of sig_SetWndBtnState (the video window library's Btn_type_EX numbers).
    enum WndButton { BTN_RECORD = 1, BTN_AUDIO = 3 };
    // Channel icons of sig_SetChannelImage.
    enum ChannelImage { IMAGE_PLAYING = 0, IMAGE_IDLE = 1 };

    static CRealPlayHandle* Instance();
    static void Release();
    ~CRealPlayHandle() override = default;

    CRealPlayHandle(const CRealPlayHandle&) = delete;
    CRealPlayHandle& operator=(const CRealPlayHandle&) = delete;

    void SetCommandSender(CommandSender sender);

    // ---- Commands -------------------------------------------------------------------------
    void LoginDevice(int deviceId);
    // Closes the device's video and logs it out when it is logged in; stops a talk with it.
    void LogoutDevice(int deviceId);

    // Opens live video of a device channel in live window `window` (0-35): a window that
    // plays is closed first, the record is filled and the open command goes out. With
    // `check`, a user's main-stream open of a device that streams SVAC or is not logged in
    // first asks the device (SVAC check) and sends the open when the answer comes back
    // (ResendParked). A tour open (source 3) never takes the place of a window that someone
    // else opened meanwhile: it then sends nothing. An operator's open (source 1) needs the
    // live-view right.
    void StartRealPlay(int deviceId, int channel, int stream, int window, int source, bool check);
    // Closes the channel in every live and alarm window that shows it (nothing is sent when
    // none does).
    void StopRealPlay(int deviceId, int channel);
    // Closes live window `window` when it shows live video (with its SVAC partner when it is
    // one of a pair) and resets its record; any other window is left alone.
    void StopWindow(int window);
    // StopWindow only while the window shows live video opened by `source` (checked and reset
    // in one step): the tour closes its own windows without touching one the operator took.
    void StopWindowOf(int window, int source);
    // Closes every live window that shows live video, stopping their local recordings.
    void StopAll();
    // Resets every live and alarm window of the device, whatever it shows, and closes the
    // device's video; with `logout` the device is logged out once that is done.
    void CloseDevice(int deviceId, bool logout);

    void StartTalk(int deviceId, int value);
    void StopTalk(int deviceId);
    void NotifyDeviceOffline(int deviceId);

    // Local recording of a live window's channel: Toggle starts or stops it by the channel's
    // manual-record flag (nothing unless the window shows live video).
    void ToggleLocalRecord(int window);
    void StartLocalRecord(int window);
    void StopLocalRecord(int window);
    void StopChannelRecord(int deviceId, int channel);

    // A snapshot of the window's channel; false when the window does not play or the file
    // name does not fit the command (the engine names the stored file itself).
    bool CapturePicture(int window, const QString& fileName, int pictureFormat);
    bool OpenSound(int window);
    // For the active live window; false (nothing sent) when it has no record or does not play.
    bool SetVideoColor(int brightness, int contrast, int saturation, int hue);
    bool QueryVideoColor(int window);
    bool SetVolume(int window, int volume);
    bool QueryVolume(int window);
    // Changes the SVAC display of a user's main-stream live window; pairs or splits windows
    // for the two-window display.
    void SetSVACShowType(int deviceId, int channel, int window, int showType);

    // Steers the camera of the active live window (code and stop flag of the PTZ panel, the
    // PTZ dialogs and the mouse zones). Needs the PTZ right; codes outside the table send
    // nothing.
    void PtzControl(int code, int stopFlag);

    // The reconnect tick of the live display: re-sends the open command for every live window
    // that waits for its device and whose device is logged in again. Returns the number of
    // windows that still wait (the display stops its timer at 0).
    int ReopenWaitingWindows();

    // Parked open commands waiting for the SVAC check's reply.
    int ParkCommand(const PROCESS_MSG& msg);
    int TakeParkedCommand(int parkId, PROCESS_MSG* out);
    // For the reply of an SVAC check: sends the open that waited for it.
    void ResendParked(const PROCESS_MSG& request);

    // ---- Replies and notices (reply pump) -------------------------------------------------
    // Replies to 152, 153, 154, 157, 158, 159, 202, 273, 352 and 353, with the kept request.
    int OnResult(const PROCESS_MSG& request, const PROCESS_MSG& reply);
    // NOTICE_DEVICE_STATE, _LIVE_RESULT, _ALARM_LINK, _VIDEO_CLOSED, _RECORD_FILE, _DISK_FULL and
    // _SNAPSHOT; -1 for a NOTICE_ALARM_LINK whose event is gone.
    int OnMessage(const PROCESS_MSG& notice);

    int OnDeviceState(const PROCESS_MSG& notice);
    int OnOpenVideoResult(const PROCESS_MSG& notice);
    int OnAlarmLinkPopup(const PROCESS_MSG& notice);
    int OnVideoClosed(const PROCESS_MSG& notice);
    int OnRecordFileClosed(const PROCESS_MSG& notice);
    int OnStorageLow(const PROCESS_MSG& notice);
    int OnPictureSaved(const PROCESS_MSG& notice);
    void OnSVACShowTypeResult(const PROCESS_MSG& request, const PROCESS_MSG& reply);

    // The clock of alarm windows' stays: monotonic seconds from CClock, never 0 (0 in a record
    // means the stay has not begun), so setting the system time neither ends nor stretches one.
    static int32_t AlarmStayClock();

    // The alarm video dialog takes the event of sig_AlarmLinkEvent here and owns it (with its
    // linkage policy) from then on; false when it was taken before or has been dropped.
    bool TakeAlarmLinkEvent(int eventId, ALARM_LINK_EVENT* out);

    // Where the handle indexes finished recordings and snapshots and asks for disk recycling
    // (the local-recording index by default; tests put a recorder in its place).
    struct StorageIndex {
        std::function<bool(const RECORD_FILE_INFO& file)> addFile;
        std::function<void(bool pictureDrive)> startRecycle;
    };
    void SetStorageIndex(StorageIndex index);

signals:
    // The channel's icon in the device tree: IMAGE_PLAYING or IMAGE_IDLE.
    void sig_SetChannelImage(int deviceId, int channel, int image);
    // The device's icon in the device tree (image 0 logged in); ipCamera: the device is one
    // channel, shown without channel items.
    void sig_SetDevImage(int deviceId, int image, bool ipCamera);
    // The device's channel items are (re)built under its tree item.
    void sig_CreateDevChannelItem(int deviceId, int channelCount);
    // Redraw live (REFRESH_LIVE) or alarm (REFRESH_ALARM) window `window` from its record.
    void sig_RefreshWnd(int window, int kind);
    // A button of live window `window` (BTN_RECORD, BTN_AUDIO) shows `state` (1 pressed).
    void sig_SetWndBtnState(int window, int button, int state);
    // The side panel shows live window `window`'s state again.
    void sig_FreshRtMonitor(int window);
    // The tool buttons follow live window `window`'s record (it is the active window).
    void sig_RefreshWndBtnStatus(int window);
    // Live window `window` shows `text` over its picture (empty: none).
    void sig_SetWndMessage(int window, const QString& text);
    // Windows wait for their device: the live display starts its reconnect timer, whose ticks
    // call ReopenWaitingWindows.
    void sig_StartReconnectTimer();
    // A device whose windows wait is logged in again: the live display reopens them now rather
    // than at its next tick, and counts its ticks from here.
    void sig_ReconnectNow();
    // The playback dialog's device list gains or loses the device (kind 0: device list).
    void sig_InsertDeviceToPlaybackDlg(int deviceId, int kind);
    void sig_DelDeviceFromPlaybackDlg(int deviceId, int kind);
    // The device's data changed (it logged in): pages that list it refresh it.
    void sig_UpdateDevice(int deviceId);
    // The device logged in (after the handle told the configuration handle).
    void sig_DeviceLogined(int deviceId);
    // The close of alarm window `window` was answered; `generation` is the one its request
    // carried, so the dialog can tell a late answer from one about the video it shows now.
    void sig_AlarmWndClosed(int window, int generation);
    // Show the alarm video dialog (the Alarm/PopDialog setting is on).
    void sig_ShowAlarmVideoDlg();
    // An alarm with a linkage started (state 1) or ended (0): the alarm video dialog takes the
    // event with TakeAlarmLinkEvent(eventId) when state is 1.
    void sig_AlarmLinkEvent(int eventId, int deviceId, int channel, int kind, int state);
    // Show the electronic map (the Alarm/PopEmap setting is on).
    void sig_ShowEmap();
    // The electronic map marks (state 1) or clears (0) the alarm of a device channel.
    void sig_PostEmapAlarm(int deviceId, int channel, int kind, int state);
    // The electronic map clears every alarm mark of the device.
    void sig_ClearEmapAlarms(int deviceId);
    // A tip for the operator (translated text).
    void sig_ShowTipMessage(const QString& text);

private:
    CRealPlayHandle() = default;

    int Send(PROCESS_MSG& msg);
    // Fills the record(s) and sends the open command; a tour open claims only an idle window.
    void OpenNow(int deviceId, int channel, int stream, int window, int source, bool withSvacPair);
    // StopWindow for a live window whose state also satisfies `pred`, checked and reset in
    // one step.
    void StopWindowIf(int window, const std::function<bool(const PLAY_WND_STATE&)>& pred, bool stopRecord = false);
    // 157 or 158 for a live window that shows live video.
    void SendLocalRecord(int command, int window);
    bool SendChannelNotice(int command, int window, int level = -1);
    // The live window a 157/158 reply is about: the one the request named, else the first
    // live window showing the request's channel.
    CPlayWndInfo* RecordWindowOf(const PROCESS_MSG& request);
    void IndexFile(const RECORD_FILE_INFO& file);
    // An operation (kind 10) or alarm line for the notice list and the log.
    static void PushLogLine(int deviceId, int channel, int lineKind, const QString& text);

    std::mutex m_senderMutex;
    CommandSender m_sender;

    std::mutex m_parkMutex;
    std::map<int, PROCESS_MSG> m_parked;
    std::atomic<int> m_parkCounter{0};

    std::mutex m_eventMutex;
    std::deque<ALARM_LINK_EVENT> m_events;  // taken from the hub, waiting for the dialog

    std::mutex m_indexMutex;
    StorageIndex m_index;
};
