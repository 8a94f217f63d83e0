/*
 * Plays one source per port, either a live byte stream cut into frames or a recorded file read by
 * index, on a decode thread that hands pictures to client callbacks and sound to the shared
 * SoundOutput. Stream bytes pass through InputData, the assembler and m_queue to StreamLoop, a
 * file through m_cursor or m_showRequest to FileLoop, and both paths meet in ProcessFrame and
 * Deliver. A source must be open before StartPlay, and closing joins the thread before it releases
 * what the thread reads. Locks are taken in the order m_lifecycleMutex, m_mutex, then
 * m_recordMutex or m_pictureMutex, and a thread holds none of them while it runs a client
 * callback.
 */
#include "platform/playapi/PlayPort.h"

#include "platform/playapi/G711.h"
#include "platform/playapi/PasswordTag.h"
#include "platform/playapi/SnapshotWriter.h"
#include "platform/playapi/SoundOutput.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>

namespace playapi {

PlayClock& DefaultPlayClock()
{
    // A function-local static is built on first use, once even if several threads arrive together.
    static SteadyPlayClock clock;
    return clock;
}

PlayPort::PlayPort(int port, PlayClock& clock) : m_port(port), m_clock(clock)
{
    // Pictures are packed only for whoever needs them packed (Deliver).
    m_decoder.SetLending(true);
}

// Must run on a thread other than the port's own decode thread, because CloseLocked joins that
// thread.
PlayPort::~PlayPort()
{
    std::lock_guard life(m_lifecycleMutex);
    std::unique_lock lock(m_mutex);
    CloseLocked(lock);
}

// Methods that take m_lifecycleMutex ask this first. A client callback runs on the decode thread,
// and another thread may hold that mutex while joining it, so waiting for the mutex there would
// never end.
bool PlayPort::OnDecodeThread() const
{
    return m_threadId.load() == std::this_thread::get_id();
}

bool PlayPort::IsOpen() const
{
    std::lock_guard lock(m_mutex);
    return m_source != Source::kNone;
}

// ---- Streams -----------------------------------------------------------------------------------

bool PlayPort::OpenStream(int sourceBufferBytes, int mode, PlayApi_DecodeCallback callback,
                          void* user, const uint8_t* head, size_t headSize)
{
    if (sourceBufferBytes < PLAYAPI_MIN_SOURCE_BUFFER || sourceBufferBytes > PLAYAPI_MAX_SOURCE_BUFFER ||
        (mode != PLAYAPI_STREAM_REALTIME && mode != PLAYAPI_STREAM_FILE) || OnDecodeThread()) {
        return false;  // (the decode thread's own port is open)
    }
    std::lock_guard life(m_lifecycleMutex);
    {
        std::lock_guard lock(m_mutex);
        if (m_source != Source::kNone) {
            return false;
        }
        // From here on InputData accepts bytes, so the limit and the assembler it uses are set
        // under the same lock.
        m_source = Source::kStream;
        m_streamMode = mode;
        m_bufferLimit = static_cast<size_t>(sourceBufferBytes);
        // Half the buffer for one frame: a bogus length can never fill the buffer by itself.
        m_assembler = std::make_unique<FrameAssembler>(
            std::min(FrameAssembler::kMaxPayload, m_bufferLimit / 2));
        m_decodeCallback = callback;
        m_user = user;
        // Whatever the decoder held before belongs to another stream, so decoding may begin only
        // at a key frame.
        m_needKey = true;
        m_speedStep = 0;
    }
    if (head != nullptr && headSize > 0) {
        // InputData takes m_mutex itself, which is why the block above has released it.
        // m_lifecycleMutex is still held, so no close can come between opening and the head bytes.
        InputData(head, headSize);
    }
    return true;
}

bool PlayPort::SetStreamMode(int mode)
{
    if (mode != PLAYAPI_STREAM_REALTIME && mode != PLAYAPI_STREAM_FILE) {
        return false;
    }
    std::lock_guard lock(m_mutex);
    if (m_source != Source::kStream) {
        return false;
    }
    m_streamMode = mode;
    // The old schedule means nothing in the new mode. Without a reset, a due time left from
    // earlier pacing would let pictures rush out until they had caught up with it.
    m_paceReset = true;
    return true;
}

bool PlayPort::SetDisplayBuffers(int count)
{
    if (count < 1 || count > 50) {
        return false;
    }
    std::lock_guard lock(m_mutex);
    if (m_source == Source::kNone) {
        return false;
    }
    m_displayBuffers = count;
    return true;
}

bool PlayPort::CloseStream()
{
    if (OnDecodeThread()) {
        return false;
    }
    std::lock_guard life(m_lifecycleMutex);
    std::unique_lock lock(m_mutex);
    if (m_source != Source::kStream) {
        return false;
    }
    CloseLocked(lock);
    return true;
}

// Expects both m_lifecycleMutex and m_mutex held. The volume, the password and the password
// callback are left alone, so they carry over to the next source opened on this port.
void PlayPort::CloseLocked(std::unique_lock<std::mutex>& lock)
{
    // Has to come first: the decode thread reads m_file and calls the callbacks without m_mutex,
    // so they may go only once it has been joined. m_mutex is released during the join and
    // InputData may still queue frames then, which the DropQueued below clears.
    StopThreadLocked(lock);
    m_source = Source::kNone;
    m_assembler.reset();
    DropQueued(true, true);
    m_file.reset();
    m_cursor = 0;
    m_showRequest.reset();
    m_endReported = false;
    m_decodeCallback = nullptr;
    m_user = nullptr;
    m_planesCallback = nullptr;
    m_planesUser = nullptr;
    m_fileEndCallback = nullptr;
    m_fileEndUser = nullptr;
    m_color = ColorAdjust();
    m_sound = false;
    m_speedStep = 0;
    m_haveTime = false;
    m_displayMode = 0;
    m_displayBuffers = 1;
    {
        std::lock_guard recordLock(m_recordMutex);
        m_recorder.reset();  // finishes the file: a closed stream leaves no recording open
    }
    {
        std::lock_guard pictureLock(m_pictureMutex);
        m_lastPicture = Picture();
        av_frame_unref(m_lastFrame.get());
    }
    SoundOutput::Instance().Drop(m_port);
}

bool PlayPort::InputData(const uint8_t* data, size_t size)
{
    if (data == nullptr && size > 0) {
        return false;
    }
    std::lock_guard lock(m_mutex);
    if (m_source != Source::kStream) {
        return false;
    }
    // The limit covers whole queued frames, the partial frame and the new bytes together. With a
    // limit of 100000, 60000 queued and 10000 pending, 30000 more bytes just fit and 30001 do not.
    if (m_queuedBytes + m_assembler->PendingBytes() + size > m_bufferLimit) {
        if (m_streamMode != PLAYAPI_STREAM_REALTIME) {
            return false;  // full: the caller keeps its bytes and offers them again
        }
        // Live video stays live: the oldest whole frames make room for the newest.
        CatchUpLocked(true);
        if (m_queuedBytes + m_assembler->PendingBytes() + size > m_bufferLimit) {
            // Not even that made room: the partial frame goes too, so that refusing these bytes
            // can never join the head of one frame to the tail of another.
            m_assembler->Reset();
            // Frames are now missing between what was decoded and what comes next, so the decoder
            // must wait for a key frame.
            m_needKey = true;
            // The partial frame counts as zero now. If the bytes still do not fit, they are
            // refused with the assembler empty, ready to start at a later frame.
            if (m_queuedBytes + size > m_bufferLimit) {
                return false;
            }
        }
    }
    // One call may complete no frame, one or several. Each goes to TakeFrame while m_mutex is
    // held, so the queue and its counters change together.
    m_assembler->Append(data, size, [this](EncodedFrame&& frame) { TakeFrame(std::move(frame)); });
    m_cv.notify_all();
    return true;
}

// Needs m_mutex held by the caller.
void PlayPort::TakeFrame(EncodedFrame&& frame)
{
    // CatchUpLocked measures the lag of live video from this arrival time.
    frame.arrival = m_clock.Now();
    {
        // Recording happens before queueing, so a clip also holds frames that CatchUpLocked later
        // drops. It also keeps a protected key frame whole, since PrepareKeyFrame strips the
        // password tag in place.
        std::lock_guard recordLock(m_recordMutex);
        if (m_recorder) {
            m_recorder->Write(frame);
        }
    }
    m_queuedBytes += frame.StreamSize();
    if (frame.IsVideo()) {
        ++m_queuedVideo;
    } else {
        ++m_queuedAudio;
    }
    m_queue.push_back(std::move(frame));
}

// Removes the chosen kinds and keeps the rest in order. The counters are rebuilt from what is
// left, so they agree with the queue whatever was removed.
void PlayPort::DropQueued(bool video, bool audio)
{
    std::deque<EncodedFrame> kept;
    for (EncodedFrame& frame : m_queue) {
        const bool drop = frame.IsVideo() ? video : audio;
        if (!drop) {
            kept.push_back(std::move(frame));
        }
    }
    m_queue.swap(kept);
    m_queuedBytes = 0;
    m_queuedVideo = 0;
    m_queuedAudio = 0;
    for (const EncodedFrame& frame : m_queue) {
        m_queuedBytes += frame.StreamSize();
        (frame.IsVideo() ? m_queuedVideo : m_queuedAudio) += 1;
    }
    if (video) {
        // The frames that follow may predict from the ones just dropped. Dropping audio alone
        // breaks no such chain.
        m_needKey = true;
    }
}

// Skips live video forward to the newest key frame in the queue. With makeRoom false it acts only
// when the stream is late; with makeRoom true it always frees something if the queue is not empty.
// Needs m_mutex held.
void PlayPort::CatchUpLocked(bool makeRoom)
{
    if (m_queue.empty()) {
        return;
    }
    if (!makeRoom) {
        const auto oldest = std::find_if(m_queue.begin(), m_queue.end(),
                                         [](const EncodedFrame& frame) { return frame.IsVideo(); });
        if (oldest == m_queue.end()) {
            return;
        }
        // Both tests: a burst that arrived at once is not late, nor is one frame the decoder
        // was slow to reach.
        const auto queued = std::chrono::milliseconds(int64_t{m_queuedVideo} * 1000 / std::max(1, m_frameRate));
        if (queued <= kLiveLagLimit || m_clock.Now() - oldest->arrival <= kLiveLagLimit) {
            return;
        }
    }
    // Searching from the back finds the newest key frame. In a queue of P P K P K P it stands at
    // index 4, so four frames go and K P remain. With no key frame queued, restart stays at the
    // size and the whole queue goes.
    size_t restart = m_queue.size();
    for (size_t i = m_queue.size(); i-- > 0;) {
        if (m_queue[i].IsKey()) {
            restart = i;
            break;
        }
    }
    if (restart == 0) {
        if (!makeRoom) {
            return;  // the front is the newest place to start again: show it
        }
        // The only place to restart is already at the front, but room is needed, so the whole
        // queue goes and the next key frame to arrive starts the picture again.
        restart = m_queue.size();
    }
    // Audio leaves along with the video around it, but only video frames count as dropped.
    uint64_t dropped = 0;
    for (size_t i = 0; i < restart; ++i) {
        const EncodedFrame& frame = m_queue.front();
        m_queuedBytes -= frame.StreamSize();
        if (frame.IsVideo()) {
            --m_queuedVideo;
            ++dropped;
        } else {
            --m_queuedAudio;
        }
        m_queue.pop_front();
    }
    m_droppedFrames.fetch_add(dropped);
    // Makes StreamLoop set m_waitKey, so that the decoder is flushed before the key frame that now
    // leads.
    m_needKey = true;
}

uint64_t PlayPort::SkippedBytes() const
{
    std::lock_guard lock(m_mutex);
    return m_assembler ? m_assembler->SkippedBytes() : 0;
}

// ---- Files -------------------------------------------------------------------------------------

bool PlayPort::OpenFile(const std::string& path, PlayApi_FileRefCallback refCallback,
                        PlayApi_DecodeCallback callback, void* user)
{
    if (OnDecodeThread()) {
        return false;  // (the decode thread's own port is open)
    }
    std::unique_lock life(m_lifecycleMutex);
    {
        std::lock_guard lock(m_mutex);
        if (m_source != Source::kNone) {
            return false;
        }
    }
    // Opened without m_mutex, so calls that need only that mutex do not wait for the disk.
    // m_lifecycleMutex keeps other opens and closes out meanwhile.
    std::unique_ptr<RecordedFile> file = RecordedFile::Open(path);
    if (!file) {
        return false;
    }
    {
        std::lock_guard lock(m_mutex);
        if (m_source != Source::kNone) {
            return false;
        }
        m_source = Source::kFile;
        // Taken from the file for now; each key frame that is accepted later sets the rate from
        // its own header.
        m_frameRate = file->FrameRate();
        m_file = std::move(file);
        m_cursor = 0;
        m_showRequest.reset();
        m_endReported = false;
        m_decodeCallback = callback;
        m_user = user;
        m_speedStep = 0;
    }
    // StartPlay takes m_lifecycleMutex, so holding it across the callback would block this thread
    // on itself.
    life.unlock();  // the callback may start the port
    if (refCallback != nullptr) {
        refCallback(m_port, user);
    }
    return true;
}

bool PlayPort::CloseFile()
{
    if (OnDecodeThread()) {
        return false;
    }
    std::lock_guard life(m_lifecycleMutex);
    std::unique_lock lock(m_mutex);
    if (m_source != Source::kFile) {
        return false;
    }
    CloseLocked(lock);
    return true;
}

bool PlayPort::SetPlanesCallback(PlayApi_DecodePlanesCallback callback, void* user)
{
    std::lock_guard lock(m_mutex);
    if (m_source == Source::kNone) {
        return false;
    }
    m_planesCallback = callback;
    // Clearing the callback clears its user pointer too, so no stale pointer is kept.
    m_planesUser = callback != nullptr ? user : nullptr;
    return true;
}

bool PlayPort::SetFileEndCallback(PlayApi_FileEndCallback callback, void* user)
{
    std::lock_guard lock(m_mutex);
    if (m_source != Source::kFile) {
        return false;
    }
    m_fileEndCallback = callback;
    m_fileEndUser = user;
    return true;
}

// ---- Playing -----------------------------------------------------------------------------------

bool PlayPort::StartPlay()
{
    if (OnDecodeThread()) {
        return true;  // it plays: this thread is its decoding
    }
    std::lock_guard life(m_lifecycleMutex);
    std::lock_guard lock(m_mutex);
    if (m_source == Source::kNone) {
        return false;
    }
    if (m_playing) {
        return true;
    }
    m_playing = true;
    m_abort = false;
    m_paceReset = true;  // a pause set before starting holds: the port starts paused
    m_thread = std::thread([this] { ThreadMain(); });
    m_threadId = m_thread.get_id();  // before the thread can take m_mutex and call anyone
    return true;
}

// A file goes back to its first picture, so the next start plays it from the beginning. A stream
// keeps its queued frames, and the new thread skips those before a key frame.
bool PlayPort::StopPlay()
{
    if (OnDecodeThread()) {
        return false;
    }
    std::lock_guard life(m_lifecycleMutex);
    std::unique_lock lock(m_mutex);
    if (m_source == Source::kNone) {
        return false;
    }
    StopThreadLocked(lock);
    if (m_source == Source::kFile) {
        m_cursor = 0;
        m_showRequest.reset();
        m_endReported = false;
    }
    return true;
}

// Needs m_lifecycleMutex and m_mutex held, and returns with both held. Other callers can take
// m_mutex during the join, so anything checked before the call may have changed, except what
// m_lifecycleMutex guards.
void PlayPort::StopThreadLocked(std::unique_lock<std::mutex>& lock)
{
    if (!m_thread.joinable()) {
        m_playing = false;
        return;
    }
    // Ends the wait of either loop and the pacing wait in Deliver, which then drops its picture
    // instead of showing it.
    m_abort = true;
    m_cv.notify_all();
    // m_mutex is let go for the join (the thread needs it to finish); the caller's hold on
    // m_lifecycleMutex keeps every other start, stop and close out until the thread is gone.
    std::thread thread = std::move(m_thread);
    lock.unlock();
    thread.join();
    // Cleared only after the join, so callbacks that run until the very end still find themselves
    // on the decode thread.
    m_threadId = std::thread::id();
    lock.lock();
    m_playing = false;
    m_abort = false;
    // A pause ends with the playing it interrupted; only one set while no thread runs carries into
    // the next start.
    m_paused = false;
    m_renderPending = 0;
}

// Each step doubles the picture rate in Deliver. m_serial stays as it is, so a picture already
// waiting keeps its due time and the new speed begins with the one after it.
bool PlayPort::Fast()
{
    std::lock_guard lock(m_mutex);
    if (m_source == Source::kNone || m_speedStep >= kFastestStep) {
        return false;
    }
    ++m_speedStep;
    m_paceReset = true;
    m_cv.notify_all();
    return true;
}

bool PlayPort::Slow()
{
    std::lock_guard lock(m_mutex);
    if (m_source == Source::kNone || m_speedStep <= kSlowestStep) {
        return false;
    }
    --m_speedStep;
    m_paceReset = true;
    m_cv.notify_all();
    return true;
}

int PlayPort::SpeedStep() const
{
    std::lock_guard lock(m_mutex);
    return m_speedStep;
}

bool PlayPort::Pause(bool pause)
{
    std::lock_guard lock(m_mutex);
    if (m_source == Source::kNone) {
        return false;
    }
    m_paused = pause;
    m_paceReset = true;
    // A changed m_serial ends a pacing wait, so the picture in hand is shown at once and not held
    // through the pause. FileLoop also sees by it that the position was touched from outside.
    ++m_serial;
    m_cv.notify_all();
    return true;
}

// m_cursor is the next picture to show, so with m_cursor at 10 this requests picture 10 and moves
// to 11. The decode thread does the showing; the call does not wait for it.
bool PlayPort::StepForward()
{
    std::lock_guard lock(m_mutex);
    if (m_source != Source::kFile || !m_playing || m_cursor >= m_file->VideoCount()) {
        return false;
    }
    m_paused = true;
    m_showRequest = m_cursor;
    ++m_cursor;
    ++m_serial;
    m_cv.notify_all();
    return true;
}

bool PlayPort::StepBack()
{
    std::lock_guard lock(m_mutex);
    // The picture on show is m_cursor - 1; the one before it is wanted.
    if (m_source != Source::kFile || !m_playing || m_cursor < 2) {
        return false;
    }
    // With m_cursor at 10, picture 9 is on show, so the target is 8 and m_cursor becomes 9. The
    // check for at least 2 above keeps the subtraction from wrapping below zero.
    const size_t target = std::min(m_cursor, m_file->VideoCount()) - 2;
    m_paused = true;
    m_showRequest = target;
    m_cursor = target + 1;
    // Stepping back from the end makes it possible to reach the end again, and it is then reported
    // again.
    m_endReported = false;
    ++m_serial;
    m_cv.notify_all();
    return true;
}

float PlayPort::Position() const
{
    std::lock_guard lock(m_mutex);
    if (m_source != Source::kFile || m_file->VideoCount() == 0) {
        return 0.0F;
    }
    // The fraction of pictures passed: 50 of 200 gives 0.25, and a file played to its end gives 1.
    return static_cast<float>(static_cast<double>(m_cursor) / static_cast<double>(m_file->VideoCount()));
}

bool PlayPort::SetPosition(float position)
{
    if (!(position >= 0.0F && position <= 1.0F)) {
        return false;  // also NaN
    }
    std::lock_guard lock(m_mutex);
    if (m_source != Source::kFile || m_file->VideoCount() == 0) {
        return false;
    }
    const size_t count = m_file->VideoCount();
    // Position 0.25 in a file of 200 pictures gives picture 50, and 1.0 gives 200, one past the
    // last.
    size_t target = static_cast<size_t>(std::floor(static_cast<double>(position) * static_cast<double>(count)));
    target = std::min(target, count);
    // While paused nothing would show the new place, so it is requested as a single picture. It
    // must be a real one: 1.0 of 200 pictures shows picture 199 and leaves m_cursor at 200. While
    // playing, 200 is allowed and leads straight to the end report.
    if (m_paused && m_playing) {
        target = std::min(target, count - 1);
        m_showRequest = target;
        m_cursor = target + 1;
    } else {
        m_cursor = target;
    }
    m_endReported = false;
    m_paceReset = true;
    ++m_serial;
    m_cv.notify_all();
    return true;
}

bool PlayPort::ResetSourceBuffer()
{
    std::lock_guard lock(m_mutex);
    if (m_source != Source::kStream) {
        return false;
    }
    // The partial frame goes as well, or its head would be joined to bytes that arrive after the
    // reset.
    m_assembler->Reset();
    DropQueued(true, true);
    return true;
}

int PlayPort::SourceBufferFill() const
{
    std::lock_guard lock(m_mutex);
    if (m_source != Source::kStream) {
        return 0;
    }
    return static_cast<int>(m_queuedBytes + m_assembler->PendingBytes());
}

// The source kinds count queued frames, which stay at zero for a file because it does not use
// m_queue. The video render value is 1 while a paced picture waits for its time, otherwise 0.
int PlayPort::BufferValue(int kind) const
{
    std::lock_guard lock(m_mutex);
    if (m_source == Source::kNone) {
        return 0;
    }
    switch (kind) {
    case PLAYAPI_BUF_VIDEO_SOURCE:
        return m_queuedVideo;
    case PLAYAPI_BUF_AUDIO_SOURCE:
        return m_queuedAudio;
    case PLAYAPI_BUF_VIDEO_RENDER:
        return m_renderPending;
    case PLAYAPI_BUF_AUDIO_RENDER:
        return SoundOutput::Instance().Pending(m_port);
    default:
        return 0;
    }
}

bool PlayPort::ResetBuffer(int kind)
{
    std::lock_guard lock(m_mutex);
    if (m_source == Source::kNone) {
        return false;
    }
    switch (kind) {
    case PLAYAPI_BUF_VIDEO_SOURCE:
        DropQueued(true, false);
        return true;
    case PLAYAPI_BUF_AUDIO_SOURCE:
        DropQueued(false, true);
        return true;
    case PLAYAPI_BUF_VIDEO_RENDER:
        // Deliver compares this number with the one it started with and drops the waiting picture
        // when they differ. A change of m_serial, by contrast, shows it early.
        ++m_renderSerial;
        m_cv.notify_all();
        return true;
    case PLAYAPI_BUF_AUDIO_RENDER:
        SoundOutput::Instance().Drop(m_port);
        return true;
    default:
        return false;
    }
}

// Only raises a flag: the decode thread repeats the picture, so the callback still comes from that
// thread. It works while paused too, and fails if no picture has been kept yet.
bool PlayPort::Refresh()
{
    std::lock_guard lock(m_mutex);
    if (!m_playing) {
        return false;
    }
    {
        std::lock_guard pictureLock(m_pictureMutex);
        // The last picture is held either packed in m_lastPicture or as a reference in
        // m_lastFrame, so both have to be looked at.
        if (m_lastPicture.Empty() && m_lastFrame->data[0] == nullptr) {
            return false;
        }
    }
    m_refresh = true;
    m_cv.notify_all();
    return true;
}

int64_t PlayPort::FileKeyFrames() const
{
    std::lock_guard lock(m_mutex);
    if (m_source != Source::kFile) {
        return -1;
    }
    // By the headers of the index, before anything is decoded: a protected key frame counts, as
    // its password is asked for once it plays.
    int64_t keys = 0;
    for (const RecordedFile::Entry& entry : m_file->Entries()) {
        if (entry.header.kind == framing::kKeyFrame && VideoDecoder::Supports(entry.header.codec)) {
            ++keys;
        }
    }
    return keys;
}

// Gives the time of the last key frame plus the whole seconds decoded since. With a key frame at
// 23:59:58, 25 frames per second and 75 frames since, 3 seconds make second 61, which normalises
// to 00:00:01 on the next day.
bool PlayPort::FrameTime(framing::FrameTime& time) const
{
    std::lock_guard lock(m_mutex);
    if (!m_haveTime) {
        return false;
    }
    const framing::FrameTime key = framing::UnpackFrameTime(m_keyTime);
    std::tm tm{};
    tm.tm_year = key.year - 1900;
    tm.tm_mon = key.month - 1;
    tm.tm_mday = key.day;
    tm.tm_hour = key.hour;
    tm.tm_min = key.minute;
    tm.tm_sec = key.second + m_framesSinceKey / std::max(1, m_frameRate);
    // Conversion both ways is done in UTC, so the time zone and daylight saving of the machine
    // cannot shift the result.
    const time_t t = timegm(&tm);  // normalises the added seconds
    std::tm out{};
    gmtime_r(&t, &out);
    time.year = out.tm_year + 1900;
    time.month = out.tm_mon + 1;
    time.day = out.tm_mday;
    time.hour = out.tm_hour;
    time.minute = out.tm_min;
    time.second = out.tm_sec;
    return true;
}

// ---- Pictures and parameters -------------------------------------------------------------------

bool PlayPort::CatchPicture(const std::string& path, int type)
{
    // A private copy, so the file is written without holding a lock and playing goes on meanwhile.
    const Picture copy = LastPicture();
    if (copy.Empty()) {
        return false;
    }
    return WriteSnapshot(copy, path, type == PLAYAPI_PICTURE_JPEG ? SnapshotFormat::kJpeg : SnapshotFormat::kBmp);
}

bool PlayPort::SetColor(int brightness, int contrast, int saturation, int hue)
{
    std::lock_guard lock(m_mutex);
    if (m_source == Source::kNone) {
        return false;
    }
    // Deliver copies the colours for each picture, so a change shows from the next one delivered.
    return m_color.Set(brightness, contrast, saturation, hue);
}

bool PlayPort::GetColor(int& brightness, int& contrast, int& saturation, int& hue) const
{
    std::lock_guard lock(m_mutex);
    if (m_source == Source::kNone) {
        return false;
    }
    m_color.Get(brightness, contrast, saturation, hue);
    return true;
}

bool PlayPort::SetParam(int id, const void* param)
{
    if (param == nullptr) {
        return false;
    }
    std::lock_guard lock(m_mutex);
    if (id == PLAYAPI_PARAM_DISPLAY_MODE) {
        PlayApi_DisplayModeParam mode;
        // Copied out of the untyped pointer, which therefore need not be aligned for the struct.
        std::memcpy(&mode, param, sizeof mode);
        if (mode.mode < 0 || mode.mode > 2) {
            return false;
        }
        // Our streams carry no secondary layer, so every mode shows the one picture.
        m_displayMode = mode.mode;
        return true;
    }
    if (id == PLAYAPI_PARAM_DECODE) {
        PlayApi_DecodeParam decode;
        std::memcpy(&decode, param, sizeof decode);
        // The length is bounded by the field, so a password that fills it without a terminating
        // zero is taken whole. It is used from the next protected key frame on.
        m_password.assign(decode.password, strnlen(decode.password, sizeof decode.password));
        m_roi = decode.roi != 0;
        return true;
    }
    return false;
}

// Needs no open source, so it can be in place before the first protected key frame is decoded.
bool PlayPort::SetPasswordCallback(PlayApi_DecodePasswordCallback callback, void* user)
{
    std::lock_guard lock(m_mutex);
    m_passwordCallback = callback;
    m_passwordUser = user;
    return true;
}

// ---- Recording ---------------------------------------------------------------------------------

bool PlayPort::StartRecord(const std::string& path)
{
    std::lock_guard lock(m_mutex);
    if (m_source == Source::kNone) {
        return false;
    }
    // Taken while m_mutex is held, so the port cannot be closed between the check above and the
    // new recorder, and in the same order as InputData and CloseLocked take them.
    std::lock_guard recordLock(m_recordMutex);
    if (m_recorder) {
        return false;
    }
    m_recorder = StreamRecorder::Create(path);
    return m_recorder != nullptr;
}

bool PlayPort::StopRecord()
{
    std::unique_ptr<StreamRecorder> recorder;
    {
        std::lock_guard recordLock(m_recordMutex);
        // Moved out under the lock and finished outside it, so neither incoming data nor decoding
        // waits for the file to be completed.
        recorder = std::move(m_recorder);
    }
    return recorder && recorder->Finish();
}

// ---- Sound -------------------------------------------------------------------------------------

void PlayPort::SetSound(bool on)
{
    {
        std::lock_guard lock(m_mutex);
        m_sound = on;
    }
    // m_sound is cleared first, so frames processed from now on play nothing that would follow the
    // Stop.
    if (!on) {
        SoundOutput::Instance().Stop(m_port);
    }
}

bool PlayPort::SoundOn() const
{
    std::lock_guard lock(m_mutex);
    return m_sound;
}

bool PlayPort::SetVolume(int volume)
{
    if (volume < 0 || volume > 0xFFFF) {
        return false;
    }
    std::lock_guard lock(m_mutex);
    if (m_source == Source::kNone) {
        return false;
    }
    m_volume = volume;
    return true;
}

int PlayPort::Volume() const
{
    std::lock_guard lock(m_mutex);
    return m_source == Source::kNone ? 0 : m_volume;
}

// ---- Decode thread -----------------------------------------------------------------------------

void PlayPort::ThreadMain()
{
    // These fields belong to the decode thread and are used without a lock. Other threads ask for
    // a fresh start through m_needKey, which m_mutex guards.
    m_waitKey = true;
    m_lastError = 0;
    m_decodedUpTo = -1;
    m_sniffedH265 = false;
    m_decoder.Flush();
    std::unique_lock lock(m_mutex);
    m_decodingFile = m_source == Source::kFile;
    if (m_decodingFile) {
        FileLoop(lock);
    } else {
        StreamLoop(lock);
    }
}

void PlayPort::StreamLoop(std::unique_lock<std::mutex>& lock)
{
    for (;;) {
        // A pause holds back frames but not a refresh or a stop. The queue may go on filling
        // meanwhile, up to the limit in InputData.
        m_cv.wait(lock, [this] { return m_abort || m_refresh || (!m_paused && !m_queue.empty()); });
        if (m_abort) {
            return;
        }
        if (m_refresh) {
            m_refresh = false;
            lock.unlock();
            DeliverLast();
            lock.lock();
            continue;
        }
        if (m_streamMode == PLAYAPI_STREAM_REALTIME) {
            CatchUpLocked(false);
            // Catching up empties the queue if it holds no key frame, and front() below needs a
            // frame.
            if (m_queue.empty()) {
                continue;
            }
        }
        EncodedFrame frame = std::move(m_queue.front());
        m_queue.pop_front();
        m_queuedBytes -= frame.StreamSize();
        (frame.IsVideo() ? m_queuedVideo : m_queuedAudio) -= 1;
        // Passes the request on to the thread's own flag. It must happen before this frame is
        // processed, as this is the first one after the gap.
        if (m_needKey) {
            m_needKey = false;
            m_waitKey = true;
        }
        // Only file mode spaces pictures by the frame rate; real-time pictures are delivered as
        // soon as they are decoded.
        const bool paced = m_streamMode == PLAYAPI_STREAM_FILE;
        // Decoding, pacing and callbacks run unlocked, so data can be fed in and callbacks can
        // call back into the port.
        lock.unlock();
        ProcessFrame(frame, true, paced);
        lock.lock();
    }
}

// Serves one wish per round, in the order stop, refresh, requested picture, then normal playing.
// It sleeps when paused or once the end has been reported.
void PlayPort::FileLoop(std::unique_lock<std::mutex>& lock)
{
    const size_t count = m_file->VideoCount();
    for (;;) {
        m_cv.wait(lock, [this, count] {
            return m_abort || m_refresh || m_showRequest.has_value() ||
                   (!m_paused && (m_cursor < count || !m_endReported));
        });
        if (m_abort) {
            return;
        }
        if (m_refresh) {
            m_refresh = false;
            lock.unlock();
            DeliverLast();
            lock.lock();
            continue;
        }
        if (m_showRequest) {
            const size_t target = *m_showRequest;
            m_showRequest.reset();
            lock.unlock();
            // Shown without pacing or sound, as steps and seeks during a pause want just the one
            // picture. m_cursor was already moved by the caller.
            ShowFileFrame(target, false);
            lock.lock();
            continue;
        }
        if (m_cursor >= count) {
            // Set before the callback, so that a SetPosition made inside it can clear the flag
            // again and the file plays on from there.
            m_endReported = true;
            const PlayApi_FileEndCallback callback = m_fileEndCallback;
            void* user = m_fileEndUser;
            lock.unlock();
            if (callback != nullptr) {
                callback(m_port, user);
            }
            lock.lock();
            continue;
        }
        const size_t v = m_cursor;
        const uint32_t serial = m_serial;
        // Sound is played only at normal speed, where it lasts as long as the pictures it belongs
        // to.
        const bool withSound = m_sound && m_speedStep == 0;
        lock.unlock();
        ShowFileFrame(v, true);
        if (withSound) {
            PlayFileAudio(v);
        }
        lock.lock();
        // Advances only if nobody moved the position meanwhile. If picture 40 was being shown and
        // a seek set m_cursor to 100, it stays at 100 and does not become 41.
        if (serial == m_serial && m_cursor == v) {
            m_cursor = v + 1;
        }
    }
}

// v counts pictures, while video[v] is the place of that picture among all entries of the file,
// audio included.
void PlayPort::ShowFileFrame(size_t v, bool paced)
{
    const std::vector<size_t>& video = m_file->VideoEntries();
    if (v >= video.size()) {
        return;
    }
    // Pictures depend on the ones before them back to a key frame: catch up silently unless this
    // is simply the next picture.
    if (m_decodedUpTo < 0 || static_cast<size_t>(m_decodedUpTo + 1) != v || m_waitKey) {
        const size_t key = m_file->KeyAtOrBefore(v);
        m_decoder.Flush();
        m_waitKey = true;
        for (size_t i = key; i < v; ++i) {
            EncodedFrame frame;
            if (m_file->Read(video[i], frame)) {
                ProcessFrame(frame, false, false);
            }
        }
    }
    EncodedFrame frame;
    if (m_file->Read(video[v], frame)) {
        // Comes before ProcessFrame, which may strip the password tag from the frame. The silent
        // catch-up pictures above are not recorded, as nobody saw them.
        RecordFileFrame(frame);
        ProcessFrame(frame, true, paced);
    } else {
        m_decodeErrors.fetch_add(1);
    }
    m_decodedUpTo = static_cast<int64_t>(v);
}

void PlayPort::PlayFileAudio(size_t v)
{
    const std::vector<size_t>& video = m_file->VideoEntries();
    // The sound of a picture is what lies between it and the next one: with pictures at entries 0,
    // 3 and 5, picture 0 owns entries 1 and 2. The last picture owns everything up to the end.
    const size_t end = v + 1 < video.size() ? video[v + 1] : m_file->Entries().size();
    for (size_t e = video[v] + 1; e < end; ++e) {
        EncodedFrame frame;
        if (m_file->Read(e, frame)) {
            RecordFileFrame(frame);
            PlayAudio(frame);
        }
    }
}

namespace {

// Old recordings carry the H.264 codec byte for every stream. An H.265 key frame starts with its
// video parameter set (NAL header 40 01), which no H.264 stream begins with, so it is told apart.
// Key frames without parameter sets keep the codec recognised last (sticky). Live streams are
// taken at their codec byte.
uint8_t CodecOfKeyPayload(uint8_t codec, const uint8_t* payload, size_t size, bool& sniffedH265)
{
    if ((codec & ~framing::kVideoCodecProtectedFlag) != framing::kVideoCodecH264 || payload == nullptr) {
        return codec;
    }
    // Looks for the first start code near the front and judges only the unit behind it. In 00 00
    // 00 01 40 01 it is found at i = 1, so the header bytes are at 4 and 5. The size test keeps
    // both inside the payload.
    for (size_t i = 0; i + 4 < size && i < 8; ++i) {
        if (payload[i] == 0 && payload[i + 1] == 0 && payload[i + 2] == 1) {
            if (payload[i + 3] == 0x40 && payload[i + 4] == 0x01) {
                sniffedH265 = true;
            } else if ((payload[i + 3] & 0x1F) == 7) {
                sniffedH265 = false;  // an H.264 sequence parameter set
            }
            break;
        }
    }
    return sniffedH265 ? static_cast<uint8_t>((codec & framing::kVideoCodecProtectedFlag) | framing::kVideoCodecH265)
                       : codec;
}

}  // namespace

void PlayPort::RecordFileFrame(const EncodedFrame& frame)
{
    // A clip of a file is what is shown of it, as the stream ports record what they receive.
    std::lock_guard recordLock(m_recordMutex);
    if (m_recorder) {
        m_recorder->Write(frame);
    }
}

// Checks the password, settles the codec and opens the decoder for it. On false the caller waits
// for another key frame, so the predicted frames that depend on this one are skipped too.
bool PlayPort::PrepareKeyFrame(EncodedFrame& frame)
{
    uint8_t codec = frame.header.codec;
    if ((codec & framing::kVideoCodecProtectedFlag) != 0) {
        std::string password;
        {
            std::lock_guard lock(m_mutex);
            password = m_password;
        }
        if (frame.PayloadSize() < kPasswordTagSize) {
            return false;
        }
        if (password.empty()) {
            ReportError(PLAYAPI_ERROR_NEED_PASSWORD);
            return false;
        }
        const auto tag = PasswordTag(password);
        if (std::memcmp(tag.data(), frame.Payload(), kPasswordTagSize) != 0) {
            ReportError(PLAYAPI_ERROR_WRONG_PASSWORD);
            return false;
        }
        // The tag stands in front of the video data, so it must be gone before the codec is read
        // from the payload and before decoding.
        frame.packet->data += kPasswordTagSize;
        frame.packet->size -= static_cast<int>(kPasswordTagSize);
        codec = static_cast<uint8_t>(codec & ~framing::kVideoCodecProtectedFlag);
    }
    if (m_decodingFile) {
        codec = CodecOfKeyPayload(codec, frame.Payload(), frame.PayloadSize(), m_sniffedH265);
    }
    if (!VideoDecoder::Supports(codec) || !m_decoder.Open(codec)) {
        ReportError(PLAYAPI_ERROR_UNSUPPORTED_CODEC);
        return false;
    }
    return true;
}

void PlayPort::ReportError(int code)
{
    if (code == m_lastError) {
        return;  // once per cause until the port decodes again
    }
    // Remembered before the callback runs. Without this, a stream with a wrong password would
    // report at every key frame; a different code is still reported at once.
    m_lastError = code;
    PlayApi_DecodePasswordCallback callback = nullptr;
    void* user = nullptr;
    {
        // Copied out so the callback runs unlocked and may set the password through SetParam.
        std::lock_guard lock(m_mutex);
        callback = m_passwordCallback;
        user = m_passwordUser;
    }
    if (callback != nullptr) {
        callback(m_port, code, user);
    }
}

// Runs on the decode thread with m_mutex free, as it and Deliver take it themselves. With deliver
// false the frame only brings the decoder up to date.
void PlayPort::ProcessFrame(EncodedFrame& frame, bool deliver, bool paced)
{
    if (!frame.IsVideo()) {
        if (deliver) {
            bool sound = false;
            {
                std::lock_guard lock(m_mutex);
                sound = m_sound;
            }
            if (sound) {
                PlayAudio(frame);
            }
        }
        return;
    }
    if (frame.IsKey()) {
        if (!PrepareKeyFrame(frame)) {
            m_waitKey = true;
            m_decoder.Flush();
            return;
        }
        if (m_waitKey) {
            // Clears what is left from before the gap, so no old picture comes out ahead of the
            // new ones.
            m_decoder.Flush();
        }
        m_waitKey = false;
        std::lock_guard lock(m_mutex);
        m_haveTime = true;
        m_keyTime = frame.header.packedTime;
        m_framesSinceKey = 0;
        m_frameRate = framing::FrameRateOf(frame.header.rateByte);
    } else if (m_waitKey) {
        if (deliver) {
            m_droppedFrames.fetch_add(1);
        }
        return;  // a predicted frame without its key frame would decode to garbage
    } else {
        std::lock_guard lock(m_mutex);
        ++m_framesSinceKey;
    }
    if (!frame.packet) {
        return;
    }
    // Deliver runs inside this call, so a paced picture holds up decoding until it is due.
    const bool ok = m_decoder.Decode(frame.packet.get(), deliver,
                                     [this, paced](Picture& picture) { Deliver(picture, paced); });
    if (!ok) {
        // Corrupt or truncated input: count it and start again at the next key frame.
        m_decodeErrors.fetch_add(1);
        m_waitKey = true;
        m_decoder.Flush();
        return;
    }
    // A frame that decoded ends the previous error, so the same cause is reported again if it
    // returns.
    m_lastError = 0;
}

void PlayPort::Deliver(Picture& picture, bool paced)
{
    Delivery delivery;
    uint32_t renderSerial = 0;
    {
        // Everything one picture needs is copied in one go, so the callbacks and colours match
        // each other and the client is called unlocked.
        std::unique_lock lock(m_mutex);
        delivery.callback = m_decodeCallback;
        delivery.user = m_user;
        delivery.planes = m_planesCallback;
        delivery.planesUser = m_planesUser;
        delivery.color = m_color;
        renderSerial = m_renderSerial;
        if (paced) {
            m_renderPending = 1;
            // The rate is scaled by two to the speed step: at 25 frames per second, step 1 gives
            // 50 and 20000 microseconds, step -1 gives 12.5 and 80000.
            const double fps = std::max(1, m_frameRate) * std::pow(2.0, m_speedStep);
            const auto interval = PlayClock::Duration(static_cast<int64_t>(1e6 / fps));
            const uint32_t serial = m_serial;
            if (m_paceReset) {
                m_paceReset = false;
                // The first picture after a start, pause, seek or speed change is due at once, so
                // the time spent before it is not caught up.
                m_nextDue = m_clock.Now();
            }
            // Repeated because m_cv also wakes for other reasons, such as new data. A stop or a
            // render reset then drops the picture, while a changed m_serial shows it early.
            while (!m_abort && serial == m_serial && renderSerial == m_renderSerial &&
                   m_clock.Now() < m_nextDue) {
                m_clock.WaitUntil(m_cv, lock, m_nextDue);
            }
            // Counted from the due time and not from now, so small delays do not add up; a late
            // picture is followed by a shorter wait.
            m_nextDue += interval;
            m_renderPending = 0;
            if (m_abort || renderSerial != m_renderSerial) {
                return;
            }
        }
    }
    // A lent picture stays lent only on its way to a planes callback and with its colours as
    // decoded: the decoder may still predict from it, so nobody writes into it.
    const AVFrame* lent = delivery.planes != nullptr && delivery.color.IsNeutral() ? picture.lent : nullptr;
    if (picture.lent != nullptr && lent == nullptr) {
        VideoDecoder::Pack(picture.lent, picture);
    }
    if (lent == nullptr) {
        delivery.color.Apply(picture);
    }
    // The stamp counts delivered pictures, not the place in the file, so a seek does not make it
    // jump. At 25 frames per second, picture 75 gets 3000 ms.
    const int32_t stampMs = static_cast<int32_t>(m_deliveredCount * 1000 / std::max(1, m_frameRate));
    if (delivery.planes != nullptr) {
        PlayApi_Planes planes{};
        if (lent != nullptr) {
            planes = {lent->data[0], lent->data[1], lent->data[2], lent->linesize[0], lent->linesize[1],
                      picture.width, picture.height};
        } else {
            // A packed picture has no padding, so its strides are the width for Y and half the
            // width for U and V.
            planes = {picture.Y(), picture.U(), picture.V(), picture.width, picture.width / 2, picture.width,
                      picture.height};
        }
        delivery.planes(m_port, &planes, stampMs, delivery.planesUser);
    } else if (delivery.callback != nullptr) {
        delivery.callback(m_port, reinterpret_cast<const char*>(picture.data.data()),
                          static_cast<int32_t>(picture.Size()), picture.width, picture.height,
                          stampMs, 1, delivery.user);
    }
    ++m_deliveredCount;
    // Keep it for snapshots and refreshes without a copy: a reference on a lent picture, or the
    // packed buffer swapped with the decoder's.
    std::lock_guard pictureLock(m_pictureMutex);
    if (lent != nullptr) {
        av_frame_unref(m_lastFrame.get());
        if (av_frame_ref(m_lastFrame.get(), lent) == 0) {
            // A size of zero makes LastPicture pass over the packed picture and use the reference.
            // If the reference fails, the packed picture stays as it was.
            m_lastPicture.width = 0;
            m_lastPicture.height = 0;
        }
        return;
    }
    // Lets go of any lent picture, so that just one of the two stores holds the last picture.
    av_frame_unref(m_lastFrame.get());
    std::swap(m_lastPicture.data, picture.data);
    m_lastPicture.width = picture.width;
    m_lastPicture.height = picture.height;
}

Picture PlayPort::LastPicture() const
{
    std::lock_guard pictureLock(m_pictureMutex);
    Picture copy;
    if (!m_lastPicture.Empty()) {
        copy = m_lastPicture;
    } else if (m_lastFrame->data[0] != nullptr) {
        // Packing a lent picture is put off until someone asks for it, so playing does not pay for
        // it.
        VideoDecoder::Pack(m_lastFrame.get(), copy);
    }
    return copy;
}

// Repeats the last picture at once, with stamp 0 and without counting it as delivered. Colour
// changes made since do not show, because the stored picture is used as it is.
void PlayPort::DeliverLast()
{
    Picture copy = LastPicture();
    PlayApi_DecodeCallback callback = nullptr;
    void* user = nullptr;
    PlayApi_DecodePlanesCallback planesCallback = nullptr;
    void* planesUser = nullptr;
    {
        std::lock_guard lock(m_mutex);
        callback = m_decodeCallback;
        user = m_user;
        planesCallback = m_planesCallback;
        planesUser = m_planesUser;
    }
    if (planesCallback != nullptr && !copy.Empty()) {
        const PlayApi_Planes planes{copy.Y(), copy.U(), copy.V(), copy.width, copy.width / 2, copy.width,
                                    copy.height};
        planesCallback(m_port, &planes, 0, planesUser);
    } else if (callback != nullptr && !copy.Empty()) {
        callback(m_port, reinterpret_cast<const char*>(copy.data.data()),
                 static_cast<int32_t>(copy.Size()), copy.width, copy.height, 0, 1, user);
    }
}

void PlayPort::PlayAudio(const EncodedFrame& frame)
{
    const size_t size = frame.PayloadSize();
    if (size == 0) {
        return;
    }
    const uint8_t* in = frame.Payload();
    std::vector<int16_t> samples;
    switch (frame.header.codec) {
    case framing::kAudioCodecAlaw:
        samples.resize(size);
        DecodeAlaw(in, size, samples.data());
        break;
    case framing::kAudioCodecMulaw:
        samples.resize(size);
        DecodeMulaw(in, size, samples.data());
        break;
    case framing::kAudioCodecPcm8:
        samples.resize(size);
        for (size_t i = 0; i < size; ++i) {
            // These samples are unsigned around 128: 128 becomes 0, 255 becomes 32512 and 0
            // becomes -32768.
            samples[i] = static_cast<int16_t>((in[i] - 128) << 8);
        }
        break;
    case framing::kAudioCodecPcm16:
        // An odd last byte is left out: 5 bytes give 2 samples and 4 bytes are copied. Copying
        // also spares the payload from having to be aligned for 16-bit reads.
        samples.resize(size / 2);
        std::memcpy(samples.data(), in, samples.size() * sizeof(int16_t));
        break;
    default:
        return;  // a coding we do not know is not played as noise
    }
    int volume = 0;
    {
        std::lock_guard lock(m_mutex);
        // Read for each frame, so a new volume applies from the next piece of sound on.
        volume = m_volume;
    }
    SoundOutput::Instance().Play(m_port, std::move(samples), volume);
}

}  // namespace playapi
