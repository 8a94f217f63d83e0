// The 25 exported contract functions of Yuttosdk: each forwards to the library's CSdkAdapter.
// Functions this adapter does not carry out answer with the contract's failure values.
#define QARN_BUILDING_ADAPTER
#include <new>

#include "adapters/common/CAdapterCalls.h"
#include "adapters/contract/QarnApi.h"
#include "adapters/yuttosdk/CSdkAdapter.h"

namespace {

// Never destroyed: a call may still be inside when the process ends.
CAdapterCalls& Calls()
{
    // Raw static bytes have no destructor, so nothing is registered to run on them at exit.
    // alignas is needed because an unsigned char array promises no alignment of its own for
    // placement new.
    alignas(CAdapterCalls) static unsigned char storage[sizeof(CAdapterCalls)];
    // The static pointer's initialiser runs once even when several threads make the first call
    // together, so they all get the same object.
    static CAdapterCalls* const calls = new (storage) CAdapterCalls;
    return *calls;
}

}  // namespace

extern "C" {

// The call gate opens before the adapter starts, so it is already open when InitSDK runs. The
// result is the adapter's own.
QARN_API bool Qarn_InitSDK(int32_t sdkType)
{
    Calls().Open();
    return CSdkAdapter::Instance().InitSDK(sdkType);
}

QARN_API void Qarn_UnInitSDK()
{
    // The adapter's own close lets the calls inside return; the object goes once they have.
    Calls().Close();
    // The order matters: the gate closes first, then the adapter shuts down while its object still
    // exists, and only then may the object go.
    CSdkAdapter::Instance().UnInitSDK();
    // The wait is bounded by kLeaveMs. If calls are still inside after that, the instance is left
    // alone, because deleting it would pull the object from under them, and StayLoaded is called
    // instead.
    if (Calls().WaitIdle(CAdapterCalls::kLeaveMs))
        CSdkAdapter::DeleteInstance();
    else
        CAdapterCalls::StayLoaded(&Calls());
}

// The unnamed last argument is not forwarded. A refused login answers 0, so 0 must not be taken
// for a login handle.
QARN_API int32_t Qarn_LoginDevice(const char* address, int32_t port, const char* user, const char* password,
                                  LOGIN_RESULT_INFO* info, int32_t)
{
    // The lambda holds the parameters by reference, so it is valid only while this function is
    // still running. Work that outlives the call would need copies.
    return Calls().Run(0, [&] {
        return CSdkAdapter::Instance().LoginDevice(address, port, user, password, info);
    });
}

QARN_API bool Qarn_Logout(int32_t loginHandle)
{
    return Calls().Run(false, [&] { return CSdkAdapter::Instance().Logout(loginHandle); });
}

// The fourth argument is ignored. The callback and its user pointer go to the adapter unchanged.
QARN_API int32_t Qarn_StartRealPlay(int32_t loginHandle, int32_t channel, int32_t streamType, int32_t,
                                    RealDataCallback fn, void* user)
{
    return Calls().Run(0, [&] {
        return CSdkAdapter::Instance().StartRealPlay(loginHandle, channel, streamType, fn, user);
    });
}

// Only the play handle matters here; the two other arguments have no effect.
QARN_API bool Qarn_StopRealPlay(int32_t realHandle, int32_t, int32_t)
{
    return Calls().Run(false, [&] { return CSdkAdapter::Instance().StopRealPlay(realHandle); });
}

// Talk is not carried out: the answer is 0 and the callback is dropped unused. The call still
// passes through Run and touches Instance(), as the working functions do.
QARN_API int32_t Qarn_StartTalk(int32_t, const void*, TalkDataCallback, void*)
{
    return Calls().Run(0, [&] { CSdkAdapter::Instance(); return 0; });
}

QARN_API bool Qarn_StopTalk(int32_t, int32_t)
{
    return Calls().Run(false, [&] { CSdkAdapter::Instance(); return false; });
}

QARN_API int32_t Qarn_SendTalkData(int32_t, const char*, int32_t)
{
    return Calls().Run(0, [&] { CSdkAdapter::Instance(); return 0; });
}

// The adapter gets the command, channel and buffer; the three unnamed arguments are not passed on.
QARN_API bool Qarn_GetDevConfig(int32_t loginHandle, int32_t cmd, int32_t channel, void* buffer, int32_t, int32_t,
                                bool)
{
    return Calls().Run(false, [&] {
        return CSdkAdapter::Instance().GetDevConfig(loginHandle, cmd, channel, buffer);
    });
}

// The configuration buffer is never read, and every command is answered with false.
QARN_API bool Qarn_SetDevConfig(int32_t, int32_t, int32_t, const void*, int32_t, bool)
{
    return Calls().Run(false, [&] { CSdkAdapter::Instance(); return false; });
}

QARN_API bool Qarn_MakeKeyFrame(int32_t, int32_t, int32_t)
{
    return Calls().Run(false, [&] { CSdkAdapter::Instance(); return false; });
}

// Of the trailing arguments only extended reaches the adapter.
QARN_API bool Qarn_SendPtzCtrl(int32_t loginHandle, int32_t channel, int32_t code, PTZ_PARAM* param, void*,
                               int32_t extended, bool)
{
    return Calls().Run(false, [&] {
        return CSdkAdapter::Instance().SendPtzCtrl(loginHandle, channel, code, param, extended);
    });
}

// Refusal is -1 here, while the other int32_t functions in this adapter refuse with 0.
QARN_API int32_t Qarn_QueryRecrodFile(const RECORD_QUERY_PARAM*, QueryCallback, void*)
{
    return Calls().Run(-1, [&] {
        CSdkAdapter::Instance(); return -1;  // no record search on these cameras: refused, the callback is never called
    });
}

QARN_API int32_t Qarn_PlaybackByRecordFile(int32_t, int32_t, const RECORD_FILE_INFO*, PosCallback, DataCallback,
                                           void*)
{
    return Calls().Run(0, [&] { CSdkAdapter::Instance(); return 0; });
}

QARN_API int32_t Qarn_DownLoadByRecordFile(int32_t, int32_t, const RECORD_FILE_INFO*, const char*, PosCallback,
                                           void*)
{
    return Calls().Run(0, [&] { CSdkAdapter::Instance(); return 0; });
}

QARN_API int32_t Qarn_PlaybackByTime(int32_t, int32_t, int32_t, int32_t, PosCallback, DataCallback, void*)
{
    return Calls().Run(0, [&] { CSdkAdapter::Instance(); return 0; });
}

QARN_API bool Qarn_PlaybackControl(int32_t, int32_t, int32_t)
{
    return Calls().Run(false, [&] { CSdkAdapter::Instance(); return false; });
}

QARN_API bool Qarn_PausePlayback(int32_t, int32_t, int32_t, bool)
{
    return Calls().Run(false, [&] { CSdkAdapter::Instance(); return false; });
}

QARN_API bool Qarn_StopPlayback(int32_t, int32_t, int32_t)
{
    return Calls().Run(false, [&] { CSdkAdapter::Instance(); return false; });
}

QARN_API bool Qarn_StopDownLoad(int32_t, int32_t, int32_t)
{
    return Calls().Run(false, [&] { CSdkAdapter::Instance(); return false; });
}

QARN_API bool Qarn_SeekPlayBack(int32_t, int32_t, int32_t, int32_t, int32_t)
{
    return Calls().Run(false, [&] { CSdkAdapter::Instance(); return false; });
}

QARN_API bool Qarn_SearchDevice(SEARCH_DEVICE_INFO* out, int32_t* count, int32_t waitMs)
{
    return Calls().Run(false, [&] { return CSdkAdapter::Instance().SearchDevice(out, count, waitMs); });
}

// There is nothing to return, so this uses the form of Run that takes no failure value.
QARN_API void Qarn_SetMessageCallback(int32_t kind, void* fn, void* user)
{
    Calls().Run([&] { CSdkAdapter::Instance().SetMessageCallback(kind, fn, user); });
}

QARN_API bool Qarn_SynDeviceTime(int32_t)
{
    return Calls().Run(false, [&] { CSdkAdapter::Instance(); return false; });
}

}  // extern "C"
