// The state behind the Murk_ exports: logins, live streams and settings, one per process.
// Every method may be called from any thread; the maps are guarded by m_mutex, which is never
// held while a network call or a stream's thread is waited for.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/murksdk/CMurkLiveStream.h"
#include "platform/murksdk/CMurkRtspClient.h"
#include "platform/murksdk/MurkConfig.h"
#include "platform/murksdk/MurkSdk.h"

namespace murk {

class CMurkSdk {
public:
    static CMurkSdk& Instance();
    ~CMurkSdk();

    int32_t Init();
    int32_t Cleanup();
    void SetConnectTime(uint32_t waitMs, uint32_t tries);
    void SetReconnect(uint32_t intervalMs, bool enable);
    void SetStreamPaths(const char* mainLayout, const char* subLayout);
    void SetKeepAlive(uint32_t periodMs);
    void SetSilenceLimit(uint32_t silenceMs);

    int32_t Login(const char* address, uint16_t port, const char* user, const char* password, MURK_DEVICE_INFO* info);
    int32_t Logout(int32_t loginId);
    int32_t RealPlay(int32_t loginId, const MURK_CLIENT_INFO* client);
    int32_t SetDataCallback(int32_t realHandle, MurkStandardDataCallback fn, void* user);
    int32_t StopRealPlay(int32_t realHandle);
    int32_t ReconnectCount(int32_t realHandle);
    int32_t DropCount(int32_t realHandle);
    // Sends one PTZ control as "name: value" lines; nonzero when the camera answered 200.
    int32_t Ptz(int32_t loginId, const std::string& parameters);

private:
    CMurkSdk() = default;
    bool FindLogin(int32_t loginId, MurkEndpoint& endpoint);

    std::mutex m_mutex;
    bool m_initialized = false;
    MurkConfig m_config;
    int m_silenceMs = 0;  // set by Murk_SetSilenceLimit; 0 keeps the configured limit
    int m_connectTimeoutMs = 3000;
    int m_connectTries = 1;
    std::shared_ptr<ReconnectSettings> m_reconnect = std::make_shared<ReconnectSettings>();
    std::map<int32_t, MurkEndpoint> m_logins;
    std::map<int32_t, std::unique_ptr<CMurkLiveStream>> m_streams;
    int32_t m_nextLogin = 0;
    int32_t m_nextStream = 0;
};

}  // namespace murk
