/*
 * Sends configuration, time and decoder requests to devices and turns their replies into signals.
 * Requests that carry data go through SendWithBuffer, which registers a buffer and puts its id in
 * the message. OnResult receives the request together with its reply, and FinishBuffer then moves
 * the bytes to a short list of results. The caller keeps the returned request id and uses it to
 * collect the bytes with TakeBuffer or to give them up with ForgetBuffer. One mutex guards the
 * sender, the pending buffers and the results.
 */
#include "liveview/handles/CConfigureHandle.h"

#include "liveview/handles/CRealPlayHandle.h"

#include "core/hub/CRuntimeState.h"
#include "core/hub/ProcessCmd.h"
#include "core/lang/CInitLanguage.h"
#include "core/store/CDataManager.h"
#include "core/store/FixedText.h"
#include "core/util/CClock.h"
#include "core/util/CIdRegistry.h"
#include "engine/router/CCommandBus.h"

namespace {
// Results nobody collects are limited to this number: when a 33rd arrives, the oldest is dropped.
constexpr size_t kKeptResults = 32;
// The context word of a time synchronisation the operator asked for (the request comes back
// with its reply).
constexpr int32_t kOperatorAsked = 1;
}

CConfigureHandle* CConfigureHandle::Instance()
{
    // Never deleted: pages and the remote-configuration library may use it until the end.
    static CConfigureHandle* const instance = new CConfigureHandle;
    return instance;
}

void CConfigureHandle::SetCommandSender(CommandSender sender)
{
    std::lock_guard lock(m_mutex);
    m_sender = std::move(sender);
}

// The sender is copied under the lock and called outside it, so a sender that answers at once can
// re-enter this object without a deadlock. With no sender set, the command bus takes the message.
int CConfigureHandle::Send(PROCESS_MSG& msg)
{
    CommandSender sender;
    {
        std::lock_guard lock(m_mutex);
        sender = m_sender;
    }
    return sender ? sender(msg) : CCommandBus::Send(msg);
}

// Returns the request id, which is the key for TakeBuffer and ForgetBuffer. The bytes stay in
// m_pending until the reply comes, because the registry holds a bare pointer to them.
int CConfigureHandle::SendWithBuffer(PROCESS_MSG& msg, int wordPos, std::vector<char> bytes)
{
    auto buffer = std::make_shared<Buffer>();
    buffer->bytes = std::move(bytes);
    // An empty vector may have a null data pointer, so at least one byte is registered. A request
    // for size 0 therefore yields a one-byte result.
    if (buffer->bytes.empty())
        buffer->bytes.resize(1);
    buffer->registryId = CIdRegistry::Instance().RegisterBuffer(buffer->bytes.data(), buffer->bytes.size());
    {
        std::lock_guard lock(m_mutex);
        // Entered before sending, so that even an immediate reply finds its buffer.
        m_pending[buffer->registryId] = buffer;
    }
    msg.SetWord(wordPos, static_cast<int32_t>(buffer->registryId));
    Send(msg);
    // The reply may already have removed the map entry by now. The local shared pointer keeps the
    // buffer alive for this write.
    std::lock_guard lock(m_mutex);
    buffer->requestId = msg.id;
    return msg.id;
}

// Ends a buffer's life once its reply is in. It runs for writes as well as reads and whatever the
// result was, so a stored entry does not by itself mean success.
void CConfigureHandle::FinishBuffer(const PROCESS_MSG& request, int wordPos)
{
    const auto registryId = static_cast<uint32_t>(request.Word(wordPos));
    // The id is released before the bytes are moved or freed, so the registry no longer points at
    // them by then.
    CIdRegistry::Instance().Release(registryId);
    std::lock_guard lock(m_mutex);
    auto it = m_pending.find(registryId);
    if (it == m_pending.end())
        return;
    std::shared_ptr<Buffer> buffer = std::move(it->second);
    m_pending.erase(it);
    if (buffer->forgotten)
        return;
    // Copies the whole buffer at the size it was registered with, not at a length taken from the
    // reply.
    m_done.emplace_back(request.id, QByteArray(buffer->bytes.data(), static_cast<qsizetype>(buffer->bytes.size())));
    while (m_done.size() > kKeptResults)
        m_done.pop_front();
}

// Gives a result out once: a second call with the same id returns false. A null out discards the
// bytes but still returns true.
bool CConfigureHandle::TakeBuffer(int requestId, QByteArray* out)
{
    std::lock_guard lock(m_mutex);
    for (auto it = m_done.begin(); it != m_done.end(); ++it) {
        if (it->first == requestId) {
            if (out)
                *out = std::move(it->second);
            m_done.erase(it);
            return true;
        }
    }
    return false;
}

