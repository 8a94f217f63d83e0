// MurkSDK: the IP-camera network SDK beneath the Yuttosdk adapter (our stand-in).
//
// It speaks standard RTSP (RFC 2326) to the camera: a login is a connection with OPTIONS and
// DESCRIBE answered under Digest or Basic authentication; a live stream is SETUP and PLAY with
// RTP interleaved over the RTSP connection, its raw RTP packets handed unchanged to the
// standard data callback. Stream paths per channel and stream are configured (URL_LAYOUT.md).
//
// Numbers: logins and live streams are numbered from 0; -1 is failure. BOOL results are
// nonzero for success.
//
// Threads: every function may be called from any thread, except that none may be called from
// inside the data callback. Each live stream has a thread of its own, which receives, keeps the
// session alive and reconnects; the data callback runs on it.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// Filled by Murk_Login. 255 in a count means the camera does not report it.
struct MURK_DEVICE_INFO {
    uint8_t reserved0[48];
    uint8_t alarmInCount;   // +48
    uint8_t alarmOutCount;  // +49
    uint8_t reserved1[2];
    uint8_t channelCount;   // +52
    uint8_t reserved2[27];
};
static_assert(sizeof(MURK_DEVICE_INFO) == 80);
static_assert(offsetof(MURK_DEVICE_INFO, alarmInCount) == 48);
static_assert(offsetof(MURK_DEVICE_INFO, alarmOutCount) == 49);
static_assert(offsetof(MURK_DEVICE_INFO, channelCount) == 52);

// What Murk_RealPlay opens. channel is 0-based.
struct MURK_CLIENT_INFO {
    int32_t channel;
    uint32_t streamFlags;  // MURK_STREAM_SUB for the sub stream, else the main stream
    int32_t reserved[2];
};
static_assert(sizeof(MURK_CLIENT_INFO) == 16);

#define MURK_STREAM_SUB 0x80000000u
// Data type of the block that begins each session of a live stream: the first one and every
// one opened again after a drop. It holds the session's SDP description; the session's RTP
// packets follow. What the receiver kept of the session before belongs to another one.
#define MURK_DATA_SESSION 1
// Data type of the block that says the stream was lost: its connection closed or broke, the
// camera ended its session, or no video came for the silence limit. It carries no data (length
// 0) and comes once per loss, however many attempts to open the stream again fail; the session
// block of the next session says it is back.
#define MURK_DATA_LOST 2
// Data type of a block holding one RTP packet (header included), as it came from the camera.
#define MURK_DATA_RTP 4

// Called on the stream's thread once per session block, per RTP packet and per loss. buffer is
// valid only during the call.
typedef void (*MurkStandardDataCallback)(int32_t realHandle, uint32_t dataType, uint8_t* buffer,
                                         uint32_t length, void* user);

// Starts the SDK; reads the stream layout (URL_LAYOUT.md). Nonzero on success.
int32_t Murk_Init();
// Connect timeout per attempt and the number of attempts (at least 1).
int32_t Murk_SetConnectTime(uint32_t waitMs, uint32_t tryTimes);
// A live stream whose connection drops, or that brings no video for the silence limit, is opened
// again while enable is set: the first attempt half a second after the loss, then after waits that
// double up to intervalMs or a second, whichever is less: a camera on the LAN is cheap to try,
// and its video should be back soon after it answers again.
int32_t Murk_SetReconnect(uint32_t intervalMs, int32_t enable);
// Stops every live stream (their threads are joined) and forgets every login. A second call
// finds nothing to do and returns 0.
int32_t Murk_Cleanup();

// Connects and checks the account (OPTIONS, then DESCRIBE of channel 1's main stream). A
// refused account or an unreachable camera fails. info receives what the camera reports.
int32_t Murk_Login(const char* address, uint16_t port, const char* user, const char* password,
                   MURK_DEVICE_INFO* info);
int32_t Murk_Logout(int32_t loginId);

// Opens a live stream (DESCRIBE, SETUP with RTP/AVP/TCP interleaved, PLAY) before it returns;
// packets reach the callback once Murk_SetStandardDataCallBack installed it.
int32_t Murk_RealPlay(int32_t loginId, const MURK_CLIENT_INFO* client, void* reserved1,
                      void* reserved2, int32_t reserved3);
int32_t Murk_SetStandardDataCallBack(int32_t realHandle, MurkStandardDataCallback fn, void* user);
// Ends the stream (TEARDOWN) and joins its thread: once it returns no callback of the stream
// runs or is running.
int32_t Murk_StopRealPlay(int32_t realHandle);

// PTZ: a SET_PARAMETER request to the camera; nonzero when the camera accepted it. Cameras
// without this control (every camera but the simulator's) refuse it. channel is 1-based.
int32_t Murk_PTZControlWithSpeed_EX(int32_t loginId, int32_t channel, uint32_t command,
                                    uint8_t stop, int32_t speed);
int32_t Murk_PTZTrack_EX(int32_t loginId, int32_t channel, uint32_t command);
int32_t Murk_PTZPreset_EX(int32_t loginId, int32_t channel, uint32_t command, uint32_t preset);
int32_t Murk_PTZCruise_EX(int32_t loginId, int32_t channel, uint32_t command, uint8_t cruise,
                          uint8_t point, uint16_t value);

// Stand-in extras for tools and tests (the adapter does not call them).
// Replaces the path layouts of the main and sub stream; null keeps one.
int32_t Murk_SetStreamPaths(const char* mainLayout, const char* subLayout);
// Keep-alive period; 0 = half the session timeout the camera announced.
int32_t Murk_SetKeepAlive(uint32_t periodMs);
// How many times the live stream was opened again after a drop.
int32_t Murk_GetReconnectCount(int32_t realHandle);
// A live stream without video for silenceMs is taken as lost (0 = the configured limit).
int32_t Murk_SetSilenceLimit(uint32_t silenceMs);
// How many times the live stream's connection was found lost: closed, broken, its session
// refused, or silent for the limit.
int32_t Murk_GetDropCount(int32_t realHandle);

}  // extern "C"
