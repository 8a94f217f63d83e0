// CDdnsClient against devsim's DDNS responder through the Tevoric stand-in, and against a
// scripted library for the cases a real server cannot produce on demand.
#include "core/cipher/CCipherKey.h"
#include "core/cipher/PasswordCipher.h"
#include "core/util/CClock.h"
#include "engine/ddns/CDdnsClient.h"
#include "tools/devsim/ddns/CDdnsResponder.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace {

// Runs a lookup on its own thread so the test can move the clock while it waits.
struct Lookup {
    DDNS_QUERY_RESULT answer{};
    // Starts at a value that none of the expected codes uses, so a lookup that never wrote its
    // code cannot pass a comparison by accident.
    int code = -100;
    bool ok = false;
    // Declared last, so it is destroyed first. The destructor of a future from std::async waits
    // for its thread, so the thread cannot write into answer, code or ok after they are gone.
    std::future<void> done;

    // The thread keeps this and the bare id pointer, so the Lookup must stay where it is and the
    // string must outlive the call. The string literals used here do.
    void Start(const char* id)
    {
        done = std::async(std::launch::async, [this, id] { ok = CDdnsClient::Instance().QueryDevice(id, &answer, &code); });
    }
    // Moves the clock past every wait until the lookup has returned.
    void FinishWith(CManualClock& clock)
    {
        // A zero timeout only polls. One advance may not be enough, because a lookup can wait for
        // the login and then again for the query, so the loop goes on until the thread has
        // returned.
        while (done.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
            clock.WaitForSleepers(1, 20);
            clock.Advance(CDdnsClient::kAnswerWaitMs);
        }
        // Makes the thread's writes visible to the test and rethrows anything it threw. It also
        // empties the future, so each Start allows one FinishWith.
        done.get();
    }
};

// Fixture with a running responder that knows one account and one device, and a client already
// pointed at it.
class DdnsClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        // Port 0 leaves the choice of a free port to the system, which is why the settings below
        // take the number from Port(). A failure here skips the test body, but TearDown still
        // runs.
        ASSERT_TRUE(m_server.Start(0, error)) << error;
        m_server.SetAccount("ops", "secret");
        devsim::CDdnsResponder::Device d;
        d.port = 37777;
        d.userName = "admin";
        d.password = "devpass";
        m_server.SetDevice("SN-1", d);
        Settings("127.0.0.1", m_server.Port(), "ops", "secret");
    }
    // The client is one instance for the whole process, so a scripted library or settings left in
    // it would carry over into the next test.
    void TearDown() override
    {
        CDdnsClient::Instance().SetLibrary(nullptr);
        CDdnsClient::Instance().SetSettings({});
    }
    static void Settings(const char* ip, int port, const char* name, const char* pwd)
    {
        CDdnsClient::Settings s;
        s.serverAddress = ip;
        s.serverPort = port;
        s.loginName = name;
        s.loginPassword = pwd;
        CDdnsClient::Instance().SetSettings(s);
    }

    // The order of these members matters: the override holds a reference to the clock, so the
    // clock must be built before it and destroyed after it.
    CManualClock m_clock;
    CClockOverride m_override{m_clock};
    devsim::CDdnsResponder m_server;
};

TEST_F(DdnsClientTest, KnownSerialGivesAddressPortAndAccount)
{
    DDNS_QUERY_RESULT answer{};
    int code = -1;
    ASSERT_TRUE(CDdnsClient::Instance().QueryDevice("SN-1", &answer, &code));
    EXPECT_EQ(code, CDdnsClient::DDNS_ERR_NONE);
    EXPECT_STREQ(answer.address, "127.0.0.1");
    EXPECT_EQ(answer.port, 37777);
    EXPECT_STREQ(answer.userName, "admin");
    EXPECT_STREQ(answer.password, "devpass");
    EXPECT_EQ(answer.online, 1);
    EXPECT_EQ(CDdnsClient::Instance().ConnectionCount(), 0u);
}

