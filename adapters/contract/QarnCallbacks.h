// Callbacks that adapter libraries call back into the engine.
//
// All callbacks are notifications: the receiver copies what it keeps and returns; it never calls
// back into the adapter library from inside a callback. Data pointers belong to the adapter (or
// its vendor library) and are valid only for the duration of the call. `user` is the value the
// caller passed with the function that installed the callback.
#pragma once

#include <cstdint>

#include "adapters/contract/QarnRecords.h"

extern "C" {

// Installed by Qarn_StartRealPlay; called on an adapter or vendor thread once per block of
// stream data, never after Qarn_StopRealPlay of that handle has returned.
typedef void (*RealDataCallback)(int32_t realHandle, int32_t dataType, char* data, int32_t length,
                                 void* user);

// Installed by Qarn_StartTalk; audio coming from the device on the vendor library's thread. The
// 8-bit value is the vendor's and is not used by the engine.
typedef void (*TalkDataCallback)(int32_t talkHandle, char* data, int32_t length, uint8_t value,
                                 void* user);

// Playback and download progress. position -1 means the data has ended.
typedef void (*PosCallback)(int32_t handle, int32_t total, int32_t position, void* user);

// Playback stream data. Returns what the consumer accepted, 0 when nothing.
typedef int32_t (*DataCallback)(int32_t handle, int32_t dataType, char* data, int32_t length,
                                void* user);

// Result of Qarn_QueryRecrodFile, on the adapter's query thread, exactly once per accepted
// query: count >= 0 entries found, -1 the search failed. The array is the adapter's.
typedef void (*QueryCallback)(RECORD_FILE_INFO* items, int32_t count, void* user);

// Installed by Qarn_SetMessageCallback kind 0: one channel state array (32 bytes, one byte per
// channel, nonzero = active) of one ALARM_MSG_TYPE.
typedef void (*DevMessageCallback)(int32_t loginHandle, int32_t msgType, char* data,
                                   int32_t length, void* user);

// Installed by Qarn_SetMessageCallback kind 3: the connection of a login was lost. The two
// middle values are the vendor library's (one vendor passes an address text pointer there, so
// they are pointer-sized and widen on 64-bit); the engine reads only the login handle.
typedef void (*DisconnectCallback)(int32_t loginHandle, intptr_t value1, intptr_t value2,
                                   void* user);

}  // extern "C"
