#include "liveview/handles/CRealPlayHandle.h"

#include "engine/router/CCommandBus.h"

#include "core/hub/CRuntimeState.h"
#include "core/hub/ProcessCmd.h"
#include "core/store/CDataManager.h"
#include "core/util/CIdRegistry.h"
#include "engine/router/CLogicMdl.h"

#include <memory>

namespace {
std::mutex g_instanceMutex;
std::unique_ptr<CRealPlayHandle> g_instance;

uint32_t SurfaceId(const PLAY_WND_STATE& s) { return CIdRegistry::Instance().RegisterWindow(s.wndHandle); }

bool IsLive(const PLAY_WND_STATE& s) { return s.state == WND_STATE_LIVE; }
}  // namespace

CRealPlayHandle* CRealPlayHandle::Instance()
{
    std::lock_guard lock(g_instanceMutex);
    if (!g_instance)
        g_instance.reset(new CRealPlayHandle);  // the constructor is private to the singleton
    return g_instance.get();
}

void CRealPlayHandle::Release()
{
    std::unique_ptr<CRealPlayHandle> handle;
    {
        std::lock_guard lock(g_instanceMutex);
        handle = std::move(g_instance);
    }
}

void CRealPlayHandle::SetCommandSender(CommandSender sender)
{
    std::lock_guard lock(m_senderMutex);
    m_sender = std::move(sender);
}

int CRealPlayHandle::Send(PROCESS_MSG& msg)
{
    CommandSender sender;
    {
        std::lock_guard lock(m_senderMutex);
        sender = m_sender;
    }
    return sender ? sender(msg) : CCommandBus::Send(msg);
}

int CRealPlayHandle::ParkCommand(const PROCESS_MSG& msg)
{
    std::lock_guard lock(m_parkMutex);
    const int id = ++m_parkCounter;
    m_parked[id] = msg;
    return id;
}

int CRealPlayHandle::TakeParkedCommand(int parkId, PROCESS_MSG* out)
{
    std::lock_guard lock(m_parkMutex);
    auto it = m_parked.find(parkId);
    if (it == m_parked.end())
        return -1;
    if (out)
        *out = it->second;
    m_parked.erase(it);
    return 0;
}

void CRealPlayHandle::ResendParked(const PROCESS_MSG& request)
{
    PROCESS_MSG open;
    if (TakeParkedCommand(request.context, &open) != 0)
        return;
    StartRealPlay(open.Get(MsgLiveOpen::DeviceId), open.Get(MsgLiveOpen::Channel), open.Get(MsgLiveOpen::Stream),
                  open.Get(MsgLiveOpen::WindowIndex), open.Get(MsgLiveOpen::Source), false);
}

void CRealPlayHandle::StartRealPlay(int deviceId, int channel, int stream, int window, int source, bool check)
{
    CPlayWndInfo* record = CRuntimeState::Instance()->GetLiveWnd(window);
    if (!record)
        return;

    if (source == WND_OPEN_TOUR) {
        // Only tour video is replaced; a window someone took since the tour looked at it stays.
        StopWindowOf(window, WND_OPEN_TOUR);
    } else {
        StopWindow(window);
    }

    SVAC_INFO svac{};
    const bool haveSvac = CDataManager::Instance()->GetSvacInfo(deviceId, channel, &svac) == 0;
    const CDataManager::DevicePtr device = CDataManager::Instance()->GetDevice(deviceId);
    const bool userMainStream = stream == 1 && source == WND_OPEN_OPERATOR;

    if (check) {
        if (device && (device->svacCapable || device->LoginHandle == 0) && userMainStream) {
            PROCESS_MSG open = PROCESS_MSG::Make(CMD_LIVE_OPEN, MSG_KIND_NOTICE);
            open.Set(MsgLiveOpen::DeviceId, deviceId);
            open.Set(MsgLiveOpen::Channel, channel);
            open.Set(MsgLiveOpen::Stream, stream);
            open.Set(MsgLiveOpen::Source, source);
            open.Set(MsgLiveOpen::WindowId, static_cast<int32_t>(SurfaceId(record->Get())));
            open.Set(MsgLiveOpen::WindowIndex, window);
            const int parkId = ParkCommand(open);
            PROCESS_MSG ask = PROCESS_MSG::Make(CMD_SVAC_CHECK, MSG_KIND_REQUEST);
            ask.Set(MsgSvacCheck::DeviceId, deviceId);
            ask.Set(MsgSvacCheck::Channel, channel);
            ask.context = parkId;
            Send(ask);
            return;
        }
        OpenNow(deviceId, channel, stream, window, source, false);
        return;
    }
    if (!userMainStream)
        return;
    OpenNow(deviceId, channel, stream, window, source, haveSvac && svac.svacStream && svac.showType == 3);
}

