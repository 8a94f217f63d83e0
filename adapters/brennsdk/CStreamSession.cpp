/*
 * Blocks enter through InputData, which feeds the reader and takes out every frame that is ready,
 * while SetTotal supplies the total and detects the end. The watchdog looks only at the time of
 * the last block and at two flags: m_ended silences it for good, and m_stalled until data comes
 * again. Callbacks are set before the stream starts, because they are read without a lock.
 * StopFile may run only once the vendor delivers no more, since it closes the file the data thread
 * writes to.
 */
#include "adapters/brennsdk/CStreamSession.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "adapters/brennsdk/FrameHeader.h"
#include "core/util/CClock.h"

namespace {

uint32_t NowSeconds()
{
    return static_cast<uint32_t>(CClock::Current().UtcSeconds());
}

}  // namespace

CStreamSession::CStreamSession()
    : m_reader(Lirapex_Create(0, 0)), m_watchdog(std::make_unique<CMyThread>())
{
}

CStreamSession::~CStreamSession()
{
    // Waits for the watchdog thread, which still uses the members, before any of them goes away.
    StopFile();
    if (m_reader != nullptr) {
        Lirapex_Destroy(m_reader);
    }
    m_watchdog.reset();
}

void CStreamSession::SetCallbacks(RealDataCallback real, PosCallback progress, void* user)
{
    m_real = real;
    m_data = nullptr;
    m_progress = progress;
    m_user = user;
}

void CStreamSession::SetCallbacks(DataCallback data, PosCallback progress, void* user)
{
    m_real = nullptr;
    m_data = data;
    m_progress = progress;
    m_user = user;
}

void CStreamSession::InputData(int32_t handle, int32_t dataType, const uint8_t* buffer, int32_t size)
{
    if (buffer == nullptr || size <= 0) {
        return;
    }
    const int32_t accepted = Lirapex_InputData(m_reader, buffer, size);
    // The byte count is capped at this total: with 1000 announced and 900 received, a block of 200
    // gives 1000, not 1100. Until a total is known the count stays 0. The sum is made in 64 bits
    // so that it cannot wrap before the cap.
    const uint64_t total = m_total.load();
    // Counted apart from done, so that a stalled mark does not spoil the count once data flows
    // again.
    m_received = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{m_received} + static_cast<uint32_t>(size), total));
    m_done = m_received;
    m_stalled = false;
    m_lastDataTime = NowSeconds();
    // A non-zero result ends the call without taking frames, but the block has already counted as
    // a sign of life for the watchdog.
    if (accepted != 0) {
        return;
    }
    uint8_t header[brenn::kMaxFrameHeaderSize];
    // One block can complete several frames or none. The consumer is tested again each time
    // because WriteFrame stops writing when the disk is full, which leaves a download without one.
    while (HasConsumer()) {
        const READER_FRAME_INFO* frame = Lirapex_GetNextFrame(m_reader);
        if (frame == nullptr) {
            break;
        }
        const int headerLength = brenn::BuildFrameHeader(*frame, header);
        if (headerLength == 0 || frame->payload == nullptr) {
            continue;
        }
        const auto length = static_cast<uint32_t>(frame->length);
        // The engine's callbacks take non-const pointers but only read; the frame is the
        // reader's until its next call.
        auto* payload = const_cast<uint8_t*>(frame->payload);
        if (m_real != nullptr) {
            m_real(handle, dataType, reinterpret_cast<char*>(header), headerLength, m_user);
            m_real(handle, dataType, reinterpret_cast<char*>(payload), frame->length, m_user);
        } else if (m_data != nullptr) {
            m_data(handle, dataType, reinterpret_cast<char*>(header), headerLength, m_user);
            m_data(handle, dataType, reinterpret_cast<char*>(payload), frame->length, m_user);
        }
        if (m_writing && m_file != nullptr) {
            WriteFrame(handle, header, headerLength, payload, length);
        }
    }
}