TEST_F(DdnsClientTest, FailuresComeBackAsTheirCodes)
{
    // Starting and stopping a second responder yields a port number that was free a moment ago and
    // has no listener now.
    devsim::CDdnsResponder closed;
    std::string error;
    ASSERT_TRUE(closed.Start(0, error));
    const int closedPort = closed.Port();
    closed.Stop();

    struct Case {
        const char* what;
        const char* ip;
        int port;  // 0: the responder's
        const char* name;
        const char* password;
        const char* serial;
        int code;
    } cases[] = {
        {"wrong password", "127.0.0.1", 0, "ops", "guess", "SN-1", CDdnsClient::DDNS_ERR_BAD_ACCOUNT},
        {"unknown account", "127.0.0.1", 0, "who", "secret", "SN-1", CDdnsClient::DDNS_ERR_BAD_ACCOUNT},
        {"unknown serial", "127.0.0.1", 0, "ops", "secret", "SN-404", CDdnsClient::DDNS_ERR_UNKNOWN_ID},
        {"not loopback", "192.0.2.1", 0, "ops", "secret", "SN-1", CDdnsClient::DDNS_ERR_INVALID_ADDRESS},
        {"no server address", "", 0, "ops", "secret", "SN-1", CDdnsClient::DDNS_ERR_INVALID_ADDRESS},
        {"nobody listening", "127.0.0.1", closedPort, "ops", "secret", "SN-1", CDdnsClient::DDNS_ERR_CANNOT_CONNECT},
    };
    for (const Case& k : cases) {
        // Port 0 in the table stands for the live responder, whose port is known only at run time.
        // Only the "nobody listening" row brings its own number.
        Settings(k.ip, k.port ? k.port : m_server.Port(), k.name, k.password);
        DDNS_QUERY_RESULT answer{};
        // A marker that differs from the device's 37777, so that any write to the answer during a
        // failed lookup shows.
        answer.port = 4242;
        int code = -100;
        EXPECT_FALSE(CDdnsClient::Instance().QueryDevice(k.serial, &answer, &code)) << k.what;
        EXPECT_EQ(code, k.code) << k.what;
        EXPECT_EQ(answer.port, 4242) << k.what << ": answer untouched";
        EXPECT_EQ(CDdnsClient::Instance().ConnectionCount(), 0u) << k.what;
    }
    EXPECT_EQ(CDdnsClient::ErrorText(CDdnsClient::DDNS_ERR_BAD_ACCOUNT), "DDNS User Name or Password Is Not Correct");
}

TEST_F(DdnsClientTest, SilentServerTimesOutTheLoginThenTheQuery)
{
    // The first argument silences login answers and the second silences query answers. With only
    // the login silent, the lookup has to end in its first wait.
    m_server.SetSilent(true, false);
    Lookup login;
    login.Start("SN-1");
    login.FinishWith(m_clock);
    EXPECT_FALSE(login.ok);
    EXPECT_EQ(login.code, CDdnsClient::DDNS_ERR_LOGIN_TIMEOUT);

    m_server.SetSilent(false, true);
    const int64_t before = m_clock.SteadyMs();
    Lookup query;
    query.Start("SN-1");
    // The first lookup failed at the login and sent no query, so a count above zero must come from
    // this one. By then the login has been answered, and moving the clock can only end the query
    // wait.
    while (m_server.Queries() == 0)  // the login is answered for real: do not cut its wait short
        std::this_thread::yield();
    query.FinishWith(m_clock);
    EXPECT_FALSE(query.ok);
    EXPECT_EQ(query.code, CDdnsClient::DDNS_ERR_QUERY_TIMEOUT);
    // The lookup gives up only after a full answer wait on the manual clock. The test does not
    // have to spend that time for real.
    EXPECT_GE(m_clock.SteadyMs() - before, CDdnsClient::kAnswerWaitMs);
    EXPECT_EQ(CDdnsClient::Instance().ConnectionCount(), 0u);
}

