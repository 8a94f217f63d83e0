// One video window of the frame delivery: a ring of decoded frames and the timer that draws
// them through the window's renderer.
//
// Threads: created, timed and deleted on the GUI thread (child of NewPlayer). PushFrame and
// SetFrameSize run on a decode thread, SetDrawRect/SetZoomRect on a module thread; all of them
// take the window lock, which guards the ring, the counters, the state, the zoom rectangle and
// every call into the renderer.
#pragma once

#include "engine/decode/RenderKey.h"

#include <QObject>

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class VideoRender;
class QTimerEvent;
struct SwsContext;

class CWndInfo : public QObject {
    Q_OBJECT

public:
    enum State { Stopped = 0, Playing = 1, Paused = 2 };
    enum RendererType { DirectDraw = 0, Image = 1 };

    // Frame rates the window may step through.
    static constexpr std::array<int, 9> FRAME_RATE_STEPS{1, 3, 6, 12, 25, 50, 100, 150, 200};
    static constexpr int kDefaultStep = 4;     // 25 frames per second
    // Three frames: enough to ride out decode jitter of one frame interval either way while
    // keeping the picture at most two intervals behind the decoder.
    static constexpr int kDefaultDepth = 3;

    // Takes a reference on the key for its life.
    CWndInfo(RENDER_KEY* key, QObject* parent);
    ~CWndInfo() override;

    // Decode thread: copy one frame into the ring; false when refused (no ring, ring full, wrong
    // length).
    bool PushFrame(const char* data, int length);
    // Decode thread: the same for a picture lent as planes (U and V rows of strideC bytes);
    // false also when its size is not the window's picture size. When the renderer draws into
    // an area smaller than the picture and no zoom is on, the ring keeps the picture scaled to
    // that area: one pass over the decoded picture while it is still in the cache, instead of
    // a full-size copy here and a scaling pass over cold memory at drawing time.
    bool PushPlanes(const uint8_t* y, const uint8_t* u, const uint8_t* v, int strideY, int strideC, int width,
                    int height);
    // Decode thread: while playing, a new picture size empties and reallocates the ring; a
    // stopped or paused window keeps its size (frames of another size are then refused).
    void SetFrameSize(int width, int height);
    // Ring of n frames (0 or 1 become 2), emptied; -1 when n < 0.
    int SetRingDepth(int n);
    bool FrameRateUp();
    bool FrameRateDown();
    bool ResetFrameRate();
    void SetFrameRate(int fps);
    // Module thread through NewPlayer.
    void SetDrawRect(int left, int top, int right, int bottom);
    void SetZoomRect(int left, int top, int right, int bottom, bool enable);
    // Kills the timer under the window lock and sets the state to stopped (GUI thread).
    void StopNow();
    // Toggles playing and paused (GUI thread).
    void TogglePause();

    // Copies for tests and diagnostics (each under the window lock).
    int State() const;
    int Width() const;
    int Height() const;
    int Queued() const;
    int Depth() const;
    int CurrentFrameRate() const;
    int RequestedFrameRate() const;
    std::array<int, 4> ZoomRect() const;
    // Frames drawn by the timer since creation (paused redraws included).
    int64_t FramesDrawn() const;
    // Frames refused by PushFrame since creation.
    int64_t FramesDropped() const;
    // Frames kept scaled to the drawing area since creation.
    int64_t FramesScaled() const;
    int TimerId() const { std::lock_guard lock(m_lock); return m_timerId; }
    // Milliseconds between the timer's ticks: the frame rate's interval, or half of it while
    // the window works off pictures that queued up behind the one it draws.
    int TickInterval() const { std::lock_guard lock(m_lock); return m_tickMs; }
    VideoRender* Renderer() const { return m_renderer.get(); }
    RENDER_KEY* Key() const { return m_key; }

    // The renderer factory: by default a DDrawRander for type 0. Tests may replace it (null
    // restores the default). Called on the GUI thread.
    using RendererFactory = std::unique_ptr<VideoRender> (*)(int type, CWndInfo* owner);
    static void SetRendererFactory(RendererFactory factory);
    // Diagnostics: a tagger sees every picture the ring accepts at full size (luma plane) and
    // gives it a number that travels with it; a renderer reads the number of the picture it is
    // drawing with RenderingTag, from inside Render only. Null (the default) tags nothing (-1).
    using PictureTagger = int (*)(const uint8_t* y, int strideY, int width, int height);
    static void SetPictureTagger(PictureTagger tagger);
    int RenderingTag() const { return m_renderingTag; }

signals:
    void sig_StartTimer();
    void sig_StopTimer();

public slots:
    void Slot_StartTimer();
    void Slot_StopTimer();

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    // What one ring slot holds: a picture of width x height (both even), of which the
    // renderer shows the top-left shownWidth x shownHeight; scaled when it is smaller than the
    // window's picture.
    struct Slot {
        int width = 0;
        int height = 0;
        int shownWidth = 0;
        int shownHeight = 0;
        bool scaled = false;
        int tag = -1;
    };

    void AllocateRing();      // caller holds m_lock
    void StartTicks(int ms);  // caller holds m_lock
    bool PushLocked(const uint8_t* y, const uint8_t* u, const uint8_t* v, int strideY, int strideC);
    void RenderFrame(int slot);  // caller holds m_lock

    int m_width = 352;
    int m_height = 288;
    int m_currentFps = 25;
    int m_requestedFps = 25;
    int m_frameSize = 352 * 288 * 3 / 2;
    int m_stepIndex = kDefaultStep;
    mutable std::mutex m_lock;
    std::vector<uint8_t> m_ring;
    int m_depth = kDefaultDepth;
    int m_queued = 0;
    RENDER_KEY* m_key;
    std::vector<Slot> m_slots;
    int m_lastSlot = -1;
    // Scales pictures into the ring (decode thread, under m_lock), kept between pictures.
    SwsContext* m_scaler = nullptr;
    std::array<int, 4> m_scalerSize{0, 0, 0, 0};
    int64_t m_scaled = 0;
    int m_renderingTag = -1;
    int m_writeIndex = 0;
    int m_readIndex = 0;
    bool m_refill = true;
    int m_rendererType = DirectDraw;
    int m_state = Stopped;
    std::unique_ptr<VideoRender> m_renderer;
    std::array<int, 4> m_zoom{0, 0, 0, 0};
    int m_timerId = 0;
    int m_tickMs = 40;
    bool m_catchingUp = false;
    int64_t m_drawn = 0;
    int64_t m_dropped = 0;
};
