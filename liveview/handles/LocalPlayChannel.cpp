/*
 * Hands out one channel object per port, by default a forwarder to the engine's pooled decode
 * channel. Get asks the installed source first and otherwise a pool source, which looks up the
 * port at each call and keeps one forwarder per decode channel. The source owns what it returns,
 * so callers must not delete it.
 */
#include "liveview/handles/LocalPlayChannel.h"

#include "engine/decode/CDecodeChannelManage.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

namespace {

class CPoolLocalChannel final : public ILocalPlayChannel {
public:
    explicit CPoolLocalChannel(CDecodeChannel* channel) : m_channel(channel) {}

    bool OpenFile(const QString& path) override { return m_channel->OpenFile(0, path); }
    bool CloseFile() override { return m_channel->CloseFile(); }
    bool FileHoldsPictures() override
    {
        int32_t keys = 0;
        int32_t written = 0;
        // The count is used only when the query succeeds and fills all four bytes. Then 0 key
        // frames gives false and a single one is enough for true.
        if (!m_channel->QueryInfo(PLAYAPI_QUERY_FILE_KEY_FRAMES, reinterpret_cast<char*>(&keys), sizeof keys, &written) ||
            written != static_cast<int32_t>(sizeof keys))
            return true;  // a library that does not tell is taken at its open
        return keys > 0;
    }
    void AddWindow(QWidget* window, QWidget* secondary) override { m_channel->AddWindow(window, secondary); }
    int RemoveWindow(QWidget* window, QWidget* secondary) override { return m_channel->RemoveWindow(window, secondary); }
    bool Play() override { return m_channel->Play(); }
    bool Stop() override { return m_channel->Stop(0); }
    bool Pause(bool pause) override { return m_channel->Pause(pause ? 1 : 0); }
    bool SetPlayPos(float position) override { return m_channel->SetPlayPos(position); }
    bool Fast() override { return m_channel->Fast(); }
    bool Slow() override { return m_channel->Slow(); }
    bool SetParam(int32_t id, const void* param) override { return m_channel->SetParam(id, param); }
    bool SetFileEndCallBack(PlayApi_FileEndCallback callback, void* user) override
    {
        return m_channel->SetFileEndCallBack(callback, user);
    }
    bool CatchPic(const char* path, int32_t format) override { return m_channel->CatchPic(path, format); }
    bool StartDataRecord(const QString& path, int32_t format) override
    {
        return m_channel->StartDataRecord(path, format);
    }
    bool StopDataRecord() override { return m_channel->StopDataRecord(); }

private:
    CDecodeChannel* const m_channel;
};

class CPoolSource final : public CLocalPlayChannels::Source {
public:
    ILocalPlayChannel* Get(int port) override
    {
        CDecodeChannel* channel = CDecodeChannelManage::Instance()->GetChannel(port);
        if (!channel)
            return nullptr;
        std::lock_guard lock(m_mutex);
        // Keyed by channel and not by port, so repeated calls for the same channel return the same
        // object.
        auto& view = m_views[channel];
        if (!view)
            view = std::make_unique<CPoolLocalChannel>(channel);
        return view.get();
    }

private:
    std::mutex m_mutex;
    std::map<CDecodeChannel*, std::unique_ptr<CPoolLocalChannel>> m_views;
};

std::atomic<CLocalPlayChannels::Source*> g_source{nullptr};

}  // namespace

ILocalPlayChannel* CLocalPlayChannels::Get(int port)
{
    if (Source* source = g_source.load())
        return source->Get(port);
    // Built at the first call that finds no installed source and kept until the program ends, so
    // its forwarders stay valid across later Install calls.
    static CPoolSource pool;
    return pool.Get(port);
}

// The source must outlive its installation and any channel pointer obtained from it.
void CLocalPlayChannels::Install(Source* source) { g_source.store(source); }
