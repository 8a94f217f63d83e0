// The Yuttosdk adapter object: the 25 contract functions over MurkSDK (login, live video, PTZ)
// and libdads (discovery). One per library (Instance); tests build their own over fake vendors.
//
// Handles: MurkSDK numbers logins and streams from 0 with -1 for failure; the contract's handle
// is the vendor's number + 1, so the vendor's -1 becomes the contract's failure value 0.
//
// Lost cameras: MurkSDK tells each loss of a live stream with a block of its own. The engine
// hears of it through the disconnection callback, once per login (a camera's streams are lost
// together), and answers as for any device: logs the login out, closes its video, logs in again
// and reopens it. Without that, a silent camera's cell would keep its last picture as if live.
//
// Threads: the exports come from the engine's module threads; the data handler runs on
// MurkSDK's stream threads and the discovery handler on libdads's thread. The live map is used
// only under m_liveMutex, so a bean is never deleted while the data handler is inside it; no
// vendor call that waits for a vendor thread is made with that mutex held. The disconnection
// callback runs under m_callbackMutex, never under m_liveMutex, so once the engine removed it
// no call of it is running.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "adapters/contract/QarnContract.h"
#include "adapters/yuttosdk/ChannelBean.h"
#include "adapters/yuttosdk/YuttoVendorApi.h"

class CSdkAdapter {
public:
    static constexpr int32_t kDefaultFactory = 6;
    static constexpr int32_t kDeviceTypeIpc = 2;
    static constexpr int kDiscoveryMax = QARN_SEARCH_DEVICE_MAX;

    // The library's adapter, created by the first export call.
    static CSdkAdapter& Instance();
    // Destroys it (Qarn_UnInitSDK); a later call creates a fresh one.
    static void DeleteInstance();

    explicit CSdkAdapter(const YuttoVendorApi& vendor);
    ~CSdkAdapter();
    CSdkAdapter(const CSdkAdapter&) = delete;
    CSdkAdapter& operator=(const CSdkAdapter&) = delete;

    bool InitSDK(int32_t sdkType);
    void UnInitSDK();
    int32_t LoginDevice(const char* address, int32_t port, const char* user, const char* password,
                        LOGIN_RESULT_INFO* info);
    bool Logout(int32_t loginHandle);
    int32_t StartRealPlay(int32_t loginHandle, int32_t channel, int32_t streamType, RealDataCallback fn, void* user);
    bool StopRealPlay(int32_t realHandle);
    bool GetDevConfig(int32_t loginHandle, int32_t cmd, int32_t channel, void* buffer);
    bool SendPtzCtrl(int32_t loginHandle, int32_t channel, int32_t code, PTZ_PARAM* param, int32_t extended);
    bool SearchDevice(SEARCH_DEVICE_INFO* out, int32_t* count, int32_t waitMs);
    void SetMessageCallback(int32_t kind, void* fn, void* user);

    int32_t FactoryNumber() const { return m_factory; }
    size_t LiveStreamCount();

private:
    static void DataHandler(int32_t liveId, uint32_t dataType, uint8_t* buffer, uint32_t length, void* user);
    void OnStreamLost(int32_t realHandle);
    static void DiscoveryHandler(const char* name, const char* model, const char* mac, const char* address,
                                 const char* mask, const char* gateway, int32_t port, int32_t httpPort,
                                 const char* serial, const char* firmware, int32_t channels, int32_t deviceType,
                                 const char* dns, int32_t dhcp, const char* extra, void* reserved);
    void AddDiscovered(const char* mac, const char* address, int32_t port);
    bool SendExtendedPtz(int32_t loginId, int32_t vendorChannel, int32_t code, const PTZ_PARAM& p);

    const YuttoVendorApi m_vendor;

    // A search listens until its time is up or the adapter is closed, whichever comes first.
    std::mutex m_closeMutex;  // guards m_closed
    std::condition_variable m_closeChanged;
    bool m_closed = false;

    std::mutex m_discoveryMutex;  // guards the discovery table and count
    SEARCH_DEVICE_INFO m_discovered[kDiscoveryMax] = {};
    int m_discoveredCount = 0;

    std::mutex m_callbackMutex;  // guards the two stored callbacks and m_lostLogins
    DevMessageCallback m_messageCallback = nullptr;
    void* m_messageUser = nullptr;
    DisconnectCallback m_disconnectCallback = nullptr;
    void* m_disconnectUser = nullptr;
    std::set<int32_t> m_lostLogins;  // reported lost and not yet logged out

    std::mutex m_liveMutex;  // guards m_live
    std::map<int32_t, std::unique_ptr<ChannelBean>> m_live;

    int32_t m_factory = kDefaultFactory;
    bool m_vendorStarted = false;
};