TEST_F(DdnsClientTest, OfflineDeviceIsStillAnAnswer)
{
    ASSERT_TRUE(m_server.SetOnline("SN-1", false));
    DDNS_QUERY_RESULT answer{};
    int code = 0;
    ASSERT_TRUE(CDdnsClient::Instance().QueryDevice("SN-1", &answer, &code));
    EXPECT_EQ(answer.online, 0);  // the login module turns this into a failed login
}

TEST(DdnsErrorText, EveryCodeAndUnknownOnes)
{
    // Success is 1 and not 0, which is the internal error. 10 and -1 lie just outside the known
    // range 0 to 9 on either side, and both get the same fallback text.
    const std::pair<int, const char*> table[] = {
        {0, "DDNS Interal Error"},
        {1, "DDNSNo Error"},
        {2, "DDNS Invalid Ip or Port"},
        {3, "DDNS Cannot Connect to The DDNS Server"},
        {4, "DDNS Send Login Request Failed"},
        {5, "DDNS User Name or Password Is Not Correct"},
        {6, "DDNS Login to The DDNS Server Timeout"},
        {7, "DDNS Send Query By ID Request Failed"},
        {8, "DDNS The Device of This ID Is Not Existed"},
        {9, "DDNS Query By ID Timeout"},
        {10, "Tip.DDNS UnKnown Error"},
        {-1, "Tip.DDNS UnKnown Error"},
    };
    for (const auto& [code, text] : table) {
        QString out;
        CDdnsClient::GetErrorText(code, &out);
        EXPECT_EQ(out, QString::fromUtf8(text)) << code;
    }
}

// A library whose every answer the test scripts, for the paths a real server cannot take.
namespace scripted {
// Login and Query return these values directly. Only 0 counts as sent and lets the matching event
// fire, so a row with loginResult -3 never reaches the callback.
int32_t loginResult = 0;
int32_t queryResult = 0;
int loginStatus = -1;  // -1: no event
int queryStatus = -1;
std::atomic<int> running{0};
// Highest value that running has reached. The counters are atomic because eight threads drive the
// library in LookupsRunOneAtATime.
std::atomic<int> mostRunning{0};
std::atomic<int> opened{0};
std::atomic<int> closed{0};
// Plain variables, written by each Start and read by Login and Query. That holds only as long as
// the client runs one lookup at a time.
Tevoric_EventCallback callback = nullptr;
void* user = nullptr;

bool Start(Tevoric_EventCallback fn, void* u)
{
    callback = fn;
    user = u;
    const int now = ++running;
    int seen = mostRunning.load();
    // Raises the maximum without a lock. A failed exchange reloads seen, so with now at 2 and seen
    // at 1 the loop retries until 2 is stored or another thread has stored at least 2.
    while (now > seen && !mostRunning.compare_exchange_weak(seen, now)) {
    }
    return true;
}
// Gives each connection a new number, 101, 102 and so on, so that no two lookups share one.
int32_t Open() { return 100 + ++opened; }
int32_t Login(int32_t c, const char*, int32_t, const char*, const char*, const char*)
{
    // The event arrives on the caller's own thread, before Login has returned. The client must
    // therefore be ready for an answer before it sends the request, and must not hold a lock that
    // its event handler needs.
    if (loginResult == 0 && loginStatus >= 0)
        callback(c, TEVORIC_EVENT_LOGIN, loginStatus, 0, nullptr, user);
    return loginResult;
}
int32_t Query(int32_t c, const char*)
{
    if (queryResult == 0 && queryStatus >= 0)
        callback(c, TEVORIC_EVENT_QUERY, queryStatus, 0, nullptr, user);
    return queryResult;
}
void Logout(int32_t) {}
void Close(int32_t) { ++closed; }
void Stop() { --running; }
// Filled by position, so the functions must stand in the order in which Library declares its
// members.
const CDdnsClient::Library kLibrary{&Start, &Open, &Login, &Query, &Logout, &Close, &Stop};
}  // namespace scripted

