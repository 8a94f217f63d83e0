// Dravonet: the network SDK of Brennsdk's devices (our stand-in, a real client of devsim).
//
// The vendor numbered its functions; here each has a name, the ordinal is given beside it.
// Records are those of the wire protocol (wire/DravonetProtocol.h); see PROTOCOL.md.
//
// Threads: every function may be called from any thread, except from inside one of Dravonet's
// own handlers. Handlers run on Dravonet's threads: the disconnect and message handlers on the
// login's receive thread, a stream's data and progress handlers on that stream's receive thread,
// talk audio on the talk's receive thread. Data handed to a handler is valid only during the
// call. A stop function returns only when no handler of that handle runs any more.
//
// Dravonet connects only to loopback addresses (127.0.0.0/8); any other address is refused.
#pragma once

#include <cstdint>

#include "platform/dravonet/wire/DravonetProtocol.h"

#define DRAVONET_API __attribute__((visibility("default")))

extern "C" {

typedef void (*Dravonet_DisconnectHandler)(int32_t loginHandle, char* address, int32_t port,
                                           void* user);
typedef int32_t (*Dravonet_MessageHandler)(int32_t command, int32_t loginHandle, char* buffer,
                                           int32_t length, char* address, int32_t port,
                                           void* user);
typedef int32_t (*Dravonet_DataHandler)(int32_t handle, int32_t dataType, uint8_t* buffer,
                                        int32_t size, void* user);
typedef void (*Dravonet_ProgressHandler)(int32_t handle, int32_t total, int32_t done, void* user);
typedef void (*Dravonet_TalkHandler)(int32_t talkHandle, char* data, int32_t length, uint8_t value,
                                     void* user);
typedef void (*Dravonet_PosHandler)(int32_t handle, int32_t total, int32_t position, void* user);

// Error words of Dravonet_Login.
enum DravonetError : int32_t {
    DRAVONET_OK = 0,
    DRAVONET_ERR_NOT_STARTED = 1,
    DRAVONET_ERR_ADDRESS = 2,   // not an IPv4 loopback address
    DRAVONET_ERR_CONNECT = 3,   // nothing answered in the connect time
    DRAVONET_ERR_AUTH = 4,      // account refused
    DRAVONET_ERR_PROTOCOL = 5,  // the peer did not speak Dravonet, or did not answer in time
};

// 1: starts the library. Nonzero ok.
DRAVONET_API int32_t Dravonet_Init(Dravonet_DisconnectHandler fn, void* user);
// 2: ends every login, stream and talk.
DRAVONET_API void Dravonet_Cleanup();
// 133: network parameters (waits and keep-alive).
DRAVONET_API void Dravonet_SetNetParams(const dravonet::wire::NetParams* params);
// 7: message handler of every login.
DRAVONET_API void Dravonet_SetMessageHandler(Dravonet_MessageHandler fn, void* user);
// 5: logs in; facts receives 53 bytes. Returns the login handle, 0 on failure (*error).
DRAVONET_API int32_t Dravonet_Login(const char* address, uint16_t port, const char* user,
                                    const char* password, uint8_t* facts, int32_t* error);
// 85: starts the device's messages for a login. 9: stops them.
DRAVONET_API int32_t Dravonet_StartListen(int32_t loginHandle);
DRAVONET_API int32_t Dravonet_StopListen(int32_t loginHandle);
// 6: logs out. Nonzero ok.
DRAVONET_API int32_t Dravonet_Logout(int32_t loginHandle);

// 88: opens a live stream (kind: 0/2 main, 3 sub, 4/5 third and fourth). Handle > 0, 0 failure.
DRAVONET_API int32_t Dravonet_RealPlay(int32_t loginHandle, int32_t channel, intptr_t window,
                                       int32_t kind);
// 20: installs the stream's data handler. Nonzero ok.
DRAVONET_API int32_t Dravonet_SetRealDataHandler(int32_t realHandle, Dravonet_DataHandler fn,
                                                 void* user);
// 12: closes a live stream. Nonzero ok.
DRAVONET_API int32_t Dravonet_StopRealPlay(int32_t realHandle);

// 120: talk encoding of the login's next talk (type 2 = talk).
DRAVONET_API int32_t Dravonet_SetTalkEncode(int32_t loginHandle, int32_t type,
                                            const dravonet::wire::TalkEncoding* encoding);
// 93, 99, 95: talk.
DRAVONET_API int32_t Dravonet_StartTalk(int32_t loginHandle, Dravonet_TalkHandler fn, void* user);
DRAVONET_API int32_t Dravonet_StopTalk(int32_t talkHandle);
DRAVONET_API int32_t Dravonet_SendTalk(int32_t talkHandle, const char* data, int32_t length);

// 72: channel configuration (command 1: 32 ChannelConfigEntry). Nonzero ok.
DRAVONET_API int32_t Dravonet_GetConfig(int32_t loginHandle, int32_t command, int32_t channel,
                                        void* buffer, int32_t size, int32_t* returned,
                                        int32_t waitMs);
// 83: device state queries (type 2: TalkFormatAnswer). Nonzero ok.
DRAVONET_API int32_t Dravonet_QueryState(int32_t loginHandle, int32_t type, void* buffer,
                                         int32_t size, int32_t* returned, int32_t waitMs);
// 103: PTZ command. Nonzero ok. The answer is awaited the answer wait, that of setting a preset
// (11) as long as the link lives.
DRAVONET_API int32_t Dravonet_PtzControl(int32_t loginHandle, int32_t channel, int32_t code,
                                         int32_t value1, int32_t value2, int32_t value3,
                                         int32_t stop);

// 22: record files of a channel into buffer (RecordFile records). > 0 ok; *count found.
DRAVONET_API int32_t Dravonet_QueryRecordFile(int32_t loginHandle, int32_t channel, int32_t type,
                                              const dravonet::wire::TimeFields* begin,
                                              const dravonet::wire::TimeFields* end,
                                              const char* cardId, void* buffer, int32_t size,
                                              int32_t* count, int32_t waitMs, int32_t flag);
// 91: plays a record file back; the data handler gets its blocks as fast as the link goes.
DRAVONET_API int32_t Dravonet_PlayBackByFile(int32_t loginHandle,
                                             const dravonet::wire::RecordFile* file,
                                             intptr_t window, Dravonet_ProgressHandler progress,
                                             void* progressUser, Dravonet_DataHandler data,
                                             void* dataUser);
// 92: plays a period of a channel back at the recorded pace.
DRAVONET_API int32_t Dravonet_PlayBackByTime(int32_t loginHandle, int32_t channel,
                                             const dravonet::wire::TimeFields* begin,
                                             const dravonet::wire::TimeFields* end,
                                             intptr_t window, Dravonet_ProgressHandler progress,
                                             void* progressUser, Dravonet_DataHandler data,
                                             void* dataUser);
// 32: downloads a picture file to savePath. Handle > 0, 0 failure; pos gets (size, size) and
// then (size, -1) when the file is written.
DRAVONET_API int32_t Dravonet_DownloadPicture(int32_t loginHandle,
                                              const dravonet::wire::RecordFile* file,
                                              const char* savePath, Dravonet_PosHandler pos,
                                              void* user);
// 24, 25, 26: pause (1) or resume (0), seek, stop a playback or download. Nonzero ok.
DRAVONET_API int32_t Dravonet_PausePlayBack(int32_t playHandle, int32_t pause);
DRAVONET_API int32_t Dravonet_SeekPlayBack(int32_t playHandle, uint32_t offset, uint32_t bytes);
DRAVONET_API int32_t Dravonet_StopPlayBack(int32_t playHandle);

// 134: LAN search on the loopback discovery port (DRAVONET_DISCOVERY_PORT or 37810).
// buffer receives SearchEntry records; *returned their byte length. Nonzero ok.
DRAVONET_API int32_t Dravonet_SearchDevice(void* buffer, int32_t size, int32_t* returned,
                                           int32_t waitMs);

}  // extern "C"
