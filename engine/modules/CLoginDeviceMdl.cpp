/*
 * Logs devices in and out through their adapters, tries lost ones again and turns adapter alarm
 * messages into notices. A lost connection goes from DisconnectCallback, which marks the device
 * and announces the lost handle, to the logout notice carrying that handle, which ends the old
 * login and queues the device for the reconnect thread. Alarm messages are copied into a queue,
 * and the alarm thread applies them to m_alarmStates, which the expire thread also visits. Login,
 * logout and delete of one device exclude each other through its lock from m_deviceLocks.
 */
#include "engine/modules/CLoginDeviceMdl.h"

#include "core/log/CLogManager.h"
#include "core/hub/ProcessCmd.h"
#include "core/store/CDataManager.h"
#include "core/store/FixedText.h"
#include "core/util/CClock.h"
#include "engine/ddns/CDdnsClient.h"
#include "engine/login/CDeviceSdks.h"

#include <QHostAddress>
#include <QHostInfo>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// A text field of a record that may lack its terminator, read no further than the field.
template <size_t N>
std::string BoundedText(const char (&field)[N])
{
    // A full field has no terminator: 8 characters in a char[8] give a string of 8, where a plain
    // C string read would run on into the next field.
    return std::string(field, strnlen(field, N));
}

// The first address of a host name in text form; IPv4 first, since the adapters expect it.
QByteArray ResolveHost(const char* name)
{
    // fromName blocks until the lookup has ended, so a login by domain name waits here while it
    // holds its device's lock.
    const QHostInfo info = QHostInfo::fromName(QString::fromUtf8(name));
    if (info.error() != QHostInfo::NoError || info.addresses().isEmpty())
        return {};
    // An IPv6 address listed ahead of an IPv4 one is passed over; it is used only when the list
    // holds no IPv4 address at all.
    for (const QHostAddress& a : info.addresses()) {
        if (a.protocol() == QAbstractSocket::IPv4Protocol)
            return a.toString().toUtf8();
    }
    return info.addresses().first().toString().toUtf8();
}

}  // namespace

CLoginDeviceMdl::CLoginDeviceMdl(CProcessBase* router) : CProcessBase(router, false)
{
    for (IDeviceSdk* sdk : CDeviceSdks::All()) {
        // A callback gets back nothing but its user pointer, so each adapter has a context that
        // names the module and the adapter. The contexts are held by pointer because their
        // addresses are handed out here and must not move when the vector grows.
        auto context = std::make_unique<CallbackContext>(CallbackContext{this, sdk->Factory(), sdk});
        sdk->SetMessageCallback(CALLBACK_DISCONNECT, reinterpret_cast<void*>(&CLoginDeviceMdl::DisconnectCallback),
                                context.get());
        sdk->SetMessageCallback(CALLBACK_DEV_MESSAGE, reinterpret_cast<void*>(&CLoginDeviceMdl::DevMessageCallback),
                                context.get());
        m_callbackContexts.push_back(std::move(context));
    }
    m_reconnectThread.SetCallback(&CLoginDeviceMdl::ReconnectThread, this);
    m_alarmThread.SetCallback(&CLoginDeviceMdl::AlarmThread, this);
    m_expireThread.SetCallback(&CLoginDeviceMdl::ExpireThread, this);
    m_reconnectThread.start(QThread::InheritPriority);
    m_alarmThread.start(QThread::InheritPriority);
    m_expireThread.start(QThread::InheritPriority);
}

