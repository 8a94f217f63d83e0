// Devices registered by serial number log in through the DDNS client and devsim's responder.
#include "LoginFixture.h"
#include "engine/ddns/CDdnsClient.h"
#include "tools/devsim/ddns/CDdnsResponder.h"

#include <cstring>

namespace {

// Logs in devices that are known only by serial number, so the address, port and account come from
// the DDNS answer and not from the stored record. SetUp starts a local responder, points the
// CDdnsClient singleton at it and places a fake device exactly where the answer leads. A login
// then runs the lookup, writes the answer into the record and calls the adapter with it. The last
// test swaps the client's library for a stub that answers at once.
class LoginDdnsTest : public LoginFixture {
protected:
    void SetUp() override
    {
        LoginFixture::SetUp();
        std::string error;
        ASSERT_TRUE(m_ddns.Start(0, error)) << error;
        m_ddns.SetAccount("ops", "secret");
        devsim::CDdnsResponder::Device d;
        d.port = 9100;
        d.userName = "viewer";
        d.password = "dev-pw";
        m_ddns.SetDevice("SN-77", d);
        CDdnsClient::Settings s;
        s.serverAddress = "127.0.0.1";
        // The responder was started on port 0, which lets the system pick a free one, so the real
        // number can be read only after Start.
        s.serverPort = m_ddns.Port();
        s.loginName = "ops";
        s.loginPassword = "secret";
        CDdnsClient::Instance().SetSettings(s);
        FakeDeviceSdk::Device model = Model(9100);
        model.address = "127.0.0.1";
        model.user = "viewer";
        model.password = "dev-pw";
        m_sdk.AddDevice(model);
    }
    void TearDown() override
    {
        LoginFixture::TearDown();
        // The client is a singleton that outlives the test, so the settings and the stub library
        // must not carry over into the next one.
        CDdnsClient::Instance().SetSettings({});
        CDdnsClient::Instance().SetLibrary(nullptr);
    }
    devsim::CDdnsResponder m_ddns;
};

TEST_F(LoginDdnsTest, SerialDeviceTakesAddressPortAndAccountFromTheServer)
{
    // The record starts with port 1, where no fake device listens, so a successful login shows
    // that the answer's port was used.
    const int id = AddDevice("by serial", 1, DEVICE_LOGIN_DDNS, "SN-77");
    StartEngine();
    auto reply = Request(CMD_LOGIN_DEVICE, id);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->reply.result, 0);
    EXPECT_EQ(m_sdk.LoginAttempts().back(), "127.0.0.1:9100");
    const auto d = m_store->GetDevice(id);
    EXPECT_STREQ(d->Adress, "127.0.0.1");
    EXPECT_EQ(d->Port, 9100);
    EXPECT_STREQ(d->UserName, "viewer");
    EXPECT_STREQ(d->PassWord, "dev-pw");

    // Already logged in: the lookup still runs first, the adapter is not called.
    const int lookups = m_ddns.Queries();
    EXPECT_EQ(Request(CMD_LOGIN_DEVICE, id)->reply.result, 1);
    EXPECT_EQ(m_ddns.Queries(), lookups + 1);
    EXPECT_EQ(m_sdk.LoginAttempts().size(), 1u);
}

TEST_F(LoginDdnsTest, UnknownOrOfflineSerialsFailWithoutReachingTheAdapter)
{
    // The responder was never given SN-00, while it knows SN-77 but reports it offline. Both
    // lookups end in -1 before any login attempt.
    const int unknown = AddDevice("unknown", 1, DEVICE_LOGIN_DDNS, "SN-00");
    const int offline = AddDevice("offline", 2, DEVICE_LOGIN_DDNS, "SN-77");
    ASSERT_TRUE(m_ddns.SetOnline("SN-77", false));
    StartEngine();
    EXPECT_EQ(Request(CMD_LOGIN_DEVICE, unknown)->reply.result, -1);
    EXPECT_EQ(Request(CMD_LOGIN_DEVICE, offline)->reply.result, -1);
    EXPECT_TRUE(m_sdk.LoginAttempts().empty());
    CDdnsClient::Instance().SetSettings({});  // no server at all
    EXPECT_EQ(Request(CMD_LOGIN_DEVICE, unknown)->reply.result, -1);
}

// A library whose answer fills every text field to the brim, without terminators.
namespace unterminated {
Tevoric_EventCallback callback;
void* user;
bool Start(Tevoric_EventCallback fn, void* u)
{
    callback = fn;
    user = u;
    return true;
}
int32_t Open() { return 1; }
int32_t Login(int32_t c, const char*, int32_t, const char*, const char*, const char*)
{
    // The callback runs inside the call, before Login returns, so the client has to cope with an
    // answer that is already there when it starts waiting.
    callback(c, TEVORIC_EVENT_LOGIN, TEVORIC_LOGIN_OK, 0, nullptr, user);
    return 0;
}
int32_t Query(int32_t c, const char*)
{
    DDNS_QUERY_RESULT r;
    std::memset(&r, 'A', sizeof r);
    // The fill also overwrote the numeric fields, so port and online get usable values afterwards.
    r.port = 9100;
    r.online = 1;
    // r lives on this stack frame, so the client must copy what it needs before the callback
    // returns.
    callback(c, TEVORIC_EVENT_QUERY, TEVORIC_QUERY_FOUND, 0, &r, user);
    return 0;
}
void Nothing(int32_t) {}
void Stop() {}
const CDdnsClient::Library kLibrary{&Start, &Open, &Login, &Query, &Nothing, &Nothing, &Stop};
}  // namespace unterminated

TEST_F(LoginDdnsTest, AnswerTextsWithoutTerminatorAreBounded)
{
    CDdnsClient::Instance().SetLibrary(&unterminated::kLibrary);
    const int id = AddDevice("by serial", 1, DEVICE_LOGIN_DDNS, "SN-77");
    StartEngine();
    // The code is -2 and not -1: the lookup succeeded and the adapter was asked for an address
    // made of 68 letters.
    EXPECT_EQ(Request(CMD_LOGIN_DEVICE, id)->reply.result, -2);  // no device at that address
    const auto d = m_store->GetDevice(id);
    EXPECT_EQ(std::string(d->Adress), std::string(68, 'A'));
    EXPECT_EQ(std::string(d->UserName), std::string(63, 'A'));
    EXPECT_EQ(std::string(d->PassWord), std::string(63, 'A'));
    EXPECT_EQ(d->Port, 9100);
}

}  // namespace
