// The Korvanet library's state: started flag, callbacks and every open login, stream and talk,
// each keyed by its handle (a counter; never a pointer).
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

#include "platform/korvanet/client/CKorvanetLogin.h"
#include "platform/korvanet/client/CKorvanetPlayback.h"
#include "platform/korvanet/client/CKorvanetStream.h"
#include "platform/korvanet/korvanet.h"
#include "platform/korvanet/wire/StopSignal.h"

namespace korvanet {

// Holds one map for logins, one for live streams and talks and one for playbacks and downloads, so
// callers deal in int32_t handles while the objects behind them own the sockets and threads. The
// constructor is private, which leaves Instance as the public way to reach the object.
class CKorvanetLibrary {
public:
    static CKorvanetLibrary& Instance();

    int32_t Start(Korvanet_DisconnectCallback fn, void* user);
    void Stop();
    bool SetConnectTime(int32_t waitMs, int32_t tries);
    int32_t Login(const char* address, uint16_t port, const char* user, const char* password,
                  uint8_t* deviceInfo, int32_t* error);
    int32_t Logout(int32_t login);
    bool SetMessageCallback(Korvanet_MessageCallback fn, void* user);
    int32_t SetAlarmChannel(int32_t login, bool on);
    int32_t GetConfig(int32_t login, int32_t command, int32_t channel, void* buffer, int32_t size,
                      int32_t* returned, int32_t waitMs);
    int32_t SetConfig(int32_t login, int32_t command, int32_t channel, const void* buffer,
                      int32_t size, int32_t waitMs);
    int32_t RealPlayStart(int32_t login, const int32_t* clientRecord);
    bool RealPlayStop(int32_t stream);
    bool SetRealDataCallback(int32_t stream, Korvanet_DataCallback fn, void* user);
    // CKorvanetStream drops its callback only if fn and user both equal the pair now set, so a
    // late clear with an old user pointer leaves a newer callback in place.
    bool ClearRealDataCallback(int32_t stream, Korvanet_DataCallback fn, void* user);
    int32_t FindFiles(int32_t login, const void* condition, void* buffer, int32_t size,
                      int32_t* count, int32_t waitMs);
    bool Ptz(int32_t login, int32_t channel, int32_t command, int32_t value1, int32_t value2,
             int32_t value3, uint8_t stop);
    bool SearchDevice(void* buffer, int32_t size, int32_t* bytes, int32_t waitMs);
    int32_t StartTalk(int32_t login, Korvanet_TalkCallback fn, void* user);
    bool SendTalk(int32_t talk, const char* data, int32_t length);
    int32_t StopTalk(int32_t talk);
    int32_t PlayBackByTime(int32_t login, const void* condition, Korvanet_PlayDataCallback data,
                           void* user, Korvanet_PosCallback pos);
    bool StopPlayBack(int32_t handle);
    // Meant for playbacks: CKorvanetPlayback::Control returns false for a handle that is writing a
    // download file.
    bool PlayBackControl(int32_t handle, int32_t control, int32_t value);
    int32_t GetFile(int32_t login, const void* entry, const char* savePath, Korvanet_PosCallback pos,
                    void* user);

private:
    CKorvanetLibrary() = default;

    // The shared_ptr keeps the login alive for its user even if another thread erases the map
    // entry in the meantime.
    std::shared_ptr<CKorvanetLogin> FindLogin(int32_t login);
    std::shared_ptr<CKorvanetStream> FindStream(int32_t stream);
    std::shared_ptr<CKorvanetStream> OpenStream(int32_t login, uint16_t openType,
                                                const void* request, uint32_t length);
    int32_t NextHandle();

    // Raised by Stop: a search under way ends at once.
    wire::CStopSignal m_stopSignal;
    std::mutex m_mutex;  // guards everything below
    bool m_started = false;
    int m_connectTimeoutMs = 2000;
    Korvanet_DisconnectCallback m_disconnectFn = nullptr;
    void* m_disconnectUser = nullptr;
    Korvanet_MessageCallback m_messageFn = nullptr;
    void* m_messageUser = nullptr;
    // Dropping the last reference runs the destructor, whose Close joins the receive thread. Do
    // that outside m_mutex: a sink waiting for this mutex would otherwise never return, nor would
    // the join.
    std::map<int32_t, std::shared_ptr<CKorvanetLogin>> m_logins;
    std::map<int32_t, std::shared_ptr<CKorvanetStream>> m_streams;  // live streams and talks
    // The same care applies on erase, since ~CKorvanetPlayback calls Stop, which waits for a
    // running callback.
    std::map<int32_t, std::shared_ptr<CKorvanetPlayback>> m_playbacks;  // and downloads
    // One counter for all three maps, guarded by m_mutex like them.
    int32_t m_lastHandle = 0;
};

}  // namespace korvanet
