// One port of the play library: a stream fed by InputData or a recorded file, its decode thread,
// and everything the caller set on it (callbacks, colour, sound, recording).
//
// Threads. Every public operation may be called from any thread; m_mutex serialises them against
// each other and against the decode thread. Opening, closing, starting and stopping also hold
// m_lifecycleMutex from start to end, so none of them runs while another waits for the decode
// thread to finish: a stop is complete before a start or close begins. The decode thread owns
// the decoder and calls the callbacks with no lock held, so a callback may call the cheap
// queries (but not StopPlay, CloseStream or CloseFile of its own port, which wait for the
// thread; those refuse when called from it, and StartPlay, OpenStream and OpenFile answer from
// the state at hand). Lock order: m_lifecycleMutex, m_mutex, then m_recordMutex or
// m_pictureMutex; never the other way.
#pragma once

#include "platform/playapi/ColorAdjust.h"
#include "platform/playapi/EncodedFrame.h"
#include "platform/playapi/FrameAssembler.h"
#include "platform/playapi/Picture.h"
#include "platform/playapi/PlayClock.h"
#include "platform/playapi/RecordedFile.h"
#include "platform/playapi/StreamRecorder.h"
#include "platform/playapi/VideoDecoder.h"
#include "platform/playapi/playapi.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace playapi {

class PlayPort {
public:
    // How far a real-time stream may fall behind before it skips ahead: a frame that has waited
    // longer than this, with at least this much video queued, is late.
    static constexpr std::chrono::milliseconds kLiveLagLimit{500};

    // Slowest and fastest speed steps: 1/16x .. 16x.
    static constexpr int kSlowestStep = -4;
    static constexpr int kFastestStep = 4;

    explicit PlayPort(int port, PlayClock& clock = DefaultPlayClock());
    ~PlayPort();
    PlayPort(const PlayPort&) = delete;
    PlayPort& operator=(const PlayPort&) = delete;

    int Port() const { return m_port; }

    // Streams.
    bool OpenStream(int sourceBufferBytes, int mode, PlayApi_DecodeCallback callback, void* user,
                    const uint8_t* head, size_t headSize);
    bool SetStreamMode(int mode);
    bool SetDisplayBuffers(int count);
    bool CloseStream();
    bool InputData(const uint8_t* data, size_t size);

    // Files.
    bool OpenFile(const std::string& path, PlayApi_FileRefCallback refCallback,
                  PlayApi_DecodeCallback callback, void* user);
    bool CloseFile();
    bool SetFileEndCallback(PlayApi_FileEndCallback callback, void* user);
    // Open stream or file only; null goes back to the decode callback.
    bool SetPlanesCallback(PlayApi_DecodePlanesCallback callback, void* user);

    // Playing.
    bool StartPlay();
    bool StopPlay();
    bool Fast();
    bool Slow();
    int SpeedStep() const;
    bool Pause(bool pause);
    bool StepForward();
    bool StepBack();
    float Position() const;
    bool SetPosition(float position);
    bool ResetSourceBuffer();
    int SourceBufferFill() const;
    int BufferValue(int kind) const;
    bool ResetBuffer(int kind);
    bool Refresh();
    bool FrameTime(framing::FrameTime& time) const;
    // The key frames of the open file whose codec this library decodes: a file without one has
    // no picture to show, whatever else it holds. -1 when the port holds no file.
    int64_t FileKeyFrames() const;

    // Pictures and parameters.
    bool CatchPicture(const std::string& path, int type);
    bool SetColor(int brightness, int contrast, int saturation, int hue);
    bool GetColor(int& brightness, int& contrast, int& saturation, int& hue) const;
    bool SetParam(int id, const void* param);
    bool SetPasswordCallback(PlayApi_DecodePasswordCallback callback, void* user);

    // Recording.
    bool StartRecord(const std::string& path);
    bool StopRecord();

    // Sound (the port table decides which port is heard).
    bool IsOpen() const;
    void SetSound(bool on);
    bool SoundOn() const;
    bool SetVolume(int volume);
    int Volume() const;

    // For tests and diagnostics.
    uint64_t DecodeErrors() const { return m_decodeErrors.load(); }
    uint64_t SkippedBytes() const;
    // Video frames a real-time stream dropped unshown to stay live (late, no room, or waiting
    // for a key frame).
    uint64_t DroppedFrames() const { return m_droppedFrames.load(); }

private:
    enum class Source { kNone, kStream, kFile };

    // What the decode thread needs to deliver one picture, copied under the lock.
    struct Delivery {
        PlayApi_DecodeCallback callback = nullptr;
        void* user = nullptr;
        PlayApi_DecodePlanesCallback planes = nullptr;
        void* planesUser = nullptr;
        ColorAdjust color;
    };
    struct FrameFree {
        void operator()(AVFrame* frame) const { av_frame_free(&frame); }
    };

