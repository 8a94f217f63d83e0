/*
 * Runs a worker thread that takes alarm notices off a queue and turns them into messages for the
 * hub. Post adds a notice through PushMessage, TakeMessage hands it to run, and HandleAlarm
 * decides between a plain alarm line and the linkage lookup. One mutex guards the single instance
 * and another guards the queue and its stop flag. The handle has to exist before Post has any
 * effect, so Instance must be called first.
 */
#include "liveview/handles/CAlarmHandle.h"

#include "core/formats/alarmlink/CAlarmLinkPolicy.h"
#include "core/hub/CRuntimeState.h"
#include "core/hub/ProcessCmd.h"
#include "core/store/CDataManager.h"

#include <memory>

namespace {
std::mutex g_instanceMutex;
std::unique_ptr<CAlarmHandle> g_instance;
}  // namespace

CAlarmHandle* CAlarmHandle::Instance()
{
    std::lock_guard lock(g_instanceMutex);
    if (!g_instance) {
        g_instance.reset(new CAlarmHandle);  // the constructor is private to the singleton
        g_instance->Start(QThread::InheritPriority);
    }
    return g_instance.get();
}

void CAlarmHandle::Release()
{
    // The handle is moved out under the lock but destroyed after it, so waiting for the worker to
    // end does not hold up Post or Exists.
    std::unique_ptr<CAlarmHandle> handle;
    {
        std::lock_guard lock(g_instanceMutex);
        handle = std::move(g_instance);
    }
}

void CAlarmHandle::Post(const PROCESS_MSG& msg)
{
    // Under the instance lock, so Release cannot delete the handle in between.
    std::lock_guard lock(g_instanceMutex);
    // PushMessage takes m_mutex while g_instanceMutex is held, so code holding m_mutex must not go
    // on to take the instance lock.
    if (g_instance)
        g_instance->PushMessage(msg);
}

bool CAlarmHandle::Exists()
{
    std::lock_guard lock(g_instanceMutex);
    return g_instance != nullptr;
}

// A QThread must not be destroyed while it runs, so this waits without limit.
CAlarmHandle::~CAlarmHandle() { Stop(-1); }

void CAlarmHandle::Start(Priority priority)
{
    {
        std::lock_guard lock(m_mutex);
        // Clearing the flag lets a stopped handle accept messages again.
        m_stop = false;
    }
    start(priority);
}

bool CAlarmHandle::Stop(int timeoutMs)
{
    {
        std::lock_guard lock(m_mutex);
        m_queue.clear();
        m_stop = true;
    }
    m_cv.notify_all();
    return timeoutMs < 0 ? wait() : wait(static_cast<unsigned long>(timeoutMs));
}

void CAlarmHandle::PushMessage(const PROCESS_MSG& msg)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_stop)
            return;
        m_queue.push_back(msg);
    }
    m_cv.notify_one();
}

bool CAlarmHandle::TakeMessage(PROCESS_MSG* out)
{
    std::unique_lock lock(m_mutex);
    // Waits for work instead of polling: a burst is still handled back to back.
    m_cv.wait(lock, [this] { return m_stop || !m_queue.empty(); });
    // Stop wins over waiting messages, and false ends the loop in run.
    if (m_stop)
        return false;
    *out = m_queue.front();
    m_queue.pop_front();
    return true;
}

void CAlarmHandle::run()
{
    PROCESS_MSG msg;
    while (TakeMessage(&msg)) {
        if (msg.type == NOTICE_ALARM)
            HandleAlarm(msg);
    }
}

void CAlarmHandle::HandleAlarm(const PROCESS_MSG& alarm)
{
    const int deviceId = alarm.Get(MsgAlarm::DeviceId);
    const int channel = alarm.Get(MsgAlarm::Channel);
    const int kind = alarm.Get(MsgAlarm::AlarmKind);
    const int time = alarm.Get(MsgAlarm::Time);
    if (kind == ALARM_KIND_DISK_FULL || kind == ALARM_KIND_DISK_ERROR) {
        PushAlarmLine(deviceId, channel, kind, time);
        return;
    }
    HandleLinkedAlarm(deviceId, channel, kind, alarm.Get(MsgAlarm::Start), time);
}

void CAlarmHandle::HandleLinkedAlarm(int deviceId, int channel, int kind, int state, int time)
{
    CDataManager* store = CDataManager::Instance();
    if (!store->GetDevice(deviceId))
        return;
    // With AcceptAll on, an alarm without a linkage still gets its line.
    bool recorded = store->GetSysConfig().AcceptAll;

    std::shared_ptr<CAlarmLinkPolicy> policy;
    store->Lock();
    if (CAlarmLinkSource* source = store->GetAlarmLinkConfig()->FindSource(
            static_cast<uint32_t>(deviceId), channel, kind == ALARM_KIND_INPUT ? 1 : 0)) {
        // A policy with no targets counts as no linkage.
        if (CAlarmLinkPolicy* found = source->GetPolicy(kind); found && !found->IsTargetListEmpty())
            policy = found->Clone();  // only a copy leaves the lock
    }
    store->Unlock();

    if (policy) {
        recorded = true;
        ALARM_LINK_EVENT event;
        event.deviceId = deviceId;
        event.channel = channel;
        event.kind = kind;
        event.policy = std::move(policy);
        CRuntimeState* hub = CRuntimeState::Instance();
        // The policy does not travel in the message: the hub keeps the event and the message
        // carries its id, so the event is pushed first.
        const int id = hub->PushAlarmLinkEvent(&event);
        PROCESS_MSG link = PROCESS_MSG::Make(NOTICE_ALARM_LINK, MSG_KIND_NOTICE);
        link.Set(MsgAlarmLink::EventId, id);
        link.Set(MsgAlarmLink::AlarmState, state);
        hub->PushMessage(link);
    }
    // State 1 is a start. A linked alarm with another state still sends NOTICE_ALARM_LINK but adds
    // no line.
    if (recorded && state == 1)
        PushAlarmLine(deviceId, channel, kind, time);
}

void CAlarmHandle::PushAlarmLine(int deviceId, int channel, int kind, int time)
{
    PROCESS_MSG line = PROCESS_MSG::Make(NOTICE_LOG_LINE, MSG_KIND_NOTICE);
    line.Set(MsgDeviceOffline::DeviceId, deviceId);
    line.Set(MsgAlarm::Channel, channel);
    line.Set(MsgLogLine::LineKind, kind);
    line.Set(MsgLogLine::Time, time);
    CRuntimeState::Instance()->PushMessage(line);
}
