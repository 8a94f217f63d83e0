// The 25 exports of the Qarnsdk adapter: each forwards to the library's adapter object.
#define QARN_BUILDING_ADAPTER
#include <new>

#include "adapters/common/CAdapterCalls.h"
#include "adapters/contract/QarnApi.h"
#include "adapters/qarnsdk/CSdkAdapter.h"

namespace {

// Never destroyed: a call may still be inside when the process ends.
CAdapterCalls& Calls()
{
    // Only raw bytes are static here, aligned for the class. The placement new below builds the
    // object in them without heap memory, and since a static pointer has no destructor, nothing is
    // torn down at exit.
    alignas(CAdapterCalls) static unsigned char storage[sizeof(CAdapterCalls)];
    // A function-local static is initialised once even if several threads make the first call
    // together, so all exports share one gate.
    static CAdapterCalls* const calls = new (storage) CAdapterCalls;
    return *calls;
}

}  // namespace

extern "C" {

// Does not go through Run, because this is the call that opens the gate. Opening comes before the
// adapter is asked to start, and the adapter's result is returned unchanged.
bool Qarn_InitSDK(int32_t sdkType)
{
    Calls().Open();
    return CSdkAdapter::Instance()->InitSDK(sdkType);
}

void Qarn_UnInitSDK()
{
    // The adapter's own close lets the calls inside return; the object goes once they have.
    Calls().Close();
    CSdkAdapter::Instance()->UnInitSDK();
    // The wait is bounded by kLeaveMs, so shutdown cannot hang on a stuck call. Deleting is
    // allowed only when the wait reports idle; otherwise a lambda still running could be using the
    // instance, so it is left in place.
    if (Calls().WaitIdle(CAdapterCalls::kLeaveMs))
        CSdkAdapter::DeleteInstance();
    else
        CAdapterCalls::StayLoaded(&Calls());
}

int32_t Qarn_LoginDevice(const char* address, int32_t port, const char* user, const char* password,
                         LOGIN_RESULT_INFO* info, int32_t reserved)
{
    return Calls().Run(0, [&] {
        // Instance() is looked up inside the lambda, not before Run. Moved outside, it could fetch
        // a pointer that Qarn_UnInitSDK deletes before the call is counted as inside.
        return CSdkAdapter::Instance()->LoginDevice(address, port, user, password, info, reserved);
    });
}

bool Qarn_Logout(int32_t loginHandle)
{
    return Calls().Run(false, [&] { return CSdkAdapter::Instance()->Logout(loginHandle); });
}

int32_t Qarn_StartRealPlay(int32_t loginHandle, int32_t channel, int32_t streamType, int32_t window,
                           RealDataCallback fn, void* user)
{
    return Calls().Run(0, [&] {
        // fn and user pass through as given; this layer keeps no copy of either.
        return CSdkAdapter::Instance()->StartRealPlay(loginHandle, channel, streamType, window, fn, user);
    });
}

bool Qarn_StopRealPlay(int32_t realHandle, int32_t reserved1, int32_t reserved2)
{
    return Calls().Run(false, [&] {
        return CSdkAdapter::Instance()->StopRealPlay(realHandle, reserved1, reserved2);
    });
}

int32_t Qarn_StartTalk(int32_t loginHandle, const void* format, TalkDataCallback fn, void* user)
{
    return Calls().Run(0, [&] { return CSdkAdapter::Instance()->StartTalk(loginHandle, format, fn, user); });
}

bool Qarn_StopTalk(int32_t talkHandle, int32_t reserved)
{
    return Calls().Run(false, [&] { return CSdkAdapter::Instance()->StopTalk(talkHandle, reserved); });
}

int32_t Qarn_SendTalkData(int32_t talkHandle, const char* data, int32_t length)
{
    return Calls().Run(0, [&] { return CSdkAdapter::Instance()->SendTalkData(talkHandle, data, length); });
}

bool Qarn_GetDevConfig(int32_t loginHandle, int32_t cmd, int32_t channel, void* buffer,
                       int32_t timeoutMs, int32_t extra, bool raw)
{
    return Calls().Run(false, [&] {
        // The closing 0 is fixed here, so callers of this export cannot set that argument.
        return CSdkAdapter::Instance()->GetDevConfig(loginHandle, cmd, channel, buffer, timeoutMs, extra, raw, 0);
    });
}

bool Qarn_SetDevConfig(int32_t loginHandle, int32_t cmd, int32_t channel, const void* buffer,
                       int32_t extra, bool raw)
{
    return Calls().Run(false, [&] {
        return CSdkAdapter::Instance()->SetDevConfig(loginHandle, cmd, channel, buffer, extra, raw, 0);
    });
}

// Answers false for any input without entering the gate or touching the adapter, so it behaves the
// same before init and after uninit.
bool Qarn_MakeKeyFrame(int32_t, int32_t, int32_t)
{
    return false;
}

bool Qarn_SendPtzCtrl(int32_t loginHandle, int32_t channel, int32_t code, PTZ_PARAM* param,
                      void* answer, int32_t extended, bool flag)
{
    return Calls().Run(false, [&] {
        // The order differs from the export: code goes before channel, and answer before param.
        // With channel 3 and code 7 the adapter receives 7, then 3. Both are int32_t, so swapping
        // them back would still compile. Only extended == 1 becomes true; 2 or -1 gives false.
        return CSdkAdapter::Instance()->SendPtzCtrl(loginHandle, code, channel, answer, param, 0, extended == 1, flag);
    });
}

int32_t Qarn_QueryRecrodFile(const RECORD_QUERY_PARAM* cond, QueryCallback fn, void* user)
{
    // Run gets -1 here, where the other int32_t exports give it 0.
    return Calls().Run(-1, [&] { return CSdkAdapter::Instance()->QueryRecrodFile(cond, fn, user); });
}

int32_t Qarn_PlaybackByRecordFile(int32_t loginHandle, int32_t channel, const RECORD_FILE_INFO* file,
                                  PosCallback pos, DataCallback data, void* user)
{
    return Calls().Run(0, [&] {
        return CSdkAdapter::Instance()->PlaybackByRecordFile(loginHandle, channel, file, pos, data, user);
    });
}

int32_t Qarn_DownLoadByRecordFile(int32_t loginHandle, int32_t channel, const RECORD_FILE_INFO* file,
                                  const char* savePath, PosCallback pos, void* user)
{
    return Calls().Run(0, [&] {
        return CSdkAdapter::Instance()->DownLoadByRecordFile(loginHandle, channel, file, savePath, pos, user);
    });
}

int32_t Qarn_PlaybackByTime(int32_t loginHandle, int32_t channel, int32_t beginTime, int32_t endTime,
                            PosCallback pos, DataCallback data, void* user)
{
    return Calls().Run(0, [&] {
        // The times are not compared here, so a begin later than the end reaches the adapter as it
        // is.
        return CSdkAdapter::Instance()->PlaybackByTime(loginHandle, channel, beginTime, endTime, pos, data, user);
    });
}

bool Qarn_PlaybackControl(int32_t playHandle, int32_t cmd, int32_t value)
{
    return Calls().Run(false, [&] {
        return CSdkAdapter::Instance()->PlaybackControl(playHandle, cmd, value);
    });
}

bool Qarn_PausePlayback(int32_t playHandle, int32_t, int32_t, bool pause)
{
    // Both values of pause take this one path; the two unnamed arguments are ignored.
    return Calls().Run(false, [&] { return CSdkAdapter::Instance()->PausePlayback(playHandle, pause); });
}

bool Qarn_StopPlayback(int32_t playHandle, int32_t, int32_t)
{
    return Calls().Run(false, [&] { return CSdkAdapter::Instance()->StopPlayback(playHandle); });
}

bool Qarn_StopDownLoad(int32_t downloadHandle, int32_t, int32_t)
{
    return Calls().Run(false, [&] { return CSdkAdapter::Instance()->StopDownLoad(downloadHandle); });
}

bool Qarn_SeekPlayBack(int32_t playHandle, int32_t positionA, int32_t positionB, int32_t, int32_t)
{
    return Calls().Run(false, [&] {
        // Only the two positions are forwarded; the last two arguments are dropped.
        return CSdkAdapter::Instance()->SeekPlayBack(playHandle, positionA, positionB);
    });
}

bool Qarn_SearchDevice(SEARCH_DEVICE_INFO* out, int32_t* count, int32_t waitMs)
{
    return Calls().Run(false, [&] { return CSdkAdapter::Instance()->SearchDevice(out, count, waitMs); });
}

void Qarn_SetMessageCallback(int32_t kind, void* fn, void* user)
{
    // This form of Run takes no fallback value, and the export returns void, so the caller gets no
    // sign of whether the callback was set. fn is a plain void*, so the compiler cannot check its
    // signature against kind.
    Calls().Run([&] { CSdkAdapter::Instance()->SetMessageCallback(kind, fn, user); });
}

bool Qarn_SynDeviceTime(int32_t loginHandle)
{
    return Calls().Run(false, [&] { return CSdkAdapter::Instance()->SynDeviceTime(loginHandle); });
}

}  // extern "C"