    bool OnDecodeThread() const;
    void StopThreadLocked(std::unique_lock<std::mutex>& lock);
    void CloseLocked(std::unique_lock<std::mutex>& lock);
    void TakeFrame(EncodedFrame&& frame);  // m_mutex held
    void DropQueued(bool video, bool audio);  // m_mutex held
    // Real-time streams: when late (or, with makeRoom, always) drops whole queued frames up to the
    // newest queued key frame, or all of them when none is queued; m_mutex held.
    void CatchUpLocked(bool makeRoom);

    void ThreadMain();
    void StreamLoop(std::unique_lock<std::mutex>& lock);
    void FileLoop(std::unique_lock<std::mutex>& lock);
    // Decode-thread steps; called without m_mutex.
    void ProcessFrame(EncodedFrame& frame, bool deliver, bool paced);
    void ShowFileFrame(size_t v, bool paced);
    void PlayFileAudio(size_t v);
    void RecordFileFrame(const EncodedFrame& frame);
    bool PrepareKeyFrame(EncodedFrame& frame);
    void ReportError(int code);
    void Deliver(Picture& picture, bool paced);
    void PlayAudio(const EncodedFrame& frame);
    void DeliverLast();
    // The last picture delivered, packed (a copy); empty when there is none.
    Picture LastPicture() const;

    const int m_port;
    PlayClock& m_clock;

    std::mutex m_lifecycleMutex;
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    Source m_source = Source::kNone;
    PlayApi_DecodeCallback m_decodeCallback = nullptr;
    void* m_user = nullptr;
    PlayApi_DecodePlanesCallback m_planesCallback = nullptr;
    void* m_planesUser = nullptr;
    PlayApi_FileEndCallback m_fileEndCallback = nullptr;
    void* m_fileEndUser = nullptr;
    PlayApi_DecodePasswordCallback m_passwordCallback = nullptr;  // survives close
    void* m_passwordUser = nullptr;
    ColorAdjust m_color;
    int m_volume = 0xFFFF;
    bool m_sound = false;
    std::string m_password;
    bool m_roi = false;
    int m_displayMode = 0;
    int m_displayBuffers = 1;

    // Stream source.
    int m_streamMode = PLAYAPI_STREAM_REALTIME;
    size_t m_bufferLimit = 0;
    std::unique_ptr<FrameAssembler> m_assembler;
    std::deque<EncodedFrame> m_queue;  // bounded by m_bufferLimit together with the parser
    size_t m_queuedBytes = 0;
    int m_queuedVideo = 0;
    int m_queuedAudio = 0;
    bool m_needKey = false;  // the decoder must restart at a key frame (set by resets)

    // File source.
    std::unique_ptr<RecordedFile> m_file;
    size_t m_cursor = 0;                 // video number of the next picture to show
    std::optional<size_t> m_showRequest; // a picture to show once while paused
    bool m_endReported = false;

    // Playing.
    std::thread m_thread;
    std::atomic<std::thread::id> m_threadId{};  // the decode thread's, until it has been joined
    bool m_playing = false;
    bool m_abort = false;
    bool m_paused = false;
    bool m_refresh = false;
    int m_speedStep = 0;
    uint32_t m_serial = 0;      // bumped by seeks, pauses and resets: pacing starts over
    uint32_t m_renderSerial = 0; // bumped by ResetBuffer(render): a picture being paced is dropped
    int m_renderPending = 0;
    bool m_paceReset = true;
    PlayClock::TimePoint m_nextDue{};
    bool m_haveTime = false;
    uint32_t m_keyTime = 0;     // packed time of the last key frame shown
    int m_framesSinceKey = 0;
    int m_frameRate = 25;

    // Decode thread only.
    VideoDecoder m_decoder;
    bool m_waitKey = true;
    int m_lastError = 0;
    bool m_sniffedH265 = false;  // an H.265 recording stored with the H.264 codec byte
    bool m_decodingFile = false;  // the decode thread plays a file
    int64_t m_decodedUpTo = -1;  // files: video number last fed to the decoder
    int64_t m_deliveredCount = 0;

    std::atomic<uint64_t> m_decodeErrors{0};
    std::atomic<uint64_t> m_droppedFrames{0};

    mutable std::mutex m_pictureMutex;
    Picture m_lastPicture;  // as delivered (colour applied)
    // Instead of m_lastPicture when the picture was lent: a reference on the decoder's picture,
    // packed only when a snapshot or a refresh asks for it.
    std::unique_ptr<AVFrame, FrameFree> m_lastFrame{av_frame_alloc()};

    std::mutex m_recordMutex;
    std::unique_ptr<StreamRecorder> m_recorder;
};

}  // namespace playapi
