/*
 * Turns a port number into the IPlaybackChannel that a playback session drives.
 * CPlaybackChannels::Get asks the installed source, or the decode-channel pool when none is
 * installed; the pool source wraps the port's CDecodeChannel in a view that forwards calls to it.
 * Sessions look the channel up again for each block and query, so the lookup must work from
 * several threads at once.
 */
#include "engine/playback/IPlaybackChannel.h"

#include "core/util/CIdRegistry.h"
#include "engine/decode/CDecodeChannelManage.h"
#include "platform/playapi/playapi.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

namespace {

// A decode channel of the pool seen as a playback channel: window ids become the widgets they
// stand for (an unknown or stale id is no window).
class CPoolChannel final : public IPlaybackChannel {
public:
    explicit CPoolChannel(CDecodeChannel* channel) : m_channel(channel) {}

    void AddWindow(int32_t window, int32_t partner) override
    {
        // Without a main window nothing is added, even if the partner exists; a missing partner is
        // passed on as null.
        QWidget* main = WindowOf(window);
        if (main)
            m_channel->AddWindow(main, WindowOf(partner));
    }
    int RemoveWindow(int32_t window, int32_t partner) override
    {
        // No check for a main window here: CPlaybackSession::ApplySvac passes 0 for it to take off
        // the partner alone.
        return m_channel->RemoveWindow(WindowOf(window), WindowOf(partner));
    }
    bool OpenStream(int factory, int mode) override { return m_channel->OpenStream(factory, mode); }
    bool IsOpen() const override { return m_channel->IsOpen(); }
    bool CloseStream() override { return m_channel->CloseStream(); }
    bool Play() override { return m_channel->Play(); }
    bool Stop() override { return m_channel->Stop(0); }
    bool Pause(bool pause) override { return m_channel->Pause(pause ? 1 : 0); }
    bool InputData(const char* data, int32_t length) override { return m_channel->InputData(data, length); }
    bool SetParam(int32_t id, const void* param) override { return m_channel->SetParam(id, param); }
    bool QueryInfo(int32_t type, char* buffer, int32_t size, int32_t* written) override
    {
        return m_channel->QueryInfo(type, buffer, size, written);
    }
    bool IsDrained() override
    {
        // All three must read 0, as data gone from one buffer may still wait in another; PlayedOut
        // ends a playback on this answer.
        return m_channel->GetSourceBufferRemain() == 0 && m_channel->GetBufferValue(PLAYAPI_BUF_VIDEO_SOURCE) == 0 &&
               m_channel->GetBufferValue(PLAYAPI_BUF_VIDEO_RENDER) == 0;
    }

private:
    static QWidget* WindowOf(int32_t id)
    {
        return id == 0 ? nullptr : CIdRegistry::Instance().Window(static_cast<uint32_t>(id));
    }
    CDecodeChannel* const m_channel;
};

// The ports of the decode-channel pool. A view is made once per channel and kept: a session's
// threads may hold one while another asks.
class CPoolSource final : public CPlaybackChannels::Source {
public:
    IPlaybackChannel* Get(int port) override
    {
        CDecodeChannel* channel = CDecodeChannelManage::Instance()->GetChannel(port);
        if (!channel)
            return nullptr;
        std::lock_guard lock(m_mutex);
        // The first request for a channel inserts an empty entry, filled below; entries are never
        // erased, so returned pointers stay valid as long as the source.
        auto& view = m_views[channel];
        if (!view)
            view = std::make_unique<CPoolChannel>(channel);
        return view.get();
    }

private:
    std::mutex m_mutex;
    std::map<CDecodeChannel*, std::unique_ptr<CPoolChannel>> m_views;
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
    // Acquire pairs with the release in Install, so a thread that sees the new source also sees it
    // fully built.
    CPlaybackChannels::Source* s = g_source.load(std::memory_order_acquire);
    return (s ? *s : PoolSource()).Get(port);
}

// Ownership stays with the caller, and null brings back the pool.
void CPlaybackChannels::Install(Source* source) { g_source.store(source, std::memory_order_release); }
