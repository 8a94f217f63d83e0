/*
 * Guards one window's state with a per-record mutex and copies values in and out under it. Reset,
 * ResetIf and the constructor share ResetLocked, while Update and ResetIf run a caller's function
 * inside the lock. Device names come from one hook shared by all records, which has its own mutex.
 */
#include "core/hub/CPlayWndInfo.h"

#include "core/lang/CInitLanguage.h"

namespace {
std::mutex g_lookupMutex;
CPlayWndInfo::DeviceNameLookup g_lookup;
}

// The four fields set here are those ResetLocked carries over, so they need values before it runs.
CPlayWndInfo::CPlayWndInfo(int index)
{
    m_state.index = index;
    m_state.wndHandle = nullptr;
    m_state.playbackMode = 0;
    m_state.svacShowType = 0;
    ResetLocked();
}

void CPlayWndInfo::SetWndHandle(QWidget* handle)
{
    std::lock_guard lock(m_mutex);
    m_state.wndHandle = handle;
}

QWidget* CPlayWndInfo::GetWndHandle() const { return Read(&PLAY_WND_STATE::wndHandle); }

int CPlayWndInfo::GetIndex() const { return Read(&PLAY_WND_STATE::index); }

void CPlayWndInfo::Reset()
{
    std::lock_guard lock(m_mutex);
    ResetLocked();
}

// pred runs with the mutex held and must not call this record's methods, since std::mutex is not
// recursive. before is filled even when pred refuses.
bool CPlayWndInfo::ResetIf(const std::function<bool(const PLAY_WND_STATE&)>& pred, PLAY_WND_STATE* before)
{
    std::lock_guard lock(m_mutex);
    if (before)
        *before = m_state;
    if (!pred(m_state))
        return false;
    ResetLocked();
    return true;
}

// Except during construction, the caller must hold m_mutex. A new field goes back to its default
// unless it is carried over here.
void CPlayWndInfo::ResetLocked()
{
    PLAY_WND_STATE fresh;
    fresh.wndHandle = m_state.wndHandle;
    fresh.index = m_state.index;
    fresh.playbackMode = m_state.playbackMode;
    fresh.svacShowType = m_state.svacShowType;
    m_state = fresh;
}

void CPlayWndInfo::CopyFrom(const CPlayWndInfo& other)
{
    if (&other == this)
        return;
    // Get releases the other record's lock before this one is taken, so two windows copying from
    // each other cannot deadlock. A new field is transferred only if it is added to the list
    // below.
    const PLAY_WND_STATE src = other.Get();
    std::lock_guard lock(m_mutex);
    PLAY_WND_STATE& d = m_state;
    d.playStatus = src.playStatus;
    d.state = src.state;
    d.source = src.source;
    d.stream = src.stream;
    d.reconnectWait = src.reconnectWait;
    d.partnerIndex = src.partnerIndex;
    d.deviceId = src.deviceId;
    d.channel = src.channel;
    d.speed = src.speed;
    d.recordByte = src.recordByte;
    d.fileSize = src.fileSize;
    d.playbackWord = src.playbackWord;
    d.playbackTaskId = src.playbackTaskId;
    d.taskStartTime = src.taskStartTime;
    d.taskEndTime = src.taskEndTime;
    d.fileStartTime = src.fileStartTime;
    d.byTime = src.byTime;
    d.linked = src.linked;
    d.alarmOpenTime = src.alarmOpenTime;
    d.stayTime = src.stayTime;
}

// Compares stream, device and channel; the source field plays no part.
bool CPlayWndInfo::IsSameSource(const CPlayWndInfo& other) const
{
    const PLAY_WND_STATE o = other.Get();
    std::lock_guard lock(m_mutex);
    return m_state.stream == o.stream && m_state.deviceId == o.deviceId && m_state.channel == o.channel;
}

bool CPlayWndInfo::IsShowing(int deviceId, int channel) const
{
    std::lock_guard lock(m_mutex);
    return m_state.deviceId == deviceId && m_state.channel == channel;
}

bool CPlayWndInfo::GetDeviceName(QString* name) const
{
    if (!name)
        return false;
    // The hook is copied so that it runs without g_lookupMutex held, and a slow lookup does not
    // block other callers.
    DeviceNameLookup lookup;
    {
        std::lock_guard lock(g_lookupMutex);
        lookup = g_lookup;
    }
    if (!lookup)
        return false;
    QString found;
    if (!lookup(GetDeviceId(), &found))
        return false;
    *name = CInitLanguage::Instance()->Translate(found);
    return true;
}

PLAY_WND_STATE CPlayWndInfo::Get() const
{
    std::lock_guard lock(m_mutex);
    return m_state;
}

// fn must work on the reference it receives; calling this record's getters or setters from it
// would lock the mutex twice.
void CPlayWndInfo::Update(const std::function<void(PLAY_WND_STATE&)>& fn)
{
    std::lock_guard lock(m_mutex);
    const int32_t index = m_state.index;
    fn(m_state);
    m_state.index = index;
}

void CPlayWndInfo::SetDeviceNameLookup(DeviceNameLookup lookup)
{
    std::lock_guard lock(g_lookupMutex);
    g_lookup = std::move(lookup);
}
