#include "engine/playback/IPlaybackChannel.h"

#include <atomic>

namespace {

// Until the decode-channel pool serves playback ports there is no channel: a playback then
// fails to start (a download needs none).
class CPoolSource final : public CPlaybackChannels::Source {
public:
    IPlaybackChannel* Get(int) override { return nullptr; }
};

CPlaybackChannels::Source& PoolSource()
{
    static CPoolSource source;
    return source;
}

std::atomic<CPlaybackChannels::Source*> g_source{nullptr};

}  // namespace

IPlaybackChannel* CPlaybackChannels::Get(int port)
{
    CPlaybackChannels::Source* s = g_source.load(std::memory_order_acquire);
    return (s ? *s : PoolSource()).Get(port);
}

void CPlaybackChannels::Install(Source* source) { g_source.store(source, std::memory_order_release); }