CLoginDeviceMdl::~CLoginDeviceMdl()
{
    // The callbacks are withdrawn first, since they reach the queue, the mutexes and the contexts,
    // which go away with this object.
    for (const auto& context : m_callbackContexts) {
        context->sdk->SetMessageCallback(CALLBACK_DISCONNECT, nullptr, nullptr);
        context->sdk->SetMessageCallback(CALLBACK_DEV_MESSAGE, nullptr, nullptr);
    }
    // ReconnectPass looks at this flag between devices, so the wait below can last as long as the
    // login in progress and the pause after it.
    m_reconnectStop = true;
    m_reconnectThread.RequestStop();
    m_reconnectThread.wait();
    {
        // Set under the queue's mutex, so the alarm thread cannot test its wait condition, miss
        // the change and then sleep through the notify.
        std::lock_guard lock(m_alarmQueueMutex);
        m_alarmStop = true;
    }
    m_alarmQueueCv.notify_all();
    m_alarmThread.RequestStop();
    m_alarmThread.wait();
    m_expireStop = true;
    m_expireThread.RequestStop();
    m_expireThread.wait();
    // The module thread may still be running (the base class stops it); stop it now, before
    // the members its handlers use go away.
    Stop(-1);
}

// ---- Commands -------------------------------------------------------------------------------

int CLoginDeviceMdl::OnRequest(const MODULE_MSG& msg)
{
    switch (msg.msg.type) {
    case CMD_LOGIN_DEVICE:
        return HandleLogin(msg);
    case CMD_DELETE_DEVICE:
        return HandleDelete(msg);
    default:
        return -1;
    }
}

int CLoginDeviceMdl::OnNotify(const MODULE_MSG& msg)
{
    if (msg.msg.type == CMD_LOGOUT_DEVICE)
        HandleLogout(msg);
    return 0;
}

int CLoginDeviceMdl::HandleLogin(const MODULE_MSG& msg)
{
    const int device = msg.msg.Get(MsgLogin::DeviceId);
    ORVANE_LOG(LOG_FINE, "login of device %d", device);
    bool changed = false;
    // 0 and 1 (already logged in) are both answered and carry their value in the reply; a negative
    // result is only returned, with no reply sent from here.
    const int result = LoginDevice(device, &changed);
    if (result != 0 && result != 1)
        return result;
    MODULE_MSG reply;
    MakeReply(msg, &reply, result);
    SendMessage(reply);
    NotifyDeviceState(device, MODULE_UI, 0);
    if (result == 0 && changed)
        NotifyDeviceChanged(device);
    return 0;
}

int CLoginDeviceMdl::HandleDelete(const MODULE_MSG& msg)
{
    const int device = msg.msg.Get(MsgLogin::DeviceId);
    CDataManager* store = CDataManager::Instance();
    {
        // Held over the state check and the delete, so the reconnect thread cannot log the device
        // in between the two.
        const auto lock = m_deviceLocks.For(device);
        std::lock_guard guard(*lock);
        // A device with a live login must be logged out before it can be deleted. One that waits
        // for a reconnect may go: the next pass finds no record, gets -1 and drops the entry.
        const int state = store->GetDeviceState(device);
        if (state != DEVICE_STATE_LOGGED_OUT && state != DEVICE_STATE_CONNECTION_LOST)
            return -1;
        // A delete the device file could not take leaves the device as it was.
        if (store->DeleteDevice(device) == DeviceChange::NotWritten)
            return -1;
        m_alarmStates.Remove(device);
    }
    MODULE_MSG reply;
    MakeReply(msg, &reply, 0);
    SendMessage(reply);
    return 0;
}

void CLoginDeviceMdl::HandleLogout(const MODULE_MSG& msg)
{
    LogoutDevice(msg.msg.Get(MsgLogin::DeviceId), msg.msg.Get(MsgLogin::OldLoginHandle));
}

// ---- Login and logout -----------------------------------------------------------------------

int CLoginDeviceMdl::LoginDevice(int device, bool* changed)
{
    // One lock per device: a login that waits for its device holds up only work on the same
    // device.
    const auto lock = m_deviceLocks.For(device);
    std::lock_guard guard(*lock);
    return LoginDeviceLocked(device, changed);
}

