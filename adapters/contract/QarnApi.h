// The 25 functions every adapter library exports (undecorated C names).
//
// The engine never links an adapter: it loads the library at run time and looks every function
// up by name at each call (see engine/sdk). An adapter library defines QARN_BUILDING_ADAPTER
// before including this header so that exactly these 25 names are exported.
//
// Handles are nonzero on success and 0 on failure; a handle is only ever passed back to the
// library that issued it. No function throws, shows a message or blocks on the user.
//
// Threads: every function may be called from any engine thread, several at once and on the same
// library; none may be called from inside one of the library's own callbacks. Callbacks arrive
// on adapter or vendor threads between the call that installed them and the call that ends them.
// Records passed in belong to the caller and are valid only during the call.
#pragma once

#include <cstdint>

#include "adapters/contract/QarnCallbacks.h"
#include "adapters/contract/QarnRecords.h"

#if defined(QARN_BUILDING_ADAPTER)
#define QARN_API __attribute__((visibility("default")))
#else
#define QARN_API
#endif

extern "C" {

// Starts the vendor library; sdkType is the factory number of the library's SDKInfo.xml entry.
QARN_API bool Qarn_InitSDK(int32_t sdkType);
// Stops the vendor library, which lets the calls still inside return at once, and destroys the
// adapter object once they have left (a call that stays keeps it, and the library stays loaded).
// Only Qarn_InitSDK is meaningful after: every other call is refused with its failure value.
QARN_API void Qarn_UnInitSDK();

// Logs in. address is IPv4 text, only the low 16 bits of port count. info is prefilled by the
// caller and only the facts the device reports are overwritten. Returns the login handle or 0.
QARN_API int32_t Qarn_LoginDevice(const char* address, int32_t port, const char* user,
                                  const char* password, LOGIN_RESULT_INFO* info, int32_t reserved);
// Ends a login; also called for a login the DisconnectCallback reported lost.
QARN_API bool Qarn_Logout(int32_t loginHandle);

// Opens a live stream (streamType 1 main, 2 sub). Returns the real-play handle or 0.
QARN_API int32_t Qarn_StartRealPlay(int32_t loginHandle, int32_t channel, int32_t streamType,
                                    int32_t window, RealDataCallback fn, void* user);
// Closes a live stream. Once it returns true no data callback of the handle runs or is running,
// so the caller may free what `user` points to.
QARN_API bool Qarn_StopRealPlay(int32_t realHandle, int32_t reserved1, int32_t reserved2);

// Opens talk with the device's first TALK_FORMAT_INFO (may be null). Returns the talk handle or 0.
QARN_API int32_t Qarn_StartTalk(int32_t loginHandle, const void* format, TalkDataCallback fn,
                                void* user);
QARN_API bool Qarn_StopTalk(int32_t talkHandle, int32_t reserved);
// Sends one block of encoded talk audio. Returns 1 when sent, 0 otherwise.
QARN_API int32_t Qarn_SendTalkData(int32_t talkHandle, const char* data, int32_t length);

// Reads configuration `cmd` (DEV_CONFIG_CMD) into buffer, which must hold the whole record.
// channel -1 = whole device; timeoutMs 0 means 2000.
QARN_API bool Qarn_GetDevConfig(int32_t loginHandle, int32_t cmd, int32_t channel, void* buffer,
                                int32_t timeoutMs, int32_t extra, bool raw);
QARN_API bool Qarn_SetDevConfig(int32_t loginHandle, int32_t cmd, int32_t channel,
                                const void* buffer, int32_t extra, bool raw);

// Not carried out by any adapter: false.
QARN_API bool Qarn_MakeKeyFrame(int32_t value1, int32_t value2, int32_t value3);

// One PTZ command (PTZ_CTRL_CODE; PTZ_EXT_CODE when extended == 1). answer receives the list of
// extended codes 3 and 4 and is null otherwise.
QARN_API bool Qarn_SendPtzCtrl(int32_t loginHandle, int32_t channel, int32_t code, PTZ_PARAM* param,
                               void* answer, int32_t extended, bool flag);

// Starts a record search. 0: fn is called exactly once on the adapter's query thread; -1: a
// search of this library is still running and fn is never called. cond is copied before return.
// A search stops counting as running when its fn is called: fn itself, or whoever it wakes, may
// start the next search at once.
QARN_API int32_t Qarn_QueryRecrodFile(const RECORD_QUERY_PARAM* cond, QueryCallback fn, void* user);

QARN_API int32_t Qarn_PlaybackByRecordFile(int32_t loginHandle, int32_t channel,
                                           const RECORD_FILE_INFO* file, PosCallback pos,
                                           DataCallback data, void* user);
QARN_API int32_t Qarn_DownLoadByRecordFile(int32_t loginHandle, int32_t channel,
                                           const RECORD_FILE_INFO* file, const char* savePath,
                                           PosCallback pos, void* user);
QARN_API int32_t Qarn_PlaybackByTime(int32_t loginHandle, int32_t channel, int32_t beginTime,
                                     int32_t endTime, PosCallback pos, DataCallback data,
                                     void* user);
QARN_API bool Qarn_PlaybackControl(int32_t playHandle, int32_t cmd, int32_t value);
QARN_API bool Qarn_PausePlayback(int32_t playHandle, int32_t reserved1, int32_t reserved2,
                                 bool pause);
QARN_API bool Qarn_StopPlayback(int32_t playHandle, int32_t reserved1, int32_t reserved2);
QARN_API bool Qarn_StopDownLoad(int32_t downloadHandle, int32_t reserved1, int32_t reserved2);
// Exactly one of the two positions is -1.
QARN_API bool Qarn_SeekPlayBack(int32_t playHandle, int32_t positionA, int32_t positionB,
                                int32_t reserved1, int32_t reserved2);

// Searches the local network; out holds QARN_SEARCH_DEVICE_MAX entries. *count is meaningful
// only when the result is true.
QARN_API bool Qarn_SearchDevice(SEARCH_DEVICE_INFO* out, int32_t* count, int32_t waitMs);

// kind CALLBACK_DEV_MESSAGE installs a DevMessageCallback, CALLBACK_DISCONNECT a
// DisconnectCallback; a null fn removes it; other kinds change nothing.
QARN_API void Qarn_SetMessageCallback(int32_t kind, void* fn, void* user);

// Sets the device clock to the computer's local time.
QARN_API bool Qarn_SynDeviceTime(int32_t loginHandle);

}  // extern "C"

// The contract's function names, for code that walks all of them (binding, conformance tests).
#define QARN_CONTRACT_FUNCTIONS(X)                                                               \
    X(Qarn_InitSDK) X(Qarn_UnInitSDK) X(Qarn_LoginDevice) X(Qarn_Logout) X(Qarn_StartRealPlay)   \
    X(Qarn_StopRealPlay) X(Qarn_StartTalk) X(Qarn_StopTalk) X(Qarn_SendTalkData)                \
    X(Qarn_GetDevConfig) X(Qarn_SetDevConfig) X(Qarn_MakeKeyFrame) X(Qarn_SendPtzCtrl)          \
    X(Qarn_QueryRecrodFile) X(Qarn_PlaybackByRecordFile) X(Qarn_DownLoadByRecordFile)           \
    X(Qarn_PlaybackByTime) X(Qarn_PlaybackControl) X(Qarn_PausePlayback) X(Qarn_StopPlayback)   \
    X(Qarn_StopDownLoad) X(Qarn_SeekPlayBack) X(Qarn_SearchDevice) X(Qarn_SetMessageCallback)   \
    X(Qarn_SynDeviceTime)

inline constexpr int QARN_CONTRACT_FUNCTION_COUNT = 25;
