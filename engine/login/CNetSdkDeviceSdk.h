/*
 * Declares the view that lets engine code work with a registry adapter and a test fake through the
 * same interface.
 */
#pragma once

#include "engine/login/IDeviceSdk.h"

// A forward declaration is enough for the pointer and keeps the binding's header out of the files
// that include this one.
class CNetSdk;

// One adapter of the SDK registry seen through IDeviceSdk: every call goes to the CNetSdk,
// which looks the contract function up by name.
class CNetSdkDeviceSdk final : public IDeviceSdk {
public:
    // The view does not own `sdk`, which must not be null and must outlive it, since the calls use
    // it without a check. The registry source returns null instead of building a view on null.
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
    bool SynDeviceTime(int32_t loginHandle) override;
    // From here on the base class has default bodies. Dropping one of these overrides would still
    // compile, but the call would then quietly answer 0, false or -1 instead of reaching the
    // adapter.
    int32_t StartRealPlay(int32_t loginHandle, int32_t channel, int32_t streamType, int32_t window,
                          RealDataCallback fn, void* user) override;
    bool StopRealPlay(int32_t realHandle, int32_t loginHandle, int32_t channel) override;

    // -1 when the library lacks Qarn_QueryRecrodFile: the binding would answer 0 ("the query
    // runs") and no callback would ever come.
    int32_t QueryRecrodFile(const RECORD_QUERY_PARAM* cond, QueryCallback fn, void* user) override;
    int32_t PlaybackByRecordFile(int32_t loginHandle, int32_t channel, const RECORD_FILE_INFO* file, PosCallback pos,
                                 DataCallback data, void* user) override;
    int32_t DownLoadByRecordFile(int32_t loginHandle, int32_t channel, const RECORD_FILE_INFO* file,
                                 const char* savePath, PosCallback pos, void* user) override;
    int32_t PlaybackByTime(int32_t loginHandle, int32_t channel, int32_t begin, int32_t end, PosCallback pos,
                           DataCallback data, void* user) override;
    bool PlaybackControl(int32_t handle, int32_t cmd, int32_t value) override;
    bool PausePlayback(int32_t handle, bool pause) override;
    bool StopPlayback(int32_t handle) override;
    bool StopDownLoad(int32_t handle) override;
    bool SeekPlayBack(int32_t handle, int32_t positionA, int32_t positionB) override;

private:
    // Fixed at construction, so threads can read it without a lock.
    CNetSdk* const m_sdk;
};