// The caller holds the device's lock. Returns 0 when this call logged the device in, 1 when it was
// logged in already, -1 when there is no record, adapter or usable lookup answer, and -2 when the
// adapter gave no handle.
int CLoginDeviceMdl::LoginDeviceLocked(int device, bool* changed)
{
    // Cleared ahead of the early returns, so the caller never reads a stale true after a failure.
    if (changed)
        *changed = false;
    CDataManager* store = CDataManager::Instance();
    if (!store)
        return -1;
    CDataManager::DevicePtr record = store->GetDevice(device);
    if (!record)
        return -1;

    if (record->bIp == DEVICE_LOGIN_DDNS) {
        // The address of a serial-number device may have moved since the last login: ask on
        // every attempt.
        const std::string serial = BoundedText(record->MAC);
        DDNS_QUERY_RESULT answer{};
        int code = 0;
        if (!CDdnsClient::Instance().QueryDevice(serial.c_str(), &answer, &code) || answer.online == 0)
            return -1;
        const std::string address = BoundedText(answer.address);
        const std::string user = BoundedText(answer.userName);
        const std::string password = BoundedText(answer.password);
        store->ModifyDevice(device, [&](DEVICE_INFO& d) {
            CopyFixedText(d.Adress, address.c_str());
            CopyFixedText(d.UserName, user.c_str());
            CopyFixedText(d.PassWord, password.c_str());
            d.Port = answer.port;
        });
        // Read again so that the login below uses the address, port and account just stored.
        record = store->GetDevice(device);
        if (!record)
            return -1;
    }

    IDeviceSdk* sdk = CDeviceSdks::Get(record->DevFac);
    if (!sdk)
        return -1;
    // Tested under the device's lock: when a command and the reconnect thread want the same
    // device, the second one finds it logged in and gets 1 instead of opening another login.
    if (store->GetDeviceState(device) == DEVICE_STATE_LOGGED_IN)
        return 1;

    // An empty QByteArray still gives a valid empty text through constData, so an unresolved name
    // reaches the adapter as "" and not as null.
    QByteArray address;
    if (record->bIp == DEVICE_LOGIN_DOMAIN)
        address = ResolveHost(BoundedText(record->Adress).c_str());  // empty when it does not resolve
    else
        address = QByteArray::fromStdString(BoundedText(record->Adress));
    const std::string user = BoundedText(record->UserName);
    const std::string password = BoundedText(record->PassWord);

    // The structure goes in with the stored values and is written back after the login, so a field
    // the adapter leaves alone keeps what the store had.
    LOGIN_RESULT_INFO info{};
    info.channelCount = record->TotalChannel;
    info.alarmInCount = record->AlarmChannel;
    info.alarmOutCount = record->AlarmOutChannel;
    info.digitalChannelCount = record->DigitChannel;
    info.deviceType = record->DevType;
    info.capabilityByte = record->capabilityByte;
    info.svacCapable = record->svacCapable;
    const int32_t handle = sdk->LoginDevice(address.constData(), record->Port, user.c_str(), password.c_str(), &info, 0);
    if (handle == 0)
        return -2;

    // Compared before the store takes the new values. With 4 channels stored and 8 reported this
    // is true; a difference in the alarm outputs or digital channels alone does not set it.
    if (changed)
        *changed = info.channelCount != record->TotalChannel || info.alarmInCount != record->AlarmChannel;
    store->ModifyDevice(device, [&](DEVICE_INFO& d) {
        d.TotalChannel = info.channelCount;
        d.AlarmChannel = info.alarmInCount;
        d.AlarmOutChannel = info.alarmOutCount;
        d.DigitChannel = info.digitalChannelCount;
        d.DevType = info.deviceType;
        d.capabilityByte = info.capabilityByte;
        d.svacCapable = info.svacCapable;
    });

    // What the device knows about its channels and talk; a failed read keeps what the store had
    // and does not fail the login.
    CHANNEL_NAME_LIST names{};
    if (sdk->GetDevConfig(handle, DEV_CONFIG_CHANNEL_NAME, -1, &names, -1, 0, false))
        store->SetChannelNames(device, &names);
    TALK_FORMAT_LIST formats{};
    if (sdk->GetDevConfig(handle, DEV_CONFIG_TALK_FORMAT, -1, &formats, 1000, 0, false))
        store->SetTalkFormats(device, &formats);

    // The handle is stored before the state, so whoever sees the device as logged in also finds
    // the handle that belongs to it.
    store->ModifyDevice(device, [&](DEVICE_INFO& d) { d.LoginHandle = handle; });
    store->SetDeviceState(device, DEVICE_STATE_LOGGED_IN);
    m_alarmStates.Reset(device);
    return 0;
}

