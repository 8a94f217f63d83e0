/*
 * Buffers decoded YUV 4:2:0 pictures in a ring of equally sized slots and draws them from a timer.
 * Both push methods check their input and end in PushLocked, which stores the picture full size or
 * scaled and advances m_writeIndex; timerEvent takes the slot at m_readIndex and RenderFrame hands
 * its planes to the renderer. Slot_StartTimer must run before anything is drawn, since it starts
 * the timer and creates the renderer. The zoom and rate setters leave values that later pushes and
 * ticks pick up. m_lock is not recursive, so code holding it must not call a method that locks.
 */
#include "engine/render/CWndInfo.h"

#include "engine/render/DDrawRander.h"
#include "engine/render/QImageRender.h"
#include "engine/render/VideoRender.h"

#include <QTimerEvent>

extern "C" {
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

std::unique_ptr<VideoRender> DefaultRenderer(int type, CWndInfo* /*owner*/);

// Shared by all windows and read without a common lock, hence atomic. A new factory affects only
// windows that have no renderer yet; a new tagger affects the next picture pushed.
std::atomic<CWndInfo::RendererFactory> g_factory{nullptr};
std::atomic<CWndInfo::PictureTagger> g_tagger{nullptr};

}  // namespace

void CWndInfo::SetRendererFactory(RendererFactory factory) { g_factory.store(factory); }
void CWndInfo::SetPictureTagger(PictureTagger tagger) { g_tagger.store(tagger); }

CWndInfo::CWndInfo(RENDER_KEY* key, QObject* parent)
    : QObject(parent)
    , m_key(key)
{
    RenderKeyAddRef(m_key);
    AllocateRing();
    connect(this, &CWndInfo::sig_StartTimer, this, &CWndInfo::Slot_StartTimer);
    connect(this, &CWndInfo::sig_StopTimer, this, &CWndInfo::Slot_StopTimer);
}

CWndInfo::~CWndInfo()
{
    {
        std::lock_guard lock(m_lock);
        if (m_timerId != 0) {
            killTimer(m_timerId);
            m_timerId = 0;
        }
        // The renderer was opened on the key's window, so it is closed before the reference on the
        // key is given back.
        if (m_renderer)
            m_renderer->Close();
        m_renderer.reset();
        m_ring.clear();
        m_ring.shrink_to_fit();
        m_lastSlot = -1;
        sws_freeContext(m_scaler);
        m_scaler = nullptr;
    }
    RenderKeyRelease(m_key);
}

// Discards every queued picture and the copy a paused window redraws. At the default 352 x 288 a
// slot takes 152064 bytes, so three slots and the slack make 456704.
void CWndInfo::AllocateRing()
{
    // The renderer's scaler reads whole vectors past a row's last pixel: a little spare memory
    // after the last frame keeps those reads inside the ring.
    constexpr size_t kReadSlack = 512;
    m_ring.assign(static_cast<size_t>(m_frameSize) * static_cast<size_t>(m_depth) + kReadSlack, 0);
    m_slots.assign(static_cast<size_t>(m_depth), Slot{});
    m_queued = 0;
    m_writeIndex = 0;
    m_readIndex = 0;
    m_lastSlot = -1;
    m_refill = true;
}

bool CWndInfo::PushFrame(const char* data, int length)
{
    std::lock_guard lock(m_lock);
    // The data must be one tightly packed picture: Y, then U, then V. For 352 x 288 the length is
    // 152064, with U at 101376 and V at 126720.
    if (data == nullptr || length != m_frameSize) {
        ++m_dropped;
        return false;
    }
    const auto* y = reinterpret_cast<const uint8_t*>(data);
    const size_t plane = static_cast<size_t>(m_width) * static_cast<size_t>(m_height);
    return PushLocked(y, y + plane, y + plane * 5 / 4, m_width, m_width / 2);
}

bool CWndInfo::PushPlanes(const uint8_t* y, const uint8_t* u, const uint8_t* v, int strideY, int strideC, int width,
                          int height)
{
    std::lock_guard lock(m_lock);
    // A stride may be larger than its row, as decoders pad rows, but a shorter one would make rows
    // overlap.
    if (y == nullptr || u == nullptr || v == nullptr || width != m_width || height != m_height ||
        strideY < width || strideC < width / 2) {
        ++m_dropped;
        return false;
    }
    return PushLocked(y, u, v, strideY, strideC);
}

