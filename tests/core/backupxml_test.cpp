/*
 * Checks the two backup settings files: the plan with its channels and disks, and the weekly table
 * of periods. Both managers follow the same pattern: LoadFile remembers its path even when it
 * fails, and SaveFile, which takes no path, writes back to it. A load can therefore come first
 * even when there is no file yet. The tests compare the saved text as well as the values read
 * back, because attributes missing from a file do not all behave alike.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/formats/backup/CXmlBackUpManager.h"
#include "core/formats/backup/CXmlBackupPeriodTimeManager.h"
#include "formats_test_util.h"

TEST(BackUpManager, NewPlanDefaultsAndSaveBeforeLoad)
{
    CXmlBackUpManager plan;
    EXPECT_EQ(plan.GetPacketTime(), 15);
    EXPECT_EQ(plan.GetCover(), 0);
    EXPECT_EQ(plan.GetLinkPacketTime(), 1);
    EXPECT_EQ(plan.GetReserveTime(), 5);
    EXPECT_STREQ(plan.GetName(), "");
    // No path has been given by a load yet, so there is nowhere to save.
    EXPECT_EQ(plan.SaveFile(), -101);
    EXPECT_EQ(plan.LoadFile(nullptr), -101);
}

TEST(BackUpManager, RoundTrip)
{
    ScratchDir dir;
    const std::string path = dir.Path("backup.xml");
    CXmlBackUpManager plan;
    EXPECT_EQ(plan.LoadFile(path.c_str()), -102); // no file yet; the path is remembered
    // The ampersand has to be escaped as &amp; in the file and come back as a plain character.
    plan.SetName("Main & side");
    plan.SetPacketTime(30);
    plan.SetCover(true);
    plan.SetLinkPacketTime(4);
    plan.AddChannel(7, 0, "Channel0", 2);
    plan.AddChannel(7, 1, "Port1", 3);
    ASSERT_EQ(plan.SaveFile(), 0);
    const QByteArray text = ScratchDir::Read(path);
    EXPECT_TRUE(text.contains("<Maininfo Name=\"Main &amp; side\" PacketTime=\"30\" Cover=\"1\" "
                              "Reservetime=\"5\" Linkpackettime=\"4\"/>"));
    EXPECT_TRUE(text.contains("<Channel DevID=\"7\" ChannelNo=\"1\" Name=\"Port1\" channeltype=\"3\"/>"));

    CXmlBackUpManager back;
    ASSERT_EQ(back.LoadFile(path.c_str()), 0);
    EXPECT_STREQ(back.GetName(), "Main & side");
    EXPECT_EQ(back.GetPacketTime(), 30);
    EXPECT_EQ(back.GetCover(), 1);
    EXPECT_EQ(back.GetLinkPacketTime(), 4);
    ASSERT_EQ(back.Channels().size(), 2u);
    CXmlBackupChannel* c = back.GetFirstChannel();
    EXPECT_STREQ(c->GetName(), "Channel0");
    c = back.GetNextChannel();
    EXPECT_EQ(c->GetChannelType(), 3);
    EXPECT_EQ(back.GetNextChannel(), nullptr);
    EXPECT_TRUE(back.IsChannelExist(7, 1));
    EXPECT_FALSE(back.IsChannelExist(7, 2));
}

TEST(BackUpManager, ReadRules)
{
    ScratchDir dir;
    CXmlBackUpManager plan;
    plan.SetName("kept name");
    plan.SetPacketTime(45);

    // No Maininfo: the plan values and the name in memory stay.
    ASSERT_EQ(plan.LoadFile(dir.Write("a.xml", "<BackupManager/>").c_str()), 0);
    EXPECT_EQ(plan.GetPacketTime(), 45);
    EXPECT_STREQ(plan.GetName(), "kept name");

    // A Maininfo without PacketTime reads 0, not 15; Cover 7 reads as 1; disks come from the file.
    ASSERT_EQ(plan.LoadFile(dir.Write("b.xml",
        "<BackupManager><Maininfo Cover=\"7\" Linkpackettime=\"2\"><Disk Diskid=\"3\"/><Disk/></Maininfo>"
        "</BackupManager>").c_str()), 0);
    EXPECT_EQ(plan.GetPacketTime(), 0);
    EXPECT_EQ(plan.GetCover(), 1);
    // Reservetime is missing too and reads as 0 rather than the default 5, whereas a missing Name
    // leaves the name in memory alone.
    EXPECT_EQ(plan.GetReserveTime(), 0);
    EXPECT_STREQ(plan.GetName(), "kept name");
    ASSERT_NE(plan.GetFirstDisk(), nullptr);
    // The second Disk has no Diskid; it is still kept, with the id 0.
    EXPECT_EQ(plan.GetNextDisk()->GetDiskId(), 0);
    EXPECT_TRUE(plan.IsDiskExist(3));
    // Goes to b.xml, the path of the latest load.
    ASSERT_EQ(plan.SaveFile(), 0);
    const QByteArray written = ScratchDir::Read(dir.Path("b.xml").c_str());
    EXPECT_TRUE(written.contains("Cover=\"1\""));
    EXPECT_TRUE(written.contains("<Disk Diskid=\"3\"/>"));
    EXPECT_FALSE(written.contains("ChannelS")); // no channel, no ChannelS
    EXPECT_TRUE(plan.DelDisk(3));
    EXPECT_FALSE(plan.DelDisk(3));

    // A Channel without Name stops with -202; the channels before it stay.
    EXPECT_EQ(plan.LoadFile(dir.Write("c.xml",
        "<BackupManager><ChannelS><Channel DevID=\"1\" Name=\"Channel0\"/><Channel DevID=\"2\"/>"
        "<Channel DevID=\"3\" Name=\"x\"/></ChannelS></BackupManager>").c_str()), -202);
    ASSERT_EQ(plan.Channels().size(), 1u);
    // The first Channel has no ChannelNo, which reads as 0 and is no error; only the missing Name
    // of device 2 stops the load, before device 3 is read.
    EXPECT_EQ(plan.Channels()[0]->GetChannelNo(), 0);

    EXPECT_EQ(plan.LoadFile(dir.Write("d.xml", "<Other/>").c_str()), -201);
    EXPECT_EQ(plan.LoadFile(dir.Write("e.xml", "<BackupManager>").c_str()), -102);
}

TEST(BackUpManager, NamesAreReplacedWholeAndCut)
{
    CXmlBackUpManager plan;
    // The longer name goes first, so any tail left behind by the shorter one would show.
    plan.SetName("eleven char");
    plan.SetName("sixsix");
    EXPECT_STREQ(plan.GetName(), "sixsix");
    plan.SetName(nullptr);
    EXPECT_STREQ(plan.GetName(), "sixsix");
    plan.SetName(std::string(300, 'n').c_str());
    // The plan's name is cut to 255 characters and a channel's name to 35; a null name changes
    // nothing.
    EXPECT_EQ(std::strlen(plan.GetName()), 255u);
    CXmlBackupChannel longName(1, 2, std::string(50, 'c').c_str(), 2);
    EXPECT_EQ(std::strlen(longName.GetName()), 35u);
}

TEST(BackupPeriods, RoundTripAndIndexes)
{
    ScratchDir dir;
    const std::string path = dir.Write("backupPeriod.xml",
        "<BackupManager><Weeks><Week WeekNo=\"0\"><Period Status=\"2\" StartTime=\"0\" EndTime=\"3600\"/>"
        "<Period Status=\"2\" StartTime=\"7200\" EndTime=\"86400\"/></Week>"
        "<Week WeekNo=\"1\"/><Week><Period/></Week></Weeks></BackupManager>");
    CXmlBackupPeriodTimeManager table;
    ASSERT_EQ(table.LoadFile(path.c_str()), 0);
    ASSERT_EQ(table.Weeks().size(), 3u);
    CXmlBackupWeek* monday = table.FindWeek(0);
    ASSERT_NE(monday, nullptr);
    // Periods are found by their position in the week, counted from 0 in file order. The file has
    // no attribute for it, and none is written when saving.
    EXPECT_EQ(monday->FindPeriod(0)->GetEndTime(), 3600);
    EXPECT_EQ(monday->FindPeriod(1)->GetStartTime(), 7200);
    EXPECT_EQ(monday->FindPeriod(2), nullptr);
    CXmlBackupWeek* third = table.Weeks()[2].get();
    // A missing WeekNo reads as 0, so two weeks now have number 0. FindWeek(0) returned the first,
    // as its end time of 3600 shows.
    EXPECT_EQ(third->GetWeekNo(), 0);
    EXPECT_EQ(third->Periods()[0]->GetStatus(), 0);

    ASSERT_EQ(table.SaveFile(), 0);
    const QByteArray text = ScratchDir::Read(path);
    EXPECT_FALSE(text.contains("index"));
    EXPECT_TRUE(text.contains("<Week WeekNo=\"1\"/>"));
    EXPECT_TRUE(text.contains("<Period Status=\"2\" StartTime=\"7200\" EndTime=\"86400\"/>"));

    table.ClearWeeks();
    ASSERT_EQ(table.SaveFile(), 0);
    // With no weeks left the Weeks element is omitted as well, and the bare root still loads
    // without error.
    EXPECT_TRUE(ScratchDir::Read(path).contains("<BackupManager/>"));
    ASSERT_EQ(table.LoadFile(path.c_str()), 0);
    EXPECT_EQ(table.GetFirstWeek(), nullptr);
}

TEST(BackupPeriods, Failures)
{
    ScratchDir dir;
    CXmlBackupPeriodTimeManager table;
    EXPECT_EQ(table.SaveFile(), -101);
    EXPECT_EQ(table.LoadFile(nullptr), -101);
    EXPECT_EQ(table.LoadFile(dir.Write("a.xml", "<Weeks/>").c_str()), -201);
    EXPECT_EQ(table.LoadFile(dir.Write("b.xml", "<<").c_str()), -102);
    // The failed load has already set the path to b.xml, so the save below replaces that file with
    // this week.
    CXmlBackupWeek* w = table.AddWeek(4);
    w->AddPeriod(0, 2, 0, 1800);
    w->AddPeriod(1, 2, 3600, 5400);
    ASSERT_EQ(w->GetFirstPeriod()->GetIndex(), 0);
    ASSERT_EQ(w->GetNextPeriod()->GetIndex(), 1);
    // Two periods were added, so the walk ends after index 1.
    EXPECT_EQ(w->GetNextPeriod(), nullptr);
    // The file that did not parse is kept before it is replaced.
    ASSERT_EQ(table.SaveFile(), 0);
    EXPECT_EQ(ScratchDir::Read(dir.Path("b.xml") + ".broken"), QByteArray("<<"));
}
