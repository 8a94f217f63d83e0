// The Brennsdk adapter object: the contract's 25 functions over the Dravonet SDK, with every
// stream going through a CStreamSession.
//
// One object per library (Instance/DeleteInstance). Exports are called from the engine's module
// threads; Dravonet calls the handlers on its own threads, each stream's with its session as
// the user pointer. The session map owns the sessions and is changed under m_mutex, which is
// never held across a vendor call: a session leaves the map only after the vendor's stop
// returned (it waits for the stream's data thread), so a handler never meets a freed session.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "adapters/brennsdk/CStreamSession.h"
#include "adapters/contract/QarnContract.h"
#include "core/thread/CSearchThread.h"

class CSdkAdapter {
public:
    // Factory number written into every device the LAN search finds.
    static constexpr int32_t kSearchFactoryNumber = 3;

    static CSdkAdapter* Instance();
    static void DeleteInstance();

    bool InitSDK(int32_t sdkType);
    void UnInitSDK();

    int32_t LoginDevice(const char* address, int32_t port, const char* user, const char* password,
                        LOGIN_RESULT_INFO* info);
    bool Logout(int32_t loginHandle);

    int32_t StartRealPlay(int32_t loginHandle, int32_t channel, int32_t streamType, int32_t window,
                          RealDataCallback fn, void* user);
    bool StopRealPlay(int32_t realHandle);

    int32_t StartTalk(int32_t loginHandle, const void* format, TalkDataCallback fn, void* user);
    bool StopTalk(int32_t talkHandle);
    int32_t SendTalkData(int32_t talkHandle, const char* data, int32_t length);

    bool GetDevConfig(int32_t loginHandle, int32_t cmd, int32_t channel, void* buffer);
    bool SendPtzCtrl(int32_t loginHandle, int32_t channel, int32_t code, const PTZ_PARAM* param,
                     int32_t extended);

    int32_t QueryRecrodFile(const RECORD_QUERY_PARAM* cond, QueryCallback fn, void* user);
    int32_t PlaybackByRecordFile(int32_t loginHandle, const RECORD_FILE_INFO* file,
                                 PosCallback pos, DataCallback data, void* user);
    int32_t DownLoadByRecordFile(int32_t loginHandle, const RECORD_FILE_INFO* file,
                                 const char* savePath, PosCallback pos, void* user);
    int32_t PlaybackByTime(int32_t loginHandle, int32_t channel, int32_t beginTime,
                           int32_t endTime, PosCallback pos, DataCallback data, void* user);
    bool PlaybackControl(int32_t playHandle);
    bool PausePlayback(int32_t playHandle, bool pause);
    bool StopPlayback(int32_t playHandle);
    bool StopDownLoad(int32_t downloadHandle);
    bool SeekPlayBack(int32_t playHandle, int32_t positionA, int32_t positionB);
    bool SearchDevice(SEARCH_DEVICE_INFO* out, int32_t* count);
    void SetMessageCallback(int32_t kind, void* fn, void* user);

    // The contract's device type for a vendor model text (case-sensitive, first match wins).
    static int32_t DeviceTypeOfModel(const char* model);
    // The vendor's stream kind for the contract's stream value; -1 for a value it has none for.
    static int32_t StreamKind(int32_t streamType);
    // Whether a PTZ code of the ordinary family goes to the vendor.
    static bool PtzCodeAccepted(int32_t code);
    // The contract's alarm kind of a vendor message; -1 for a message that is no alarm.
    static int32_t AlarmKindOfMessage(int32_t command);

private:
    CSdkAdapter() = default;
    ~CSdkAdapter();

    static void DisconnectHandler(int32_t loginHandle, char* address, int32_t port, void* user);
    static int32_t MessageHandler(int32_t command, int32_t loginHandle, char* buffer,
                                  int32_t length, char* address, int32_t port, void* user);
    static int32_t DataHandler(int32_t handle, int32_t dataType, uint8_t* buffer, int32_t size,
                               void* user);
    static void ProgressHandler(int32_t handle, int32_t total, int32_t done, void* user);

    // The search of `cond` on the search thread; hands back the delivery of its result.
    CSearchThread::Delivery RunQuery(const RECORD_QUERY_PARAM& cond, QueryCallback callback, void* user);
    // Stores a session under its vendor handle; a handle handed out again replaces the old one.
    void AddSession(int32_t handle, std::unique_ptr<CStreamSession> session);
    std::unique_ptr<CStreamSession> TakeSession(int32_t handle);

    // Fields in the order the adapter object has always had them. Each callback pair is read,
    // called and changed under its delivery lock.
    DevMessageCallback m_messageCallback = nullptr;
    void* m_messageUser = nullptr;
    std::map<int32_t, std::unique_ptr<CStreamSession>> m_sessions;  // guarded by m_mutex
    std::mutex m_mutex;
    DisconnectCallback m_disconnectCallback = nullptr;
    void* m_disconnectUser = nullptr;
    std::mutex m_messageDelivery;
    std::mutex m_disconnectDelivery;
    int32_t m_searchFactoryNumber = kSearchFactoryNumber;

    // Record queries, one at a time; last, so that a running query ends before the rest goes.
    CSearchThread m_search;
};
