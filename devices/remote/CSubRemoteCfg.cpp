#include "devices/remote/CSubRemoteCfg.h"

#include "core/hub/ProcessCmd.h"
#include "core/lang/CInitLanguage.h"
#include "core/log/CLogManager.h"
#include "core/store/CDataManager.h"
#include "core/util/CIdRegistry.h"
#include "devices/remote/RemoteDeviceSummary.h"
#include "engine/router/CCommandBus.h"
#include "platform/setrix/setrix.h"

#include <QEventLoop>
#include <QTimer>

#include <cstring>
#include <map>
#include <mutex>

namespace {

// One request in flight: the host's buffer the engine reads or writes, under its registry id.
struct PendingRequest {
    std::vector<uint8_t> buffer;
    uint32_t bufferId = 0;
    bool answered = false;
    bool abandoned = false;  // its wait timed out: freed when the reply comes
    int result = -1;
};

// Requests by id. Process-wide rather than per host, so that a buffer whose wait timed out
// outlives even the host until the engine is done with it.
struct PendingStore {
    std::mutex mutex;
    std::map<int, std::shared_ptr<PendingRequest>> requests;
};

PendingStore& Pending()
{
    static PendingStore store;
    return store;
}

// The end of a request whose reply came: the engine is done with its buffer.
void Forget(std::map<int, std::shared_ptr<PendingRequest>>::iterator it)
{
    CIdRegistry::Instance().Release(it->second->bufferId);
    Pending().requests.erase(it);
}

}  // namespace

int RemoteCfgGetCallback(int command, int channel, int bufferSize, void* buffer, void* user, int extra)
{
    if (!user)
        return -1;
    return static_cast<CSubRemoteCfg*>(user)->OnGetConfig(command, channel, bufferSize, buffer, extra);
}

int RemoteCfgSetCallback(int command, int channel, void* data, void* user, int extra, int size)
{
    if (!user)
        return -1;
    return static_cast<CSubRemoteCfg*>(user)->OnSetConfig(command, channel, data, size, extra);
}

CSubRemoteCfg::CSubRemoteCfg(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CSubRemoteCfg"));
    setWindowTitle(QStringLiteral("CSubRemoteCfg"));
    resize(400, 300);
    setMinimumSize(300, 300);
    Setrix_Language(CInitLanguage::Instance()->GetLanguageFilePath());
    Setrix_Init(this);
    Setrix_SetCallbackFunc(&RemoteCfgGetCallback, &RemoteCfgSetCallback, this);
}

CSubRemoteCfg::~CSubRemoteCfg() = default;

bool CSubRemoteCfg::SetDevice(long lDevID)
{
    m_deviceId = lDevID;
    return Setrix_Refresh();
}

bool CSubRemoteCfg::ShowPage(bool show)
{
    this->show();
    QRect area = geometry();
    return Setrix_MoveWindow(&area, show);
}

void CSubRemoteCfg::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The pages keep filling the host when the centre area changes size.
    if (isVisible()) {
        QRect area = geometry();
        Setrix_MoveWindow(&area, true);
    }
}

int CSubRemoteCfg::OnGetConfig(int command, int channel, int bufferSize, void* buffer, int extra)
{
    if (!buffer || bufferSize <= 0)
        return -1;
    if (command == 0) {
        const CDataManager::DevicePtr device = CDataManager::Instance()->GetDevice(static_cast<int>(m_deviceId));
        if (!device || bufferSize < static_cast<int>(sizeof(REMOTE_DEVICE_SUMMARY)))
            return -1;
        REMOTE_DEVICE_SUMMARY summary{};
        summary.videoChannels = device->TotalChannel;
        summary.alarmInputs = device->AlarmChannel;
        summary.alarmOutputs = device->AlarmOutChannel;
        summary.digitChannels = device->DigitChannel;
        summary.capabilityByte = device->capabilityByte;
        summary.svacCapable = device->svacCapable;
        std::memcpy(buffer, &summary, sizeof summary);
        return 0;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(bufferSize), 0);
    const int result = Request(CMD_CFG_GET, command, channel, extra, bytes);
    if (result == 0)
        std::memcpy(buffer, bytes.data(), bytes.size());
    return result;
}

