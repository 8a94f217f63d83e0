// Tevoric: the dynamic-DNS client library (our stand-in). It asks a DDNS server for the current
// address, port and account of a device registered by its serial number; the wire protocol is
// in PROTOCOL.md, and devsim's DDNS responder speaks it.
//
// The vendor numbered its functions; here each has a name, the ordinal is given beside it.
// Ordinal 5 is not provided.
//
// Threads: every function may be called from any thread, but not from inside the event
// callback. The callback runs on the connection's own receive thread; Tevoric_Close joins that
// thread, so once Close (or Stop) has returned no callback of the connection runs or is running.
// Data handed to the callback is valid only during the call.
//
// Tevoric connects only to loopback addresses (127.0.0.0/8); any other server address is
// refused as an invalid address.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(TEVORIC_BUILDING_LIBRARY)
#define TEVORIC_API __attribute__((visibility("default")))
#else
#define TEVORIC_API
#endif

// Event kinds of the callback.
enum TEVORIC_EVENT : int32_t {
    TEVORIC_EVENT_LOGIN = 0,  // status: TEVORIC_LOGIN_STATUS
    TEVORIC_EVENT_QUERY = 1,  // status: TEVORIC_QUERY_STATUS; data: DDNS_QUERY_RESULT when found
};
enum TEVORIC_LOGIN_STATUS : int32_t {
    TEVORIC_LOGIN_OK = 0,
    TEVORIC_LOGIN_BAD_PASSWORD = 1,
    TEVORIC_LOGIN_UNKNOWN_ACCOUNT = 2,
    TEVORIC_LOGIN_NO_ANSWER = 3,  // the server went away or spoke nonsense before answering
};
enum TEVORIC_QUERY_STATUS : int32_t {
    TEVORIC_QUERY_FOUND = 0,
    TEVORIC_QUERY_UNKNOWN_ID = 1,
    TEVORIC_QUERY_NO_ANSWER = 3,
};

// A device's current whereabouts as the DDNS server reports them. Texts are zero-terminated
// within their fields when the library fills them; readers still bound every read by the field.
struct DDNS_QUERY_RESULT {
    char deviceId[64];
    char address[68];
    int32_t port;
    uint8_t reserved[16];
    char userName[64];
    char password[64];
    int32_t online;  // 0 = offline
};
static_assert(sizeof(DDNS_QUERY_RESULT) == 284);
static_assert(offsetof(DDNS_QUERY_RESULT, address) == 64);
static_assert(offsetof(DDNS_QUERY_RESULT, port) == 132);
static_assert(offsetof(DDNS_QUERY_RESULT, userName) == 152);
static_assert(offsetof(DDNS_QUERY_RESULT, password) == 216);
static_assert(offsetof(DDNS_QUERY_RESULT, online) == 280);

extern "C" {

// connection, event kind, status, a value of the library (0), data (null unless stated), user.
typedef void (*Tevoric_EventCallback)(int32_t connection, int32_t event, int32_t status,
                                      int32_t value, const void* data, void* user);

// 1: starts the library with the event callback of every connection. True once started.
TEVORIC_API bool Tevoric_Start(Tevoric_EventCallback fn, void* user);
// 2: a new connection handle (positive), negative when the library is not started.
TEVORIC_API int32_t Tevoric_Open();
// 3: connects to the server and sends the account (the device id is accepted and not used by
// the login). 0 sent; the answer comes as a TEVORIC_EVENT_LOGIN. -1 the server cannot be
// reached, -2 the address or port is invalid (or not loopback), -3 the login cannot be sent.
TEVORIC_API int32_t Tevoric_Login(int32_t connection, const char* serverAddress,
                                  int32_t serverPort, const char* loginName,
                                  const char* password, const char* deviceId);
// 4: asks for a device id; the answer comes as a TEVORIC_EVENT_QUERY. 0 sent, negative when it
// cannot be sent (no such connection, not connected, or the server went away).
TEVORIC_API int32_t Tevoric_QueryById(int32_t connection, const char* deviceId);
// 6: tells the server the connection ends.
TEVORIC_API void Tevoric_Logout(int32_t connection);
// 7: closes the connection and joins its receive thread.
TEVORIC_API void Tevoric_Close(int32_t connection);
// 8: closes every connection and stops the library.
TEVORIC_API void Tevoric_Stop();

}  // extern "C"
