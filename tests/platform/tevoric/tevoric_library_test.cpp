// The Tevoric stand-in against devsim's DDNS responder, through the library's own functions.
#include "platform/tevoric/tevoric.h"
#include "tools/devsim/ddns/CDdnsResponder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// One callback as it arrived. The result stays all zero when the callback brought no data.
struct Event {
    int32_t connection;
    int32_t event;
    int32_t status;
    DDNS_QUERY_RESULT result;
};

class TevoricLibraryTest : public ::testing::Test {
protected:
    // Port 0 lets the system pick a free one, which the tests read back with Port(). The space in
    // the device's password checks that such a field comes through the line protocol whole.
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(m_server.Start(0, error)) << error;
        m_server.SetAccount("ops", "secret");
        devsim::CDdnsResponder::Device d;
        d.port = 37777;
        d.userName = "admin";
        d.password = "pass word";
        m_server.SetDevice("SN-1", d);
        ASSERT_TRUE(Tevoric_Start(&TevoricLibraryTest::OnEvent, this));
    }
    // Runs before the members are destroyed, while the mutex and the event list that OnEvent uses
    // still exist. One test has already called Tevoric_Stop by then, so a second call must do no
    // harm.
    void TearDown() override { Tevoric_Stop(); }

    // Called on a library thread. The data is copied, so the event does not depend on the
    // library's memory after the return.
    static void OnEvent(int32_t c, int32_t e, int32_t s, int32_t, const void* data, void* user)
    {
        auto* self = static_cast<TevoricLibraryTest*>(user);
        Event ev{c, e, s, {}};
        if (data)
            std::memcpy(&ev.result, data, sizeof ev.result);
        std::lock_guard lock(self->m_mutex);
        self->m_events.push_back(ev);
        self->m_cv.notify_all();
    }
    // Counts all events since the test began, not new ones, so callers pass a running total.
    bool WaitEvents(size_t n)
    {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::seconds(5), [&] { return m_events.size() >= n; });
    }
    // Returns a copy made under the lock, because a push_back may move the list's elements.
    Event At(size_t i)
    {
        std::lock_guard lock(m_mutex);
        return m_events.at(i);
    }

    devsim::CDdnsResponder m_server;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<Event> m_events;
};

TEST_F(TevoricLibraryTest, LoginThenQueryDeliversTheDevicesAccount)
{
    const int32_t c = Tevoric_Open();
    ASSERT_GT(c, 0);
    // The 0 only says that the request went out; whether the account was accepted comes later as
    // an event.
    ASSERT_EQ(Tevoric_Login(c, "127.0.0.1", m_server.Port(), "ops", "secret", "SN-1"), 0);
    ASSERT_TRUE(WaitEvents(1));
    EXPECT_EQ(At(0).event, TEVORIC_EVENT_LOGIN);
    EXPECT_EQ(At(0).status, TEVORIC_LOGIN_OK);
    ASSERT_EQ(Tevoric_QueryById(c, "SN-1"), 0);
    ASSERT_TRUE(WaitEvents(2));
    const Event q = At(1);
    EXPECT_EQ(q.connection, c);
    EXPECT_EQ(q.event, TEVORIC_EVENT_QUERY);
    EXPECT_EQ(q.status, TEVORIC_QUERY_FOUND);
    EXPECT_STREQ(q.result.address, "127.0.0.1");
    EXPECT_EQ(q.result.port, 37777);
    EXPECT_STREQ(q.result.userName, "admin");
    EXPECT_STREQ(q.result.password, "pass word");
    EXPECT_EQ(q.result.online, 1);
    Tevoric_Logout(c);
    Tevoric_Close(c);
}

TEST_F(TevoricLibraryTest, RefusedAccountsAndUnknownIdsHaveTheirStatus)
{
    struct Case {
        const char* name;
        const char* password;
        int32_t loginStatus;
    } cases[] = {
        {"ops", "wrong", TEVORIC_LOGIN_BAD_PASSWORD},
        {"nobody", "secret", TEVORIC_LOGIN_UNKNOWN_ACCOUNT},
    };
    // Events add up over the connections: the two refused logins are events 0 and 1, the good
    // login 2 and the query 3.
    size_t seen = 0;
    for (const Case& k : cases) {
        const int32_t c = Tevoric_Open();
        ASSERT_EQ(Tevoric_Login(c, "127.0.0.1", m_server.Port(), k.name, k.password, ""), 0);
        ASSERT_TRUE(WaitEvents(++seen));
        EXPECT_EQ(At(seen - 1).status, k.loginStatus) << k.name;
        Tevoric_Close(c);
    }
    const int32_t c = Tevoric_Open();
    ASSERT_EQ(Tevoric_Login(c, "127.0.0.1", m_server.Port(), "ops", "secret", ""), 0);
    ASSERT_TRUE(WaitEvents(++seen));
    // An id the server does not know is still an answer, so the call succeeds and the event
    // carries the status.
    ASSERT_EQ(Tevoric_QueryById(c, "SN-unknown"), 0);
    ASSERT_TRUE(WaitEvents(++seen));
    EXPECT_EQ(At(seen - 1).status, TEVORIC_QUERY_UNKNOWN_ID);
    Tevoric_Close(c);
}

