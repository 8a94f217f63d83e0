// The exported Murk_ functions: each forwards to the process's CMurkSdk.
#include <string>

#include "platform/murksdk/CMurkSdk.h"
#include "platform/murksdk/MurkSdk.h"

// Gives the library its C interface: the functions have C linkage and default visibility, so a
// program can find them by their plain names, and they pass their arguments on to the one CMurkSdk
// object. Login and RealPlay answer with a number from 0 up or -1, the two counters use -1 for an
// unknown handle, and the other calls answer 1 or 0. The PTZ functions first put their arguments
// into text lines that become the body of one request.
#define MURK_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Writes the three lines the PTZ commands share. Each ends in CRLF so that callers can append
// their own: kind "track", channel 0 and command 5 give "ptz-kind: track", "ptz-channel: 0" and
// "ptz-command: 5". The channel goes out as given, without the 1 that {channel} adds in stream
// paths.
std::string PtzLines(const char* kind, int32_t channel, uint32_t command)
{
    return std::string("ptz-kind: ") + kind + "\r\nptz-channel: " + std::to_string(channel) +
           "\r\nptz-command: " + std::to_string(command) + "\r\n";
}

}  // namespace

// CMurkSdk::Init uses this function's address to find the library's folder, so it has to stay in
// the library beside which the ini file lies.
MURK_EXPORT int32_t Murk_Init()
{
    return murk::CMurkSdk::Instance().Init();
}

MURK_EXPORT int32_t Murk_SetConnectTime(uint32_t waitMs, uint32_t tryTimes)
{
    murk::CMurkSdk::Instance().SetConnectTime(waitMs, tryTimes);
    return 1;
}

MURK_EXPORT int32_t Murk_SetReconnect(uint32_t intervalMs, int32_t enable)
{
    murk::CMurkSdk::Instance().SetReconnect(intervalMs, enable != 0);
    return 1;
}

MURK_EXPORT int32_t Murk_Cleanup()
{
    return murk::CMurkSdk::Instance().Cleanup();
}

MURK_EXPORT int32_t Murk_Login(const char* address, uint16_t port, const char* user, const char* password,
                               MURK_DEVICE_INFO* info)
{
    return murk::CMurkSdk::Instance().Login(address, port, user, password, info);
}

MURK_EXPORT int32_t Murk_Logout(int32_t loginId)
{
    return murk::CMurkSdk::Instance().Logout(loginId);
}

// The three unnamed parameters are accepted and ignored; video reaches the program only through
// the callback set with Murk_SetStandardDataCallBack.
MURK_EXPORT int32_t Murk_RealPlay(int32_t loginId, const MURK_CLIENT_INFO* client, void*, void*, int32_t)
{
    return murk::CMurkSdk::Instance().RealPlay(loginId, client);
}

MURK_EXPORT int32_t Murk_SetStandardDataCallBack(int32_t realHandle, MurkStandardDataCallback fn, void* user)
{
    return murk::CMurkSdk::Instance().SetDataCallback(realHandle, fn, user);
}

MURK_EXPORT int32_t Murk_StopRealPlay(int32_t realHandle)
{
    return murk::CMurkSdk::Instance().StopRealPlay(realHandle);
}

MURK_EXPORT int32_t Murk_PTZControlWithSpeed_EX(int32_t loginId, int32_t channel, uint32_t command, uint8_t stop,
                                                int32_t speed)
{
    // std::to_string widens the 8-bit stop to int, so 1 is written as the digit and not as a
    // control character. Speed is passed on without a range check.
    return murk::CMurkSdk::Instance().Ptz(
        loginId, PtzLines("speed", channel, command) + "ptz-stop: " + std::to_string(stop) +
                     "\r\nptz-speed: " + std::to_string(speed) + "\r\n");
}

MURK_EXPORT int32_t Murk_PTZTrack_EX(int32_t loginId, int32_t channel, uint32_t command)
{
    return murk::CMurkSdk::Instance().Ptz(loginId, PtzLines("track", channel, command));
}

MURK_EXPORT int32_t Murk_PTZPreset_EX(int32_t loginId, int32_t channel, uint32_t command, uint32_t preset)
{
    return murk::CMurkSdk::Instance().Ptz(loginId,
                                          PtzLines("preset", channel, command) + "ptz-preset: " + std::to_string(preset) + "\r\n");
}

MURK_EXPORT int32_t Murk_PTZCruise_EX(int32_t loginId, int32_t channel, uint32_t command, uint8_t cruise,
                                      uint8_t point, uint16_t value)
{
    return murk::CMurkSdk::Instance().Ptz(
        loginId, PtzLines("cruise", channel, command) + "ptz-cruise: " + std::to_string(cruise) +
                     "\r\nptz-point: " + std::to_string(point) + "\r\nptz-value: " + std::to_string(value) + "\r\n");
}

MURK_EXPORT int32_t Murk_SetStreamPaths(const char* mainLayout, const char* subLayout)
{
    // The answer is 1 even when a layout was refused and the old one kept.
    murk::CMurkSdk::Instance().SetStreamPaths(mainLayout, subLayout);
    return 1;
}

MURK_EXPORT int32_t Murk_SetKeepAlive(uint32_t periodMs)
{
    // A period of 0 returns to half the session timeout the camera announces. Streams already
    // running keep their period.
    murk::CMurkSdk::Instance().SetKeepAlive(periodMs);
    return 1;
}

MURK_EXPORT int32_t Murk_GetReconnectCount(int32_t realHandle)
{
    return murk::CMurkSdk::Instance().ReconnectCount(realHandle);
}

MURK_EXPORT int32_t Murk_SetSilenceLimit(uint32_t silenceMs)
{
    // 0 returns to the limit from the configuration; the value takes effect for streams started
    // afterwards.
    murk::CMurkSdk::Instance().SetSilenceLimit(silenceMs);
    return 1;
}

MURK_EXPORT int32_t Murk_GetDropCount(int32_t realHandle)
{
    return murk::CMurkSdk::Instance().DropCount(realHandle);
}
