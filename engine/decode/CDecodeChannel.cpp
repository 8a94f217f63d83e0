/*
 * Keeps a channel's two window maps in step with NewPlayer. AddWindow makes a render key for a
 * window, registers it and starts it; RemoveWindow and ClearWindows undo that through DropKey. The
 * keys in the maps are what the software channel hands to NewPlayer with each decoded picture. Map
 * access takes m_mutex, except in the destructor, which therefore needs all other users of the
 * channel to be finished.
 */
#include "engine/decode/CDecodeChannel.h"

#include "engine/render/NewPlayer.h"

CDecodeChannel::CDecodeChannel(int port)
    : m_port(port)
{
}

CDecodeChannel::~CDecodeChannel()
{
    // Only the maps' references go; a window still registered in NewPlayer keeps its own.
    for (auto& [window, key] : m_mainWindows)
        RenderKeyRelease(key);
    for (auto& [window, key] : m_secondaryWindows)
        RenderKeyRelease(key);
}

// The release comes last because both NewPlayer calls still need the key.
void CDecodeChannel::DropKey(RENDER_KEY* key)
{
    NewPlayer* player = NewPlayer::Instance();
    player->StopWindow(key);
    player->RemoveWindow(key);
    RenderKeyRelease(key);
}

void CDecodeChannel::AddWindow(QWidget* window, QWidget* secondary)
{
    std::lock_guard lock(m_mutex);
    NewPlayer* player = NewPlayer::Instance();
    auto add = [player](std::map<QWidget*, RENDER_KEY*>& map, QWidget* w) {
        // A null window could never be drawn into; it gets no key.
        if (w == nullptr || map.count(w) != 0)
            return;
        RENDER_KEY* key = RENDER_KEY::Create(w);
        RenderKeyAddRef(key);  // the map's reference
        map.emplace(w, key);
        // Started at once because Play reaches only the windows present when it runs; a window
        // added later would otherwise wait for the next Play.
        player->AddWindow(key);
        player->PlayWindow(key);
    };
    add(m_mainWindows, window);
    add(m_secondaryWindows, secondary);
}

int CDecodeChannel::RemoveWindow(QWidget* window, QWidget* secondary)
{
    std::lock_guard lock(m_mutex);
    auto remove = [](std::map<QWidget*, RENDER_KEY*>& map, QWidget* w) {
        auto it = map.find(w);
        if (it == map.end())
            return;
        RENDER_KEY* key = it->second;
        // The key was copied out first, since erasing invalidates the iterator.
        map.erase(it);
        DropKey(key);
    };
    remove(m_mainWindows, window);
    if (secondary != nullptr)
        remove(m_secondaryWindows, secondary);
    // Secondary windows are not counted, so 0 can be returned while some remain.
    return static_cast<int>(m_mainWindows.size());
}

void CDecodeChannel::ClearWindows()
{
    std::lock_guard lock(m_mutex);
    for (auto& [window, key] : m_mainWindows)
        DropKey(key);
    // Cleared only after the loop, still under the lock, so no frame meets a released key.
    m_mainWindows.clear();
    for (auto& [window, key] : m_secondaryWindows)
        DropKey(key);
    m_secondaryWindows.clear();
}

bool CDecodeChannel::HasWindow(QWidget* window)
{
    std::lock_guard lock(m_mutex);
    return m_mainWindows.count(window) != 0;
}

void CDecodeChannel::SetDrawRect(QWidget* window, int left, int top, int right, int bottom)
{
    std::lock_guard lock(m_mutex);
    auto it = m_mainWindows.find(window);
    if (it != m_mainWindows.end())
        NewPlayer::Instance()->SetDrawRect(it->second, left, top, right, bottom);
}

void CDecodeChannel::SetZoomRect(QWidget* window, int left, int top, int right, int bottom, bool enable)
{
    std::lock_guard lock(m_mutex);
    auto it = m_mainWindows.find(window);
    if (it != m_mainWindows.end())
        NewPlayer::Instance()->SetZoomRect(it->second, left, top, right, bottom, enable);
}

int CDecodeChannel::MainWindowCount()
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_mainWindows.size());
}

int CDecodeChannel::SecondaryWindowCount()
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_secondaryWindows.size());
}