void CStreamSession::WriteFrame(int32_t handle, const uint8_t* header, int headerLength,
                                const uint8_t* payload, uint32_t length)
{
    bool written = std::fwrite(header, 1, static_cast<size_t>(headerLength), m_file) ==
                   static_cast<size_t>(headerLength);
    // The payload is tried only after a complete header, and an empty payload counts as written.
    written = written && (length == 0 || std::fwrite(payload, 1, length, m_file) == length);
    const bool diskFull = !written && (errno == ENOSPC || errno == EDQUOT);
    if (diskFull && m_progress != nullptr) {
        m_progress(handle, static_cast<int32_t>(m_total.load()), kProgressDiskFull, m_user);
    }
    ++m_framesWritten;
    if (m_framesWritten % kFlushEveryFrames == 0) {
        std::fflush(m_file);
    }
    if (m_progress != nullptr) {
        m_progress(handle, static_cast<int32_t>(m_total.load()), static_cast<int32_t>(m_done.load()), m_user);
    }
    if (diskFull) {
        // Nothing more can be kept: the download ends here; the file holds what fitted.
        CloseFile();
        m_writing = false;
    }
}

void CStreamSession::SetTotal(int32_t handle, int32_t total, int32_t done)
{
    m_total = static_cast<uint32_t>(total);
    // The vendor's progress comes on the stream's connection after the blocks it counts, so
    // every frame of a finished download has gone through InputData by now.
    if (!m_writing || m_ended.load() || total <= 0 || done < total) {
        return;
    }
    // Set before the flush, which may take time, so that the watchdog starts no stall report
    // meanwhile. It also keeps a repeated final progress from reporting the end twice.
    m_ended = true;
    const bool flushed = m_file != nullptr && std::fflush(m_file) == 0;
    if (m_progress != nullptr) {
        m_progress(handle, total, flushed ? kProgressEnded : kProgressDiskFull, m_user);
    }
}

bool CStreamSession::StartFile(const char* path)
{
    if (path == nullptr) {
        return false;
    }
    std::snprintf(m_filePath, sizeof m_filePath, "%s", path);
    m_file = std::fopen(m_filePath, "wb+");
    if (m_file == nullptr) {
        return false;
    }
    m_writing = true;
    // Silence is measured from the start of the file. Left at 0, the first check would already
    // find a stall.
    m_lastDataTime = NowSeconds();
    EnableWatchdog(true);
    return true;
}

void CStreamSession::StopFile()
{
    EnableWatchdog(false);
    CloseFile();
    m_writing = false;
}

void CStreamSession::CloseFile()
{
    if (m_file != nullptr) {
        std::fclose(m_file);
        m_file = nullptr;
    }
}

void CStreamSession::EnableWatchdog(bool on)
{
    if (on) {
        if (!m_watchdog->isRunning()) {
            m_watchdogRunning = true;
            // Zero tells Watch to take its first reading as the start of the interval, so a
            // restarted watchdog does not check at once.
            m_checkTime = 0;
            m_watchdog->SetCallback(&CStreamSession::WatchdogLoop, this);
            m_watchdog->start(QThread::InheritPriority);
        }
        return;
    }
    m_watchdogRunning = false;
    m_watchdog->RequestStop();
    // Once this returns, the watchdog makes no more callbacks and the file can be closed.
    m_watchdog->wait();
}

int CStreamSession::WatchdogLoop(void* session)
{
    static_cast<CStreamSession*>(session)->Watch();
    return 0;
}

void CStreamSession::Watch()
{
    while (m_watchdogRunning && !CMyThread::IsStopRequested()) {
        const uint32_t now = NowSeconds();
        if (m_checkTime == 0) {
            m_checkTime = now;
        }
        // Started at second 100 with no data since, the loop checks at 116, where 16 seconds of
        // silence are too few, and at 132, where 32 exceed the limit and the stall is reported.
        if (now - m_checkTime > kWatchdogCheckSeconds) {
            // The exchange comes last, so the mark is set only for a real stall and each silence
            // is reported once; InputData clears it.
            if (!m_ended.load() && now - m_lastDataTime.load() > kStallSeconds && !m_stalled.exchange(true)) {
                m_done = 0xFFFFFFFFu;
                if (m_progress != nullptr) {
                    m_progress(m_handle.load(), static_cast<int32_t>(m_total.load()), kProgressStalled, m_user);
                }
            }
            m_checkTime = now;
        }
        CMyThread::MSleep(1000);
    }
}
