#include <gtest/gtest.h>

#include <QDir>
#include <QSqlDatabase>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/db/CLogDatabase.h"
#include "core/db/CStorageInfoDb.h"
#include "core/db/CStorageInfoThread.h"
#include "core/thread/CMyThread.h"
#include "core/thread/CThreadEnd.h"
#include "core/util/CClock.h"
#include "formats_test_util.h"
#include "store_test_util.h"
#include "tests/support/TestWait.h"

namespace {

// Holds a finishing thread inside the teardown of its thread_local objects until the test has
// looked, so that whatever the thread left to be released there is still in place when its
// owner's wait() has returned: the window in which a program that goes on to its end crashed.
class TeardownGate
{
public:
    // Made on the thread after its database work, so it is destroyed before what that work made.
    static void HoldThisThread() { t_holder.armed = true; }
    static void Open()
    {
        {
            std::lock_guard lock(s_mutex);
            s_open = true;
        }
        s_cv.notify_all();
    }
    static void Close()
    {
        std::lock_guard lock(s_mutex);
        s_open = false;
    }

private:
    struct Holder
    {
        bool armed = false;
        ~Holder()
        {
            std::unique_lock lock(s_mutex);
            s_cv.wait(lock, [] { return s_open; });
        }
    };
    static inline std::mutex s_mutex;
    static inline std::condition_variable s_cv;
    static inline bool s_open = true;
    static thread_local Holder t_holder;
};
thread_local TeardownGate::Holder TeardownGate::t_holder;

// Closed for one test; opened however the test ends, so no held thread outlives it.
struct ClosedGate
{
    ClosedGate() { TeardownGate::Close(); }
    ~ClosedGate() { TeardownGate::Open(); }
};

int RunWork(void* user)
{
    (*static_cast<std::function<void()>*>(user))();
    return 0;
}

QStringList Connections(const QString& prefix = QString())
{
    QStringList names = QSqlDatabase::connectionNames().filter(prefix);
    names.sort();
    return names;
}

std::string Text(const QStringList& names)
{
    return names.join(QStringLiteral(", ")).toStdString();
}

ALARM_INFO Alarm()
{
    ALARM_INFO a{};
    a.deviceId = 4;
    a.kind = 1;
    a.time = 1709251200;
    return a;
}

RECORD_FILE_INFO File(const QString& path)
{
    RECORD_FILE_INFO f{};
    f.recordType = 4;
    std::strncpy(f.filePath, path.toUtf8().constData(), sizeof f.filePath - 1);
    return f;
}

class ThreadEndTest : public ::testing::Test
{
protected:
    // The log's purge thread, started by Open, opens a connection of its own at its first purge.
    // On this clock no purge is due (it is not yet a day after 1970), so the purge thread holds
    // still, and opens its connection only when a case moves the clock.
    static constexpr int64_t kNoPurgeDueUtcMs = INT64_C(3600000);
    static constexpr int64_t kTwoDaysMs = INT64_C(2) * 86400 * 1000;

    void SetUp() override
    {
        log.SetFileName(dir.Dir() + "/ProcessInfo.db");
        log.SetUserName("night shift");
        ASSERT_TRUE(log.Open());
        log.CreateTables();
        index.SetFileName(dir.Dir() + "/StoryageInfo.db");
        ASSERT_TRUE(index.Open());
        ASSERT_TRUE(index.CreateTable(CStorageInfoDb::KIND_MANUAL));
    }

    CManualClock clock{kNoPurgeDueUtcMs};
    CClockOverride useClock{clock};  // outlives the log, whose purge thread sleeps on it
    ScratchDir dir;
    CLogDatabase log;
    CStorageInfoDb index;
};

} // namespace

