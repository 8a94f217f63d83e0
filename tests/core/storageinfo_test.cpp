/*
 * Exercises the index of recorded files and pictures and the recycling that deletes the oldest
 * recordings when space runs short. Records are added with real files in a scratch folder, then
 * found by type, channel, device address and overlapping time. Recycling works in passes of ten
 * rows and asks a replaceable check after each pass that removed something whether to go on. The
 * tests replace that check with one that counts files, so the outcome does not depend on the real
 * disk.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <atomic>
#include <cstring>
#include <vector>

#include "core/db/CStorageInfoThread.h"
#include "formats_test_util.h"

namespace {

// The struct starts zeroed and each copy leaves out the last byte, so both strings stay terminated
// even when cut.
RECORD_FILE_INFO FileRecord(const QString& path, int type, int channel, int32_t begin, int32_t end,
                            uint8_t picture = 0, const char* address = "10.0.0.7")
{
    RECORD_FILE_INFO f{};
    f.deviceId = 3;
    f.picture = picture;
    f.recordType = static_cast<uint8_t>(type);
    f.channel = static_cast<uint8_t>(channel);
    f.beginTime = begin;
    f.endTime = end;
    f.fileSize = 1234;
    const QByteArray bytes = path.toUtf8();
    std::strncpy(f.filePath, bytes.constData(), sizeof f.filePath - 1);
    std::strncpy(f.deviceAddress, address, sizeof f.deviceAddress - 1);
    return f;
}

// Uses the same default address as FileRecord, so a search matches unless a test changes it on
// purpose.
RECORD_QUERY_PARAM Query(int type, int channel, int32_t begin, int32_t end, uint8_t picture = 0,
                         const char* address = "10.0.0.7", int limit = 20)
{
    RECORD_QUERY_PARAM q{};
    q.picture = picture;
    q.recordType = type;
    q.channel = channel;
    q.beginTime = begin;
    q.endTime = end;
    q.limit = limit;
    std::strncpy(q.deviceAddress, address, sizeof q.deviceAddress - 1);
    return q;
}

// Creates missing folders too and returns the path, so a call can stand inside the record being
// built.
QString Touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write("data");
    return path;
}

// 2024-03-01 23:59 and the next midnight (UTC)
constexpr int32_t kBefore = 1709337540;
constexpr int32_t kMidnight = 1709337600;

class StorageInfoTest : public ::testing::Test
{
protected:
    QString In(const char* rel) const { return dir.Dir() + "/" + rel; }

    // The buffer has at least one element even for limit 0. The raw result is returned, so -1
    // remains visible while out simply becomes empty.
    int Search(const RECORD_QUERY_PARAM& q, std::vector<RECORD_FILE_INFO>* out = nullptr)
    {
        std::vector<RECORD_FILE_INFO> buffer(static_cast<size_t>(std::max(q.limit, 1)));
        const int n = index.SearchFiles(q, buffer.data());
        if (out != nullptr)
            out->assign(buffer.begin(), buffer.begin() + std::max(n, 0));
        return n;
    }

    // Counts index rows whether or not their files exist, which Search does not do; comparing the
    // two shows a hidden row against a deleted one. Failed queries count as 0.
    int Rows(int kind)
    {
        std::vector<CStorageInfoDb::Row> rows;
        int total = 0;
        for (const QString& drive : {CStorageInfoDb::DriveOf(dir.Dir())})
            total += std::max(index.Db().QueryFilesByDrive(drive, &rows, 1000, kind), 0);
        return total;
    }

    ScratchDir dir;
    CStorageInfoThread index{dir.Dir() + "/StoryageInfo.db"};
};

} // namespace

TEST_F(StorageInfoTest, SearchHidesRowsWhoseFileIsMissingAndKeepsThem)
{
    // Both rounds run the same steps, once for recordings and once for pictures, which are kept in
    // different tables.
    for (uint8_t picture : {uint8_t(0), uint8_t(1)}) {
        const int type = picture ? 11 : 4;
        const QString base = picture ? "pic" : "rec";
        for (int i = 0; i < 3; ++i) {
            const QString path = Touch(In(qPrintable(QString("%1/f%2.dat").arg(base).arg(i))));
            ASSERT_TRUE(index.AddFile(FileRecord(path, type, 2, kBefore + i, kBefore + 100 + i, picture)));
        }
        QFile::remove(In(qPrintable(base + "/f1.dat")));

        std::vector<RECORD_FILE_INFO> found;
        EXPECT_EQ(Search(Query(type, 2, kBefore, kBefore + 1000, picture), &found), 2);
        ASSERT_EQ(found.size(), 2u);
        EXPECT_EQ(QString::fromUtf8(found[0].filePath), In(qPrintable(base + "/f0.dat")));
        EXPECT_EQ(QString::fromUtf8(found[1].filePath), In(qPrintable(base + "/f2.dat")));
        EXPECT_EQ(found[1].picture, picture);
        EXPECT_EQ(found[1].deviceId, 3);
        EXPECT_EQ(found[1].fileSize, 1234);
        EXPECT_EQ(found[1].endTime, kBefore + 102);
        EXPECT_EQ(found[1].deviceAddress[0], '\0'); // the address is not read back
        // An unmounted disk must not erase the index: the row stays and shows again with its file.
        EXPECT_EQ(Rows(picture ? CStorageInfoDb::KIND_PICTURE : CStorageInfoDb::KIND_MANUAL), 3);
        Touch(In(qPrintable(base + "/f1.dat")));
        EXPECT_EQ(Search(Query(type, 2, kBefore, kBefore + 1000, picture)), 3);
    }
}

TEST_F(StorageInfoTest, TableChoiceAndOverlap)
{
    const QString path = Touch(In("rec/a.dat"));
    // Record type 4 with the picture flag goes to Picture.
    ASSERT_TRUE(index.AddFile(FileRecord(path, 4, 1, kBefore, kMidnight + 300, 1)));
    EXPECT_EQ(Rows(CStorageInfoDb::KIND_PICTURE), 1);
    EXPECT_EQ(Rows(CStorageInfoDb::KIND_MANUAL), 0);
    // The same path without the flag goes to the other table, so the searches below, which ask
    // without it, find exactly this row.
    ASSERT_TRUE(index.AddFile(FileRecord(path, 4, 1, kBefore, kMidnight + 300)));

    struct Case
    {
        int32_t begin;
        int32_t end;
        int channel;
        const char* address;
        int found;
    };
    // The record spans kBefore to kMidnight + 300, and both ends count as inside: a search that
    // begins at kMidnight + 300 finds it, one that begins a second later does not.
    const Case cases[] = {
        {kMidnight, kMidnight + 3600, 1, "10.0.0.7", 1},      // overlaps the start of the search
        {kBefore - 3600, kBefore, 1, "10.0.0.7", 1},          // ends exactly at its start
        {kMidnight + 300, kMidnight + 900, 1, "10.0.0.7", 1}, // begins exactly at its end
        {kMidnight + 301, kMidnight + 900, 1, "10.0.0.7", 0},
        {kMidnight, kMidnight + 3600, 2, "10.0.0.7", 0},      // other channel
        {kMidnight, kMidnight + 3600, 1, "10.0.0.8", 0},      // other device
        {kMidnight, kMidnight + 3600, 1, "x' OR '1'='1", 0},  // a bound value, nothing more
    };
    for (const Case& c : cases)
        EXPECT_EQ(Search(Query(4, c.channel, c.begin, c.end, 0, c.address)), c.found) << c.begin << " " << c.address;

    EXPECT_EQ(Search(Query(4, 1, kBefore, kMidnight, 0, "10.0.0.7", 0)), 0);
    // A missing buffer is an error, whereas a limit of 0 is a valid search with no rows.
    EXPECT_EQ(index.SearchFiles(Query(4, 1, kBefore, kMidnight), nullptr), -1);
}

TEST_F(StorageInfoTest, EveryRecordTypeWorksOnAFreshIndex)
{
    const QString path = Touch(In("rec/t.dat"));
    // Types 1 and 2 go to TimeRecord, which a fresh index must hold like the other two.
    EXPECT_EQ(Search(Query(1, 0, kBefore, kMidnight)), 0);
    EXPECT_TRUE(index.AddFile(FileRecord(path, 1, 0, kBefore, kMidnight)));
    EXPECT_TRUE(index.AddFile(FileRecord(path, 2, 0, kBefore, kMidnight)));
    // Both rows share one table, so the search has to filter by type as well: each type finds one,
    // while the table holds two.
    EXPECT_EQ(Search(Query(1, 0, kBefore, kMidnight)), 1);
    EXPECT_EQ(Search(Query(2, 0, kBefore, kMidnight)), 1);
    EXPECT_EQ(Rows(CStorageInfoDb::KIND_TIME), 2);
}

// Recycling with settings and a space check under the test's control. Tests set the counters
// before StartRecycle and read them right after it, relying on its second argument making the call
// return when the run is over.
class RecycleTest : public StorageInfoTest
{
protected:
    void SetUp() override
    {
        settings.recordPath = In("ManuRecord");
        settings.picturePath = In("Picture");
        QDir().mkpath(settings.picturePath);
        // The settings are read at each call, so a test may still change them after SetUp.
        index.SetSettingsProvider([this] { return settings; });
        // Answers 0 for enough space, -2 for too little and -1 when it cannot be read. Space
        // counts as freed once the record folder has lost filesToFree of its initialFiles entries.
        index.SetFreeSpaceCheck([this](const QString& path, int minimumMb) {
            checkedPaths.push_back(path);
            lastMinimum = minimumMb;
            ++checks;
            // Full until `filesToFree` recordings are gone.
            const int left = static_cast<int>(QDir(settings.recordPath).entryList(QDir::Files).size());
            if (unreadable)
                return -1;
            return initialFiles - left >= filesToFree ? 0 : -2;
        });
    }

    // i shifts the begin time, so a lower number is an older recording and is deleted earlier.
    void AddRecording(const QString& path, int i)
    {
        Touch(path);
        ASSERT_TRUE(index.AddFile(FileRecord(path, 4, 0, kBefore + i, kBefore + i + 60)));
    }

    CStorageInfoThread::Settings settings;
    std::vector<QString> checkedPaths;
    std::atomic<int> checks{0};
    int lastMinimum = -1;
    int initialFiles = 0;
    int filesToFree = 0;
    bool unreadable = false;
};

TEST_F(RecycleTest, DeletesOldestUntilSpaceIsBackAndNeverOutsideTheFolders)
{
    const QString outside = Touch(In("Elsewhere/keep.dat"));
    const QString target = Touch(In("Elsewhere/target.dat"));
    QDir().mkpath(settings.recordPath);
    // The link's own path lies inside the record folder, so comparing the path alone would not
    // reveal that it leads outside.
    ASSERT_TRUE(QFile::link(target, settings.recordPath + "/link.dat"));
    // The oldest rows: a file outside the storage folders and a link that leads outside.
    ASSERT_TRUE(index.AddFile(FileRecord(outside, 4, 0, kBefore - 100, kBefore - 50)));
    ASSERT_TRUE(index.AddFile(FileRecord(settings.recordPath + "/link.dat", 4, 0, kBefore - 50, kBefore - 10)));
    for (int i = 0; i < 25; ++i)
        AddRecording(settings.recordPath + QString("/r%1.dat").arg(i, 2, 10, QChar('0')), i);
    initialFiles = 26; // 25 recordings and the link
    // After the first pass 8 files are gone, below 12, so a second pass runs; it brings the total
    // to 18 and ends the recycle. Of the 27 rows, 9 then remain: seven recordings and the two
    // foreign ones.
    filesToFree = 12;

    index.StartRecycle(false, true);
    EXPECT_TRUE(QFile::exists(outside));
    EXPECT_TRUE(QFile::exists(target));
    EXPECT_TRUE(QFileInfo(settings.recordPath + "/link.dat").isSymLink());
    // Passes of ten: the first removes r00-r07 (the two foreign rows are passed over), the second
    // r08-r17, after which enough space is free.
    const QStringList left = QDir(settings.recordPath).entryList(QDir::Files | QDir::System, QDir::Name);
    EXPECT_EQ(left.size(), 8);
    EXPECT_EQ(left.first(), "link.dat");
    EXPECT_EQ(left.at(1), "r18.dat");
    EXPECT_EQ(checks.load(), 2);
    EXPECT_EQ(lastMinimum, 1); // MiniLimitSpace 1
    EXPECT_EQ(checkedPaths.back(), settings.recordPath);
    // The foreign rows stay in the index; the removed recordings' rows are gone.
    EXPECT_EQ(Rows(CStorageInfoDb::KIND_MANUAL), 9);
}

TEST_F(RecycleTest, APassThatFreesNothingEndsTheRecycle)
{
    for (int i = 0; i < 15; ++i) {
        const QString path = Touch(In(qPrintable(QString("Elsewhere/o%1.dat").arg(i))));
        ASSERT_TRUE(index.AddFile(FileRecord(path, 4, 0, kBefore + i, kBefore + i + 60)));
    }
    initialFiles = 0;
    filesToFree = 1; // never reached: nothing in the record folder
    // All rows in the pass lie outside the storage folders, so nothing is deleted. The run must
    // end there, since another pass would meet such rows again, and it ends before the space is
    // even checked.
    index.StartRecycle(false, true);
    EXPECT_EQ(QDir(In("Elsewhere")).entryList(QDir::Files).size(), 15);
    EXPECT_EQ(checks.load(), 0);
}

TEST_F(RecycleTest, PictureRequestWithoutRecordingsEndsAfterOneQuery)
{
    // With an empty index there is nothing to delete, so the run is over without a space check.
    index.StartRecycle(true, true);
    EXPECT_EQ(checks.load(), 0);
    EXPECT_FALSE(index.isRunning());
}

TEST_F(RecycleTest, StaleRowsAreDroppedAndUnreadableSpaceStops)
{
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(index.AddFile(FileRecord(settings.recordPath + QString("/gone%1.dat").arg(i), 4, 0, i, i + 1)));
    for (int i = 0; i < 20; ++i)
        AddRecording(settings.recordPath + QString("/r%1.dat").arg(i, 2, 10, QChar('0')), i);
    unreadable = true;
    index.StartRecycle(false, true);
    // One pass: five stale rows and five recordings, then the space cannot be read.
    EXPECT_EQ(QDir(settings.recordPath).entryList(QDir::Files).size(), 15);
    EXPECT_EQ(Rows(CStorageInfoDb::KIND_MANUAL), 15);
    EXPECT_EQ(checks.load(), 1);
}

TEST_F(RecycleTest, ZeroMinimumCountsAsOneMegabyteAndPictureDriveUsesPicturePath)
{
    settings.miniLimitSpace = 0;
    AddRecording(settings.recordPath + "/r.dat", 0);
    initialFiles = 1;
    filesToFree = 1;
    // The first argument asks for room on the picture drive: the check gets the picture folder,
    // while the file deleted is still a recording.
    index.StartRecycle(true, true);
    EXPECT_EQ(lastMinimum, 1);
    ASSERT_FALSE(checkedPaths.empty());
    EXPECT_EQ(checkedPaths.back(), settings.picturePath);
    EXPECT_FALSE(QFile::exists(settings.recordPath + "/r.dat"));

    // The worker ends by itself and a later request starts it again.
    AddRecording(settings.recordPath + "/s.dat", 1);
    initialFiles = 1;
    index.StartRecycle(false, true);
    EXPECT_FALSE(QFile::exists(settings.recordPath + "/s.dat"));
}

TEST(StorageInfo, DefaultFreeSpaceCheckReadsTheFileSystem)
{
    ScratchDir dir;
    // The folder does not exist yet, so the space is read from the nearest one that does; a
    // minimum of 0 is then met.
    EXPECT_EQ(CStorageInfoThread::DefaultFreeSpaceCheck(dir.Dir() + "/not/yet/made", 0), 0);
    // INT32_MAX megabytes is about two million gigabytes, more than a test machine has free, so
    // the answer is too little space.
    EXPECT_EQ(CStorageInfoThread::DefaultFreeSpaceCheck(dir.Dir(), INT32_MAX), -2);
    // An empty path names no file system, which counts as unreadable and not as full.
    EXPECT_EQ(CStorageInfoThread::DefaultFreeSpaceCheck(QString(), 1), -1);
    // The drive of a file not written yet is the file system of its nearest folder.
    EXPECT_EQ(CStorageInfoDb::DriveOf(dir.Dir() + "/a/b/c.dat"), CStorageInfoDb::DriveOf(dir.Dir()));
    EXPECT_FALSE(CStorageInfoDb::DriveOf(dir.Dir()).isEmpty());
    EXPECT_TRUE(CStorageInfoDb::DriveOf(QString()).isEmpty());
}