bool CWndInfo::PushLocked(const uint8_t* y, const uint8_t* u, const uint8_t* v, int strideY, int strideC)
{
    // A paused window redraws its last picture from its slot: pictures still arriving after the
    // pause must not write over it, or the paused picture jumps ahead.
    const int room = m_state == Paused && m_lastSlot >= 0 ? m_depth - 1 : m_depth;
    if (m_ring.empty() || m_queued >= room) {
        ++m_dropped;
        return false;
    }
    // A full ring takes the slot of the picture on screen: from then on the window has no copy of
    // that picture to redraw, and a pause must not bring up the newer one in its place.
    if (m_writeIndex == m_lastSlot)
        m_lastSlot = -1;
    // Slots lie m_frameSize apart even when they hold a smaller scaled picture, so RenderFrame
    // must use the same step.
    uint8_t* out = m_ring.data() + static_cast<size_t>(m_writeIndex) * static_cast<size_t>(m_frameSize);
    Slot& slot = m_slots[static_cast<size_t>(m_writeIndex)];
    const PictureTagger tagger = g_tagger.load();
    slot = Slot{m_width, m_height, m_width, m_height, false,
                tagger != nullptr ? tagger(y, strideY, m_width, m_height) : -1};

    // A zoomed window needs the whole picture: the zoom cuts its part from it when drawing.
    const bool zoomed = m_zoom[2] != 0 && m_zoom[3] != 0;
    int areaWidth = 0;
    int areaHeight = 0;
    if (!zoomed && m_renderer && m_renderer->WantsScaledPictures(&areaWidth, &areaHeight) && areaWidth > 0 &&
        areaHeight > 0) {
        // Even sizes keep the chroma planes whole; for an odd area the spare column or row is
        // cut off when drawn.
        const int w = (areaWidth + 1) & ~1;
        const int h = (areaHeight + 1) & ~1;
        // Only shrinking is done here, which also guarantees that the result fits its slot. An
        // area of 175 x 143 gives 176 x 144 for a 352 x 288 picture; an area of 400 x 200 is wider
        // than the picture, so the full-size copy below is used.
        if (w <= m_width && h <= m_height && (w < m_width || h < m_height)) {
            const std::array<int, 4> size{m_width, m_height, w, h};
            if (m_scaler == nullptr || size != m_scalerSize) {
                sws_freeContext(m_scaler);
                // The renderer's own scaler, so the picture looks as it did when it scaled.
                m_scaler = sws_getContext(m_width, m_height, AV_PIX_FMT_YUV420P, w, h, AV_PIX_FMT_YUV420P,
                                          SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
                // Clearing the size after a failure goes with the null scaler: this picture falls
                // through to the full-size copy, and the next one tries to create the scaler
                // again.
                m_scalerSize = m_scaler != nullptr ? size : std::array<int, 4>{0, 0, 0, 0};
            }
            if (m_scaler != nullptr) {
                const uint8_t* const src[4] = {y, u, v, nullptr};
                const int srcStride[4] = {strideY, strideC, strideC, 0};
                const size_t planeY = static_cast<size_t>(w) * static_cast<size_t>(h);
                uint8_t* const dst[4] = {out, out + planeY, out + planeY * 5 / 4, nullptr};
                const int dstStride[4] = {w, w / 2, w / 2, 0};
                sws_scale(m_scaler, src, srcStride, 0, m_height, dst, dstStride);
                slot.width = w;
                slot.height = h;
                slot.shownWidth = areaWidth;
                slot.shownHeight = areaHeight;
                slot.scaled = true;
                ++m_scaled;
                ++m_queued;
                m_writeIndex = (m_writeIndex + 1) % m_depth;
                return true;
            }
        }
    }

    // Ring planes carry no padding. With a stride of 384 and a width of 352 each row is copied
    // alone and its last 32 bytes are skipped; equal stride and width allow one copy for the whole
    // plane.
    const auto copyPlane = [](uint8_t* dst, const uint8_t* src, int stride, int width, int rows) {
        if (stride == width) {
            std::memcpy(dst, src, static_cast<size_t>(width) * static_cast<size_t>(rows));
            return;
        }
        for (int row = 0; row < rows; ++row)
            std::memcpy(dst + static_cast<size_t>(row) * static_cast<size_t>(width),
                        src + static_cast<size_t>(row) * static_cast<size_t>(stride), static_cast<size_t>(width));
    };
    const size_t planeY = static_cast<size_t>(m_width) * static_cast<size_t>(m_height);
    copyPlane(out, y, strideY, m_width, m_height);
    copyPlane(out + planeY, u, strideC, m_width / 2, m_height / 2);
    copyPlane(out + planeY * 5 / 4, v, strideC, m_width / 2, m_height / 2);
    ++m_queued;
    m_writeIndex = (m_writeIndex + 1) % m_depth;
    return true;
}

void CWndInfo::SetFrameSize(int width, int height)
{
    if (width <= 0 || height <= 0)
        return;
    std::lock_guard lock(m_lock);
    if (m_state != Playing || (width == m_width && height == m_height))
        return;
    m_width = width;
    m_height = height;
    m_frameSize = width * height * 3 / 2;
    // A depth chosen through SetRingDepth does not survive a change of picture size.
    m_depth = kDefaultDepth;
    AllocateRing();
}

int CWndInfo::SetRingDepth(int n)
{
    if (n < 0)
        return -1;
    std::lock_guard lock(m_lock);
    // Two slots are the least that leave room for one new picture while a paused window holds on
    // to its own.
    m_depth = std::max(n, 2);
    AllocateRing();
    return 0;
}

bool CWndInfo::FrameRateUp()
{
    std::lock_guard lock(m_lock);
    if (m_stepIndex >= static_cast<int>(FRAME_RATE_STEPS.size()) - 1)
        return false;
    // Only the request changes here; timerEvent restarts the timer on its next tick. From the
    // default step 4 this asks for 50 instead of 25.
    ++m_stepIndex;
    m_requestedFps = FRAME_RATE_STEPS[m_stepIndex];
    return true;
}

bool CWndInfo::FrameRateDown()
{
    std::lock_guard lock(m_lock);
    if (m_stepIndex <= 0)
        return false;
    --m_stepIndex;
    m_requestedFps = FRAME_RATE_STEPS[m_stepIndex];
    return true;
}

bool CWndInfo::ResetFrameRate()
{
    std::lock_guard lock(m_lock);
    m_stepIndex = kDefaultStep;
    m_requestedFps = FRAME_RATE_STEPS[kDefaultStep];
    return true;
}

void CWndInfo::SetFrameRate(int fps)
{
    if (fps <= 0)
        return;
    std::lock_guard lock(m_lock);
    // The cap keeps 1000 / fps at one millisecond or more. m_stepIndex is left alone, so a later
    // FrameRateUp goes on from the last step and not from this rate: after 40 set at step 4 it
    // requests 50.
    m_requestedFps = std::min(fps, 1000);
}

void CWndInfo::SetDrawRect(int left, int top, int right, int bottom)
{
    std::lock_guard lock(m_lock);
    if (m_state == Stopped || !m_renderer)
        return;
    // Only a rectangle collapsed to a single point switches the drawing off; one with no width but
    // some height still shows as a line.
    const bool enable = !(left == right && top == bottom);
    m_renderer->SetDrawRect(enable, left, top, right, bottom);
}

void CWndInfo::SetZoomRect(int left, int top, int right, int bottom, bool enable)
{
    std::lock_guard lock(m_lock);
    if (m_state == Stopped)
        return;
    if (!enable) {
        m_zoom = {0, 0, 0, 0};
        return;
    }
    if (!m_renderer)
        return;
    right = std::max(right, 0);
    bottom = std::max(bottom, 0);
    int dw = 0;
    int dh = 0;
    m_renderer->GetSize(&dw, &dh);
    if (dw <= 0 || dh <= 0)
        return;
    // Window coordinates to picture pixels, kept inside the picture; a rectangle that is empty
    // or inverted once clamped is refused and the previous zoom stays.
    auto scale = [](int v, int picture, int area) {
        // The 64-bit product avoids overflow before the division. With a picture 352 wide in an
        // area 176 wide, window x 44 becomes 88, and a negative x becomes 0.
        return static_cast<int>(std::clamp<int64_t>(int64_t{v} * picture / area, 0, picture));
    };
    const int l = scale(left, m_width, dw);
    const int t = scale(top, m_height, dh);
    const int r = scale(right, m_width, dw);
    const int b = scale(bottom, m_height, dh);
    if (l >= r || t >= b)
        return;
    // Right and bottom are above zero here because they exceed left and top, which are at least 0.
    // PushLocked and RenderFrame rely on this when they read a nonzero right and bottom as zoom
    // on.
    m_zoom = {l, t, r, b};
}

void CWndInfo::StopNow()
{
    // Emitted before the lock is taken: on the GUI thread the slot runs inside this call and locks
    // m_lock itself, so emitting under the lock would deadlock.
    emit sig_StopTimer();
    std::lock_guard lock(m_lock);
    m_state = Stopped;
}

void CWndInfo::TogglePause()
{
    std::lock_guard lock(m_lock);
    if (m_state == Playing)
        m_state = Paused;
    else if (m_state == Paused)
        m_state = Playing;
}

void CWndInfo::StartTicks(int ms)
{
    if (m_timerId != 0)
        killTimer(m_timerId);
    // The floor of 1 matters for halved intervals: at 1000 frames per second, 1 / 2 gives 0.
    m_tickMs = std::max(1, ms);
    m_timerId = startTimer(m_tickMs, Qt::PreciseTimer);
}

void CWndInfo::Slot_StartTimer()
{
    std::lock_guard lock(m_lock);
    m_catchingUp = false;
    // Starts at the current rate, 40 ms for 25 frames per second; a different requested rate is
    // taken over on the first tick.
    StartTicks(1000 / m_currentFps);
    // The renderer is made once and kept across stops and restarts. The ring is not emptied, so
    // pictures pushed while stopped are drawn first.
    if (!m_renderer) {
        RendererFactory factory = g_factory.load();
        m_renderer = factory != nullptr ? factory(m_rendererType, this) : DefaultRenderer(m_rendererType, this);
        if (m_renderer)
            m_renderer->Open(0, m_key->window, m_width, m_height, true);
    }
    m_state = Playing;
}

void CWndInfo::Slot_StopTimer()
{
    std::lock_guard lock(m_lock);
    // Leaves m_state as it was; StopNow is what marks the window stopped.
    if (m_timerId != 0) {
        killTimer(m_timerId);
        m_timerId = 0;
    }
}

void CWndInfo::RenderFrame(int index)
{
    const Slot& slot = m_slots[static_cast<size_t>(index)];
    const uint8_t* frame = m_ring.data() + static_cast<size_t>(index) * static_cast<size_t>(m_frameSize);
    const size_t plane = static_cast<size_t>(slot.width) * static_cast<size_t>(slot.height);
    const bool zoomed = m_zoom[2] != 0 && m_zoom[3] != 0;
    VIDEO_RECT source{m_zoom[0], m_zoom[1], m_zoom[2], m_zoom[3]};
    bool cut = zoomed;
    if (slot.scaled) {
        if (zoomed) {
            // Zoom switched on while scaled pictures were queued: their part of the picture.
            auto at = [](int v, int scaled, int full) { return static_cast<int>(int64_t{v} * scaled / full); };
            // The zoom is kept in pixels of the full picture, so it shrinks with the slot: a left
            // edge of 88 in a 352-wide picture becomes 44 in a 176-wide slot.
            source = {at(m_zoom[0], slot.width, m_width), at(m_zoom[1], slot.height, m_height),
                      at(m_zoom[2], slot.width, m_width), at(m_zoom[3], slot.height, m_height)};
        } else if (slot.shownWidth != slot.width || slot.shownHeight != slot.height) {
            // For an odd area such as 175 x 143 the slot holds 176 x 144, and this cuts off the
            // spare column and row.
            source = {0, 0, slot.shownWidth, slot.shownHeight};
            cut = true;
        }
    }
    // Set only around the Render call, so RenderingTag gives -1 at other times.
    m_renderingTag = slot.tag;
    m_renderer->Render(frame, frame + plane, frame + plane * 5 / 4, slot.width, slot.height, cut ? &source : nullptr);
    m_renderingTag = -1;
    ++m_drawn;
}

void CWndInfo::timerEvent(QTimerEvent* event)
{
    {
        std::lock_guard lock(m_lock);
        // Rate changes are applied here because a Qt timer has to be killed and started on its
        // object's own thread.
        if (m_requestedFps != m_currentFps) {
            m_catchingUp = false;
            StartTicks(1000 / m_requestedFps);
            m_currentFps = m_requestedFps;
        }
        if (m_renderer && event->timerId() == m_timerId) {
            if (m_state == Playing) {
                // After running empty the ring waits for half its depth before drawing resumes:
                // one picture at depth 3, five at depth 10.
                if (!m_ring.empty() && m_queued > 0 && (!m_refill || m_queued >= m_depth / 2)) {
                    // Remembered before the index moves on, so that a pause can redraw this slot.
                    m_lastSlot = m_readIndex;
                    m_refill = false;
                    RenderFrame(m_readIndex);
                    --m_queued;
                    m_readIndex = (m_readIndex + 1) % m_depth;
                    if (m_queued == 0)
                        m_refill = true;
                    // Pictures arrive at the rate the timer draws them, so a backlog left by a
                    // burst or a late tick would otherwise stay for good and keep the window
                    // that many pictures behind the camera: work it off at twice the rate,
                    // dropping nothing.
                    const bool behind = m_queued > 0;
                    // The timer is restarted only when the backlog appears or clears, not on each
                    // tick. At 25 frames per second the interval goes from 40 to 20 ms and back.
                    if (behind != m_catchingUp) {
                        m_catchingUp = behind;
                        const int interval = 1000 / m_currentFps;
                        StartTicks(behind ? interval / 2 : interval);
                    }
                }
            } else if (m_state == Paused && m_lastSlot >= 0) {
                // Takes nothing from the queue, so pictures that arrived during the pause are
                // still there when playing resumes. A zoom changed meanwhile shows on the next
                // tick.
                RenderFrame(m_lastSlot);
            }
        }
    }
    QObject::timerEvent(event);
}

int CWndInfo::State() const { std::lock_guard lock(m_lock); return m_state; }
int CWndInfo::Width() const { std::lock_guard lock(m_lock); return m_width; }
int CWndInfo::Height() const { std::lock_guard lock(m_lock); return m_height; }
int CWndInfo::Queued() const { std::lock_guard lock(m_lock); return m_queued; }
int CWndInfo::Depth() const { std::lock_guard lock(m_lock); return m_depth; }
int CWndInfo::CurrentFrameRate() const { std::lock_guard lock(m_lock); return m_currentFps; }
int CWndInfo::RequestedFrameRate() const { std::lock_guard lock(m_lock); return m_requestedFps; }
std::array<int, 4> CWndInfo::ZoomRect() const { std::lock_guard lock(m_lock); return m_zoom; }
int64_t CWndInfo::FramesDrawn() const { std::lock_guard lock(m_lock); return m_drawn; }
int64_t CWndInfo::FramesDropped() const { std::lock_guard lock(m_lock); return m_dropped; }
int64_t CWndInfo::FramesScaled() const { std::lock_guard lock(m_lock); return m_scaled; }

namespace {

// Type 0 draws through the display surfaces; nothing selects another type.
std::unique_ptr<VideoRender> DefaultRenderer(int type, CWndInfo* /*owner*/)
{
    if (type == CWndInfo::DirectDraw)
        return std::make_unique<DDrawRander>();
    if (type == CWndInfo::Image)
        return std::make_unique<QImageRender>();
    // With no renderer the window still plays and fills its ring, but timerEvent draws nothing and
    // further pictures are refused once it is full.
    return nullptr;
}

}  // namespace