TEST_F(DdnsClientTest, ScriptedLibraryResults)
{
    CDdnsClient::Instance().SetLibrary(&scripted::kLibrary);
    struct Case {
        int32_t loginResult;
        int loginStatus;
        int32_t queryResult;
        int queryStatus;
        int code;
    } cases[] = {
        {-2, -1, 0, -1, CDdnsClient::DDNS_ERR_INVALID_ADDRESS},
        {-1, -1, 0, -1, CDdnsClient::DDNS_ERR_CANNOT_CONNECT},
        {-3, -1, 0, -1, CDdnsClient::DDNS_ERR_SEND_LOGIN},
        {-7, -1, 0, -1, CDdnsClient::DDNS_ERR_INTERNAL},
        {0, 2, 0, -1, CDdnsClient::DDNS_ERR_BAD_ACCOUNT},
        {0, 3, 0, -1, CDdnsClient::DDNS_ERR_LOGIN_TIMEOUT},
        {0, 9, 0, -1, CDdnsClient::DDNS_ERR_INTERNAL},  // an answer with a status of its own
        {0, 0, -1, -1, CDdnsClient::DDNS_ERR_SEND_QUERY},
        {0, 0, 0, 1, CDdnsClient::DDNS_ERR_UNKNOWN_ID},
        {0, 0, 0, 3, CDdnsClient::DDNS_ERR_QUERY_TIMEOUT},
    };
    // In row {0, 2, 0, -1} Login returns 0 and reports status 2, which becomes the bad account
    // code. In row {0, 0, 0, 1} the login succeeds and query status 1 becomes the unknown serial
    // code.
    for (const Case& k : cases) {
        scripted::loginResult = k.loginResult;
        scripted::loginStatus = k.loginStatus;
        scripted::queryResult = k.queryResult;
        scripted::queryStatus = k.queryStatus;
        // The counter is never reset, so each row compares against its own starting value.
        const int closedBefore = scripted::closed;
        const int64_t before = m_clock.SteadyMs();
        int code = -100;
        EXPECT_FALSE(CDdnsClient::Instance().QueryDevice("X", nullptr, &code));
        EXPECT_EQ(code, k.code) << k.loginResult << "/" << k.loginStatus << "/" << k.queryStatus;
        // Nothing else moves the manual clock, so an unchanged time means the result was taken at
        // once.
        EXPECT_EQ(m_clock.SteadyMs(), before) << "answered without any wait";
        EXPECT_EQ(scripted::closed, closedBefore + 1) << "connection closed";
        EXPECT_EQ(scripted::running, 0) << "library stopped";
        EXPECT_EQ(CDdnsClient::Instance().ConnectionCount(), 0u);
    }
}

TEST_F(DdnsClientTest, AnswersForEndedLookupsAreIgnored)
{
    DDNS_QUERY_RESULT junk{};
    // No lookup is open, so 4711 matches no connection. The second call also passes a null user
    // pointer, and neither call may crash or leave a connection entry behind.
    CDdnsClient::OnDdnsEvent(4711, TEVORIC_EVENT_QUERY, TEVORIC_QUERY_FOUND, 0, &junk, &CDdnsClient::Instance());
    CDdnsClient::OnDdnsEvent(4711, TEVORIC_EVENT_LOGIN, TEVORIC_LOGIN_OK, 0, nullptr, nullptr);
    EXPECT_EQ(CDdnsClient::Instance().ConnectionCount(), 0u);
}

