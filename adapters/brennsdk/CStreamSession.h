// One live, playback or download stream of the adapter: feeds the vendor's raw blocks to a
// Lirapex reader, frames what comes out with FRAME_HEADER and hands it to the engine's data
// callback or writes it to the download file, reporting progress. When the vendor reports all
// of a download's bytes delivered, every frame is already written: the file is flushed and the
// end (-1) reported, so the engine can close a whole file at once. A file-writing session runs a
// watchdog that reports the download as failed (-3) when no data came for 30 seconds.
//
// Threads: InputData and SetTotal run on the stream's vendor data thread, one call at a time;
// the watchdog on its own CMyThread; the rest on the caller's thread. Counters shared with the
// watchdog are atomics. Times are read from CClock, so tests drive the watchdog with a manual
// clock.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "adapters/contract/QarnCallbacks.h"
#include "core/thread/CMyThread.h"
#include "platform/lirapex/lirapex.h"

class CStreamSession {
public:
    // Progress positions: the contract's -1 (data ended, the file is whole on disk), and
    // failures beyond it: -2 the disk is full, -3 the device stopped sending.
    static constexpr int32_t kProgressEnded = -1;
    static constexpr int32_t kProgressDiskFull = -2;
    static constexpr int32_t kProgressStalled = -3;
    // Seconds between watchdog checks, and of silence before a download counts as stalled.
    static constexpr uint32_t kWatchdogCheckSeconds = 15;
    static constexpr uint32_t kStallSeconds = 30;
    static constexpr int kFlushEveryFrames = 40;

    CStreamSession();
    ~CStreamSession();
    CStreamSession(const CStreamSession&) = delete;
    CStreamSession& operator=(const CStreamSession&) = delete;

    // Live streams give a RealDataCallback, playbacks a DataCallback, downloads neither.
    void SetCallbacks(RealDataCallback real, PosCallback progress, void* user);
    void SetCallbacks(DataCallback data, PosCallback progress, void* user);
    // The vendor handle, for the watchdog's report.
    void SetHandle(int32_t handle) { m_handle = handle; }

    void InputData(int32_t handle, int32_t dataType, const uint8_t* buffer, int32_t size);
    // The vendor's progress: the total it announces, and with done at the total the end of
    // the data (reported once for a download).
    void SetTotal(int32_t handle, int32_t total, int32_t done);

    // Creates the download file empty and starts writing and the watchdog. False (nothing
    // started) when the file cannot be created.
    bool StartFile(const char* path);
    void StopFile();
    void EnableWatchdog(bool on);
    static int WatchdogLoop(void* session);

    uint32_t Total() const { return m_total.load(); }
    uint32_t Done() const { return m_done.load(); }
    int FramesWritten() const { return m_framesWritten; }
    bool Writing() const { return m_writing; }
    bool Stalled() const { return m_stalled.load(); }

private:
    bool HasConsumer() const { return m_real != nullptr || m_data != nullptr || m_writing; }
    void WriteFrame(int32_t handle, const uint8_t* header, int headerLength, const uint8_t* payload,
                    uint32_t length);
    void CloseFile();
    void Watch();

    LIRAPEX_HANDLE m_reader = nullptr;
    RealDataCallback m_real = nullptr;
    DataCallback m_data = nullptr;
    PosCallback m_progress = nullptr;
    void* m_user = nullptr;
    char m_filePath[256] = {};
    int m_framesWritten = 0;
    bool m_writing = false;
    std::FILE* m_file = nullptr;
    std::atomic<bool> m_watchdogRunning{false};
    std::unique_ptr<CMyThread> m_watchdog;
    std::atomic<uint32_t> m_lastDataTime{0};
    uint32_t m_checkTime = 0;  // watchdog thread only
    std::atomic<uint32_t> m_total{0};
    std::atomic<uint32_t> m_done{0};
    uint32_t m_received = 0;  // data thread only
    std::atomic<bool> m_stalled{false};
    std::atomic<bool> m_ended{false};  // the end was reported: no stall can follow
    std::atomic<int32_t> m_handle{0};
};
