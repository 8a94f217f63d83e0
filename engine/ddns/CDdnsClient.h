#pragma once

#include "platform/tevoric/tevoric.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>

// Resolves devices registered by serial number: asks the DDNS server named in the settings for
// the device's current address, port and account through the Tevoric library. Every lookup
// starts the library, opens its own connection, logs in, queries and closes everything again,
// so no connection to the server outlives a lookup.
//
// Threads: QueryDevice may be called from any thread (the login module's thread, its reconnect
// thread, a page). Lookups are serialised by one lookup mutex, because each starts and stops the
// whole library; a second caller waits for the first. A lookup blocks its caller for up to two
// waits of kAnswerWaitMs of the process clock (CClock), on a condition variable: it processes no
// events of the caller's thread. The event callback runs on the library's thread and touches only
// the connection table, under the table mutex.
class CDdnsClient {
public:
    // Error codes of a lookup (DDNS_ERROR).
    enum Error : int {
        DDNS_ERR_INTERNAL = 0,
        DDNS_ERR_NONE = 1,
        DDNS_ERR_INVALID_ADDRESS = 2,
        DDNS_ERR_CANNOT_CONNECT = 3,
        DDNS_ERR_SEND_LOGIN = 4,
        DDNS_ERR_BAD_ACCOUNT = 5,
        DDNS_ERR_LOGIN_TIMEOUT = 6,
        DDNS_ERR_SEND_QUERY = 7,
        DDNS_ERR_UNKNOWN_ID = 8,
        DDNS_ERR_QUERY_TIMEOUT = 9,
    };
    // How long one step (the login, the query) waits for the server's answer.
    static constexpr int64_t kAnswerWaitMs = 6000;

    // The Tevoric functions the client calls, by the library's ordinals. Tests install their own.
    struct Library {
        bool (*start)(Tevoric_EventCallback, void*);                                             // 1
        int32_t (*open)();                                                                       // 2
        int32_t (*login)(int32_t, const char*, int32_t, const char*, const char*, const char*);  // 3
        int32_t (*query)(int32_t, const char*);                                                  // 4
        void (*logout)(int32_t);                                                                 // 6
        void (*close)(int32_t);                                                                  // 7
        void (*stop)();                                                                          // 8
    };
    static Library TevoricLibrary();

    struct Settings {
        QString serverAddress;
        int serverPort = 0;
        QString loginName;
        QString loginPassword;  // clear text, in memory only
    };

    static CDdnsClient& Instance();

    // Reads the DDNS group of ../User/Config.ini beside the program. False, with empty settings,
    // when ../User does not exist. The program entry calls it once at start-up.
    bool LoadConfig();
    // The same for the program folder `programDir`.
    bool LoadConfig(const QString& programDir);
    void SetSettings(const Settings& settings);
    Settings GetSettings() const;

    // Looks the device id up. True with DDNS_ERR_NONE and the answer copied out when the server
    // knows the device; false with the failure's code otherwise (answer untouched). A caller that
    // may stop wanting the answer passes `cancelled`: once it is set and WakeLookups() called,
    // the lookup ends at once, false, instead of waiting out the server.
    bool QueryDevice(const char* deviceId, DDNS_QUERY_RESULT* answer, int* error,
                     const std::atomic<bool>* cancelled = nullptr);
    // Wakes the lookup waiting for the server, so that one whose `cancelled` is set ends now.
    void WakeLookups();

    // The text of an error code, a language key for the pages to translate.
    static void GetErrorText(int code, QString* text);
    static QString ErrorText(int code);

    // The library's event callback (user: the client).
    static void OnDdnsEvent(int32_t connection, int32_t event, int32_t status, int32_t value,
                            const void* data, void* user);

    // Replaces the library (null restores Tevoric). Not while a lookup runs.
    void SetLibrary(const Library* library);
    // Connection records alive right now (0 between lookups).
    size_t ConnectionCount() const;

private:
    // One running lookup's answers, filled by the event callback.
    struct Connection {
        bool loggedIn = false;
        bool found = false;
        bool loginAnswered = false;
        bool queryAnswered = false;
        int error = DDNS_ERR_INTERNAL;
        DDNS_QUERY_RESULT answer{};
    };

    CDdnsClient();
    void HandleEvent(int32_t connection, int32_t event, int32_t status, const void* data);
    // Waits until `answered` of the connection's record is set, the wait ends or `cancelled`
    // is set; a copy of the record afterwards.
    Connection WaitFor(int32_t connection, bool Connection::*answered, const std::atomic<bool>* cancelled);
    void RemoveConnection(int32_t connection);

    std::mutex m_lookupMutex;  // one lookup at a time; taken before m_mutex, never inside it

    mutable std::mutex m_settingsMutex;
    Settings m_settings;
    Library m_library;

    mutable std::mutex m_mutex;  // the connection table
    std::condition_variable m_answered;
    std::map<int32_t, Connection> m_connections;
};
