/*
 * Measures how old each new picture is when its window has drawn it. Install registers a picture
 * tagger and a renderer factory, and the factory wraps each normal renderer in a probe that
 * forwards the calls. After a draw the probe turns the picture's number and its stream's start
 * into an age in milliseconds. The ages gather in one state shared by the probes and guarded by
 * its lock; Restart empties it and Take sums it up.
 */
#include "CLatencyProbe.h"

#include "engine/render/CWndInfo.h"
#include "engine/render/DDrawRander.h"
#include "engine/render/QImageRender.h"
#include "engine/render/VideoRender.h"
#include "media/CFrameCode.h"

#include <algorithm>
#include <memory>

namespace {

struct ProbeState {
    std::mutex lock;
    CLatencyProbe::StreamOf streamOf;
    bool wholePictures = false;
    std::vector<double> samplesMs;
    size_t unreadable = 0;
};

ProbeState& State()
{
    static ProbeState state;
    return state;
}

class CProbeRender final : public VideoRender {
public:
    CProbeRender(std::unique_ptr<VideoRender> inner, CWndInfo* owner) : m_inner(std::move(inner)), m_owner(owner) {}

    int Open(int port, void* window, int width, int height, bool windowIsWidget) override
    {
        return m_inner->Open(port, window, width, height, windowIsWidget);
    }
    int Close() override { return m_inner->Close(); }
    int UpdatePosition() override { return m_inner->UpdatePosition(); }
    void SetDrawRect(bool enable, int left, int top, int right, int bottom) override
    {
        m_inner->SetDrawRect(enable, left, top, right, bottom);
    }
    void GetSize(int* width, int* height) override { m_inner->GetSize(width, height); }
    bool WantsScaledPictures(int* width, int* height) override
    {
        bool whole = false;
        {
            std::lock_guard lock(State().lock);
            whole = State().wholePictures;
        }
        // False makes the window deliver full-size pictures; the inner renderer is then not asked
        // and width and height stay unwritten.
        return !whole && m_inner->WantsScaledPictures(width, height);
    }

    int Render(const uint8_t* y, const uint8_t* u, const uint8_t* v, int width, int height,
               const VIDEO_RECT* source) override
    {
        // Drawn first, so the measured time includes the inner renderer's work.
        const int result = m_inner->Render(y, u, v, width, height, source);
        // The number was read from the full-size picture when the window took it: what is
        // drawn may be scaled far below what the code survives.
        Note(m_owner->RenderingTag());
        return result;
    }

private:
    void Note(int number)
    {
        // Read before taking the lock, so waiting for it does not add to the age.
        const auto now = std::chrono::steady_clock::now();
        ProbeState& state = State();
        std::lock_guard lock(state.lock);
        if (number < 0) {
            ++state.unreadable;
            return;
        }
        if (number == m_lastNumber)
            return;  // the same picture drawn again: the window had nothing newer
        m_lastNumber = number;
        if (!state.streamOf || !m_owner->Key())
            return;
        // Called with the lock held, so the callback must not call back into CLatencyProbe: the
        // mutex is not recursive.
        const CLatencyProbe::Stream stream =
            state.streamOf(static_cast<const QWidget*>(m_owner->Key()->window));
        // The loop length is a divisor below, so zero must stop here.
        if (stream.start.time_since_epoch().count() == 0 || stream.loopFrames <= 0)
            return;
        // The latest sending of this picture number that is not in the future.
        const int64_t period = stream.frameTime.count();
        const int64_t sinceStart = std::chrono::duration_cast<std::chrono::microseconds>(now - stream.start).count();
        int64_t sent = sinceStart / period;  // frames sent so far
        // Steps back to the latest frame whose place in the loop equals the number. With 40 ms
        // frames, a loop of 50 and 5210 ms since the start, sent is 130; number 20 steps it back
        // 10 to 120, sent at 4800 ms, so the age is 410 ms. The second modulo keeps the step
        // positive when the number exceeds sent: 3 and 10 give 43, and the result of -40 is
        // dropped.
        sent -= ((sent - number) % stream.loopFrames + stream.loopFrames) % stream.loopFrames;
        if (sent < 0)
            return;
        state.samplesMs.push_back(static_cast<double>(sinceStart - sent * period) / 1000.0);
    }

    std::unique_ptr<VideoRender> m_inner;
    CWndInfo* m_owner;
    int m_lastNumber = -1;
};

// Returns null for a type other than these two.
std::unique_ptr<VideoRender> MakeProbe(int type, CWndInfo* owner)
{
    std::unique_ptr<VideoRender> inner;
    if (type == CWndInfo::DirectDraw)
        inner = std::make_unique<DDrawRander>();
    else if (type == CWndInfo::Image)
        inner = std::make_unique<QImageRender>();
    if (!inner)
        return nullptr;
    return std::make_unique<CProbeRender>(std::move(inner), owner);
}

}  // namespace

void CLatencyProbe::Install(StreamOf streamOf, bool wholePictures)
{
    {
        std::lock_guard lock(State().lock);
        State().streamOf = std::move(streamOf);
        State().wholePictures = wholePictures;
    }
    // The hooks go in last, so a probe they create finds the stream lookup already set.
    CWndInfo::SetPictureTagger(&devsim::CFrameCode::Read);
    CWndInfo::SetRendererFactory(&MakeProbe);
}

void CLatencyProbe::Uninstall()
{
    // The hooks go first; a probe still alive afterwards keeps drawing but adds no samples once
    // the lookup is empty. Samples already taken stay for Take.
    CWndInfo::SetRendererFactory(nullptr);
    CWndInfo::SetPictureTagger(nullptr);
    std::lock_guard lock(State().lock);
    State().streamOf = nullptr;
}

void CLatencyProbe::Restart()
{
    std::lock_guard lock(State().lock);
    State().samplesMs.clear();
    State().unreadable = 0;
}

CLatencyProbe::Figures CLatencyProbe::Take()
{
    std::lock_guard lock(State().lock);
    Figures f;
    std::vector<double>& s = State().samplesMs;
    f.samples = s.size();
    f.unreadable = State().unreadable;
    if (!s.empty()) {
        std::sort(s.begin(), s.end());
        // With an even count this is the upper of the two middle samples: index 2 of 4. For 200
        // samples the next line picks index 198. Sorting in place does no harm, as sample order
        // carries no meaning.
        f.medianMs = s[s.size() / 2];
        f.p99Ms = s[std::min(s.size() - 1, s.size() * 99 / 100)];
    }
    return f;
}
