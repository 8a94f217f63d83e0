/*
 * Asks a DDNS server for a device by id, making the library's asynchronous login and query look
 * like one blocking call. QueryDevice registers a connection entry, sends a request and sleeps;
 * the library's callback fills the entry in and wakes it. One mutex lets a single lookup run at a
 * time, a second guards the connection table shared with the callback, and a third guards the
 * settings. Every successful library start is paired with one stop on each way out.
 */
#include "engine/ddns/CDdnsClient.h"

#include "core/cipher/PasswordCipher.h"
#include "core/util/CClock.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>

#include <cstring>

CDdnsClient::Library CDdnsClient::TevoricLibrary()
{
    return Library{&Tevoric_Start, &Tevoric_Open,   &Tevoric_Login, &Tevoric_QueryById,
                   &Tevoric_Logout, &Tevoric_Close, &Tevoric_Stop};
}

CDdnsClient::CDdnsClient() : m_library(TevoricLibrary()) {}

CDdnsClient& CDdnsClient::Instance()
{
    static CDdnsClient client;
    return client;
}

bool CDdnsClient::LoadConfig()
{
    return LoadConfig(QCoreApplication::applicationDirPath());
}

bool CDdnsClient::LoadConfig(const QString& programDir)
{
    // Starts from default settings, which are stored even when the folder is missing, so a failed
    // load replaces earlier settings. The result tells only whether the folder exists, not whether
    // the file or its keys do.
    Settings read;
    const QDir userDir(QDir(programDir).absoluteFilePath(QStringLiteral("../User")));
    const bool found = userDir.exists();
    if (found) {
        QSettings ini(userDir.absoluteFilePath(QStringLiteral("Config.ini")), QSettings::IniFormat);
        read.serverAddress = ini.value(QStringLiteral("DDNS/ServerIP")).toString();
        read.serverPort = ini.value(QStringLiteral("DDNS/ServerPort")).toInt();
        read.loginName = ini.value(QStringLiteral("DDNS/LoginName")).toString();
        const QByteArray stored = ini.value(QStringLiteral("DDNS/LoginPwd")).toString().toUtf8();
        // The password is kept enciphered; an older file may still hold it in clear text,
        // which the cipher refuses and which is then used as it stands.
        const std::optional<QByteArray> clear = DecryptText(stored);
        read.loginPassword = QString::fromUtf8(clear ? *clear : stored);
    }
    SetSettings(read);
    return found;
}

void CDdnsClient::SetSettings(const Settings& settings)
{
    std::lock_guard lock(m_settingsMutex);
    m_settings = settings;
}

CDdnsClient::Settings CDdnsClient::GetSettings() const
{
    std::lock_guard lock(m_settingsMutex);
    return m_settings;
}

void CDdnsClient::SetLibrary(const Library* library)
{
    // Shares the mutex of QueryDevice, so the function table can't change in the middle of a
    // lookup; the call may wait until a running lookup ends. Null restores the built-in table.
    std::lock_guard lookup(m_lookupMutex);
    m_library = library ? *library : TevoricLibrary();
}

size_t CDdnsClient::ConnectionCount() const
{
    std::lock_guard lock(m_mutex);
    return m_connections.size();
}

void CDdnsClient::OnDdnsEvent(int32_t connection, int32_t event, int32_t status, int32_t,
                              const void* data, void* user)
{
    if (user)
        static_cast<CDdnsClient*>(user)->HandleEvent(connection, event, status, data);
}

// Runs when the library reports an event. It finds the lookup's entry by connection number, stores
// the outcome and wakes the waiter. Events other than login and query wake nobody.
void CDdnsClient::HandleEvent(int32_t connection, int32_t event, int32_t status, const void* data)
{
    std::lock_guard lock(m_mutex);
    auto it = m_connections.find(connection);
    if (it == m_connections.end())
        return;  // a lookup that already ended
    Connection& c = it->second;
    switch (event) {
    case TEVORIC_EVENT_LOGIN:
        if (status == TEVORIC_LOGIN_OK)
            c.loggedIn = true;
        else if (status == TEVORIC_LOGIN_BAD_PASSWORD || status == TEVORIC_LOGIN_UNKNOWN_ACCOUNT)
            c.error = DDNS_ERR_BAD_ACCOUNT;
        else if (status == TEVORIC_LOGIN_NO_ANSWER)
            c.error = DDNS_ERR_LOGIN_TIMEOUT;
        c.loginAnswered = true;
        break;
    case TEVORIC_EVENT_QUERY:
        if (status == TEVORIC_QUERY_FOUND) {
            c.error = DDNS_ERR_NONE;
            if (data)
                std::memcpy(&c.answer, data, sizeof c.answer);
            c.found = true;
        } else if (status == TEVORIC_QUERY_UNKNOWN_ID) {
            c.error = DDNS_ERR_UNKNOWN_ID;
            c.found = false;
        } else if (status == TEVORIC_QUERY_NO_ANSWER) {
            c.error = DDNS_ERR_QUERY_TIMEOUT;
            c.found = false;
        }
        c.queryAnswered = true;
        break;
    default:
        return;
    }
    m_answered.notify_all();
}

void CDdnsClient::WakeLookups()
{
    // Taking the table mutex orders the caller's `cancelled` before the waiter's next look.
    {
        // Without this lock the wake-up could fall between the waiter's test and its sleep and be
        // lost. Set the cancel flag before calling.
        std::lock_guard lock(m_mutex);
    }
    m_answered.notify_all();
}

