#pragma once

#include "core/hub/ProcessMsg.h"
#include "core/task/TaskRecords.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <array>
#include <map>
#include <mutex>
#include <vector>

class CPlayWndInfo;
class ILocalPlayChannel;

// What a download shows in the download list.
enum DOWNLOAD_STATE : int32_t {
    DOWNLOAD_STATE_WAITING = 0,
    DOWNLOAD_STATE_RUNNING = 1,
    DOWNLOAD_STATE_STOPPED = 2,
    DOWNLOAD_STATE_DONE = 3,
    DOWNLOAD_STATE_FAILED = 4,
};

// The user-interface side of playback in the four playback windows: network playback of a
// device's recordings by file and by time, downloads, pause, seek, speed and the SVAC display
// (CMD_PB_START to CMD_PB_SVAC_PARAM), and local recording files played by the handle itself on the decode
// channel of each playback window (port 64 + window), with snapshots and clips of what a
// window shows.
//
// Jobs live in CTaskParamManager under task ids taken from the hub's request counter; the
// playback window records live in the hub.
//
// Threads: pages call the handle on the GUI thread and the replies arrive on the reply pump
// (OnResult); one mutex of the handle keeps the two from interleaving their changes of a
// window. The play library reports the end of a local file on its own thread; the handle only
// posts that report to its own (GUI) thread, where the next file is opened. The playback
// dialog hears back through the signals, which carry window numbers and task ids only.
class CPlayBackHandle : public QObject {
    Q_OBJECT
public:
    static constexpr int kWindows = 4;
    static constexpr int kNormalSpeed = 1024;
    static constexpr int kFastest = 8192;
    static constexpr int kSlowest = 128;
    // How long a local file waits for the engine to end the device playback before it on its
    // window's decode channel. The engine answers such a stop at once unless a device call holds
    // its playback module; past this bound the file is given up and the operator told, well before
    // the reply pump gives the stop itself up.
    static constexpr int64_t kStopWaitMs = 15000;
    // How often the waiting files are looked at (real time).
    static constexpr int kStopWaitCheckMs = 250;

    // Created on first use, on the GUI thread.
    static CPlayBackHandle* Instance();
    static void Release();
    ~CPlayBackHandle() override;
    CPlayBackHandle(const CPlayBackHandle&) = delete;
    CPlayBackHandle& operator=(const CPlayBackHandle&) = delete;

    // ---- Network playback and downloads ------------------------------------------------------
    // Plays the job's current file in its window (and second window); the job gets a new task
    // id. True.
    bool StartPlayByFile(FILE_PLAY_TASK* job);
    // False (nothing sent) when the target name is empty, not absolute or does not fit the
    // command's text area.
    bool StartDownloadByFile(FILE_PLAY_TASK* job, const QString& fileName);
    // False when no job has the id or the job's window now plays another job.
    bool StopPlayByFile(int taskId, bool final, int nextFile, int followTaskId, int followFlag);
    bool StopDownloadByFile(int taskId);
    // Plays each job by time in its window. Every window the jobs take, and every window that
    // plays one of their channels from a device, is stopped before the first job starts.
    void StartMultiPlay(std::vector<TIME_PLAY_TASK>& jobs);
    // False when the window has no record.
    bool StartPlayByTime(TIME_PLAY_TASK* job, bool flag);
    bool StartDownloadByTime(TIME_PLAY_TASK* job, const QString& fileName);
    bool StopPlayByTime(int taskId, int followTaskId, int followFlag);
    bool StopDownloadByTime(int taskId);
    // A download that failed on its way (stalled, or its file could not be written): its engine
    // session is stopped and, once the stop is answered, its job dropped and its half-written
    // file removed. Nothing when the handle started no such download or already failed it.
    void FailDownload(int taskId, int kind);

    // ---- Window operations --------------------------------------------------------------------
    bool Pause(int window);
    bool Seek(int window, int perMille);
    bool Fast(int window);
    bool Slow(int window);
    void StopWindow(int window);
    void StopAll();
    // True while a window still plays a span of the last multi play: it ends with its
    // playbacks (stopped, played out or failed to start), not only through StopAll.
    bool IsMultiPlay() const;
    // The playback window (0-3) that plays the device channel from the device, leaving out the
    // windows whose playback a start into `window` (and `partner`) would stop first; -1 when
    // none. The engine runs one session per device channel and refuses a second one.
    int WindowPlayingChannel(int deviceId, int channel, int window, int partner) const;
    // True while a download that this handle started of the device channel has not been told to
    // stop: the engine holds the channel for it and refuses a playback of it meanwhile.
    bool DownloadHoldsChannel(int deviceId, int channel) const;

