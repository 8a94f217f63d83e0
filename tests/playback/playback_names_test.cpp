// File names of snapshots, clips and downloads: the naming table, and device names that must
// not lead a file out of its folder.
#include "playback/dialog/PlaybackNames.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace PlaybackNames;

// Checks the naming functions by exact result: capture names from a table with a fixed time text,
// then download names, cleaned name parts, paths kept inside a folder, and names made unique.
TEST(PlaybackNames, CaptureNameTable)
{
    struct Case {
        int kind;
        bool local;
        int window;
        const char* device;
        // Counted from 0, but written from 1: channel 3 gives "_4_" in the name, while the window
        // number is written unchanged.
        int channel;
        int format;
        // Empty where no name is made, as for kind 3.
        const char* expected;
    };
    const Case cases[] = {
        {1, true, 0, "", 0, 0, "WndNo_0CapTime_20240301_101500.jpg"},
        {1, true, 3, "", 0, 1, "WndNo_3CapTime_20240301_101500.bmp"},
        {1, false, 2, "Gate", 0, 0, "Gate_1_2CapTime_20240301_101500.jpg"},
        {2, true, 1, "", 0, 0, "Local_WndNo_1_StartTime_20240301_101500.h264"},
        {2, false, 0, "Front Door", 3, 0, "Net_Front Door_4_0_StartTime_20240301_101500.h264"},
        {2, false, 0, "Gate", 0, 1, "Net_Gate_1_0_StartTime_20240301_101500.avi"},
        {3, false, 0, "Gate", 0, 0, ""},
        // A device name never carries a path into the name.
        {1, false, 0, "../../etc/x", 0, 0, ".._.._etc_x_1_0CapTime_20240301_101500.jpg"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CaptureName(c.kind, c.local, c.window, QString::fromUtf8(c.device), c.channel,
                              QStringLiteral("20240301_101500"), c.format),
                  QString::fromUtf8(c.expected))
            << c.kind << " " << c.device;
}

TEST(PlaybackNames, DownloadNamesAreSafeAndUnique)
{
    // Built from local time, so the name must read 083000 again whatever the machine's time zone.
    const qint64 start = QDateTime(QDate(2013, 11, 5), QTime(8, 30, 0)).toSecsSinceEpoch();
    EXPECT_EQ(DownloadName(1, "Gate", 0, start, false), "01_Gate_1_20131105_083000.h264");
    EXPECT_EQ(DownloadName(12, "Gate", 2, start, true), "12_Gate_3_20131105_083000.jpg");
    EXPECT_EQ(DownloadName(1, "a/b\\c:d", 0, start, false), "01_a_b_c_d_1_20131105_083000.h264");
    // Dots are replaced when they are the whole part; within a longer name, as in the table's last
    // row, they stay and only the separators change.
    EXPECT_EQ(SafePart(".."), "_");
    EXPECT_EQ(SafePart(QString("tab\there")), "tab_here");

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EXPECT_EQ(JoinInside(dir.path(), "x.h264"), QDir::cleanPath(dir.path() + "/x.h264"));
    // A refused name comes back as an empty path, whether it climbs out of the folder, names its
    // parent or is empty.
    EXPECT_TRUE(JoinInside(dir.path(), "../x.h264").isEmpty());
    EXPECT_TRUE(JoinInside(dir.path(), "..").isEmpty());
    EXPECT_TRUE(JoinInside(dir.path(), "").isEmpty());

    // Opening for writing creates the file, which is what makes the name taken on disk.
    QFile taken(dir.filePath("01_Gate_1_20131105_083000.h264"));
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    EXPECT_EQ(UniqueName(dir.path(), "01_Gate_1_20131105_083000.h264", {}), "01_Gate_1_20131105_083000_1.h264");
    // The list holds names to avoid besides those on disk: the plain name exists as a file and
    // "_1" is listed, so "_2" is next.
    EXPECT_EQ(UniqueName(dir.path(), "01_Gate_1_20131105_083000.h264", {"01_Gate_1_20131105_083000_1.h264"}),
              "01_Gate_1_20131105_083000_2.h264");
    EXPECT_EQ(UniqueName(dir.path(), "free.jpg", {}), "free.jpg");
}
