/*
 * Follows log records from the manager, or from Qt's message functions, through the handlers to
 * their output. The tests watch them at two points: a handler that keeps records in memory, and
 * the files that CFileLogHandler writes, read back as bytes. The fixture moves the working
 * directory into a temporary folder and replaces the process clock by a manual one. Timestamps,
 * file names and rotation therefore depend only on the start value and on the test's own Advance
 * calls.
 */
#include "core/log/CFileLogHandler.h"
#include "core/log/CLogManager.h"
#include "core/log/LogMessageRouting.h"
#include "core/util/CClock.h"

#include <QDir>
#include <QLoggingCategory>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Keeps a copy of each record at or above its level, so tests can compare fields instead of file
// text.
class MemoryHandler : public CLogHandler {
public:
    explicit MemoryHandler(int level) : CLogHandler(level, false) {}
    bool Publish(LOG_RECORD& record) override
    {
        // A record below the level is dropped but reported as success, as CFileLogHandler does
        // too.
        if (record.level < Level())
            return true;
        records.push_back(record);
        return true;
    }
    std::vector<LOG_RECORD> records;
};

// A file that cannot be opened reads as empty, the same as a file without content.
QByteArray ReadAll(const std::string& path)
{
    QFile f(QString::fromStdString(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class LoggerTest : public ::testing::Test {
protected:
    // The manager's own handler writes under ./log: keep that inside the temporary folder.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        previousDir = QDir::currentPath();
        QDir::setCurrent(dir.path());
    }
    // Leaves the temporary folder before the member `dir` is destroyed and removes it.
    void TearDown() override { QDir::setCurrent(previousDir); }
    std::string Base() const { return (dir.path() + QStringLiteral("/log/Test")).toStdString(); }

    QTemporaryDir dir;
    QString previousDir;
    // In milliseconds: records stamped by the manager show 1700000000 seconds. `scope` refers to
    // this clock, so it is declared after it and destroyed before it.
    CManualClock clock{1700000000000};
    CClockOverride scope{clock};
};

TEST_F(LoggerTest, DetailedRecordLayoutAndLevels)
{
    std::string fileName;
    {
        // The last argument selects the labelled layout; with false, as in the rotation test, a
        // line holds just the message. The inner block ends the handler before the file is read.
        CFileLogHandler handler(LOG_CONFIG, Base(), 1 << 20, false, true);
        ASSERT_TRUE(handler.IsOpen());
        fileName = handler.CurrentFileName();
        LOG_RECORD low;
        low.level = LOG_FINE;
        low.message = "hidden";
        EXPECT_TRUE(handler.Publish(low));
        LOG_RECORD rec;
        rec.level = LOG_CONFIG;
        rec.loggerName = "MulitCLog";
        rec.message = "disk %s %n checked";  // outside text stays as it is
        rec.sourceFile = "a.cpp";
        rec.sourceLine = 12;
        rec.seconds = 1700000000;
        rec.milliseconds = 7;
        EXPECT_TRUE(handler.Publish(rec));
    }
    const QByteArray text = ReadAll(fileName);
    EXPECT_FALSE(text.contains("hidden"));
    EXPECT_TRUE(text.startsWith("Logger name: MulitCLog\nLevel: CONFIG\nTime: "));
    // Milliseconds are padded to three digits, so 7 becomes ".007". The date and time before it
    // are left unchecked.
    EXPECT_TRUE(text.contains(".007\nSequence: 0\nSource file: a.cpp\nSource line: 12\nMessage: disk %s %n checked\n\n"));
    EXPECT_NE(fileName.find("/log/Test_"), std::string::npos);
}

TEST_F(LoggerTest, OffHandlerWritesNothing)
{
    CFileLogHandler handler(LOG_OFF, Base(), 1 << 20, false, true);
    // At LOG_OFF the constructor creates neither file nor folder, and even a severe record is
    // accepted without being written.
    EXPECT_FALSE(handler.IsOpen());
    LOG_RECORD rec;
    rec.level = LOG_SEVERE;
    EXPECT_TRUE(handler.Publish(rec));
    EXPECT_FALSE(QDir(dir.path() + QStringLiteral("/log")).exists());
}

TEST_F(LoggerTest, RotatesAtTheSizeLimitAndReopensTheSameSecondsName)
{
    // The limit is 64 bytes and each long record takes 81 with its line end, so each one triggers
    // a rotation. The first rotation gets the same name again and keeps the content; the second
    // comes a second later and gets a new name, leaving 162 bytes in the first file.
    CFileLogHandler handler(LOG_ALL, Base(), 64, false, false);
    const std::string first = handler.CurrentFileName();
    LOG_RECORD rec;
    rec.message = std::string(80, 'a');
    handler.Publish(rec);  // reaches the limit: rotation within the same second reopens this file
    EXPECT_EQ(handler.CurrentFileName(), first);
    clock.Advance(1000);
    rec.message = std::string(80, 'b');
    handler.Publish(rec);  // appended, still over the limit: a file of the next second
    handler.Flush();
    const std::string second = handler.CurrentFileName();
    EXPECT_NE(first, second);
    EXPECT_EQ(ReadAll(first), QByteArray(80, 'a') + "\n" + QByteArray(80, 'b') + "\n");
    EXPECT_EQ(ReadAll(second), QByteArray());
    LOG_RECORD c;
    c.message = "c";
    // Two bytes stay below the limit, so the second file remains the current one.
    handler.Publish(c);
    EXPECT_EQ(ReadAll(second), QByteArray("c\n"));
}

TEST_F(LoggerTest, ManagerCutsMessagesAndFormatsOnlyItsOwnFormats)
{
    CLogManager manager;
    MemoryHandler memory(LOG_ALL);
    ASSERT_EQ(manager.AddHandler(&memory), 1);
    EXPECT_EQ(manager.AddHandler(&memory), 1);  // already registered
    manager.Log(LOG_INFO, "f.cpp", 3, "%s=%d", "port", 8000);
    // LogText must pass this through untouched: read as a format, its "%s" would ask for arguments
    // that were never given.
    const std::string outside = "name %s%s%n";
    manager.LogText(LOG_INFO, "f.cpp", 4, outside.c_str());
    manager.Log(LOG_INFO, "f.cpp", 5, "%s", std::string(3000, 'x').c_str());
    ASSERT_EQ(memory.records.size(), 3u);
    EXPECT_EQ(memory.records[0].message, "port=8000");
    EXPECT_EQ(memory.records[1].message, outside);
    // 3000 characters are cut to 1023.
    EXPECT_EQ(memory.records[2].message.size(), 1023u);
    EXPECT_EQ(memory.records[0].loggerName, "MulitCLog");
    EXPECT_EQ(memory.records[0].seconds, 1700000000);
    // AddHandler returns a status, not a slot, so the slot is found by comparing pointers. Removal
    // ends the manager's use of `memory`, which is destroyed before the manager.
    for (int i = 0; i < CLogManager::kMaxHandlers; ++i) {
        if (manager.GetHandler(i) == &memory) {
            EXPECT_EQ(manager.RemoveHandler(i), &memory);
        }
    }
}

TEST_F(LoggerTest, RepeatedRecordsAreCountedInsteadOfWritten)
{
    // Declared outside the block so that it outlives the manager, which still publishes its last
    // repeat count while being destroyed.
    MemoryHandler memory(LOG_ALL);
    {
        CLogManager manager;
        ASSERT_EQ(manager.AddHandler(&memory), 1);
        // The first of five equal records is published and four are counted. The count is told
        // when a different record arrives, ahead of that record and with the level of the repeated
        // one.
        for (int i = 0; i < 5; ++i)
            manager.Log(LOG_WARNING, "d.cpp", 7, "decode error %d", 3);
        manager.Log(LOG_INFO, "d.cpp", 7, "decode error %d", 3);  // another level is another record
        manager.Log(LOG_INFO, "d.cpp", 9, "stream open");
        // 1002 calls: one is published, the next 1000 give a summary as soon as that count is
        // reached, and the last one is told when the manager ends.
        for (int i = 0; i < CLogManager::kRepeatSummaryEvery + 2; ++i)
            manager.Log(LOG_SEVERE, "d.cpp", 11, "disk full");
        // The manager ends with two repeats still counted: they are told then.
    }
    std::vector<std::pair<int, std::string>> got;
    for (const LOG_RECORD& r : memory.records)
        got.emplace_back(r.level, r.message);
    const std::vector<std::pair<int, std::string>> expected = {
        {LOG_WARNING, "decode error 3"},
        {LOG_WARNING, "Last message repeated 4 times"},
        {LOG_INFO, "decode error 3"},
        {LOG_INFO, "stream open"},
        {LOG_SEVERE, "disk full"},
        {LOG_SEVERE, "Last message repeated 1000 times"},
        {LOG_SEVERE, "Last message repeated 1 times"},
    };
    EXPECT_EQ(got, expected);
    // The summary also carries the source line of the record it counts.
    EXPECT_EQ(memory.records[1].sourceLine, 7);
}

Q_LOGGING_CATEGORY(lcLoggerTest, "orvane.test")

TEST_F(LoggerTest, QtMessagesGoToTheLogManagerWithTheirLevelAndCategory)
{
    MemoryHandler memory(LOG_ALL);
    ASSERT_EQ(CLogManager::Instance()->AddHandler(&memory), 1);
    RouteMessagesToLog();
    qWarning("device %d lost", 4);
    qCDebug(lcLoggerTest) << "frame";
    qCritical() << "disk full";
    // Routing ends before the manager is released, so no Qt message can reach a manager that is
    // gone.
    RestoreConsoleMessages();
    CLogManager::Release();
    ASSERT_EQ(memory.records.size(), 3u);
    EXPECT_EQ(memory.records[0].level, LOG_WARNING);
    EXPECT_EQ(memory.records[0].message, "device 4 lost");
    EXPECT_EQ(memory.records[1].level, LOG_FINE);
    // A named category is put before the text; messages of the default category get no prefix.
    EXPECT_EQ(memory.records[1].message, "orvane.test: frame");
    EXPECT_EQ(memory.records[2].level, LOG_SEVERE);
    EXPECT_EQ(memory.records[2].message, "disk full");
}

TEST_F(LoggerTest, TheHundredAndTwentyNinthHandlerIsRefused)
{
    CLogManager manager;  // slot 0 holds its own file handler
    // The manager is given raw pointers, so each handler is allocated on its own and keeps its
    // address while the vector grows.
    std::vector<std::unique_ptr<MemoryHandler>> handlers;
    // Starts at 1 because slot 0 is taken: 127 more handlers fill all 128 slots, and the next
    // AddHandler returns -1.
    for (int i = 1; i < CLogManager::kMaxHandlers; ++i) {
        handlers.push_back(std::make_unique<MemoryHandler>(LOG_ALL));
        ASSERT_EQ(manager.AddHandler(handlers.back().get()), 1) << i;
    }
    MemoryHandler extra(LOG_ALL);
    EXPECT_EQ(manager.AddHandler(&extra), -1);
    // Valid slots are 0 to 127; an index on either side of that range gives a null pointer.
    EXPECT_EQ(manager.GetHandler(128), nullptr);
    EXPECT_EQ(manager.GetHandler(-1), nullptr);
    EXPECT_EQ(manager.RemoveHandler(128), nullptr);
}

}  // namespace