TEST_F(ThreadEndTest, AThreadThatUsedADatabaseHoldsNoConnectionOnceItsOwnerWaited)
{
    // The notice list's log writer, the reply pump indexing a recording, and a thread using both;
    // and a writer whose log's purge thread opens a connection of its own to the same file while
    // the writer runs: that one stays, as its thread goes on.
    struct Case
    {
        const char* what;
        bool usesLog;
        bool usesIndex;
        bool purgeMeanwhile;
    };
    const Case cases[] = {
        {"log writer", true, false, false},
        {"reply pump indexing a file", false, true, false},
        {"both databases on one thread", true, true, false},
        {"log writer while the purge thread opens its own connection", true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QStringList before = Connections();
        ClosedGate gate;
        bool written = true;
        bool purged = true;
        QStringList own;           // what the worker itself holds at the end of its work
        QStringList whileRunning;  // every connection then
        std::function<void()> work = [&] {
            if (c.usesLog)
                written = log.AddAlarm(Alarm()) && written;
            if (c.usesIndex)
                written = index.InsertFile(File(dir.Dir() + "/a.dat")) && written;
            if (c.purgeMeanwhile) {
                const int purges = log.PurgeCount();
                clock.Advance(kTwoDaysMs);
                purged = testwait::PollUntil([&] { return log.PurgeCount() > purges; });
            }
            own = CThreadSqlConnections::CallingThreadConnections();
            whileRunning = Connections();
            TeardownGate::HoldThisThread();
        };
        CMyThread thread;
        thread.SetCallback(&RunWork, &work);
        thread.start();
        ASSERT_TRUE(thread.wait());
        EXPECT_TRUE(written);
        ASSERT_TRUE(purged);
        ASSERT_EQ(own.size(), (c.usesLog ? 1 : 0) + (c.usesIndex ? 1 : 0)) << Text(own);
        // Other threads' connections opened meanwhile: the purge thread's, when it ran.
        QStringList others = whileRunning;
        for (const QString& name : before + own) {
            EXPECT_TRUE(others.removeOne(name)) << name.toStdString() << " not in " << Text(whileRunning);
        }
        EXPECT_EQ(others.size(), c.purgeMeanwhile ? 1 : 0) << Text(others);
        // Right after wait(): a program could now go on to its end. The worker's connections are
        // gone, every other thread's are still there.
        QStringList expected = before + others;
        expected.sort();
        EXPECT_EQ(Text(Connections()), Text(expected));
    }
    // Each thread's rows reached the files.
    EXPECT_TRUE(log.AddAlarm(Alarm()));
    std::vector<CStorageInfoDb::Row> rows;
    EXPECT_EQ(index.QueryFilesByDrive(CStorageInfoDb::DriveOf(dir.Dir()), &rows, 10, CStorageInfoDb::KIND_MANUAL), 2);
}

TEST_F(ThreadEndTest, AWorkerThatDoesNotReleaseLeavesItsConnectionInsteadOfRemovingItAsItEnds)
{
    // Its thread_local teardown may run while the program is past its end: it reaches into
    // nothing, and the connection stays named until Qt SQL's own end.
    const QStringList before = Connections(QStringLiteral("ProcessInfo#"));
    std::thread forgetful([&] { EXPECT_TRUE(log.AddAlarm(Alarm())); });
    forgetful.join();  // a join returns only when the thread's thread_local objects are gone
    const QStringList after = Connections(QStringLiteral("ProcessInfo#"));
    ASSERT_EQ(after.size(), before.size() + 1) << Text(after);
    for (const QString& name : after) {
        if (!before.contains(name))
            QSqlDatabase::removeDatabase(name);
    }

    std::thread releasing([&] {
        EXPECT_TRUE(log.AddAlarm(Alarm()));
        CThreadEnd::Run();
    });
    releasing.join();
    EXPECT_EQ(Text(Connections(QStringLiteral("ProcessInfo#"))), Text(before));
}

TEST(ThreadEnd, ReleasesRunOnceLastAddedFirstAndMayBeAddedAgain)
{
    static std::vector<int> order;
    order.clear();
    std::thread thread([] {
        const CThreadEnd::Action first = [] { order.push_back(1); };
        const CThreadEnd::Action second = [] {
            order.push_back(2);
            CThreadEnd::Add([] { order.push_back(3); });  // a thread that goes on after a release
        };
        EXPECT_TRUE(CThreadEnd::Add(first));
        EXPECT_TRUE(CThreadEnd::Add(second));
        EXPECT_TRUE(CThreadEnd::Add(first));  // already there: runs once
        CThreadEnd::Run();
        EXPECT_EQ(order, (std::vector<int>{2, 1}));
        CThreadEnd::Run();
        CThreadEnd::Run();
    });
    thread.join();
    EXPECT_EQ(order, (std::vector<int>{2, 1, 3}));
}

class StorageIndexEndTest : public StoreFixture
{
};

TEST_F(StorageIndexEndTest, AProgramThatEndsWithoutItsTeardownClosesTheIndexBeforeQtSqlGoes)
{
    // exit() from anywhere (a lost display ends the program so) skips the main window's
    // teardown that releases the index. Its recycle worker is in the middle of a recycle then,
    // holding its connection: it must be let finish and give the connection back while Qt SQL is
    // still there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            CStorageInfoThread* index = CStorageInfoThread::Instance();
            const QString folder = OperatorDir();
            index->SetSettingsProvider([folder] { return CStorageInfoThread::Settings{folder, folder, 1}; });
            std::atomic<bool> busy{false};
            index->SetFreeSpaceCheck([&busy](const QString&, int) {
                busy.store(true);
                CMyThread::MSleep(testwait::kWaitMs);  // ends at once when the worker is asked to stop
                return -2;                             // the disk is still short of space
            });
            // Its recording is gone: the worker's pass forgets the row, then looks at the space.
            index->AddFile(File(folder + "/a.dat"));
            index->StartRecycle(false, false);
            if (!testwait::PollUntil([&busy] { return busy.load(); }))
                std::exit(2);
            QDir(m_root.path()).removeRecursively();  // no fixture teardown after exit()
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}
