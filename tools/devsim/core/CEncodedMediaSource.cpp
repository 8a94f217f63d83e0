/*
 * Supplies encoded video loops and A-law audio blocks for simulated streams. ParamsOf turns a
 * stream shape into encoder parameters for both Prepare and VideoLoop, so loops prepared ahead
 * match those requested later. VideoLoop converts the shared cache's result once per shape and
 * keeps it in m_loops; m_mutex guards that map and the audio blocks.
 */
#include "tools/devsim/core/CEncodedMediaSource.h"

#include <cstdio>

#include "media/CG711FrameSource.h"
#include "media/CVideoLoop.h"
#include "media/CVideoLoopCache.h"
#include "tools/devsim/core/StreamCoding.h"

namespace devsim {

VideoLoopParams CEncodedMediaSource::ParamsOf(const SimStreamShape& shape) const
{
    VideoLoopParams params;
    params.channel = shape.channel;
    params.width = shape.width;
    params.height = shape.height;
    const SimStreamCoding coding = StreamCodingOf(shape);
    params.fps = shape.fps;
    params.gopLength = coding.keyFrameInterval;
    params.bitrateKbps = coding.bitrateKbps;
    // Without a positive length, both fields keep the defaults of VideoLoopParams.
    if (m_numberedLoopSeconds > 0) {
        params.frameCode = true;
        params.loopSeconds = m_numberedLoopSeconds;
    }
    return params;
}

void CEncodedMediaSource::Prepare(const std::vector<SimStreamShape>& shapes, int threads)
{
    std::vector<VideoLoopParams> list;
    for (const auto& shape : shapes) {
        list.push_back(ParamsOf(shape));
    }
    CVideoLoopCache::Shared().Prepare(list, threads);
}

std::shared_ptr<const SimVideoLoop> CEncodedMediaSource::VideoLoop(const SimStreamShape& shape)
{
    const auto key = std::make_tuple(shape.channel, shape.width, shape.height, shape.fps);
    {
        std::lock_guard lock(m_mutex);
        auto found = m_loops.find(key);
        if (found != m_loops.end()) {
            return found->second;
        }
    }
    // Encoding happens outside the lock; the cache makes a second caller wait for the first.
    auto result = CVideoLoopCache::Shared().Get(ParamsOf(shape));
    if (!result.loop) {
        std::fprintf(stderr, "devsim: cannot encode %dx%d: %s; serving placeholder frames\n",
                     shape.width, shape.height, result.error.c_str());
        // The fallback is not stored in m_loops, so the next request for this shape asks the cache
        // again.
        return m_fallback.VideoLoop(shape);
    }
    auto loop = std::make_shared<SimVideoLoop>();
    loop->width = shape.width;
    loop->height = shape.height;
    loop->fps = shape.fps;
    loop->codec = result.loop->Params().codec == VideoCodec::H265 ? SimCodec::H265 : SimCodec::H264;
    for (int i = 0; i < result.loop->FrameCount(); ++i) {
        EncodedVideoFrame frame = result.loop->Frame(i);
        loop->frames.push_back({frame.data, frame.key});
    }
    std::lock_guard lock(m_mutex);
    // If two callers converted the same shape at once, emplace keeps the first entry and both
    // receive that loop.
    return m_loops.emplace(key, std::move(loop)).first->second;
}

std::vector<uint8_t> CEncodedMediaSource::AudioBlock(uint64_t index)
{
    std::lock_guard lock(m_mutex);
    // Fifty blocks are made on first use and then repeat: index 123 returns block 23.
    if (m_audio.empty()) {
        CG711FrameSource source(G711Law::ALaw, 20);
        for (int i = 0; i < 50; ++i) {
            m_audio.push_back(*source.Next().data);
        }
    }
    return m_audio[index % m_audio.size()];
}

}  // namespace devsim
