// Korvanet: the network SDK of the maker's devices (our stand-in, a real client of devsim).
//
// The vendor numbered its functions; here each has a name, the ordinal is given beside it.
// Records are those of the wire protocol (KorvanetProtocol.h); see PROTOCOL.md.
//
// Threads: every function may be called from any thread, except from inside one of Korvanet's
// own callbacks. Callbacks run on Korvanet's threads: the disconnect and message callbacks on the
// login's receive thread, a stream's data callback on that stream's receive thread, talk audio
// on the talk's receive thread, playback data and positions on the playback's thread. Data handed
// to a callback is valid only during the call.
//
// Korvanet connects only to loopback addresses (127.0.0.0/8); any other address is refused.
#pragma once

#include <cstdint>

#include "platform/korvanet/wire/KorvanetProtocol.h"

#define KORVANET_API __attribute__((visibility("default")))

extern "C" {

typedef void (*Korvanet_DisconnectCallback)(int32_t loginHandle, intptr_t reason, intptr_t port,
                                            void* user);
typedef int32_t (*Korvanet_MessageCallback)(int32_t loginHandle, const char* record,
                                            int32_t length, void* user);
typedef int32_t (*Korvanet_DataCallback)(int32_t streamHandle, int32_t dataType, char* data,
                                         int32_t length, void* user);
typedef void (*Korvanet_TalkCallback)(int32_t talkHandle, char* data, int32_t length,
                                      uint8_t value, void* user);
typedef void (*Korvanet_PosCallback)(int32_t handle, int32_t total, int32_t position, void* user);
typedef int32_t (*Korvanet_PlayDataCallback)(int32_t handle, int32_t dataType, char* data,
                                             int32_t length, void* user);

// Error words of Korvanet_Login.
enum KorvanetError : int32_t {
    KORVANET_OK = 0,
    KORVANET_ERR_NOT_STARTED = 1,
    KORVANET_ERR_ADDRESS = 2,        // not an IPv4 loopback address
    KORVANET_ERR_CONNECT = 3,        // nothing answered in the connect time
    KORVANET_ERR_AUTH = 4,           // account refused
    KORVANET_ERR_PROTOCOL = 5,       // the peer did not speak Korvanet
    KORVANET_ERR_TIMEOUT = 6,
};

// 1: starts the library. >0 ok.
KORVANET_API int32_t Korvanet_Start(Korvanet_DisconnectCallback fn, void* user);
// 2: ends every login, stream and talk.
KORVANET_API void Korvanet_Stop();
// 4: connect timeout in ms and connect attempts.
KORVANET_API bool Korvanet_SetConnectTime(int32_t waitMs, int32_t tries);
// 5: logs in; deviceInfo receives 396 bytes. Returns the login handle, 0 on failure (*error).
KORVANET_API int32_t Korvanet_Login(const char* address, uint16_t port, const char* user,
                                    const char* password, uint8_t* deviceInfo, int32_t reserved,
                                    int32_t* error);
// 6: logs out. Nonzero ok.
KORVANET_API int32_t Korvanet_Logout(int32_t loginHandle);
// 7: device messages of every login (record: channel, kind, state byte; 12 bytes).
KORVANET_API bool Korvanet_SetMessageCallback(Korvanet_MessageCallback fn, void* user);
// 8: starts the device's messages for a login.
KORVANET_API int32_t Korvanet_SetupAlarmChan(int32_t loginHandle);
// 9: stops them before a logout; false keeps the login.
KORVANET_API bool Korvanet_CloseAlarmChan(int32_t loginHandle);
// 10, 11: configuration records. >0 ok.
KORVANET_API int32_t Korvanet_GetConfig(int32_t loginHandle, int32_t command, int32_t channel,
                                        void* buffer, int32_t size, int32_t* returned,
                                        int32_t waitMs);
KORVANET_API int32_t Korvanet_SetConfig(int32_t loginHandle, int32_t command, int32_t channel,
                                        const void* buffer, int32_t size, int32_t waitMs);
// 14: opens a live stream with the 16-byte client record {channel, link, 0, 0}.
KORVANET_API int32_t Korvanet_RealPlayStart(int32_t loginHandle, const int32_t* clientRecord);
// 15: closes it; no data callback of the stream runs once it returns.
KORVANET_API bool Korvanet_RealPlayStop(int32_t streamHandle);
// 17: installs the stream's data callback.
KORVANET_API bool Korvanet_SetRealDataCallback(int32_t streamHandle, Korvanet_DataCallback fn,
                                               void* user);
// 18: removes it (waits for a call in flight); false when fn/user are not the installed ones.
KORVANET_API bool Korvanet_ClearRealDataCallback(int32_t streamHandle, Korvanet_DataCallback fn,
                                                 void* user);
// 19: record search; buffer receives RecordEntry records. >0 ok.
KORVANET_API int32_t Korvanet_FindFiles(int32_t loginHandle, const void* condition, void* buffer,
                                        int32_t size, int32_t* count, int32_t waitMs);
// 22: plays back a time range (88-byte condition).
KORVANET_API int32_t Korvanet_PlayBackByTime(int32_t loginHandle, const void* condition,
                                             Korvanet_PlayDataCallback data, void* user,
                                             Korvanet_PosCallback pos, int32_t reserved);
// 23: stops a playback; no callback of it runs once it returns.
KORVANET_API bool Korvanet_StopPlayBack(int32_t handle);
// 24: 0 pause, 1 resume, 2 seek, 3 faster, 4 slower.
KORVANET_API bool Korvanet_PlayBackControl(int32_t handle, int32_t control, int32_t value);
// 25: downloads the file of a 180-byte entry into savePath.
KORVANET_API int32_t Korvanet_GetFile(int32_t loginHandle, const void* entry, const char* savePath,
                                      Korvanet_PosCallback pos, void* user);
// 27: stops a download.
KORVANET_API bool Korvanet_StopGetFile(int32_t handle);
// 32: PTZ. The answer is awaited 2 s, that of setting a preset (17) as long as the link lives.
KORVANET_API bool Korvanet_PtzControl(int32_t loginHandle, int32_t channel, int32_t command,
                                      int32_t value1, int32_t value2, int32_t value3, uint8_t stop);
// 34: searches the local network (loopback only); buffer receives 312-byte entries.
KORVANET_API bool Korvanet_SearchDevice(void* buffer, int32_t size, int32_t* bytes,
                                        int32_t waitMs);
// 35-37: talk.
KORVANET_API int32_t Korvanet_StartTalk(int32_t loginHandle, Korvanet_TalkCallback fn, void* user);
KORVANET_API bool Korvanet_SendTalk(int32_t talkHandle, const char* data, int32_t length);
KORVANET_API int32_t Korvanet_StopTalk(int32_t talkHandle);

}  // extern "C"
