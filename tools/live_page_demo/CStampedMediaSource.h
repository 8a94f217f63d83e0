// The demo's simulated pictures: the bars or the busy picture, each numbered (CFrameCode), and
// the moment each stream started, so that the latency probe can tell when devsim handed the
// picture a window shows to its socket. The simulator paces a stream from the moment it fetches
// the stream's loop: picture n leaves at start + n frame intervals.
#pragma once

#include "media/VideoLoopParams.h"
#include "tools/devsim/core/CEncodedMediaSource.h"
#include "tools/devsim/core/IMediaSource.h"

#include <array>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <tuple>
#include <vector>

class CStampedMediaSource final : public devsim::IMediaSource {
public:
    static constexpr int kMaxChannels = 64;

    explicit CStampedMediaSource(devsim::VideoPicture picture) : m_picture(picture) {}

    // Camera bit rates for the busy picture: 2 Mbit/s at D1, 4 Mbit/s at 1080p; the bars keep
    // the simulator's own rates.
    devsim::VideoLoopParams ParamsOf(const devsim::SimStreamShape& shape) const;
    // Encodes the loops of these shapes before any stream asks for them.
    void Prepare(const std::vector<devsim::SimStreamShape>& shapes, int threads);

    std::shared_ptr<const devsim::SimVideoLoop> VideoLoop(const devsim::SimStreamShape& shape) override;
    std::vector<uint8_t> AudioBlock(uint64_t index) override { return m_audio.AudioBlock(index); }

    // Steady-clock time at which a channel's latest stream started (0 when none did).
    std::chrono::steady_clock::time_point StreamStart(int channel) const;
    int LoopFrames(const devsim::SimStreamShape& shape) const { return ParamsOf(shape).LoopFrames(); }

private:
    devsim::VideoPicture m_picture;
    devsim::CEncodedMediaSource m_audio;
    std::mutex m_mutex;
    std::map<devsim::VideoLoopParams, std::shared_ptr<const devsim::SimVideoLoop>> m_loops;
    std::array<std::atomic<int64_t>, kMaxChannels> m_starts{};
};
