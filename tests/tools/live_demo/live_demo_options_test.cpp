// The demo's command line.
#include "tools/live_demo/CLiveDemoOptions.h"

#include <gtest/gtest.h>

namespace {

// Splits the line at spaces and drops empty parts, so an empty line becomes an empty argument list
// and no single argument can contain a space. Callers that do not care about the message get a
// local string instead, so the parser is handed a valid pointer either way.
std::optional<LiveDemoOptions> Parse(const QString& line, QString* error = nullptr)
{
    QString ignored;
    return CLiveDemoOptions::Parse(line.split(QLatin1Char(' '), Qt::SkipEmptyParts), error ? error : &ignored);
}

TEST(LiveDemoOptionsTest, DefaultsShowOneSimulatedDvrInSixteenCells)
{
    auto o = Parse(QString());
    ASSERT_TRUE(o);
    EXPECT_EQ(o->devices, 1);
    EXPECT_EQ(o->channels, 16);
    EXPECT_EQ(o->cells, 16);
    EXPECT_FALSE(o->subStream);
    EXPECT_TRUE(o->external.empty());
    EXPECT_TRUE(o->screenshot.isEmpty());
}

TEST(LiveDemoOptionsTest, ReadsEveryOption)
{
    auto o = Parse(QStringLiteral("--devices 3 --channels 2 --cells 9 --sub --screenshot a.png --after-ms 0 --wait-ms 5000"));
    ASSERT_TRUE(o);
    EXPECT_EQ(o->devices, 3);
    EXPECT_EQ(o->channels, 2);
    EXPECT_EQ(o->cells, 9);
    EXPECT_TRUE(o->subStream);
    EXPECT_EQ(o->screenshot, QStringLiteral("a.png"));
    EXPECT_EQ(o->afterMs, 0);
    EXPECT_EQ(o->waitMs, 5000);
    EXPECT_EQ(o->user, QStringLiteral("admin")) << "devsim's default account";
    EXPECT_EQ(o->password, QStringLiteral("admin"));

    // Only the first colon separates user from password, so a password may hold colons itself.
    auto a = Parse(QStringLiteral("--account op:se:cret"));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->user, QStringLiteral("op"));
    EXPECT_EQ(a->password, QStringLiteral("se:cret"));

    auto e = Parse(QStringLiteral("--devsim 127.0.0.2:37777 --devsim localhost:37778 --devsim 127.8.9.10:1"));
    ASSERT_TRUE(e);
    // Entries keep the order of the command line, and the device count follows them: three
    // --devsim options give devices == 3 although --devices is not used.
    ASSERT_EQ(e->external.size(), 3u);
    EXPECT_EQ(e->devices, 3);
    EXPECT_EQ(e->external[1].host, QStringLiteral("localhost"));
    EXPECT_EQ(e->external[1].address, QStringLiteral("127.0.0.1")) << "what the device list stores";
    EXPECT_EQ(e->external[1].port, 37778);
    EXPECT_EQ(e->external[2].host, QStringLiteral("127.8.9.10"));
    EXPECT_EQ(e->external[2].address, QStringLiteral("127.8.9.10"));

    // As many devices as the largest grid has cells, each on an address of its own.
    auto most = Parse(QStringLiteral("--devices 36"));
    ASSERT_TRUE(most);
    EXPECT_EQ(most->devices, 36);
}

TEST(LiveDemoOptionsTest, RefusesWhatItCannotShowWithALine)
{
    // The numbers sit just past a limit where there is one: 37 cells or devices against 36, port
    // 65536 against 65535. Others are options that lack their value or their partner: --after-ms
    // and --wait-ms are accepted above together with --screenshot but refused here alone, and
    // --devices cannot be combined with --devsim.
    const char* bad[] = {
        "--cells 5",        "--cells 0",           "--cells 37",          "--devices 0",
        "--devices 37",     "--channels 65",       "--channels x",        "--cells",
        "--screenshot",     "--after-ms -1",       "--frobnicate",        "--devsim 127.0.0.1",
        "--devsim :80",     "--devsim 127.0.0.1:0", "--devsim 127.0.0.1:65536",
        "--devices 2 --devsim 127.0.0.1:80", "--after-ms 100", "--wait-ms 100",
        "--account admin", "--account :secret", "--account",
        // Only this machine: the demo never reaches out to the network.
        "--devsim 10.0.0.1:37777", "--devsim 192.168.1.10:37777", "--devsim example.com:80",
        "--devsim 0.0.0.0:37777",  "--devsim 255.255.255.255:37777", "--devsim [::1]:37777",
        "--devsim 127.0.0.1.evil:80",
        // The device list keeps one device per address.
        "--devsim 127.0.0.1:37777 --devsim 127.0.0.1:37778", "--devsim 127.0.0.1:37777 --devsim localhost:37778",
    };
    for (const char* line : bad) {
        QString error;
        EXPECT_FALSE(Parse(QString::fromLatin1(line), &error)) << line;
        // A refusal must also explain itself, so returning nothing without a message fails too.
        EXPECT_FALSE(error.isEmpty()) << line;
    }
}

}  // namespace
