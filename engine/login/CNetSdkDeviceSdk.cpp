/*
 * Passes each IDeviceSdk call straight to the one CNetSdk behind it, adding only what the two
 * interfaces do not share: fixed zeros for extra arguments, a presence check before a record
 * query, and a number turned into a bool. Nothing is stored or locked here, so calls from several
 * threads reach the binding at once, and a slow device call blocks its caller.
 */
#include "engine/login/CNetSdkDeviceSdk.h"

#include "engine/sdk/CNetSdk.h"

int CNetSdkDeviceSdk::Factory() const { return m_sdk->Fac(); }

// The pointers go on as they are, so the texts and `info` must stay alive until the call returns.
int32_t CNetSdkDeviceSdk::LoginDevice(const char* address, int32_t port, const char* user, const char* password,
                                      LOGIN_RESULT_INFO* info, int32_t reserved)
{
    return m_sdk->LoginDevice(address, port, user, password, info, reserved);
}

void CNetSdkDeviceSdk::Logout(int32_t loginHandle) { m_sdk->Logout(loginHandle); }

// No size travels with `buffer`: the caller must provide room for the whole record of `cmd`
// beforehand, as CConfigureMdl does with BufferHoldsRecord.
bool CNetSdkDeviceSdk::GetDevConfig(int32_t loginHandle, int32_t cmd, int32_t channel, void* buffer,
                                    int32_t timeoutMs, int32_t extra, bool raw)
{
    return m_sdk->GetDevConfig(loginHandle, cmd, channel, buffer, timeoutMs, extra, raw);
}

bool CNetSdkDeviceSdk::SetDevConfig(int32_t loginHandle, int32_t cmd, int32_t channel, const void* buffer,
                                    int32_t extra, bool raw)
{
    return m_sdk->SetDevConfig(loginHandle, cmd, channel, buffer, extra, raw);
}

bool CNetSdkDeviceSdk::SendPtzCtrl(int32_t loginHandle, int32_t channel, int32_t code, PTZ_PARAM* param,
                                   void* answer, int32_t extended, bool flag)
{
    return m_sdk->SendPtzCtrl(loginHandle, channel, code, param, answer, extended, flag);
}

bool CNetSdkDeviceSdk::SearchDevice(SEARCH_DEVICE_INFO* out, int32_t* count, int32_t waitMs)
{
    return m_sdk->SearchDevice(out, count, waitMs);
}

// The function arrives as an untyped pointer, so the compiler cannot check that its signature
// suits `kind`; the caller has to match them.
void CNetSdkDeviceSdk::SetMessageCallback(int32_t kind, void* fn, void* user)
{
    m_sdk->SetMessageCallback(kind, fn, user);
}

bool CNetSdkDeviceSdk::SynDeviceTime(int32_t loginHandle) { return m_sdk->SynDeviceTime(loginHandle); }

int32_t CNetSdkDeviceSdk::QueryRecrodFile(const RECORD_QUERY_PARAM* cond, QueryCallback fn, void* user)
{
    // The presence check has to come before the call, because the binding's own answer cannot tell
    // a missing function from a running query.
    if (!m_sdk->HasFunction("Qarn_QueryRecrodFile"))
        return -1;
    return m_sdk->QueryRecrodFile(cond, fn, user);
}

int32_t CNetSdkDeviceSdk::PlaybackByRecordFile(int32_t loginHandle, int32_t channel, const RECORD_FILE_INFO* file,
                                               PosCallback pos, DataCallback data, void* user)
{
    return m_sdk->PlaybackByRecordFile(loginHandle, channel, file, pos, data, user);
}

int32_t CNetSdkDeviceSdk::DownLoadByRecordFile(int32_t loginHandle, int32_t channel, const RECORD_FILE_INFO* file,
                                               const char* savePath, PosCallback pos, void* user)
{
    return m_sdk->DownLoadByRecordFile(loginHandle, channel, file, savePath, pos, user);
}

int32_t CNetSdkDeviceSdk::PlaybackByTime(int32_t loginHandle, int32_t channel, int32_t begin, int32_t end,
                                         PosCallback pos, DataCallback data, void* user)
{
    return m_sdk->PlaybackByTime(loginHandle, channel, begin, end, pos, data, user);
}

bool CNetSdkDeviceSdk::PlaybackControl(int32_t handle, int32_t cmd, int32_t value)
{
    return m_sdk->PlaybackControl(handle, cmd, value);
}

// The binding takes two more numbers than IDeviceSdk offers. This call, both stops and the seek
// pass 0 for them.
bool CNetSdkDeviceSdk::PausePlayback(int32_t handle, bool pause) { return m_sdk->PausePlayback(handle, 0, 0, pause); }

bool CNetSdkDeviceSdk::StopPlayback(int32_t handle) { return m_sdk->StopPlayback(handle, 0, 0); }

bool CNetSdkDeviceSdk::StopDownLoad(int32_t handle) { return m_sdk->StopDownLoad(handle, 0, 0); }

bool CNetSdkDeviceSdk::SeekPlayBack(int32_t handle, int32_t positionA, int32_t positionB)
{
    return m_sdk->SeekPlayBack(handle, positionA, positionB, 0, 0);
}

int32_t CNetSdkDeviceSdk::StartRealPlay(int32_t loginHandle, int32_t channel, int32_t streamType, int32_t window,
                                        RealDataCallback fn, void* user)
{
    return m_sdk->StartRealPlay(loginHandle, channel, streamType, window, fn, user);
}

bool CNetSdkDeviceSdk::StopRealPlay(int32_t realHandle, int32_t loginHandle, int32_t channel)
{
    // The binding's answer is compared with 0, so any non-zero value counts as closed.
    return m_sdk->StopRealPlay(realHandle, loginHandle, channel) != 0;
}