    // ---- Local files --------------------------------------------------------------------------
    // Plays the job's current file on the window's decode channel. A new job gets a task id
    // and is stored; false when the window has no record or the channel refuses the file.
    // While the engine has yet to answer a stop of a device playback that decodes on that
    // channel (the window's own, stopped here, or one stopped just before), the file waits for
    // the answer and opens then (true now, the window idle meanwhile); whatever else the
    // window is given first takes its place. A file still waiting after kStopWaitMs is given up,
    // said in words, the window left idle.
    bool OpenLocalFile(FILE_PLAY_TASK job, bool newJob);
    // The window's current picture into `fileName` (UTF-8); false when it does not fit 255
    // bytes in the local code page, the window has no record or no channel.
    bool Capture(int window, const QString& fileName, int format);
    bool ClipRecord(int window, const QString& fileName, int format, bool start);
    void SetSVACShowType(int window, int showType);

    // ---- Replies (reply pump) -----------------------------------------------------------------
    int OnResult(const PROCESS_MSG& request, const PROCESS_MSG& reply);
    int OnMessage(const PROCESS_MSG& notice);
    void OnStartResult(const PROCESS_MSG& request, const PROCESS_MSG& reply);
    void OnStopResult(const PROCESS_MSG& request, const PROCESS_MSG& reply);

    // The end of a local file, on the GUI thread: ignored unless the window still plays file
    // `fileIndex` of job `taskId`.
    void OnLocalFileEnd(int port, int taskId, int fileIndex);
    // The play library's callback: posts the end to the handle's thread and returns.
    static void FileEndCallback(int32_t port, void* user);

    // The speed step of a new speed: direction 1 at or above normal speed, level 0 (normal) to
    // 3. Command 407 carries the level; its direction word is the way of the step itself.
    static void SpeedLevel(int speed, int* direction, int* level);

signals:
    void sig_ResetWndBtnStatus(int window);
    void sig_DownloadStatus(int taskId, int state, const QString& text);
    // The answer to a download's stop (pump thread): `result` 0 when its session is gone and its
    // file closed, any other value when the engine could not close it (the file is not whole).
    void sig_DownloadClosed(int taskId, int result);
    void sig_WindowMessage(int window, const QString& text);
    // A window began to play (the device confirmed the start, or a local file opened) at the
    // speed it now records; a stop clears the window's speed, so each start shows it anew.
    void sig_SpeedInfo(int window, int speed);
    // A play that never started (the engine refused it, or the local file could not be opened),
    // in words for the operator; the window is idle again and its buttons reset.
    void sig_PlayRefused(int window, const QString& text);

private:
    bool ChangeSpeed(int window, bool faster);
    CPlayBackHandle();

    struct DownloadTarget {
        QString path;
        bool existedBefore = false;
        bool failed = false;  // the stop was sent because the download failed
        int deviceId = 0;
        int channel = 0;
        bool stopping = false;  // its stop went out
    };
    struct FileEndToken {
        int taskId = 0;
        int fileIndex = -1;
    };

    static CPlayWndInfo* Record(int window);
    static ILocalPlayChannel* ChannelOfPair(int window);
    static bool SendCommand(PROCESS_MSG& msg);
    static void ApplyLocalSvac(int window, ILocalPlayChannel* channel, bool single);

    bool StopPlayByFileLocked(int taskId, bool final, int nextFile, int followTaskId, int followFlag);
    bool StopPlayByTimeLocked(int taskId, int followTaskId, int followFlag);
    void StopWindowLocked(int window, int keepTaskId);
    bool OpenLocalFileLocked(FILE_PLAY_TASK job, bool newJob);
    void CountStopSent(int window);
    void OnPortStopAnswered(int window);
    void OpenWaitingFile(int window, int taskId);
    void DropWaitingFile(int window, int keepTaskId);
    void GiveUpLateWaitingFiles();
    bool StartDownload(int kind, int taskId, int deviceId, int channel, const QString& fileName);
    void MarkDownloadStopping(int taskId);
    void ResetPair(int window);
    void RefuseLocalFile(const FILE_PLAY_TASK& job, const QString& path);
    void DropDownloadFile(int taskId, bool failed);

    mutable std::recursive_mutex m_mutex;
    bool m_multiPlay = false;
    std::vector<int> m_multiTasks;  // task ids of the last multi play's spans
    std::map<int, DownloadTarget> m_downloads;  // task id -> target this handle asked for
    std::array<FileEndToken, kWindows> m_fileEnd{};
    // Per decode channel of a playback window: device playback stops on it that the engine has
    // not answered yet (its stream stays open until then), and the local job whose file waits
    // for them to end.
    struct WaitingFile {
        int taskId = 0;
        int partnerWindow = -1;
        int64_t deadlineMs = 0;  // on CClock's steady time
    };
    std::array<int, kWindows> m_stopsInFlight{};
    std::array<WaitingFile, kWindows> m_waitingFile{};
    QTimer m_waitCheck;  // runs while a file waits
};
