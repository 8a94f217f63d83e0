// The exported functions: each forwards to the library object.
#include "platform/korvanet/korvanet.h"

#include "platform/korvanet/client/CKorvanetLibrary.h"

using korvanet::CKorvanetLibrary;

extern "C" {

// Comes before Korvanet_Login, which has its own error word for a library that is not started. The
// user pointer is handed back as the last argument of fn.
int32_t Korvanet_Start(Korvanet_DisconnectCallback fn, void* user)
{
    return CKorvanetLibrary::Instance().Start(fn, user);
}

// Ending a stream joins its receive thread, so a call from inside that stream's callback would
// have the thread wait for itself.
void Korvanet_Stop()
{
    CKorvanetLibrary::Instance().Stop();
}

bool Korvanet_SetConnectTime(int32_t waitMs, int32_t tries)
{
    return CKorvanetLibrary::Instance().SetConnectTime(waitMs, tries);
}

// The unnamed argument, reserved in the header, is dropped here, so its value has no effect.
int32_t Korvanet_Login(const char* address, uint16_t port, const char* user, const char* password,
                       uint8_t* deviceInfo, int32_t, int32_t* error)
{
    return CKorvanetLibrary::Instance().Login(address, port, user, password, deviceInfo, error);
}

int32_t Korvanet_Logout(int32_t loginHandle)
{
    return CKorvanetLibrary::Instance().Logout(loginHandle);
}

bool Korvanet_SetMessageCallback(Korvanet_MessageCallback fn, void* user)
{
    return CKorvanetLibrary::Instance().SetMessageCallback(fn, user);
}

// Shares SetAlarmChannel with the closing call below; only the flag tells them apart, and the
// number it returns is passed on unchanged.
int32_t Korvanet_SetupAlarmChan(int32_t loginHandle)
{
    return CKorvanetLibrary::Instance().SetAlarmChannel(loginHandle, true);
}

// The library answers with a number; any nonzero value becomes true.
bool Korvanet_CloseAlarmChan(int32_t loginHandle)
{
    return CKorvanetLibrary::Instance().SetAlarmChannel(loginHandle, false) != 0;
}

// The buffer size depends on the channel for per-channel records: command 19 takes 396 bytes for
// channel 3, but 32 x 396 = 12672 for channel -1.
int32_t Korvanet_GetConfig(int32_t loginHandle, int32_t command, int32_t channel, void* buffer,
                           int32_t size, int32_t* returned, int32_t waitMs)
{
    return CKorvanetLibrary::Instance().GetConfig(loginHandle, command, channel, buffer, size,
                                                  returned, waitMs);
}

// Takes the same sizes as the get call: command 21 carries 60 bytes for channel 31, while channel
// 32 lies outside the record.
int32_t Korvanet_SetConfig(int32_t loginHandle, int32_t command, int32_t channel,
                           const void* buffer, int32_t size, int32_t waitMs)
{
    return CKorvanetLibrary::Instance().SetConfig(loginHandle, command, channel, buffer, size, waitMs);
}

int32_t Korvanet_RealPlayStart(int32_t loginHandle, const int32_t* clientRecord)
{
    return CKorvanetLibrary::Instance().RealPlayStart(loginHandle, clientRecord);
}

bool Korvanet_RealPlayStop(int32_t streamHandle)
{
    return CKorvanetLibrary::Instance().RealPlayStop(streamHandle);
}

// Needs the handle from Korvanet_RealPlayStart, so frames can reach fn only after the stream is
// open.
bool Korvanet_SetRealDataCallback(int32_t streamHandle, Korvanet_DataCallback fn, void* user)
{
    return CKorvanetLibrary::Instance().SetRealDataCallback(streamHandle, fn, user);
}

// Both fn and user must match the installed pair, so one owner cannot remove a callback that
// another has since installed.
bool Korvanet_ClearRealDataCallback(int32_t streamHandle, Korvanet_DataCallback fn, void* user)
{
    return CKorvanetLibrary::Instance().ClearRealDataCallback(streamHandle, fn, user);
}

// Size is in bytes, not entries: room for 10 records of 180 bytes means 1800.
int32_t Korvanet_FindFiles(int32_t loginHandle, const void* condition, void* buffer, int32_t size,
                           int32_t* count, int32_t waitMs)
{
    return CKorvanetLibrary::Instance().FindFiles(loginHandle, condition, buffer, size, count, waitMs);
}

// The last argument is dropped. Both callbacks receive the same user pointer.
int32_t Korvanet_PlayBackByTime(int32_t loginHandle, const void* condition,
                                Korvanet_PlayDataCallback data, void* user, Korvanet_PosCallback pos,
                                int32_t)
{
    return CKorvanetLibrary::Instance().PlayBackByTime(loginHandle, condition, data, user, pos);
}

bool Korvanet_StopPlayBack(int32_t handle)
{
    return CKorvanetLibrary::Instance().StopPlayBack(handle);
}

// A seek value counts KB of recording, not seconds: at 64 KB per second, the point 90 s in is
// 5760.
bool Korvanet_PlayBackControl(int32_t handle, int32_t control, int32_t value)
{
    return CKorvanetLibrary::Instance().PlayBackControl(handle, control, value);
}

// Here pos comes before user, the reverse of Korvanet_PlayBackByTime.
int32_t Korvanet_GetFile(int32_t loginHandle, const void* entry, const char* savePath,
                         Korvanet_PosCallback pos, void* user)
{
    return CKorvanetLibrary::Instance().GetFile(loginHandle, entry, savePath, pos, user);
}

// Goes to the same library call as Korvanet_StopPlayBack, so playback and download handles must
// stay distinct from each other there.
bool Korvanet_StopGetFile(int32_t handle)
{
    return CKorvanetLibrary::Instance().StopPlayBack(handle);
}

bool Korvanet_PtzControl(int32_t loginHandle, int32_t channel, int32_t command, int32_t value1,
                         int32_t value2, int32_t value3, uint8_t stop)
{
    return CKorvanetLibrary::Instance().Ptz(loginHandle, channel, command, value1, value2, value3, stop);
}

bool Korvanet_SearchDevice(void* buffer, int32_t size, int32_t* bytes, int32_t waitMs)
{
    return CKorvanetLibrary::Instance().SearchDevice(buffer, size, bytes, waitMs);
}

int32_t Korvanet_StartTalk(int32_t loginHandle, Korvanet_TalkCallback fn, void* user)
{
    return CKorvanetLibrary::Instance().StartTalk(loginHandle, fn, user);
}

bool Korvanet_SendTalk(int32_t talkHandle, const char* data, int32_t length)
{
    return CKorvanetLibrary::Instance().SendTalk(talkHandle, data, length);
}

int32_t Korvanet_StopTalk(int32_t talkHandle)
{
    return CKorvanetLibrary::Instance().StopTalk(talkHandle);
}

}  // extern "C"
