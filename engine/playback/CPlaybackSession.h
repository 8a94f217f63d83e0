#pragma once

#include "adapters/contract/QarnCallbacks.h"
#include "core/store/CDataManager.h"
#include "core/task/TaskRecords.h"
#include "engine/playback/PlaybackTypes.h"

#include <QFile>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

class CMyThread;
class IDeviceSdk;
class IPlaybackChannel;
class IPlaybackListener;

// One running playback or download of a device channel: starts the adapter's stream, feeds a
// playback into the decode channel of its window (port 64 + window) or a download into its
// target file, and watches the position on a thread of its own (position notices once a
// second, the end of a playback whose picture stands still near its end, the stall watchdog of
// a download, and the end of a playback whose device has sent all and whose window has shown it).
//
// Threads: started, paused and stopped on the playback module's thread; the adapter calls
// OnPosition and OnData on its own threads; the position loop runs on the session's thread.
// Fields the other threads read are atomics, the target file has its own mutex. A session is
// deleted only after its adapter stream has been stopped and its position thread has ended.
class CPlaybackSession {
public:
    explicit CPlaybackSession(IPlaybackListener* listener);
    // Stops the position thread and the stream.
    ~CPlaybackSession();
    CPlaybackSession(const CPlaybackSession&) = delete;
    CPlaybackSession& operator=(const CPlaybackSession&) = delete;

    // Names the download's target file (closing one that is open) and, unless `doNotOpen`, opens
    // it for writing from its start. 0, or -9 when it cannot be opened.
    int OpenTargetFile(const QString& path, bool doNotOpen);
    void SetOpenAfterStop(bool on) { m_openAfterStop = on; }

    // Each returns the adapter's handle, 0 when nothing started.
    int32_t StartByFile(bool download, const FILE_PLAY_TASK& task, bool byTimeInFile, int positionPerMille);
    int32_t StartByTime(bool download, const TIME_PLAY_TASK& task, int positionPerMille);
    // Stops the stream (a download also closes its file) and resets the session; it stays
    // usable for the next start.
    bool Stop();
    // Toggles pause. True when the adapter (and, for a playback, the decode channel) took it.
    bool Pause();
    // Stop, then start again at a position: false when nothing runs or `flag` is 0.
    bool RestartByFile(int positionPerMille, const FILE_PLAY_TASK& task, int flag);
    bool RestartByTime(int positionPerMille, const TIME_PLAY_TASK& task, int flag);
    // One speed step: 1 faster, 0 slower.
    bool Speed(int direction);
    // Applies the stored SVAC settings of `windowIndex` to the playing channel: -1 when no
    // stream runs in the channel.
    int ApplySvac(int windowIndex, int32_t windowHandle, int32_t partnerHandle);

    int32_t Kind() const { return m_kind.load(); }
    int32_t TaskId() const { return m_taskId.load(); }
    int32_t Handle() const { return m_handle.load(); }
    int32_t DeviceId() const { return m_deviceId.load(); }
    int32_t Channel() const { return m_channel.load(); }
    int32_t Window() const { return m_window.load(); }
    bool IsDownload() const { return m_download.load(); }
    bool IsPaused() const { return m_paused.load(); }
    bool IsStalled() const { return m_stalled.load(); }
    QString TargetFileName() const;

    // The adapter's callbacks; user is the session.
    static void PosCallback(int32_t handle, int32_t total, int32_t done, void* user);
    static int32_t DataCallback(int32_t handle, int32_t dataType, char* data, int32_t length, void* user);

    // Position in per mille of the picture being shown; false when none is known.
    bool GetPosition(int* perMille) const;

private:
    void OnPosition(int32_t total, int32_t done);
    int32_t OnData(const char* data, int32_t length);
    // Lets a reader waiting in OnData go (true) or makes it wait again (false).
    void ReleaseFlow(bool released);
    // Turns a position that has stood still above 900 for over 30 s into 10000, once.
    void CheckEnd(int* position, int64_t nowMs);
    // The device said its data has ended and the window has shown all of it.
    bool PlayedOut() const;
    static int PositionLoop(void* user);
    void PositionPass(int64_t now, bool* reported);
    // The fields every start sets; null (and nothing but the download flag set) when the device
    // is not in the store.
    CDataManager::DevicePtr BeginStart(bool download, int32_t kind, int deviceId, int channel, int taskId);
    // Keeps a started stream's handle and starts its position thread; a failed start (0) resets.
    int32_t Started(int32_t handle);
    void StartPositionThread();
    void StopPositionThread();

    IDeviceSdk* Adapter() const;
    IPlaybackChannel* DecodeChannel() const;
    // Opens the window's decode channel for the stream: null when that fails (nothing kept).
    IPlaybackChannel* OpenChannel(int window, int32_t windowHandle, int32_t partnerHandle, int factory);
    void ApplySvacTo(IPlaybackChannel* channel, int windowIndex, bool hasPartner);
    void CloseChannel(IPlaybackChannel* channel);
    void Reset();

    IPlaybackListener* const m_listener;

    std::atomic<int32_t> m_kind{0};
    std::atomic<int32_t> m_taskId{0};
    std::atomic<int32_t> m_handle{0};
    std::atomic<bool> m_download{false};
    std::atomic<bool> m_downloadByRecordFile{false};
    std::atomic<int32_t> m_deviceId{0};
    std::atomic<int32_t> m_channel{0};
    std::atomic<int32_t> m_window{-1};
    std::atomic<bool> m_paused{false};

    mutable std::mutex m_fileMutex;
    QFile m_targetFile;

    std::atomic<int32_t> m_total{0};
    std::atomic<int32_t> m_done{0};
    std::atomic<int32_t> m_lastReported{-1};  // last per mille a download reported
    std::atomic<int32_t> m_factory{2};
    std::atomic<bool> m_byTimeInFile{false};
    std::atomic<bool> m_stalled{false};

    std::unique_ptr<CMyThread> m_positionThread;
    std::atomic<bool> m_stopThread{false};
    std::atomic<int64_t> m_lastReportMs{0};
    std::atomic<int64_t> m_spanStart{0};
    std::atomic<int64_t> m_spanEnd{0};
    std::atomic<int64_t> m_lastProgressMs{0};
    std::atomic<bool> m_progressArmed{false};  // the watchdog waits for the next progress
    std::atomic<int32_t> m_endCheckPosition{0};
    std::atomic<int64_t> m_endCheckMs{0};
    std::atomic<bool> m_endDeclared{false};
    std::atomic<bool> m_streamEnded{false};  // the adapter reported the end of a playback's data
    std::atomic<bool> m_openAfterStop{false};
    // Flow control: OnData waits while the window's port is full, until Stop lets it go.
    std::mutex m_flowMutex;
    std::condition_variable m_flowChanged;
    bool m_flowReleased = false;  // guarded by m_flowMutex
};