void CLoginDeviceMdl::LogoutDevice(int device, int oldHandle)
{
    // An oldHandle of 0 asks for an ordinary logout; any other value is the clean-up of a lost
    // login and leads to a reconnect.
    const auto lock = m_deviceLocks.For(device);
    std::lock_guard guard(*lock);
    CDataManager* store = CDataManager::Instance();
    const CDataManager::DevicePtr record = store->GetDevice(device);
    if (!record)
        return;
    IDeviceSdk* sdk = CDeviceSdks::Get(record->DevFac);
    if (!sdk)
        return;
    const int state = store->GetDeviceState(device);
    // A repeated logout ends here, without a second notice.
    if (state == DEVICE_STATE_LOGGED_OUT)
        return;

    if (oldHandle != 0) {
        // The lost login is ended whatever the device does now. If handle 5 was lost and the
        // device has since logged in as 9, only 5 is logged out and the record keeps 9.
        sdk->Logout(oldHandle);
        if (state == DEVICE_STATE_LOGGED_IN && record->LoginHandle != oldHandle) {
            // Logged in anew (202) before this clean-up arrived: only the lost login ends.
            return;
        }
        store->ModifyDevice(device, [](DEVICE_INFO& d) { d.LoginHandle = 0; });
        store->SetDeviceState(device, DEVICE_STATE_CONNECTION_LOST);
        store->SetDeviceChannelsStatus(device, CHANNEL_STATUS{0, 0, 0});
        {
            // Taken while the device's lock is held. Code that holds m_reconnectMutex must
            // therefore not take a device lock, or the two orders could deadlock. The ticket tells
            // apart two entries of the same device.
            std::lock_guard listLock(m_reconnectMutex);
            m_reconnectList.push_back({m_nextTicket++, device});
        }
        m_alarmStates.Reset(device);
        return;
    }

    sdk->Logout(record->LoginHandle);
    store->ModifyDevice(device, [](DEVICE_INFO& d) { d.LoginHandle = 0; });
    store->SetDeviceState(device, DEVICE_STATE_LOGGED_OUT);
    NotifyDeviceState(device, MODULE_UI, 0);
    m_alarmStates.Reset(device);
}

// ---- Reconnect ------------------------------------------------------------------------------

int CLoginDeviceMdl::ReconnectThread(void* user)
{
    static_cast<CLoginDeviceMdl*>(user)->ReconnectLoop();
    return 0;
}

void CLoginDeviceMdl::ReconnectLoop()
{
    while (!m_reconnectStop) {
        ReconnectPass();
        // The pause follows the pass, so tries of one device lie at least a second apart, and
        // further when other logins in the list are slow.
        CMyThread::MSleep(1000);
    }
}

void CLoginDeviceMdl::ReconnectPass()
{
    // The logins work on a copy, with the list's mutex free: each takes a device lock, and
    // LogoutDevice takes the two in the opposite order.
    std::vector<ReconnectEntry> entries;
    {
        std::lock_guard lock(m_reconnectMutex);
        entries.assign(m_reconnectList.begin(), m_reconnectList.end());
    }
    for (const ReconnectEntry& entry : entries) {
        if (m_reconnectStop)
            return;
        const int result = LoginDevice(entry.device, nullptr);
        // Logged in now, logged in meanwhile by a command, or gone: the entry has done its work.
        // Only a refused or unreachable device stays to be tried again. The entry leaves before
        // the login is announced, so whoever hears of it finds the list already without it.
        if (result == 0 || result == 1 || result == -1) {
            std::lock_guard lock(m_reconnectMutex);
            // Matched by ticket, not by device. If device 7 is tried under ticket 3 and its
            // connection is lost again meanwhile, the new entry with ticket 4 stays for the next
            // pass.
            m_reconnectList.remove_if([&](const ReconnectEntry& e) { return e.ticket == entry.ticket; });
        }
        // A result of 1 is not announced here, because this pass did not make that login.
        if (result == 0)
            NotifyDeviceState(entry.device, MODULE_UI, 0);
    }
}