int CSubRemoteCfg::OnSetConfig(int command, int channel, const void* data, int size, int extra)
{
    if (!data || size <= 0)
        return -1;
    // Copied before the request goes out: Setrix's data is gone once the callback returns.
    const auto* begin = static_cast<const uint8_t*>(data);
    std::vector<uint8_t> bytes(begin, begin + size);
    return Request(CMD_CFG_SET, command, channel, extra, bytes);
}

int CSubRemoteCfg::Request(int type, int command, int channel, int extra, std::vector<uint8_t>& bytes)
{
    if (m_waiting) {
        ORVANE_LOG(LOG_WARNING, "remote configuration: a request came while another waits; refused");
        return -1;
    }
    auto pending = std::make_shared<PendingRequest>();
    pending->buffer = bytes;
    pending->bufferId = CIdRegistry::Instance().RegisterBuffer(pending->buffer.data(), pending->buffer.size());
    if (pending->bufferId == 0)
        return -1;

    PROCESS_MSG msg = PROCESS_MSG::Make(type, MSG_KIND_REQUEST);
    msg.Set(MsgRemoteConfig::DeviceId, static_cast<int32_t>(m_deviceId));
    msg.Set(MsgRemoteConfig::ConfigCommand, command);
    msg.Set(MsgRemoteConfig::Channel, channel);
    msg.Set(MsgRemoteConfig::BufferId, static_cast<int32_t>(pending->bufferId));
    msg.Set(MsgRemoteConfig::ExtraValue, extra);
    {
        // Held across the send so that a reply cannot be handled before its request is known.
        std::lock_guard lock(Pending().mutex);
        CCommandBus::Send(msg);
        if (msg.id == 0) {
            CIdRegistry::Instance().Release(pending->bufferId);
            return -1;
        }
        Pending().requests[msg.id] = pending;
    }
    const int result = WaitForReply(msg.id);
    if (result == 0 && type == CMD_CFG_GET)
        bytes = pending->buffer;
    return result;
}

int CSubRemoteCfg::WaitForReply(int requestId)
{
    auto answered = [requestId] {
        std::lock_guard lock(Pending().mutex);
        const auto it = Pending().requests.find(requestId);
        return it == Pending().requests.end() || it->second->answered;
    };
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    bool timedOut = false;
    bool woken = false;
    connect(this, &CSubRemoteCfg::sig_exit, &loop, [&] {
        woken = true;
        loop.quit();
    });
    connect(&timer, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    m_waiting = true;
    timer.start(m_timeoutMs);
    bool quitting = false;
    while (!answered() && !timedOut) {
        woken = false;
        loop.exec();
        // Ended neither by a reply nor by the time-out: the application is quitting, which
        // ends every loop and keeps a new one from running at all. Waiting on would spin.
        if (!woken && !timedOut && !answered()) {
            quitting = true;
            break;
        }
    }
    m_waiting = false;

    std::lock_guard lock(Pending().mutex);
    const auto it = Pending().requests.find(requestId);
    if (it == Pending().requests.end())
        return -1;
    if (!it->second->answered) {
        it->second->abandoned = true;
        if (quitting)
            ORVANE_LOG(LOG_INFO, "remote configuration: request %d abandoned, the program is quitting", requestId);
        else
            ORVANE_LOG(LOG_WARNING, "remote configuration: request %d got no reply in %d ms", requestId, m_timeoutMs);
        return -1;
    }
    const int result = it->second->result;
    Forget(it);
    return result;
}

void CSubRemoteCfg::OnConfigReply(int requestId, int result)
{
    {
        std::lock_guard lock(Pending().mutex);
        const auto it = Pending().requests.find(requestId);
        if (it == Pending().requests.end())
            return;
        it->second->answered = true;
        it->second->result = result;
        if (it->second->abandoned)
            Forget(it);
    }
    emit sig_exit();
}
