#include "liveview/tour/CProjectCommandHandler.h"

#include "core/log/CLogManager.h"
#include "core/formats/monitorscheme/XMLChannel.h"
#include "core/hub/CRuntimeState.h"
#include "liveview/handles/CRealPlayHandle.h"

#include <QDebug>

#include <memory>
#include <mutex>

namespace {
std::mutex g_instanceMutex;
std::unique_ptr<CProjectCommandHandler> g_instance;

CPlayWndInfo* LiveRecord(int window) { return CRuntimeState::Instance()->GetLiveWnd(window); }
}  // namespace

CProjectCommandHandler* CProjectCommandHandler::Instance()
{
    std::lock_guard lock(g_instanceMutex);
    if (!g_instance)
        g_instance = std::make_unique<CProjectCommandHandler>();
    return g_instance.get();
}

void CProjectCommandHandler::Release()
{
    std::unique_ptr<CProjectCommandHandler> handler;
    {
        std::lock_guard lock(g_instanceMutex);
        handler = std::move(g_instance);
    }
}

CProjectCommandHandler::CProjectCommandHandler() : m_runner(this) {}

CProjectCommandHandler::~CProjectCommandHandler()
{
    // The runner's thread calls back into this object: end it while the object is whole. After
    // the shutdown's own Stop there is no task left, so nothing is closed twice.
    m_runner.Stop();
}

bool CProjectCommandHandler::IsWindowOccupied(int window)
{
    CPlayWndInfo* record = LiveRecord(window);
    if (!record)
        return true;
    const PLAY_WND_STATE s = record->Get();
    if (s.state == WND_STATE_IDLE)
        return false;
    return !(s.state == WND_STATE_LIVE && s.source == WND_OPEN_TOUR);
}

int CProjectCommandHandler::CloseWindows(int count)
{
    for (int i = 0; i < count; ++i)
        CRealPlayHandle::Instance()->StopWindow(i);
    return 0;
}

QString CProjectCommandHandler::GetWindowKey(int window)
{
    CPlayWndInfo* record = LiveRecord(window);
    if (!record)
        return {};
    const PLAY_WND_STATE s = record->Get();
    if (s.state == WND_STATE_IDLE)
        return {};
    return QStringLiteral("%1:%2").arg(s.deviceId).arg(s.channel);
}

int CProjectCommandHandler::OpenChannel(XMLChannel* channel, int window)
{
    CPlayWndInfo* record = LiveRecord(window);
    if (!record || !channel)
        return -1;
    const PLAY_WND_STATE s = record->Get();
    if (s.state != WND_STATE_IDLE && s.deviceId == channel->id && s.channel == channel->no)
        return 0;
    ORVANE_LOG(LOG_FINE, "tour opens device %d channel %d in window %d", channel->id, channel->no, window);
    CRealPlayHandle::Instance()->StartRealPlay(channel->id, channel->no, channel->subStream, s.index, WND_OPEN_TOUR,
                                               true);
    return 0;
}

int CProjectCommandHandler::Reserved(int, int, int, int) { return 0; }

int CProjectCommandHandler::CloseChannel(int device, int channel, int window)
{
    CPlayWndInfo* record = LiveRecord(window);
    if (!record)
        return 0;
    // Only tour video is closed. A window that is not live has nothing to close, and one the
    // operator opened (on whatever channel) is not the tour's, even if it took the window
    // between the runner's look and this call.
    (void)device;
    (void)channel;
    CRealPlayHandle::Instance()->StopWindowOf(window, WND_OPEN_TOUR);
    return 0;
}
