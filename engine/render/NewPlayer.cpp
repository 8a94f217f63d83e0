/*
 * Connects callers on several threads with one CWndInfo per key. Adding, removing, starting and
 * pausing travel as signals to slots on this object's thread, while frames and settings go
 * straight to the window on the caller's thread through WithWindow. Both paths meet in m_windows:
 * slots that change the map lock it exclusively, lookups share the lock. The pointer in g_instance
 * must be published before any of this can run.
 */
#include "engine/render/NewPlayer.h"

#include "engine/render/CWndInfo.h"
#include "engine/render/VideoRender.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <mutex>

namespace {
std::mutex g_instanceMutex;
// Read on every decoded frame, so the common case takes no lock.
std::atomic<NewPlayer*> g_instance{nullptr};  // owned through Release()
}  // namespace

NewPlayer* NewPlayer::Instance()
{
    // The acquire pairs with the release store below, so a thread that sees the pointer also sees
    // the finished object and its connections.
    if (NewPlayer* player = g_instance.load(std::memory_order_acquire))
        return player;
    std::lock_guard lock(g_instanceMutex);
    // Checked again under the mutex: of two threads that both read null above, the second finds
    // the first one's object here.
    if (g_instance.load() == nullptr) {
        auto* player = new NewPlayer;
        // Windows, timers and renderers belong to the GUI thread whoever asked first.
        if (QCoreApplication* app = QCoreApplication::instance(); app != nullptr && player->thread() != app->thread())
            player->moveToThread(app->thread());
        // Published only after the move. Qt chooses direct or queued delivery by the receiver's
        // thread, so an earlier emit could run a slot on the wrong thread.
        g_instance.store(player, std::memory_order_release);
    }
    return g_instance.load();
}

void NewPlayer::Release()
{
    NewPlayer* doomed = nullptr;
    {
        std::lock_guard lock(g_instanceMutex);
        // The pointer is taken out under the mutex but deleted outside it, so the windows'
        // destructors run without it. Nobody may still be using a pointer that Instance returned
        // earlier.
        doomed = g_instance.exchange(nullptr);
    }
    delete doomed;
}

NewPlayer::NewPlayer()
{
    // The default connection type runs the slot at once when the emit happens on this object's
    // thread and queues it otherwise. The argument is a void*, which Qt can queue without
    // registering a type.
    connect(this, &NewPlayer::sig_addWindow, this, &NewPlayer::slot_AddWindow);
    // Always queued: a removal made on the GUI thread (the engine stopping at shutdown) must not
    // overtake an add or play that a module thread queued before it, or the late add would
    // register a window that nothing removes any more.
    connect(this, &NewPlayer::sig_RemovWindow, this, &NewPlayer::slot_RemWindow, Qt::QueuedConnection);
    connect(this, &NewPlayer::sig_PlayWnd, this, &NewPlayer::slot_PlayWnd);
    connect(this, &NewPlayer::sig_PauseWnd, this, &NewPlayer::slot_PauseWnd);
}

NewPlayer::~NewPlayer()
{
    // Deleting a child also takes it off its QObject parent's list, so the base destructor does
    // not delete these windows a second time.
    std::unique_lock lock(m_registryLock);
    for (auto& [key, window] : m_windows)
        delete window;
    m_windows.clear();
}

int NewPlayer::AddWindow(RENDER_KEY* key)
{
    RenderKeyAddRef(key);  // dropped by the slot
    emit sig_addWindow(key);
    return 0;
}

int NewPlayer::PlayWindow(RENDER_KEY* key)
{
    RenderKeyAddRef(key);
    emit sig_PlayWnd(key);
    return 0;
}

int NewPlayer::PauseWindow(RENDER_KEY* key)
{
    // No reference: a later removal reaches the GUI thread after this and holds its own.
    emit sig_PauseWnd(key);
    return 0;
}

int NewPlayer::RemoveWindow(RENDER_KEY* key)
{
    RenderKeyAddRef(key);
    emit sig_RemovWindow(key);
    return 0;
}

template <class Result, class Fn>
Result NewPlayer::WithWindow(RENDER_KEY* key, Result missing, Fn&& fn)
{
    // Declared before the lock, so it is destroyed after it: the reference is dropped only once
    // the registry is unlocked.
    CRenderKeyRef hold(key);
    std::shared_lock lock(m_registryLock);
    auto it = m_windows.find(key);
    // fn runs with the shared lock still held, which keeps slot_RemWindow waiting. It must not do
    // anything that needs the lock exclusively, or the thread would wait for itself. Several
    // callers can be in here at once, even for the same window.
    return it == m_windows.end() ? missing : fn(*it->second);
}