void CRealPlayHandle::OpenNow(int deviceId, int channel, int stream, int window, int source, bool withSvacPair)
{
    CRuntimeState* hub = CRuntimeState::Instance();
    CPlayWndInfo* record = hub->GetLiveWnd(window);
    CPlayWndInfo* partner = nullptr;
    if (withSvacPair) {
        const int partnerIndex = window + 1 >= CRuntimeState::kLiveWindows ? 0 : window + 1;
        partner = hub->GetLiveWnd(partnerIndex);
        StopWindow(partnerIndex);
    }

    bool claimed = false;
    PLAY_WND_STATE mine;
    record->Update([&](PLAY_WND_STATE& s) {
        if (source == WND_OPEN_TOUR && s.state != WND_STATE_IDLE)
            return;  // the operator (or an alarm, or playback) took the window meanwhile
        claimed = true;
        s.deviceId = deviceId;
        s.channel = channel;
        s.stream = stream;
        s.playStatus = 1;
        s.state = WND_STATE_LIVE;
        s.source = source;
        s.partner = partner;
        s.firstOfPair = partner ? 1 : 0;
        mine = s;
    });
    if (!claimed)
        return;

    PROCESS_MSG open = PROCESS_MSG::Make(CMD_LIVE_OPEN, MSG_KIND_NOTICE);
    open.Set(MsgLiveOpen::DeviceId, deviceId);
    open.Set(MsgLiveOpen::Channel, channel);
    open.Set(MsgLiveOpen::Stream, stream);
    open.Set(MsgLiveOpen::Source, source);
    open.Set(MsgLiveOpen::WindowId, static_cast<int32_t>(SurfaceId(mine)));
    open.Set(MsgLiveOpen::WindowIndex, window);
    if (partner) {
        partner->Update([&](PLAY_WND_STATE& s) {
            s.deviceId = deviceId;
            s.channel = channel;
            s.stream = stream;
            s.playStatus = 1;
            s.state = WND_STATE_LIVE;
            s.source = source;
            s.partner = record;
            s.firstOfPair = 0;
        });
        open.Set(MsgLiveOpen::PartnerWindowId, static_cast<int32_t>(SurfaceId(partner->Get())));
    }
    Send(open);
}

void CRealPlayHandle::StopWindow(int window)
{
    StopWindowIf(window, IsLive);
}

void CRealPlayHandle::StopWindowOf(int window, int source)
{
    StopWindowIf(window, [source](const PLAY_WND_STATE& s) { return s.source == source; });
}

void CRealPlayHandle::StopWindowIf(int window, const std::function<bool(const PLAY_WND_STATE&)>& pred)
{
    CPlayWndInfo* record = CRuntimeState::Instance()->GetLiveWnd(window);
    if (!record)
        return;
    PLAY_WND_STATE s;
    if (!record->ResetIf([&](const PLAY_WND_STATE& st) { return IsLive(st) && pred(st); }, &s))
        return;

    // A pair is always described from its first window; closing either closes both.
    PLAY_WND_STATE first = s;
    PLAY_WND_STATE second;
    bool paired = false;
    if (s.partner && s.partner != record) {
        PLAY_WND_STATE other;
        s.partner->ResetIf([](const PLAY_WND_STATE&) { return true; }, &other);
        paired = true;
        if (s.firstOfPair) {
            second = other;
        } else {
            first = other;
            second = s;
        }
    }

    PROCESS_MSG close = PROCESS_MSG::Make(CMD_LIVE_CLOSE_WINDOW, MSG_KIND_REQUEST);
    close.Set(MsgLiveCloseWindow::DeviceId, first.deviceId);
    close.Set(MsgLiveCloseWindow::Channel, first.channel);
    close.Set(MsgLiveCloseWindow::WindowIndex, first.index);
    close.Set(MsgLiveCloseWindow::StopRecord, first.recording);
    close.Set(MsgLiveCloseWindow::Source, first.source);
    close.Set(MsgLiveCloseWindow::WindowId, static_cast<int32_t>(SurfaceId(first)));
    if (paired) {
        close.Set(MsgLiveCloseWindow::PartnerIndex, second.index);
        close.Set(MsgLiveCloseWindow::PartnerWindowId, static_cast<int32_t>(SurfaceId(second)));
    }
    Send(close);
}