TEST_F(DdnsClientTest, LookupsRunOneAtATime)
{
    CDdnsClient::Instance().SetLibrary(&scripted::kLibrary);
    scripted::loginResult = 0;
    scripted::loginStatus = 0;
    scripted::queryResult = 0;
    // Every lookup then ends at once with an unknown serial, so the 160 calls need nobody to move
    // the clock.
    scripted::queryStatus = 1;
    // Earlier scripted lookups leave their own maximum here. After the reset, the 1 expected below
    // has to come from these threads.
    scripted::mostRunning = 0;
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([] {
            for (int n = 0; n < 20; ++n)
                CDdnsClient::Instance().QueryDevice("X", nullptr, nullptr);
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(scripted::mostRunning, 1);
}

class DdnsConfigTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        QDir(m_root.path()).mkpath("bin");
        // The program folder is bin and the settings lie in User beside it, so LoadConfig has to
        // look one level above the path it is given.
        m_programDir = m_root.filePath("bin");
        // The key is shared by the whole process and must be set before EncryptText or LoadConfig
        // is used. TearDown clears it again.
        CCipherKey::Set(QByteArray("k3y-0123", 8));
    }
    void TearDown() override
    {
        CCipherKey::Clear();
        CDdnsClient::Instance().SetSettings({});
    }
    void WriteIni(const QString& password)
    {
        QDir(m_root.path()).mkpath("User");
        // QSettings writes its pending values when it is destroyed, so the file is complete once
        // this function returns and LoadConfig can read it.
        QSettings ini(m_root.filePath("User/Config.ini"), QSettings::IniFormat);
        ini.setValue("DDNS/ServerIP", "127.0.0.1");
        ini.setValue("DDNS/ServerPort", 5050);
        ini.setValue("DDNS/LoginName", "ops");
        ini.setValue("DDNS/LoginPwd", password);
    }

    QTemporaryDir m_root;
    QString m_programDir;
};

TEST_F(DdnsConfigTest, EncipheredAndPlainPasswords)
{
    const auto enciphered = EncryptText(QByteArray("s3cret"));
    // The table below dereferences the result, so the test has to stop here if enciphering failed.
    ASSERT_TRUE(enciphered);
    const std::pair<QString, QString> table[] = {
        {QString::fromLatin1(*enciphered), "s3cret"},
        {"plain pw", "plain pw"},
        {"0123456789ABCDEF0123", "0123456789ABCDEF0123"},  // hexadecimal, but not whole blocks
        {"", ""},
    };
    // Only the first row is deciphered. The twenty hexadecimal digits make ten bytes, which do not
    // fill whole cipher blocks, so that text is taken as a plain password, as is the empty one.
    for (const auto& [stored, clear] : table) {
        WriteIni(stored);
        ASSERT_TRUE(CDdnsClient::Instance().LoadConfig(m_programDir));
        const CDdnsClient::Settings s = CDdnsClient::Instance().GetSettings();
        EXPECT_EQ(s.serverAddress, "127.0.0.1");
        EXPECT_EQ(s.serverPort, 5050);
        EXPECT_EQ(s.loginName, "ops");
        EXPECT_EQ(s.loginPassword, clear) << stored.toStdString();
    }
}

TEST_F(DdnsConfigTest, MissingUserFolderLeavesEmptySettings)
{
    WriteIni("x");
    // Loads real values first, so the empty settings checked below show that a failed load clears
    // the old ones and does not keep them.
    ASSERT_TRUE(CDdnsClient::Instance().LoadConfig(m_programDir));
    QDir(m_root.filePath("User")).removeRecursively();
    EXPECT_FALSE(CDdnsClient::Instance().LoadConfig(m_programDir));
    const CDdnsClient::Settings s = CDdnsClient::Instance().GetSettings();
    EXPECT_TRUE(s.serverAddress.isEmpty());
    EXPECT_EQ(s.serverPort, 0);
    EXPECT_TRUE(s.loginPassword.isEmpty());
    int code = -1;
    // With the address empty, the lookup is refused as an invalid address, so no server is needed
    // in this fixture.
    EXPECT_FALSE(CDdnsClient::Instance().QueryDevice("SN-1", nullptr, &code));
    EXPECT_EQ(code, CDdnsClient::DDNS_ERR_INVALID_ADDRESS);
}

}  // namespace