TEST_F(TevoricLibraryTest, LoginResultsOfTheCallItself)
{
    const int32_t c = Tevoric_Open();
    EXPECT_EQ(Tevoric_Login(c, "10.1.2.3", m_server.Port(), "ops", "secret", ""), -2);  // never leaves loopback
    EXPECT_EQ(Tevoric_Login(c, "not an address", m_server.Port(), "ops", "secret", ""), -2);
    EXPECT_EQ(Tevoric_Login(c, "127.0.0.1", 0, "ops", "secret", ""), -2);
    // Above 65535. Cut to 16 bits it would become 4464, a valid port, so the range has to be
    // checked first.
    EXPECT_EQ(Tevoric_Login(c, "127.0.0.1", 70000, "ops", "secret", ""), -2);
    EXPECT_EQ(Tevoric_Login(c, "127.0.0.1", m_server.Port(), std::string(2000, 'n').c_str(), "s", ""), -3);
    EXPECT_EQ(Tevoric_Login(c + 1000, "127.0.0.1", m_server.Port(), "ops", "secret", ""), -3);
    EXPECT_LT(Tevoric_QueryById(c, "SN-1"), 0);  // not connected

    // Starting and stopping a responder yields a port that nobody listens on any more, so the
    // connection itself fails: -1 instead of the -2 for a bad address or port.
    devsim::CDdnsResponder closed;
    std::string error;
    ASSERT_TRUE(closed.Start(0, error));
    const uint16_t port = closed.Port();
    closed.Stop();
    EXPECT_EQ(Tevoric_Login(c, "127.0.0.1", port, "ops", "secret", ""), -1);
    Tevoric_Close(c);
    // A login that fails in the call reports no event as well.
    EXPECT_EQ(m_events.size(), 0u);
}

TEST_F(TevoricLibraryTest, ServerGoingAwayReportsNoAnswer)
{
    m_server.SetSilent(true, false);
    const int32_t c = Tevoric_Open();
    ASSERT_EQ(Tevoric_Login(c, "127.0.0.1", m_server.Port(), "ops", "secret", ""), 0);
    // The server must have received the login before it stops, so that the request is pending when
    // the connection ends.
    while (m_server.Logins() == 0)
        std::this_thread::yield();
    m_server.Stop();
    ASSERT_TRUE(WaitEvents(1));
    EXPECT_EQ(At(0).event, TEVORIC_EVENT_LOGIN);
    EXPECT_EQ(At(0).status, TEVORIC_LOGIN_NO_ANSWER);
    Tevoric_Close(c);
}

TEST_F(TevoricLibraryTest, NoCallbackAfterCloseOrWithoutStart)
{
    m_server.SetSilent(true, true);
    const int32_t c = Tevoric_Open();
    ASSERT_EQ(Tevoric_Login(c, "127.0.0.1", m_server.Port(), "ops", "secret", ""), 0);
    // Closed before the server stops, since a server going away would otherwise report
    // TEVORIC_LOGIN_NO_ANSWER, as in the test above.
    Tevoric_Close(c);  // joins the receive thread: nothing may arrive afterwards
    m_server.Stop();
    EXPECT_EQ(m_events.size(), 0u);
    Tevoric_Stop();
    EXPECT_LT(Tevoric_Open(), 0);
}

TEST(DdnsResponderConsole, OnlineFlagAndList)
{
    devsim::CDdnsResponder r;
    r.SetDevice("SN-9", {});
    EXPECT_EQ(r.Execute("ddns online SN-9 off"), "ok");
    EXPECT_NE(r.Execute("ddns list").find("SN-9 127.0.0.1:0 offline"), std::string::npos);
    // rfind with position 0 matches only at the start, so this asks whether the answer begins with
    // "error".
    EXPECT_EQ(r.Execute("ddns online SN-0 on").rfind("error", 0), 0u);
    EXPECT_EQ(r.Execute("ddns bogus").rfind("error", 0), 0u);
}

}  // namespace
