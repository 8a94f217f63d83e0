#pragma once

#include "core/hub/ProcessMsg.h"

#include <QByteArray>
#include <QObject>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

// Configuration requests of the user interface: raw device configuration pages for the
// remote-configuration host (262, 263), the device clock (264), channel-name refresh (266) and
// the TV wall's decoder commands (268-272); their replies become the signals below. Each time
// synchronisation's outcome becomes an operation-log line, and a tip when the operator asked. It is also told of every device
// login, which reads a decoder's screen division.
//
// Buffers: the engine fills or reads a configuration page in memory the handle owns. The
// handle allocates it with the request and keeps it until the reply has come back, so an
// engine thread never writes into memory a caller has freed or reused; the caller takes the
// bytes with TakeBuffer once the reply's signal arrives, or drops them with ForgetBuffer when
// it gave up. Results nobody takes are dropped after a while (the newest 32 are kept).
//
// Threads: requests from any thread (GUI thread, the remote-configuration library's thread);
// OnResult on the reply pump. Signals carry ids only and reach the pages queued.
class CConfigureHandle : public QObject {
    Q_OBJECT
public:
    // Lives until the process ends.
    static CConfigureHandle* Instance();

    using CommandSender = std::function<int(PROCESS_MSG& msg)>;
    // Tests route the commands to a recorder; without one they go through CCommandBus.
    void SetCommandSender(CommandSender sender);

    // 262: reads configuration page `command` of the device channel into a buffer of `size`
    // bytes; 263 writes `data`. Both answer the request id the reply will carry.
    int GetDevConfig(int deviceId, int channel, int command, int size, int extraValue);
    int SetDevConfig(int deviceId, int channel, int command, const QByteArray& data, int extraValue);
    int RefreshChannelName(int deviceId);
    // 264: sets the device's clock to this computer's; the request id. `operatorAsked`: the
    // outcome is also shown as a tip (the daily synchronisation only writes its log line).
    int SyncDeviceTime(int deviceId, bool operatorAsked);
    // 268 reads one decoder output's settings (every output below 0) into the handle's buffer;
    // 269 writes `data` (a whole decoder output record). Both answer the request id.
    int GetDigiChTourCfg(int decoderId, int outputChannel);
    int SetDigiChTourCfg(int decoderId, int outputChannel, const QByteArray& data);
    void LinkDecoderChannel(int sourceDeviceId, int sourceChannel, int decoderId, int decoderOutput);
    void GetDecoderScreenDiv(int decoderId);
    // mode 1: one screen showing `channel`; any other mode: every channel.
    void SetDecoderScreenDiv(int decoderId, int mode, int channel);
    void LoginDevice(int deviceId);

    // The device logged in: a decoder's screen division is read, then sig_deviceLogined.
    void OnDeviceLogined(int deviceId);
    // Replies to 262-264 and 266-272, with the kept request. 0.
    int OnResult(const PROCESS_MSG& request, const PROCESS_MSG& reply);

    // The bytes of the request's buffer after its reply; false when there are none (no such
    // request, not answered yet, taken or forgotten before).
    bool TakeBuffer(int requestId, QByteArray* out);
    // The caller no longer wants the request's bytes (a pending request's buffer stays with
    // the handle until its reply, then goes).
    void ForgetBuffer(int requestId);

signals:
    // The device logged in (after a decoder's division read went out).
    void sig_deviceLogined(int deviceId);
    void updateCfgInfo();
    // Reply to 268: true when the decoder output was read (TakeBuffer has it).
    void updateDigiChTourCfg(bool ok, int requestId);
    // Reply to 269: true when the settings were written.
    void digiChTourSeted(bool ok, int requestId);
    void linkWallResponse(bool ok);
    // The decoder's screen division changed or was confirmed (CDataManager::GetDecoderScreenNum).
    void refreshDecodeScreenDiv(int decoderId);
    // The engine stored the device's channel names anew.
    void sig_RefreshChannelName(int deviceId);
    // Reply to 262 (read, bytes in TakeBuffer) or 263 (write): result 0 on success.
    void sig_DevConfigResult(int requestId, int command, int result);
    // A time synchronisation the operator asked for ended: the text says how, for a tip.
    void sig_ShowTipMessage(const QString& text);

private:
    CConfigureHandle() = default;

    struct Buffer {
        std::vector<char> bytes;
        uint32_t registryId = 0;
        int requestId = 0;
        bool forgotten = false;
    };
    int Send(PROCESS_MSG& msg);
    // The operation-log line (and the tip) of a time synchronisation's reply.
    void ReportTimeSync(const PROCESS_MSG& request, bool synced);
    // Sends `msg` with a new owned buffer in its buffer word (`wordPos`); the request id.
    int SendWithBuffer(PROCESS_MSG& msg, int wordPos, std::vector<char> bytes);
    // The request's buffer back from the engine: kept for TakeBuffer unless forgotten.
    void FinishBuffer(const PROCESS_MSG& request, int wordPos);

    std::mutex m_mutex;
    CommandSender m_sender;
    std::map<uint32_t, std::shared_ptr<Buffer>> m_pending;  // by registry id
    std::deque<std::pair<int, QByteArray>> m_done;          // by request id, oldest first
};