// Waits for one flag of one connection; the member pointer lets login and query share the code. It
// returns on an answer, a cancel, a removed entry or after kAnswerWaitMs. The result is a copy,
// usable after the lock is released; after a timeout its flag is still false.
CDdnsClient::Connection CDdnsClient::WaitFor(int32_t connection, bool Connection::*answered,
                                             const std::atomic<bool>* cancelled)
{
    std::unique_lock lock(m_mutex);
    CClock::Current().WaitFor(m_answered, lock, kAnswerWaitMs, [&] {
        if (cancelled && *cancelled)
            return true;
        auto it = m_connections.find(connection);
        return it == m_connections.end() || it->second.*answered;
    });
    auto it = m_connections.find(connection);
    return it == m_connections.end() ? Connection{} : it->second;
}

void CDdnsClient::RemoveConnection(int32_t connection)
{
    std::lock_guard lock(m_mutex);
    m_connections.erase(connection);
}

// Blocks the calling thread for up to two waits, one for the login and one for the query, plus the
// time spent behind another lookup.
bool CDdnsClient::QueryDevice(const char* deviceId, DDNS_QUERY_RESULT* answer, int* error,
                              const std::atomic<bool>* cancelled)
{
    int ignored = 0;
    // Bound to a local when the caller passes no error pointer, so each path can write it without
    // a test.
    int& code = error ? *error : ignored;
    std::lock_guard lookup(m_lookupMutex);
    if (cancelled && *cancelled) {
        code = DDNS_ERR_INTERNAL;
        return false;
    }
    const Library lib = m_library;
    const Settings settings = GetSettings();
    // These byte arrays own the text behind the pointers given to login, so they must outlive that
    // call.
    const QByteArray server = settings.serverAddress.toUtf8();
    const QByteArray name = settings.loginName.toUtf8();
    const QByteArray password = settings.loginPassword.toUtf8();
    const char* id = deviceId ? deviceId : "";

    if (!lib.start(&CDdnsClient::OnDdnsEvent, this)) {
        code = DDNS_ERR_INTERNAL;
        return false;
    }
    const int32_t connection = lib.open();
    if (connection < 0) {
        code = DDNS_ERR_INTERNAL;
        lib.stop();
        return false;
    }
    {
        // Registered before the login is sent, because an answer to an unknown connection is
        // dropped. The table mutex is released before each library call, since the callback needs
        // it.
        std::lock_guard lock(m_mutex);
        m_connections[connection] = Connection{};
    }

    const int32_t sent = lib.login(connection, server.constData(), settings.serverPort, name.constData(),
                                   password.constData(), id);
    // The login was not sent, so this path closes the connection without a logout, unlike the
    // later ones.
    if (sent < 0) {
        code = sent == -2 ? DDNS_ERR_INVALID_ADDRESS
             : sent == -1 ? DDNS_ERR_CANNOT_CONNECT
             : sent == -3 ? DDNS_ERR_SEND_LOGIN
                          : DDNS_ERR_INTERNAL;
        RemoveConnection(connection);
        lib.close(connection);
        lib.stop();
        return false;
    }

    const Connection login = WaitFor(connection, &Connection::loginAnswered, cancelled);
    // A cancel ends the lookup here even after a good login. Without any answer, whether by
    // timeout or cancel, the code is DDNS_ERR_LOGIN_TIMEOUT.
    if (!login.loggedIn || (cancelled && *cancelled)) {
        code = login.loginAnswered ? login.error : DDNS_ERR_LOGIN_TIMEOUT;
        RemoveConnection(connection);
        lib.logout(connection);
        lib.close(connection);
        lib.stop();
        return false;
    }

    if (lib.query(connection, id) < 0) {
        code = DDNS_ERR_SEND_QUERY;
        RemoveConnection(connection);
        lib.logout(connection);
        lib.close(connection);
        lib.stop();
        return false;
    }

    // The copy holds the outcome, so the connection can be torn down before the result is looked
    // at.
    const Connection query = WaitFor(connection, &Connection::queryAnswered, cancelled);
    lib.logout(connection);
    lib.close(connection);
    lib.stop();
    RemoveConnection(connection);
    // A device found counts even if the lookup was cancelled meanwhile; the answer is copied only
    // if the caller wants it.
    if (query.found) {
        code = DDNS_ERR_NONE;
        if (answer)
            *answer = query.answer;
        return true;
    }
    code = query.queryAnswered ? query.error : DDNS_ERR_QUERY_TIMEOUT;
    return false;
}

QString CDdnsClient::ErrorText(int code)
{
    switch (code) {
    case DDNS_ERR_INTERNAL:
        return QStringLiteral("DDNS Interal Error");
    case DDNS_ERR_NONE:
        return QStringLiteral("DDNSNo Error");
    case DDNS_ERR_INVALID_ADDRESS:
        return QStringLiteral("DDNS Invalid Ip or Port");
    case DDNS_ERR_CANNOT_CONNECT:
        return QStringLiteral("DDNS Cannot Connect to The DDNS Server");
    case DDNS_ERR_SEND_LOGIN:
        return QStringLiteral("DDNS Send Login Request Failed");
    case DDNS_ERR_BAD_ACCOUNT:
        return QStringLiteral("DDNS User Name or Password Is Not Correct");
    case DDNS_ERR_LOGIN_TIMEOUT:
        return QStringLiteral("DDNS Login to The DDNS Server Timeout");
    case DDNS_ERR_SEND_QUERY:
        return QStringLiteral("DDNS Send Query By ID Request Failed");
    case DDNS_ERR_UNKNOWN_ID:
        return QStringLiteral("DDNS The Device of This ID Is Not Existed");
    case DDNS_ERR_QUERY_TIMEOUT:
        return QStringLiteral("DDNS Query By ID Timeout");
    default:
        return QStringLiteral("Tip.DDNS UnKnown Error");
    }
}

// Pointer form of ErrorText; a null text is ignored.
void CDdnsClient::GetErrorText(int code, QString* text)
{
    if (text)
        *text = ErrorText(code);
}
