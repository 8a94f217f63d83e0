/*
 * Checks the building blocks of the line protocol one by one, without a server. Fields are escaped
 * so that spaces and line ends can separate them, then split and decoded again. The account proof
 * ties a password to a nonce used once, and the address check keeps connections on this machine.
 * The last test reads through a real socket pair, since the line limit matters where bytes arrive
 * without an end.
 */
#include "platform/tevoric/wire/TevoricWire.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

namespace {

TEST(TevoricWire, EncodeKeepsFieldsFreeOfSeparators)
{
    // The explicit length 2 keeps the null byte, which a plain literal would end at.
    const std::string texts[] = {"", "plain", "two words", "line\nbreak", "100%", "ünï", std::string("\0x", 2)};
    for (const auto& t : texts) {
        const std::string e = tevoric::Encode(t);
        EXPECT_EQ(e.find_first_of(" \n\r"), std::string::npos) << e;
        auto back = tevoric::Decode(e);
        ASSERT_TRUE(back) << e;
        EXPECT_EQ(*back, t);
    }
}

TEST(TevoricWire, DecodeRefusesBrokenEscapes)
{
    for (const char* bad : {"%", "%4", "%zz", "ab%g1", "x%"})
        EXPECT_FALSE(tevoric::Decode(bad)) << bad;
}

TEST(TevoricWire, SplitFieldsKeepsEmptyFields)
{
    // Two spaces in a row enclose an empty field, so the parts are QUERY, 0, an empty one and x.
    auto f = tevoric::SplitFields("QUERY 0  x");
    ASSERT_EQ(f.size(), 4u);
    EXPECT_EQ(f[0], "QUERY");
    EXPECT_EQ(f[2], "");
}

TEST(TevoricWire, ProofDependsOnPasswordAndNonce)
{
    const std::string n1 = tevoric::MakeNonce();
    const std::string n2 = tevoric::MakeNonce();
    ASSERT_EQ(n1.size(), 32u);
    EXPECT_NE(n1, n2);
    const std::string p = tevoric::AccountProof("secret", n1);
    EXPECT_EQ(p.size(), 64u);
    EXPECT_TRUE(tevoric::SameProof(p, tevoric::AccountProof("secret", n1)));
    EXPECT_FALSE(tevoric::SameProof(p, tevoric::AccountProof("secret", n2)));
    EXPECT_FALSE(tevoric::SameProof(p, tevoric::AccountProof("Secret", n1)));
    EXPECT_EQ(p.find("secret"), std::string::npos);
}

TEST(TevoricWire, OnlyLoopbackAddressesCount)
{
    EXPECT_TRUE(tevoric::IsLoopbackAddress("127.0.0.1"));
    EXPECT_TRUE(tevoric::IsLoopbackAddress("127.200.3.4"));
    for (const char* other : {"10.0.0.1", "192.168.1.1", "0.0.0.0", "255.255.255.255", "localhost", "", "127.0.0"})
        EXPECT_FALSE(tevoric::IsLoopbackAddress(other)) << other;
    EXPECT_FALSE(tevoric::IsLoopbackAddress(nullptr));
}

TEST(TevoricWire, LineReaderBoundsLinesWithoutTerminator)
{
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    ASSERT_TRUE(tevoric::WriteLine(fds[0], "first"));
    // Longer than kMaxLine and without a line end, so the reader has to give up by length. It is
    // sent raw because WriteLine refuses such a line.
    const std::string endless(tevoric::kMaxLine + 10, 'x');
    ASSERT_EQ(::send(fds[0], endless.data(), endless.size(), 0), static_cast<ssize_t>(endless.size()));
    tevoric::CLineReader reader(fds[1]);
    std::string line;
    ASSERT_TRUE(reader.ReadLine(line));
    EXPECT_EQ(line, "first");
    EXPECT_FALSE(reader.ReadLine(line));  // cut off, never buffered without end
    EXPECT_FALSE(tevoric::WriteLine(fds[0], endless));
    ::close(fds[0]);
    ::close(fds[1]);
}

}  // namespace