// A copy in the order of queuing; a device queued twice appears twice.
std::vector<int> CLoginDeviceMdl::ReconnectList() const
{
    std::lock_guard lock(m_reconnectMutex);
    std::vector<int> devices;
    for (const ReconnectEntry& e : m_reconnectList)
        devices.push_back(e.device);
    return devices;
}

// ---- Notices --------------------------------------------------------------------------------

void CLoginDeviceMdl::NotifyDeviceState(int device, int destination, int value)
{
    MODULE_MSG m = MODULE_MSG::Make(NOTICE_DEVICE_STATE, MSG_KIND_NOTICE, MODULE_LOGIN, destination);
    m.msg.Set(MsgDeviceState::DeviceId, device);
    // 0 for a plain change of state; after a disconnect the handle that was lost, which the
    // clean-up needs to end that login.
    m.msg.Set(MsgDeviceState::OldLoginHandle, value);
    SendMessage(m);
}

void CLoginDeviceMdl::NotifyDeviceChanged(int device)
{
    MODULE_MSG m = MODULE_MSG::Make(NOTICE_DEVICE_CHANGED, MSG_KIND_NOTICE, MODULE_LOGIN, MODULE_UI);
    m.msg.Set(MsgDeviceState::DeviceId, device);
    SendMessage(m);
}

void CLoginDeviceMdl::NotifyAlarm(int device, int kind, int channel, uint32_t time, int state)
{
    MODULE_MSG m = MODULE_MSG::Make(NOTICE_ALARM, MSG_KIND_NOTICE, MODULE_LOGIN, MODULE_UI);
    m.msg.Set(MsgAlarm::Channel, channel);
    m.msg.Set(MsgAlarm::AlarmKind, kind);
    m.msg.Set(MsgAlarm::Start, state);
    m.msg.Set(MsgAlarm::DeviceId, device);
    // The message field is signed, so a time above 2147483647 travels as a negative number; a cast
    // back to uint32_t restores it.
    m.msg.Set(MsgAlarm::Time, static_cast<int32_t>(time));
    SendMessage(m);
}

// ---- Adapter callbacks ----------------------------------------------------------------------

void CLoginDeviceMdl::DevMessageCallback(int32_t loginHandle, int32_t msgType, char* data, int32_t length, void* user)
{
    if (!user)
        return;
    auto* context = static_cast<CallbackContext*>(user);
    // The handle alone would not do, so the context's factory number goes along to find the
    // device.
    context->module->OnAlarmMessage(context->factory, loginHandle, msgType, data, length);
}

void CLoginDeviceMdl::DisconnectCallback(int32_t loginHandle, int32_t, int32_t, void* user)
{
    if (!user)
        return;
    auto* context = static_cast<CallbackContext*>(user);
    context->module->OnDisconnect(context->factory, loginHandle);
}

int CLoginDeviceMdl::DeviceOfHandle(int factory, int loginHandle) const
{
    // Logged-out and lost devices are stored with handle 0, so a search for 0 could name one of
    // them. As a result, 0 stands for no device.
    if (loginHandle == 0)
        return 0;
    // Each adapter numbers its logins on its own, so a handle names a device only together
    // with the adapter that reported it.
    for (const CDataManager::DevicePtr& d : CDataManager::Instance()->GetDevices()) {
        if (d->LoginHandle == loginHandle && d->DevFac == factory)
            return d->ID;
    }
    return 0;
}