// A pending buffer is only marked, since its registered memory must last until the reply;
// FinishBuffer then drops it. A result already stored is erased at once.
void CConfigureHandle::ForgetBuffer(int requestId)
{
    std::lock_guard lock(m_mutex);
    for (auto& [id, buffer] : m_pending) {
        if (buffer->requestId == requestId)
            buffer->forgotten = true;
    }
    for (auto it = m_done.begin(); it != m_done.end(); ++it) {
        if (it->first == requestId) {
            m_done.erase(it);
            break;
        }
    }
}

int CConfigureHandle::GetDevConfig(int deviceId, int channel, int command, int size, int extraValue)
{
    PROCESS_MSG m = PROCESS_MSG::Make(CMD_CFG_GET, MSG_KIND_REQUEST);
    m.Set(MsgRemoteConfig::DeviceId, deviceId);
    m.Set(MsgRemoteConfig::Channel, channel);
    m.Set(MsgRemoteConfig::ConfigCommand, command);
    m.Set(MsgRemoteConfig::ExtraValue, extraValue);
    // A negative size is treated as 0, as a direct cast to size_t would turn it into a huge
    // allocation.
    return SendWithBuffer(m, MsgRemoteConfig::BufferId.pos, std::vector<char>(size > 0 ? static_cast<size_t>(size) : 0));
}

int CConfigureHandle::SetDevConfig(int deviceId, int channel, int command, const QByteArray& data, int extraValue)
{
    PROCESS_MSG m = PROCESS_MSG::Make(CMD_CFG_SET, MSG_KIND_REQUEST);
    m.Set(MsgRemoteConfig::DeviceId, deviceId);
    m.Set(MsgRemoteConfig::Channel, channel);
    m.Set(MsgRemoteConfig::ConfigCommand, command);
    m.Set(MsgRemoteConfig::ExtraValue, extraValue);
    // The bytes are copied, so the caller's array need not outlive the call.
    return SendWithBuffer(m, MsgRemoteConfig::BufferId.pos, std::vector<char>(data.begin(), data.end()));
}

int CConfigureHandle::RefreshChannelName(int deviceId)
{
    PROCESS_MSG m = PROCESS_MSG::Make(CMD_REFRESH_CHANNEL_NAMES, MSG_KIND_REQUEST);
    m.Set(MsgDevice::DeviceId, deviceId);
    Send(m);
    return m.id;
}

int CConfigureHandle::SyncDeviceTime(int deviceId, bool operatorAsked)
{
    PROCESS_MSG m = PROCESS_MSG::Make(CMD_SYNC_TIME, MSG_KIND_REQUEST);
    m.Set(MsgDevice::DeviceId, deviceId);
    // The context is what lets ReportTimeSync tell an operator's request from an automatic one.
    m.context = operatorAsked ? kOperatorAsked : 0;
    Send(m);
    return m.id;
}

// Each outcome goes to the log as an operation line, but the tip signal is emitted only when the
// operator asked. A device no longer in the store is shown by its id, for example "[7]".
void CConfigureHandle::ReportTimeSync(const PROCESS_MSG& request, bool synced)
{
    const int deviceId = request.Get(MsgDevice::DeviceId);
    const CDataManager::DevicePtr device = CDataManager::Instance()->GetDevice(deviceId);
    const QString name = device ? QString::fromUtf8(device->DevName, static_cast<qsizetype>(FixedTextLength(device->DevName)))
                                : QString::number(deviceId);
    // Both values go into one arg call, so a device name that itself contains "%2" is left as it
    // is.
    const QString text = QStringLiteral("[%1] %2").arg(
        name, CInitLanguage::Instance()->Translate(synced ? QStringLiteral("Tip.The device's time was synchronised")
                                                          : QStringLiteral("Tip.The device's time could not be synchronised")));
    PROCESS_MSG line = PROCESS_MSG::Make(NOTICE_LOG_LINE, MSG_KIND_NOTICE);
    line.Set(MsgLogLine::LineKind, MsgLogLine::kOperationLine);
    line.Set(MsgLogLine::Time, static_cast<int32_t>(CClock::Current().UtcSeconds()));
    line.SetText(text.toStdString());
    CRuntimeState::Instance()->PushMessage(line);
    if (request.context == kOperatorAsked)
        emit sig_ShowTipMessage(text);
}

int CConfigureHandle::GetDigiChTourCfg(int decoderId, int outputChannel)
{
    PROCESS_MSG m = PROCESS_MSG::Make(CMD_DEC_GET_OUTPUT, MSG_KIND_REQUEST);
    m.Set(MsgDecoderOutput::DecoderId, decoderId);
    m.Set(MsgDecoderOutput::OutputChannel, outputChannel);
    return SendWithBuffer(m, MsgDecoderOutput::BufferId.pos,
                          std::vector<char>(static_cast<size_t>(DECODER_OUTPUT_RECORD_SIZE)));
}

