/*
 * Exercises the log of alarms and operator actions: range queries, quoted and cut texts, operator
 * names, retention purges and writes from several threads. The fixture puts a manual clock in
 * place, opens a database in a scratch folder and creates the tables of one operator; its helpers
 * then add rows and read them back through caller-owned buffers. Opening also starts a purge
 * thread that sleeps on the clock, so tests that move time first wait until it is asleep.
 * lastResult keeps the raw return of the latest query, which separates an empty answer (0) from a
 * refused one (-1).
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "core/db/CLogDatabase.h"
#include "core/thread/CThreadEnd.h"
#include "core/util/CClock.h"
#include "formats_test_util.h"
#include "tests/support/TestWait.h"

namespace {

// 2001-09-09 01:46:40 UTC: far before every row the tests write, so a purge keeps them.
constexpr int64_t kClockStartMs = INT64_C(1000000000000);
// In seconds, like the row times; the manual clock advances in milliseconds, hence the factor 1000
// further down.
constexpr int64_t kDay = 86400;
// 2024-03-01 00:00:00 UTC
constexpr int64_t kT0 = 1709251200;

class LogDatabaseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        db.SetFileName(dir.Dir() + "/ProcessInfo.db");
        db.SetUserName("night shift");
        ASSERT_TRUE(db.Open());
        db.CreateTables();
    }

    // The assertion ends just this helper when an insert fails; the calling test runs on and is
    // reported as failed.
    void Alarm(int dev, int channel, int kind, int64_t time)
    {
        ALARM_INFO a{};
        a.deviceId = dev;
        a.channel = static_cast<uint8_t>(channel);
        a.kind = static_cast<uint8_t>(kind);
        a.time = time;
        ASSERT_TRUE(db.AddAlarm(a));
    }

    // The time of an operation sits in a separate ALARM_INFO that the entry points to, so info has
    // to outlive the AddOperation call.
    void Operation(const char* text, int64_t time)
    {
        ALARM_INFO info{};
        info.time = time;
        OPERATE_LOG_INFO entry;
        entry.info = &info;
        std::strncpy(entry.text, text, sizeof entry.text - 1);
        ASSERT_TRUE(db.AddOperation(entry));
    }

    // The buffer has at least one element even for limit 0, so out stays non-null and that case
    // tests the limit, not a missing buffer. A negative result becomes an empty vector here and
    // can be seen in lastResult alone. An empty user reads the rows of the fixture's own operator.
    std::vector<ALARM_INFO> Alarms(int dev, int channel, int kind, int64_t begin, int64_t end, int limit = 100,
                                   const QString& user = QString())
    {
        std::vector<ALARM_INFO> out(static_cast<size_t>(std::max(limit, 1)));
        ALARM_LOG_QUERY q;
        q.userName = user;
        q.deviceId = dev;
        q.channel = channel;
        q.kind = kind;
        q.begin = begin;
        q.end = end;
        q.limit = limit;
        q.out = out.data();
        const int n = db.QueryAlarms(q);
        out.resize(n < 0 ? 0 : static_cast<size_t>(n));
        lastResult = n;
        return out;
    }

    std::vector<std::string> Operations(int64_t begin, int64_t end, std::vector<int64_t>* times = nullptr)
    {
        std::vector<ALARM_INFO> infos(50);
        std::vector<OPERATE_LOG_INFO> entries(50);
        // The query writes each time through the info pointer, so every entry needs its own target
        // before the call.
        for (size_t i = 0; i < entries.size(); ++i)
            entries[i].info = &infos[i];
        OPERATE_LOG_QUERY q;
        q.begin = begin;
        q.end = end;
        q.out = entries.data();
        q.limit = 50;
        const int n = db.QueryOperations(q);
        lastResult = n;
        std::vector<std::string> texts;
        for (int i = 0; i < n; ++i) {
            texts.emplace_back(entries[static_cast<size_t>(i)].text);
            if (times != nullptr)
                times->push_back(infos[static_cast<size_t>(i)].time);
        }
        return texts;
    }

    // Declaration order matters: members are destroyed in reverse, so the database goes first,
    // while its folder and the clock its purge thread sleeps on still exist.
    CManualClock clock{kClockStartMs};
    CClockOverride clockOverride{clock};
    ScratchDir dir;
    CLogDatabase db;
    int lastResult = 0;
};

std::vector<int> Devices(const std::vector<ALARM_INFO>& rows)
{
    std::vector<int> ids;
    for (const ALARM_INFO& a : rows)
        ids.push_back(a.deviceId);
    return ids;
}

} // namespace

TEST_F(LogDatabaseTest, AlarmQueriesCoverBeginButNotEnd)
{
    Alarm(1, 0, 1, kT0);             // at begin: in
    Alarm(2, 3, 1, kT0 + 100);
    Alarm(1, 4, 1, kT0 + 200);
    Alarm(1, 0, 3, kT0 + 300);       // other kind
    Alarm(3, 0, 1, kT0 + kDay);      // at end: out
    Alarm(4, 0, 1, kT0 - 1);         // before begin: out

    // Of the six rows, the kind filter drops one and the range [kT0, kT0 + 86400) drops two, which
    // leaves devices 1, 2, 1.
    const auto rows = Alarms(0, -1, 1, kT0, kT0 + kDay);
    EXPECT_EQ(Devices(rows), (std::vector<int>{1, 2, 1}));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].time, kT0);
    EXPECT_EQ(rows[1].channel, 3);
    EXPECT_EQ(rows[1].kind, 1);

    struct Case
    {
        int dev;
        int channel;
        int kind;
        int limit;
        std::vector<int> devices;
        int result;
    };
    const Case cases[] = {
        {0, 4, 1, 100, {1, 2, 1}, 3},  // device 0: every device, the channel ignored
        {1, -1, 1, 100, {1, 1}, 2},    // one device, any channel
        {1, 4, 1, 100, {1}, 1},        // one device and channel
        {1, 0, 3, 100, {1}, 1},        // the kind filters
        {0, -1, 1, 2, {1, 2}, 2},      // the limit, lowest id first
        {0, -1, 1, 0, {}, 0},          // no room: no rows
        {-1, -1, 1, 100, {}, -1},      // negative device: no search
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Devices(Alarms(c.dev, c.channel, c.kind, kT0, kT0 + kDay, c.limit)), c.devices)
            << c.dev << "/" << c.channel << "/" << c.kind << "/" << c.limit;
        EXPECT_EQ(lastResult, c.result);
    }

    // There is room for five rows by limit but no buffer was given, which is an error and not an
    // empty answer.
    ALARM_LOG_QUERY noOutput;
    noOutput.limit = 5;
    EXPECT_EQ(db.QueryAlarms(noOutput), -1);
}

TEST_F(LogDatabaseTest, OperationTextsWithQuotesAreStoredUnchanged)
{
    const char* texts[] = {
        "Tip.Login System",
        "Device 'Gate' renamed to \"Gate \"\"A\"\"\"",
        "x'); DROP TABLE \"night shiftalarm\"; --",
        "Zoë's camera \xE2\x80\x94 back online",
    };
    // One second between the texts ties each to its index, so text and time can be compared
    // pairwise below.
    for (size_t i = 0; i < std::size(texts); ++i)
        Operation(texts[i], kT0 + static_cast<int64_t>(i));
    std::vector<int64_t> times;
    const auto back = Operations(kT0, kT0 + 10, &times);
    ASSERT_EQ(back.size(), std::size(texts));
    for (size_t i = 0; i < std::size(texts); ++i) {
        EXPECT_EQ(back[i], texts[i]);
        EXPECT_EQ(times[i], kT0 + static_cast<int64_t>(i));
    }
    Alarm(1, 0, 0, kT0); // the alarm table survived the text above
    EXPECT_EQ(Alarms(0, -1, 0, kT0, kT0 + 1).size(), 1u);
    EXPECT_EQ(Operations(kT0 + 1, kT0 + 2).size(), 1u);
}

TEST_F(LogDatabaseTest, LongTextsAreCutBetweenCharacters)
{
    std::string text(254, 'a');
    text += "\xC3\xA9\xC3\xA9"; // 258 bytes; byte 255 would split the first é
    ALARM_INFO info{};
    info.time = kT0;
    OPERATE_LOG_INFO entry;
    entry.info = &info;
    // The 255 bytes are 254 letters plus 0xC3, the first half of é. The entry thus already ends
    // inside a character, and the row read back must have lost that lone byte.
    std::memcpy(entry.text, text.data(), 255);
    entry.text[255] = '\0';
    ASSERT_TRUE(db.AddOperation(entry));
    const auto back = Operations(kT0, kT0 + 1);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0], std::string(254, 'a'));
}

TEST_F(LogDatabaseTest, OperatorNamesThatFailTheLoginRuleNeverReachSql)
{
    for (const char* name : {"o'neil", "a\"b", "../x", "tab\t"}) {
        // Each name is tried on two paths: here through SetUserName on a second object over the
        // same file, below through userName in a query on the fixture's valid database. Opening
        // still succeeds; the insert and the query are what fail.
        CLogDatabase other;
        other.SetFileName(dir.Dir() + "/ProcessInfo.db");
        other.SetUserName(QString::fromUtf8(name));
        ASSERT_TRUE(other.Open());
        other.CreateTables();
        ALARM_INFO a{};
        a.time = kT0;
        EXPECT_FALSE(other.AddAlarm(a)) << name;
        EXPECT_EQ(Alarms(0, -1, 0, kT0, kT0 + 1, 10, QString::fromUtf8(name)).size(), 0u);
        EXPECT_EQ(lastResult, -1) << name;
    }
    // Another operator's log is reached by name; letter case does not matter.
    Alarm(5, 0, 2, kT0);
    EXPECT_EQ(Alarms(0, -1, 2, kT0, kT0 + 1, 10, "Night Shift").size(), 1u);
    EXPECT_EQ(Alarms(0, -1, 2, kT0, kT0 + 1, 10, "nobody").size(), 0u);
    EXPECT_EQ(lastResult, -1); // no such table
}

TEST_F(LogDatabaseTest, DeviceDeleteAndDroppedTables)
{
    Alarm(1, 0, 1, kT0);
    Alarm(2, 0, 1, kT0);
    Alarm(1, 1, 1, kT0 + 1);
    EXPECT_TRUE(db.DelAlarmsOfDevice(1));
    EXPECT_EQ(Devices(Alarms(0, -1, 1, kT0, kT0 + 10)), (std::vector<int>{2}));

    db.CreateTables(); // again: the existing tables and rows are kept
    EXPECT_EQ(Alarms(0, -1, 1, kT0, kT0 + 10).size(), 1u);

    db.DropUserTables("NIGHT SHIFT");
    // The rows are ignored; the call is made for lastResult, which is -1 once the table is gone.
    Alarms(0, -1, 1, kT0, kT0 + 10);
    EXPECT_EQ(lastResult, -1);
    ALARM_INFO a{};
    EXPECT_FALSE(db.AddAlarm(a));
}

TEST_F(LogDatabaseTest, PurgeCutOffFollowsRetention)
{
    // The first number is the days for alarms, the second for operations. A row goes when its time
    // is at or before now minus days * 86400: alarms at now - 3 days go and one second later stay,
    // operations likewise at now - 1 day.
    db.SetRetentionProvider([] { return CLogDatabase::Retention{3, 1}; });
    const int64_t now = kT0 + 100 * kDay;
    Alarm(1, 0, 1, now - 4 * kDay);
    Alarm(2, 0, 1, now - 3 * kDay);      // exactly at the cut-off: removed
    Alarm(3, 0, 1, now - 3 * kDay + 1);
    Alarm(4, 0, 1, now - 2 * kDay);
    Operation("old", now - kDay);
    Operation("new", now - kDay + 1);
    db.PurgeAt(now);
    EXPECT_EQ(Devices(Alarms(0, -1, 1, 0, now + 1)), (std::vector<int>{3, 4}));
    EXPECT_EQ(Operations(0, now + 1), (std::vector<std::string>{"new"}));

    // Retention of 0 or less reads as 10 days rather than emptying the log.
    db.SetRetentionProvider([] { return CLogDatabase::Retention{0, -5}; });
    // The remaining rows are under 3 days old, so a 10-day limit keeps them, while a literal 0
    // would put the cut-off at now and remove them all.
    db.PurgeAt(now);
    EXPECT_EQ(Devices(Alarms(0, -1, 1, 0, now + 1)), (std::vector<int>{3, 4}));
    EXPECT_EQ(Operations(0, now + 1).size(), 1u);
}

TEST_F(LogDatabaseTest, PurgeThreadRunsAtStartAndThenDaily)
{
    ASSERT_TRUE(testwait::PollUntil([&] { return db.PurgeCount() == 1; }));
    // The first purge is over and the thread is asleep before rows are added, so the second purge
    // alone can remove them.
    ASSERT_TRUE(clock.WaitForSleepers(1));
    const int64_t start = clock.UtcSeconds();
    Alarm(1, 0, 1, start - 20 * kDay); // older than the 10 days of the default retention
    Alarm(2, 0, 1, start - 5 * kDay);

    clock.Advance(kDay * 1000 + 1000); // 86401 s after the first purge
    ASSERT_TRUE(testwait::PollUntil([&] { return db.PurgeCount() == 2; }));
    EXPECT_EQ(Devices(Alarms(0, -1, 1, 0, start + kDay)), (std::vector<int>{2}));

    db.Close();
    EXPECT_FALSE(db.IsOpen());
    EXPECT_EQ(Alarms(0, -1, 1, 0, start + kDay).size(), 0u);
    EXPECT_EQ(lastResult, -1);
}

TEST(LogDatabase, PurgeIsDueOnlyAfterMoreThanADay)
{
    // The decision itself, at the edges, with the thread stepping the clock.
    CManualClock clock(kClockStartMs);
    CClockOverride over(clock);
    ScratchDir dir;
    CLogDatabase db;
    db.SetFileName(dir.Dir() + "/p.db");
    db.SetUserName("u");
    ASSERT_TRUE(db.Open());
    ASSERT_TRUE(testwait::PollUntil([&] { return db.PurgeCount() == 1; }));
    // Small steps let the thread weigh the elapsed time again and again up to exactly one day,
    // where a purge is not yet due.
    for (int step = 0; step < 8640; ++step) { // 86400 s in 10 s steps
        ASSERT_TRUE(clock.WaitForSleepers(1));
        clock.Advance(10000);
    }
    // Without this wait the count could still be 1 merely because the thread had not yet reacted
    // to the last step. One more second makes 86401 and the purge due.
    ASSERT_TRUE(clock.WaitForSleepers(1));
    EXPECT_EQ(db.PurgeCount(), 1);
    clock.Advance(1000);
    EXPECT_TRUE(testwait::PollUntil([&] { return db.PurgeCount() == 2; }));
}

TEST_F(LogDatabaseTest, EveryThreadUsesItsOwnConnection)
{
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop changes it. EXPECT rather than ASSERT lets a
        // thread with a failed insert still reach CThreadEnd::Run.
        writers.emplace_back([this, t] {
            for (int i = 0; i < 25; ++i) {
                ALARM_INFO a{};
                a.deviceId = t + 1;
                a.kind = 1;
                a.time = kT0 + i;
                EXPECT_TRUE(db.AddAlarm(a));
            }
            CThreadEnd::Run();  // a plain thread gives its connection back itself
        });
    }
    for (std::thread& w : writers)
        w.join();
    // Four threads with 25 rows each give 100; the limit of 1000 leaves room for surplus rows to
    // show up.
    EXPECT_EQ(Alarms(0, -1, 1, kT0, kT0 + kDay, 1000).size(), 100u);
}

TEST(LogDatabase, TimeTextRoundTrip)
{
    for (int64_t t : {kT0, kT0 + 12345, INT64_C(0), INT64_C(2000000000)}) {
        const QString text = CLogDatabase::TimeText(t);
        EXPECT_EQ(text.size(), 19) << text.toStdString();
        EXPECT_EQ(CLogDatabase::TextTime(text), t);
    }
    EXPECT_LT(CLogDatabase::TimeText(kT0), CLogDatabase::TimeText(kT0 + 1));
    // Unreadable text gives 0, which is also the valid time 0 tested above, so callers cannot tell
    // the two apart by the result.
    EXPECT_EQ(CLogDatabase::TextTime("not a time"), 0);
}

TEST(LogDatabase, OpenFailureIsReported)
{
    CManualClock clock(kClockStartMs);
    CClockOverride over(clock);
    CLogDatabase db;
    db.SetFileName("/nonexistent-dir/sub/ProcessInfo.db");
    db.SetUserName("u");
    EXPECT_FALSE(db.Open());
    // Creating tables after a failed open must be harmless, and the insert then reports false.
    db.CreateTables();
    ALARM_INFO a{};
    EXPECT_FALSE(db.AddAlarm(a));
}
