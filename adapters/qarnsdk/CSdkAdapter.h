// The Qarnsdk adapter object: the contract's 25 functions over the Korvanet SDK.
//
// One object per library (Instance/DeleteInstance). Exports are called from the engine's module
// threads; Korvanet calls the trampolines on its own threads. Each map has its own guard, held
// only for the lookup or change; callbacks into the engine run after the guard is released.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <mutex>

#include "adapters/contract/QarnContract.h"
#include "core/thread/CSearchThread.h"

class CSdkAdapter {
public:
    static CSdkAdapter* Instance();
    static void DeleteInstance();

    bool InitSDK(int32_t sdkType);
    void UnInitSDK();

    int32_t LoginDevice(const char* address, int32_t port, const char* user, const char* password,
                        LOGIN_RESULT_INFO* info, int32_t reserved);
    bool Logout(int32_t loginHandle);

    int32_t StartRealPlay(int32_t loginHandle, int32_t channel, int32_t streamType, int32_t window,
                          RealDataCallback fn, void* user);
    bool StopRealPlay(int32_t realHandle, int32_t reserved1, int32_t reserved2);

    int32_t StartTalk(int32_t loginHandle, const void* format, TalkDataCallback fn, void* user);
    bool StopTalk(int32_t talkHandle, int32_t reserved);
    int32_t SendTalkData(int32_t talkHandle, const char* data, int32_t length);

    bool GetDevConfig(int32_t loginHandle, int32_t cmd, int32_t channel, void* buffer,
                      int32_t timeoutMs, int32_t extra, bool raw, int32_t bufferSize);
    bool SetDevConfig(int32_t loginHandle, int32_t cmd, int32_t channel, const void* buffer,
                      int32_t extra, bool raw, int32_t bufferSize);

    bool SendPtzCtrl(int32_t loginHandle, int32_t code, int32_t channel, void* answer,
                     PTZ_PARAM* param, int32_t unused, bool extended, bool flag);
    bool SynDeviceTime(int32_t loginHandle);

    int32_t QueryRecrodFile(const RECORD_QUERY_PARAM* cond, QueryCallback fn, void* user);
    int32_t PlaybackByRecordFile(int32_t loginHandle, int32_t channel, const RECORD_FILE_INFO* file,
                                 PosCallback pos, DataCallback data, void* user);
    int32_t DownLoadByRecordFile(int32_t loginHandle, int32_t channel, const RECORD_FILE_INFO* file,
                                 const char* savePath, PosCallback pos, void* user);
    int32_t PlaybackByTime(int32_t loginHandle, int32_t channel, int32_t beginTime,
                           int32_t endTime, PosCallback pos, DataCallback data, void* user);
    bool PlaybackControl(int32_t playHandle, int32_t cmd, int32_t value);
    bool PausePlayback(int32_t playHandle, bool pause);
    bool StopPlayback(int32_t playHandle);
    bool StopDownLoad(int32_t downloadHandle);
    bool SeekPlayBack(int32_t playHandle, int32_t positionA, int32_t positionB);
    bool SearchDevice(SEARCH_DEVICE_INFO* out, int32_t* count, int32_t waitMs);
    void SetMessageCallback(int32_t kind, void* fn, void* user);

private:
    struct RealPlayEntry {
        RealDataCallback fn = nullptr;
        void* user = nullptr;
    };
    using AlarmState = std::array<uint8_t, 192>;

    CSdkAdapter() = default;
    ~CSdkAdapter();

    static int32_t DataTrampoline(int32_t streamHandle, int32_t dataType, char* data,
                                  int32_t length, void* user);
    static int32_t MessageTrampoline(int32_t loginHandle, const char* record, int32_t length,
                                     void* user);
    static void DisconnectTrampoline(int32_t loginHandle, intptr_t value1, intptr_t value2,
                                     void* user);

    void OnMessage(int32_t loginHandle, const char* record, int32_t length);
    void OnDisconnect(int32_t loginHandle, intptr_t value1, intptr_t value2);
    // The search of `cond` on the search thread; hands back the delivery of its result to fn.
    CSearchThread::Delivery RunQuery(const RECORD_QUERY_PARAM& cond, QueryCallback fn, void* user);

    // Device configuration (CSdkAdapterConfig.cpp).
    bool StreamLayoutIsNew(int32_t loginHandle, bool probe);

    // Fields in the order the adapter object has always had them.
    std::mutex m_realPlayGuard;
    DevMessageCallback m_messageCallback = nullptr;  // both callbacks under m_deliveryGuard
    void* m_messageUser = nullptr;
    std::map<int32_t, RealPlayEntry> m_realPlays;
    std::mutex m_alarmGuard;
    std::map<int32_t, AlarmState> m_alarmStates;
    DisconnectCallback m_disconnectCallback = nullptr;
    void* m_disconnectUser = nullptr;
    int32_t m_sdkType = 0;

    // Stream-settings layout chosen by each device's firmware: true = new, false = old. Kept per
    // login, so devices of different firmware behind one library each get their own.
    std::mutex m_layoutGuard;
    std::map<int32_t, bool> m_layouts;

    // Held while a device message or a disconnection is delivered and while either callback is
    // changed: once SetMessageCallback returns, the callback it replaced has finished and is never
    // called again, so the caller may free what its user value points to. Taken before the
    // alarm-state guard.
    std::mutex m_deliveryGuard;

    // Record searches, one at a time; last, so that a running search ends before the rest goes.
    CSearchThread m_search;
};
