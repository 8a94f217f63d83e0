#pragma once

#include "core/thread/CMyThread.h"
#include "engine/router/CProcessBase.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

class CRealPlaySession;

// The live-video module (module 1): opens live video in windows (160), closes windows, channels
// and devices (152-154, 170), records channels locally (157, 158), takes snapshots (162), and
// passes sound, colour, volume, rectangles and SVAC parameters to the channel's session. One
// session per device channel ("<device>:<channel>"), however many windows show it. A device
// that is not logged in is logged in through the login module first: the command is parked and
// run again when the login's reply comes back.
//
// Threads:
// - every command runs on the module's thread;
// - the recording watch (from the first started recording) checks the disk and rotates the
//   recording files every 5 s of the process clock;
// - adapters' stream threads feed the sessions (CRealPlaySession::OnRealData).
// The session mutex guards the map and every session in it; the module thread holds it while a
// handler works on sessions, the watch for each of its passes. It is not recursive, and it is
// never held while waiting for another module: notices are only queued to the router.
class CRealPlayMdl : public CProcessBase {
    Q_OBJECT
public:
    // Reports the free space in MiB of the file system holding `path`; false when it cannot be
    // read. The default asks the file system.
    using DiskSpaceProbe = std::function<bool(const QString& path, unsigned* freeMb)>;

    explicit CRealPlayMdl(CProcessBase* router);
    // Stops the watch and the module thread, then closes every session.
    ~CRealPlayMdl() override;

    // Tests replace the disk probe; null restores the file system's answer. Any thread.
    void SetDiskSpaceProbe(DiskSpaceProbe probe);

    // Introspection for tests and diagnostics (take the session mutex).
    size_t SessionCount() const;
    bool HasOpenSession(int device, int channel) const;
    int SessionPort(int device, int channel) const;
    // Stream bytes the channel's session has received; 0 without a session.
    uint64_t SessionReceivedBytes(int device, int channel) const;
    bool SessionRecording(int device, int channel) const;
    bool IsWatchRunning() const { return m_watchRunning.load(); }
    // Passes the recording watch has finished since the module was created.
    int WatchPasses() const { return m_watchPasses.load(); }

    // The path of a snapshot of the channel and the time in its name; empty without a device
    // record or when the name would leave the picture folder.
    QString BuildPictureFileName(int device, int channel, int captureKind, uint32_t* time) const;

protected:
    int OnRequest(const MODULE_MSG& msg) override;
    int OnNotify(const MODULE_MSG& msg) override;
    int OnReply(const MODULE_MSG& reply, const MODULE_MSG& request) override;

private:
    using SessionMap = std::map<QByteArray, std::unique_ptr<CRealPlaySession>>;

    // Requests.
    int CloseWindow(const MODULE_MSG& msg);
    int CloseChannel(const MODULE_MSG& msg);
    int CloseDevice(const MODULE_MSG& msg);
    int StartLocalRecord(const MODULE_MSG& msg);
    int StopLocalRecord(const MODULE_MSG& msg);
    int SetSvacLive(const MODULE_MSG& msg);
    // Notices.
    void OpenVideo(const MODULE_MSG& msg);
    void Capture(const MODULE_MSG& msg);
    void PlaySound(const MODULE_MSG& msg);
    void SetColor(const MODULE_MSG& msg);
    void GetColor(const MODULE_MSG& msg);
    void SetVolume(const MODULE_MSG& msg);
    void GetVolume(const MODULE_MSG& msg);
    void DrawRect(const MODULE_MSG& msg, bool zoom);
    void OnDeviceGone(const MODULE_MSG& msg);
    void OnLoginReply(const MODULE_MSG& reply, const MODULE_MSG& parked);

    // Parks `msg` and asks the login module to log its device in.
    void ParkForLogin(const MODULE_MSG& msg);
    // Closes every open session of the device (154, 170); with resetStatus the channels'
    // statuses become {0, 0, 0}.
    void CloseDeviceSessions(int device, bool resetStatus);
    // Stops the session's recording and reports the closed file (NOTICE_RECORD_FILE).
    void StopRecordWithNotice(CRealPlaySession& session, int reason);
    // The session is about to close: a running recording ends with NOTICE_RECORD_FILE and the channel's
    // manual-record flag is cleared, so no recording is left open behind a closed stream.
    void EndRecordingBeforeClose(CRealPlaySession& session);
    CRealPlaySession* FindSessionLocked(int device, int channel) const;
    // Snapshot of an open session into the picture folder, then NOTICE_SNAPSHOT.
    void SnapshotLocked(CRealPlaySession* session, int device, int channel, int captureKind, int pictureType);

    void NotifyDeviceState(int device);
    void NotifyOpenResult(const MODULE_MSG& open, int result);
    void NotifyRecordClosed(const CRealPlaySession& session, int reason);
    void NotifyDiskFull();
    void NotifyVolume(int device, int channel, int level);
    void NotifyCaptureResult(int result, int device, int channel, int captureKind, uint32_t time, const QString& path);
    void NotifyColor(int device, int channel, int brightness, int contrast, int saturation, int hue);
    void NotifyLogLine(const QString& text);
    void SendToUi(MODULE_MSG& notice);

    // Recording watch.
    void StartWatch();
    static int WatchThread(void* user);
    void RecordWatchLoop();
    // True when the recording disk counts as full.
    bool CheckDiskSpace();
    void StopAllRecords();
    void RotateRecords();

    mutable std::mutex m_sessionMutex;
    SessionMap m_sessions;

    CMyThread m_watch;
    std::atomic<bool> m_watchStop{false};
    std::atomic<bool> m_watchRunning{false};
    std::atomic<int> m_watchPasses{0};

    mutable std::mutex m_probeMutex;
    DiskSpaceProbe m_diskProbe;
};
