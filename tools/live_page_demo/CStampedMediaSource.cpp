/*
 * Supplies encoded video loops and records when each channel last asked for one. ParamsOf turns a
 * stream's shape into the encoding parameters that serve as the key for both the shared cache and
 * this object's own map. VideoLoop looks in the map, converts a loop from the cache on a miss, and
 * stamps the channel just before returning; StreamStart reads that stamp back.
 */
#include "CStampedMediaSource.h"

#include "media/CVideoLoop.h"
#include "media/CVideoLoopCache.h"

#include <cstdio>

devsim::VideoLoopParams CStampedMediaSource::ParamsOf(const devsim::SimStreamShape& shape) const
{
    devsim::VideoLoopParams params;
    params.width = shape.width;
    params.height = shape.height;
    params.fps = shape.fps;
    params.gopLength = shape.fps;  // one key frame a second
    params.frameCode = true;
    params.picture = m_picture;
    const int pixels = shape.width * shape.height;
    // Sizes are compared by pixel count: a busy 1280x720 picture has 921600, between 405504 and
    // 2073600, and gets 2000 kbps.
    if (m_picture == devsim::VideoPicture::Busy) {
        params.channel = -1;  // one loop serves every channel
        params.bitrateKbps = pixels >= 1920 * 1080 ? 4000 : (pixels >= 704 * 576 ? 2000 : 512);
    } else {
        params.channel = shape.channel;
        params.bitrateKbps = pixels >= 704 * 576 ? 1024 : 256;
    }
    return params;
}

void CStampedMediaSource::Prepare(const std::vector<devsim::SimStreamShape>& shapes, int threads)
{
    std::vector<devsim::VideoLoopParams> list;
    for (const auto& shape : shapes)
        list.push_back(ParamsOf(shape));
    // Fills only the shared cache; VideoLoop still converts each loop on its first request.
    devsim::CVideoLoopCache::Shared().Prepare(list, threads);
}

std::shared_ptr<const devsim::SimVideoLoop> CStampedMediaSource::VideoLoop(const devsim::SimStreamShape& shape)
{
    const devsim::VideoLoopParams params = ParamsOf(shape);
    std::shared_ptr<const devsim::SimVideoLoop> loop;
    {
        // Held only for the lookup, so a slow encode does not block requests for other loops.
        std::lock_guard lock(m_mutex);
        if (const auto found = m_loops.find(params); found != m_loops.end())
            loop = found->second;
    }
    if (!loop) {
        const auto result = devsim::CVideoLoopCache::Shared().Get(params);
        if (!result.loop) {
            std::fprintf(stderr, "cannot encode %dx%d: %s\n", shape.width, shape.height, result.error.c_str());
            // This path returns before the stamp, so the channel's recorded start stays as it was.
            return m_audio.VideoLoop(shape);
        }
        auto made = std::make_shared<devsim::SimVideoLoop>();
        made->width = shape.width;
        made->height = shape.height;
        made->fps = shape.fps;
        made->codec = result.loop->Params().codec == devsim::VideoCodec::H265 ? devsim::SimCodec::H265
                                                                               : devsim::SimCodec::H264;
        for (int i = 0; i < result.loop->FrameCount(); ++i) {
            const devsim::EncodedVideoFrame frame = result.loop->Frame(i);
            made->frames.push_back({frame.data, frame.key});
        }
        std::lock_guard lock(m_mutex);
        // If two threads built the same loop, emplace keeps the first and both return that one.
        loop = m_loops.emplace(params, std::move(made)).first->second;
    }
    // Stamped last: the stream's pacing starts right after this returns.
    if (shape.channel >= 0 && shape.channel < kMaxChannels)
        m_starts[static_cast<size_t>(shape.channel)].store(
            std::chrono::steady_clock::now().time_since_epoch().count());
    return loop;
}

std::chrono::steady_clock::time_point CStampedMediaSource::StreamStart(int channel) const
{
    // The empty time point is what CLatencyProbe takes as no stream.
    if (channel < 0 || channel >= kMaxChannels)
        return {};
    // The stored number is a tick count of steady_clock, so it must be rebuilt with that clock's
    // own duration.
    return std::chrono::steady_clock::time_point(
        std::chrono::steady_clock::duration(m_starts[static_cast<size_t>(channel)].load()));
}
