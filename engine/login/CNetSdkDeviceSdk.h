#pragma once

#include "engine/login/IDeviceSdk.h"

class CNetSdk;

// One adapter of the SDK registry seen through IDeviceSdk: every call goes to the CNetSdk,
// which looks the contract function up by name.
class CNetSdkDeviceSdk final : public IDeviceSdk {
public:
    explicit CNetSdkDeviceSdk(CNetSdk* sdk) : m_sdk(sdk) {}
    CNetSdk* NetSdk() const { return m_sdk; }

    int Factory() const override;
    int32_t LoginDevice(const char* address, int32_t port, const char* user, const char* password,
                        LOGIN_RESULT_INFO* info, int32_t reserved) override;
    void Logout(int32_t loginHandle) override;
    bool GetDevConfig(int32_t loginHandle, int32_t cmd, int32_t channel, void* buffer, int32_t timeoutMs,
                      int32_t extra, bool raw) override;
    bool SetDevConfig(int32_t loginHandle, int32_t cmd, int32_t channel, const void* buffer, int32_t extra,
                      bool raw) override;
    bool SendPtzCtrl(int32_t loginHandle, int32_t channel, int32_t code, PTZ_PARAM* param, void* answer,
                     int32_t extended, bool flag) override;
    bool SearchDevice(SEARCH_DEVICE_INFO* out, int32_t* count, int32_t waitMs) override;
    void SetMessageCallback(int32_t kind, void* fn, void* user) override;
    void SynDeviceTime(int32_t loginHandle) override;

private:
    CNetSdk* const m_sdk;
};