int CConfigureHandle::SetDigiChTourCfg(int decoderId, int outputChannel, const QByteArray& data)
{
    PROCESS_MSG m = PROCESS_MSG::Make(CMD_DEC_SET_OUTPUT, MSG_KIND_REQUEST);
    m.Set(MsgDecoderOutput::DecoderId, decoderId);
    m.Set(MsgDecoderOutput::OutputChannel, outputChannel);
    std::vector<char> bytes(data.begin(), data.end());
    // A shorter record is padded with zeros, so the registered buffer holds at least a full
    // record.
    if (bytes.size() < static_cast<size_t>(DECODER_OUTPUT_RECORD_SIZE))
        bytes.resize(static_cast<size_t>(DECODER_OUTPUT_RECORD_SIZE), 0);
    return SendWithBuffer(m, MsgDecoderOutput::BufferId.pos, std::move(bytes));
}

void CConfigureHandle::LinkDecoderChannel(int sourceDeviceId, int sourceChannel, int decoderId, int decoderOutput)
{
    PROCESS_MSG m = PROCESS_MSG::Make(CMD_DEC_LINK_CAMERA, MSG_KIND_REQUEST);
    m.Set(MsgDecoderLink::DecoderId, decoderId);
    m.Set(MsgDecoderLink::OutputChannel, decoderOutput);
    m.Set(MsgDecoderLink::CameraDeviceId, sourceDeviceId);
    m.Set(MsgDecoderLink::CameraChannel, sourceChannel);
    Send(m);
}

void CConfigureHandle::GetDecoderScreenDiv(int decoderId)
{
    PROCESS_MSG m = PROCESS_MSG::Make(CMD_DEC_GET_DIVISION, MSG_KIND_REQUEST);
    m.Set(MsgDecoderDivision::DecoderId, decoderId);
    Send(m);
}

void CConfigureHandle::SetDecoderScreenDiv(int decoderId, int mode, int channel)
{
    PROCESS_MSG m = PROCESS_MSG::Make(CMD_DEC_SET_DIVISION, MSG_KIND_REQUEST);
    m.Set(MsgDecoderDivision::DecoderId, decoderId);
    m.Set(MsgDecoderDivision::Mode, mode);
    m.Set(MsgDecoderDivision::Window, channel);
    Send(m);
}

void CConfigureHandle::LoginDevice(int deviceId) { CRealPlayHandle::Instance()->LoginDevice(deviceId); }

void CConfigureHandle::OnDeviceLogined(int deviceId)
{
    // Only a decoder has a screen division to read.
    const CDataManager::DevicePtr device = CDataManager::Instance()->GetDevice(deviceId);
    if (device && device->DevType == DEVICE_TYPE_DECODER)
        GetDecoderScreenDiv(deviceId);
    // Emitted for every device, decoder or not, and without waiting for the division to be read.
    emit sig_deviceLogined(deviceId);
}

// Dispatches on the request's type, and success is judged differently by command: 0 for channel
// names and time, above 0 for the decoder commands. Configuration results are passed on unjudged.
int CConfigureHandle::OnResult(const PROCESS_MSG& request, const PROCESS_MSG& reply)
{
    switch (request.type) {
    case CMD_CFG_GET:
    case CMD_CFG_SET:
        // The buffer is finished before the signal, and its lock is released by then, so a
        // directly connected slot can call TakeBuffer straight away.
        FinishBuffer(request, MsgRemoteConfig::BufferId.pos);
        emit sig_DevConfigResult(request.id, request.type, reply.result);
        break;
    case CMD_REFRESH_CHANNEL_NAMES:
        if (reply.result == 0)
            emit sig_RefreshChannelName(request.Get(MsgDevice::DeviceId));
        break;
    case CMD_SYNC_TIME:
        ReportTimeSync(request, reply.result == 0);
        break;
    case CMD_DEC_GET_OUTPUT:
        FinishBuffer(request, MsgDecoderOutput::BufferId.pos);
        emit updateDigiChTourCfg(reply.result > 0, request.id);
        break;
    case CMD_DEC_SET_OUTPUT:
        FinishBuffer(request, MsgDecoderOutput::BufferId.pos);
        emit digiChTourSeted(reply.result > 0, request.id);
        break;
    case CMD_DEC_GET_DIVISION:
        // A failed read says nothing about the division: the known one stays.
        if (reply.result > 0) {
            const int decoder = request.Get(MsgDecoderDivision::DecoderId);
            // Any nonzero Window value is stored as 4 screens and zero as 1, so a reply of 2 gives
            // 4. The store is updated before the signal, so listeners read the new number.
            CDataManager::Instance()->SetDecoderScreenNum(decoder, reply.Get(MsgDecoderDivision::Window) != 0 ? 4 : 1);
            emit refreshDecodeScreenDiv(decoder);
        }
        break;
    case CMD_DEC_LINK_CAMERA:
        // The link's reply carries no division: the known one stays.
        if (reply.result > 0)
            emit refreshDecodeScreenDiv(request.Get(MsgDecoderLink::DecoderId));
        break;
    default:
        break;
    }
    return 0;
}