int NewPlayer::StopWindow(RENDER_KEY* key)
{
    return WithWindow(key, -1, [](CWndInfo& window) {
        window.StopNow();
        return 0;
    });
}

int NewPlayer::SetFrameSize(RENDER_KEY* key, int width, int height)
{
    // The result is dropped, so an unregistered key also gives 0.
    WithWindow(key, false, [&](CWndInfo& window) {
        window.SetFrameSize(width, height);
        return true;
    });
    return 0;
}

int NewPlayer::InputFrame(RENDER_KEY* key, const char* data, int length)
{
    if (data == nullptr)
        return 1;
    return WithWindow(key, 1, [&](CWndInfo& window) { return window.PushFrame(data, length) ? 0 : 1; });
}

int NewPlayer::InputPlanes(RENDER_KEY* key, const uint8_t* y, const uint8_t* u, const uint8_t* v, int strideY,
                           int strideC, int width, int height)
{
    return WithWindow(key, 1, [&](CWndInfo& window) {
        return window.PushPlanes(y, u, v, strideY, strideC, width, height) ? 0 : 1;
    });
}

void NewPlayer::SetDrawRect(RENDER_KEY* key, int left, int top, int right, int bottom)
{
    // The lambda returns true only because WithWindow needs a value of the same kind as its
    // missing argument; nobody reads it.
    WithWindow(key, false, [&](CWndInfo& window) {
        window.SetDrawRect(left, top, right, bottom);
        return true;
    });
}

void NewPlayer::SetZoomRect(RENDER_KEY* key, int left, int top, int right, int bottom, bool enable)
{
    WithWindow(key, false, [&](CWndInfo& window) {
        window.SetZoomRect(left, top, right, bottom, enable);
        return true;
    });
}

CWndInfo* NewPlayer::FindWindow(RENDER_KEY* key)
{
    // The lock ends with this function. The play and pause slots may go on using the pointer
    // because slot_RemWindow runs on their own thread and cannot come in between.
    std::shared_lock lock(m_registryLock);
    auto it = m_windows.find(key);
    return it == m_windows.end() ? nullptr : it->second;
}

int NewPlayer::SetRingDepth(RENDER_KEY* key, int depth)
{
    return WithWindow(key, -1, [&](CWndInfo& window) { return window.SetRingDepth(depth); });
}

bool NewPlayer::StepFrameRateUp(RENDER_KEY* key)
{
    return WithWindow(key, false, [](CWndInfo& window) { return window.FrameRateUp(); });
}

bool NewPlayer::StepFrameRateDown(RENDER_KEY* key)
{
    return WithWindow(key, false, [](CWndInfo& window) { return window.FrameRateDown(); });
}

int NewPlayer::WindowCount() const
{
    std::shared_lock lock(m_registryLock);
    return static_cast<int>(m_windows.size());
}

void NewPlayer::slot_AddWindow(void* p)
{
    auto* key = static_cast<RENDER_KEY*>(p);
    {
        std::unique_lock lock(m_registryLock);
        // Tested before the new: for a repeated add, emplace would refuse the entry but the extra
        // window would already exist.
        if (m_windows.count(key) == 0)
            m_windows.emplace(key, new CWndInfo(key, this));  // child of this object
    }
    RenderKeyRelease(key);
}

void NewPlayer::slot_RemWindow(void* p)
{
    auto* key = static_cast<RENDER_KEY*>(p);
    {
        std::unique_lock lock(m_registryLock);
        // A key that is not registered, such as one removed twice, changes nothing here but still
        // has its reference dropped below.
        auto it = m_windows.find(key);
        if (it != m_windows.end()) {
            delete it->second;
            m_windows.erase(it);
        }
    }
    // Dropped last, so the key outlives the window's destructor and the erase.
    RenderKeyRelease(key);
}

void NewPlayer::slot_PlayWnd(void* p)
{
    auto* key = static_cast<RENDER_KEY*>(p);
    CWndInfo* window = FindWindow(key);
    if (window != nullptr) {
        // Play on a running window only resets its frame rate; in any other state it asks for the
        // timer to start.
        if (window->State() == CWndInfo::Playing)
            window->ResetFrameRate();
        else
            emit window->sig_StartTimer();
    }
    RenderKeyRelease(key);
}

void NewPlayer::slot_PauseWnd(void* p)
{
    // With no reference held, p serves only as a map key here and is not dereferenced by the
    // lookup. If the window has gone, the toggle is lost.
    if (CWndInfo* window = FindWindow(static_cast<RENDER_KEY*>(p)); window != nullptr)
        window->TogglePause();
}
