// Devices on addresses of their own: every family serves, is logged in to by its client library
// and is announced by discovery on the device's address, not on 127.0.0.1.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/dads/Dads.h"
#include "platform/dads/DadsAnswer.h"
#include "platform/dravonet/dravonet.h"
#include "platform/dravonet/wire/DravonetProtocol.h"
#include "platform/korvanet/korvanet.h"
#include "platform/murksdk/MurkSdk.h"
#include "tools/devsim/core/CDeviceSimulator.h"
#include "tools/devsim/core/CPlaceholderMediaSource.h"
#include "tools/devsim/korvanet/CKorvanetFrontEnd.h"
#include "tests/support/DiscoveryProbe.h"

namespace {

// Both devices get this as the admin password, and the refused login passes "wrong", so the two
// texts must differ.
constexpr const char* kPassword = "own-address";

using discoveryprobe::Endpoint;

// One family: how its client logs in (true when it got in, logged out again) and what its
// discovery answer says about where the device is.
struct Family {
    // Also used as the family in the DeviceSpec and in the expected text of the "list" command, so
    // it must be spelled as the simulator spells it.
    const char* name;
    // Each call starts the client library, logs in and out and stops the library again, so no call
    // leans on an earlier one. A failed logout counts as a failure too.
    std::function<bool(const char* address, uint16_t port, const char* password)> login;
    std::string probe;
    // Turns one raw answer into an address and port. An answer that does not parse gives an
    // untouched Endpoint, which then fails the comparison with the expected addresses.
    std::function<Endpoint(const std::vector<uint8_t>& answer)> where;
};

// The table that the first test walks. The three client libraries differ in how they report
// success, and each login function reduces that to one bool.
std::vector<Family> Families()
{
    return {
        {"korvanet",
         [](const char* address, uint16_t port, const char* password) {
             if (Korvanet_Start(nullptr, nullptr) <= 0)
                 return false;
             uint8_t info[396] = {};
             int32_t error = 0;
             const int32_t login = Korvanet_Login(address, port, "admin", password, info, 0, &error);
             // Zero means no login here, and && keeps Logout from being called with it. The result
             // is held in a variable so that Korvanet_Stop runs on both outcomes.
             const bool in = login != 0 && Korvanet_Logout(login) != 0;
             Korvanet_Stop();
             return in;
         },
         devsim::CKorvanetFrontEnd::kDiscoveryProbe,
         discoveryprobe::KorvanetEndpoint},
        {"dravonet",
         [](const char* address, uint16_t port, const char* password) {
             if (Dravonet_Init(nullptr, nullptr) == 0)
                 return false;
             uint8_t facts[53] = {};
             int32_t error = 0;
             const int32_t login = Dravonet_Login(address, port, "admin", password, facts, &error);
             const bool in = login != 0 && Dravonet_Logout(login) != 0;
             Dravonet_Cleanup();
             return in;
         },
         dravonet::wire::kDiscoveryProbe,
         [](const std::vector<uint8_t>& answer) {
             Endpoint e;
             dravonet::wire::SearchEntry entry{};
             // The answer must be exactly one SearchEntry long: the memcpy below reads that many
             // bytes, and a shorter answer would be read past its end.
             if (answer.size() != sizeof entry)
                 return e;
             std::memcpy(&entry, answer.data(), sizeof entry);
             // strnlen stops at the field's size, so an address that fills the field without a
             // terminating zero is still read within bounds.
             e.address.assign(entry.address, strnlen(entry.address, sizeof entry.address));
             e.port = entry.port;
             return e;
         }},
        {"rtsp",
         [](const char* address, uint16_t port, const char* password) {
             if (Murk_Init() == 0)
                 return false;
             MURK_DEVICE_INFO info{};
             const int32_t login = Murk_Login(address, port, "admin", password, &info);
             // Unlike the two families above, 0 is a valid login here and only negative values are
             // failures.
             const bool in = login >= 0 && Murk_Logout(login) != 0;
             Murk_Cleanup();
             return in;
         },
         kDadsProbe,
         [](const std::vector<uint8_t>& answer) {
             Endpoint e;
             DadsAnswer parsed;
             if (ParseDadsAnswer(std::string(answer.begin(), answer.end()), parsed)) {
                 e.address = parsed.ip;
                 e.port = parsed.port;
             }
             return e;
         }},
    };
}

// Per family: add two devices that share a port on different addresses, log in to both, try a
// wrong password and a wrong address, then compare the listing and the discovery answers with what
// was set up.
TEST(DeviceAddress, EachFamilyServesLogsInAndAnnouncesOnTheDevicesOwnAddress)
{
    for (const Family& family : Families()) {
        SCOPED_TRACE(family.name);
        // A new simulator for each family lets the device names be used again and keeps the
        // earlier family's devices out of this one's discovery answers.
        devsim::CDeviceSimulator simulator{std::make_shared<devsim::CPlaceholderMediaSource>()};
        devsim::DeviceSpec spec;
        spec.name = "own";
        spec.family = family.name;
        // The std::string makes this a comparison of text; two const char* would compare pointers.
        // Only "rtsp" becomes an Ipc, the other two a Dvr.
        spec.kind = family.name == std::string("rtsp") ? devsim::DeviceKind::Ipc : devsim::DeviceKind::Dvr;
        spec.host = "127.0.0.2";
        spec.accounts = {{"admin", kPassword}};
        std::string error;
        ASSERT_TRUE(simulator.AddDevice(spec, error)) << error;
        // The spec set no port, so the simulator is asked which one the device got. The neighbour,
        // the logins and the discovery check all build on this value.
        const uint16_t port = simulator.Port("own");
        ASSERT_NE(port, 0);
        EXPECT_EQ(simulator.Host("own"), "127.0.0.2");

        // A second device on another address may use the very same port.
        devsim::DeviceSpec neighbour = spec;
        neighbour.name = "neighbour";
        neighbour.host = "127.0.0.3";
        neighbour.port = port;
        ASSERT_TRUE(simulator.AddDevice(neighbour, error)) << error;
        EXPECT_EQ(simulator.Port("neighbour"), port);

        EXPECT_TRUE(family.login("127.0.0.2", port, kPassword));
        EXPECT_TRUE(family.login("127.0.0.3", port, kPassword));
        EXPECT_FALSE(family.login("127.0.0.2", port, "wrong")) << "the account is still checked";
        EXPECT_FALSE(family.login("127.0.0.1", port, kPassword)) << "the device serves its own address only";

        EXPECT_NE(simulator.Execute("list").find(std::string(" own:") + family.name + ":127.0.0.2:" +
                                                 std::to_string(port)),
                  std::string::npos)
            << simulator.Execute("list");

        // Discovery starts after both devices were added, and the port it listens on is read back
        // through DiscoveryPort().
        ASSERT_TRUE(simulator.StartDiscovery(0, error)) << error;
        std::vector<Endpoint> found;
        for (const auto& answer : discoveryprobe::Probe(simulator.DiscoveryPort(), family.probe, 2, 20000))
            found.push_back(family.where(answer));
        ASSERT_EQ(found.size(), 2u);
        std::vector<std::string> addresses;
        for (const Endpoint& e : found) {
            addresses.push_back(e.address);
            EXPECT_EQ(e.port, port);
        }
        // The answers may arrive in either order, so the addresses are sorted before they are
        // compared. The ports need no order, as both devices share one.
        std::sort(addresses.begin(), addresses.end());
        EXPECT_EQ(addresses, (std::vector<std::string>{"127.0.0.2", "127.0.0.3"}));
    }
}

TEST(DeviceAddress, AddressesOutsideTheLoopbackRangeAreRefused)
{
    devsim::CDeviceSimulator simulator{std::make_shared<devsim::CPlaceholderMediaSource>()};
    for (const char* host : {"10.0.0.1", "0.0.0.0", "127.0.0.0", "127.255.255.255", "localhost", "127.1", ""}) {
        devsim::DeviceSpec spec;
        spec.host = host;
        std::string error;
        EXPECT_FALSE(simulator.AddDevice(spec, error)) << host;
        // The error must name the allowed range, so a refusal on other grounds, such as the name
        // this spec leaves unset, does not pass for a refused host.
        EXPECT_NE(error.find("127.0.0.0/8"), std::string::npos) << host << ": " << error;
    }
    // A refused device must leave nothing behind in the simulator.
    EXPECT_TRUE(simulator.DeviceNames().empty());
}

}  // namespace
