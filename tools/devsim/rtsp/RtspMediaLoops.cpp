/*
 * Builds the encoder parameters for a channel's main or sub stream, looks them up in a
 * process-wide map of converted loops, and on a miss takes the encoded loop from the shared cache
 * and lists its frames in the server's own type. The map's mutex is free during that fetch, so a
 * lookup of another stream does not wait for an encoder.
 */
#include "tools/devsim/rtsp/RtspMediaLoops.h"

#include <map>
#include <mutex>
#include <tuple>

#include "media/CVideoLoopCache.h"

namespace devsim {

std::shared_ptr<const RtspVideoLoop> MediaLoopFor(int channel, bool sub, const RtspLoopShape& shape, std::string* error)
{
    VideoLoopParams params;
    params.channel = channel;
    params.width = sub ? shape.subWidth : shape.mainWidth;
    params.height = sub ? shape.subHeight : shape.mainHeight;
    params.bitrateKbps = sub ? shape.subKbps : shape.mainKbps;
    params.fps = shape.fps;
    params.gopLength = shape.fps;
    params.codec = VideoCodec::H264;

    // The converted loops are kept too, so every session of a stream shares one.
    static std::mutex mutex;
    static std::map<VideoLoopParams, std::shared_ptr<const RtspVideoLoop>> converted;
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = converted.find(params);
        if (it != converted.end())
            return it->second;
    }
    const CVideoLoopCache::Result result = CVideoLoopCache::Shared().Get(params);
    if (!result.loop) {
        if (error)
            *error = result.error;
        return nullptr;
    }
    auto loop = std::make_shared<RtspVideoLoop>();
    loop->width = params.width;
    loop->height = params.height;
    loop->fps = params.fps;
    for (int i = 0; i < result.loop->FrameCount(); ++i) {
        const EncodedVideoFrame frame = result.loop->Frame(i);
        loop->frames.push_back(RtspVideoFrame{frame.data, frame.key});
    }
    std::lock_guard<std::mutex> lock(mutex);
    // Two threads may miss and convert the same stream at once; emplace keeps the loop that came
    // first, and both callers return that one.
    return converted.emplace(params, std::move(loop)).first->second;
}

}  // namespace devsim