void CLoginDeviceMdl::OnAlarmMessage(int factory, int loginHandle, int kind, const char* data, int length)
{
    // Once a logout has cleared the stored handle, late messages of that login match no device and
    // are dropped.
    const int device = DeviceOfHandle(factory, loginHandle);
    if (device == 0)
        return;
    // Zeroed first, so the bytes beyond the copied length are 0 and not leftovers.
    QueuedAlarm m{};
    m.device = device;
    m.loginHandle = loginHandle;
    m.kind = kind;
    // Devices send one byte per channel (32); anything beyond the kept area is cut off.
    m.length = std::clamp(length, 0, CDeviceAlarmStates::kDataSize);
    // The clamp has turned a negative length into 0, so the cast to size_t cannot produce a huge
    // size.
    if (data && m.length > 0)
        std::memcpy(m.data, data, static_cast<size_t>(m.length));
    {
        std::lock_guard lock(m_alarmQueueMutex);
        m_alarmQueue.push_back(m);
    }
    // Notified after the mutex is released, so the woken thread does not run straight into it.
    m_alarmQueueCv.notify_one();
}

void CLoginDeviceMdl::OnDisconnect(int factory, int loginHandle)
{
    const int device = DeviceOfHandle(factory, loginHandle);
    if (device == 0)
        return;
    // The record keeps its handle for now; LogoutDevice clears it once the clean-up arrives.
    CDataManager::Instance()->SetDeviceState(device, DEVICE_STATE_CONNECTION_LOST);
    NotifyDeviceState(device, MODULE_UI, loginHandle);
}

// A message the alarm thread has already taken out is no longer counted, even while it is being
// applied.
size_t CLoginDeviceMdl::QueuedAlarmCount() const
{
    std::lock_guard lock(m_alarmQueueMutex);
    return m_alarmQueue.size();
}

// ---- Alarm threads --------------------------------------------------------------------------

int CLoginDeviceMdl::AlarmThread(void* user)
{
    static_cast<CLoginDeviceMdl*>(user)->AlarmMessageLoop();
    return 0;
}

int CLoginDeviceMdl::ExpireThread(void* user)
{
    static_cast<CLoginDeviceMdl*>(user)->AlarmExpireLoop();
    return 0;
}

void CLoginDeviceMdl::AlarmMessageLoop()
{
    const auto notify = [this](int device, int kind, int channel, uint32_t time, int state) {
        NotifyAlarm(device, kind, channel, time, state);
    };
    while (!m_alarmStop) {
        QueuedAlarm m;
        {
            std::unique_lock lock(m_alarmQueueMutex);
            if (m_alarmQueue.empty()) {
                // Woken at once by a new message; otherwise a look once a second.
                CClock::Current().WaitFor(m_alarmQueueCv, lock, 1000,
                                          [this] { return !m_alarmQueue.empty() || m_alarmStop.load(); });
                // Back to the loop's head after every wake: a timeout finds the queue empty and
                // waits again, and a stop ends the loop even with messages still queued.
                continue;
            }
            // Copied out so that the mutex is free during Apply, and callbacks can go on queuing
            // while notices are sent.
            m = m_alarmQueue.front();
            m_alarmQueue.pop_front();
        }
        // The time is when the message is taken up, not when it arrived, so a backlog shifts it.
        const auto now = static_cast<uint32_t>(CClock::Current().UtcSeconds());
        m_alarmStates.Apply(m.device, m.kind, m.data, m.length, now, notify);
    }
}

void CLoginDeviceMdl::AlarmExpireLoop()
{
    const auto notify = [this](int device, int kind, int channel, uint32_t time, int state) {
        NotifyAlarm(device, kind, channel, time, state);
    };
    // Either flag ends this loop, so it may already finish when the destructor stops the alarm
    // thread.
    while (!m_alarmStop && !m_expireStop) {
        // The same clock as in AlarmMessageLoop, so the times given to Apply and Expire can be
        // compared.
        m_alarmStates.Expire(static_cast<uint32_t>(CClock::Current().UtcSeconds()), notify);
        CMyThread::MSleep(1000);
    }
}
