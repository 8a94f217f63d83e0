/*
 * Tests how the store reads and writes its settings, checks rights, and accepts or refuses
 * operator names. Settings are split over two INI files, one in the operator's folder and one in
 * the User folder above it, and ReadConfig merges both into m_sysConfig. A value that is missing,
 * empty or out of range is replaced while reading, and WriteConfig later stores the replacement.
 * Selecting an operator decides both which folder is used and whether the rights check takes the
 * administrator's path.
 */
#include "store_test_util.h"

#include <QSettings>

namespace {

class StoreSettingsTest : public StoreFixture
{
protected:
    // QSettings cannot be copied; returning it by value works because the temporary is built
    // directly in the caller's variable.
    QSettings OperatorIni() { return QSettings(OperatorDir() + "/Config.ini", QSettings::IniFormat); }
    QSettings ProgramIni() { return QSettings(UserDir() + "/Config.ini", QSettings::IniFormat); }
};

} // namespace

TEST_F(StoreSettingsTest, DefaultsAndFallbacksOfAMissingFile)
{
    // A default-constructed configuration is not the same as one read from a missing file: the
    // pack interval is 15 here but 5 after ReadConfig, and the check time is midnight here but
    // invalid afterwards.
    const SYSTEM_CONFIG fresh;
    EXPECT_EQ(fresh.Language, "English");
    EXPECT_EQ(fresh.Storage.MiniLimitSpace, 1);
    EXPECT_EQ(fresh.Storage.TimePackInterval, 15);
    EXPECT_EQ(fresh.CheckTime, QTime(0, 0));

    // A missing file is not an error; reading still succeeds and every key takes its fallback.
    ASSERT_TRUE(m_store->ReadConfig());
    const SYSTEM_CONFIG& c = m_store->m_sysConfig;
    EXPECT_EQ(c.Language, "English");
    EXPECT_EQ(c.Storage.PicturePath, OperatorDir() + "/Picture");
    EXPECT_EQ(c.Storage.HandleRecordPath, OperatorDir() + "/ManuRecord");
    EXPECT_EQ(c.Storage.RemoteRecordPath, OperatorDir() + "/RemoteRecord");
    // Unlike the other three folders, this one lies in the installation root and not under the
    // operator.
    EXPECT_EQ(c.Storage.BackupRecordPath, QDir::cleanPath(m_root.path()) + "/BackRecord");
    EXPECT_EQ(c.Storage.MiniLimitSpace, 1);
    EXPECT_EQ(c.Storage.TimePackInterval, 5); // a missing key reads as the least length the page offers
    EXPECT_EQ(c.Storage.HandlePackInterval, 5);
    EXPECT_EQ(c.AlarmLogSaveTime, 10);
    EXPECT_EQ(c.SystemLogSaveTime, 10);
    EXPECT_FALSE(c.CheckTime.isValid());
}

TEST_F(StoreSettingsTest, ValuesAndTheirFallbacks)
{
    {
        // The inner scope matters: QSettings writes its pending values when it is destroyed, so
        // both files are complete before ReadConfig opens them.
        QSettings op = OperatorIni();
        // Zero is not accepted as a keeping time and reads as 10, while the 30 below is kept.
        op.setValue("Others/AlarmLogSaveTime", 0);
        op.setValue("Others/SystemLogSaveTime", 30);
        op.setValue("Storage/PicturePath", "");
        op.setValue("Storage/HandleRecordPath", "/data/rec");
        // INI files hold text, so the flag is stored as the word "true" and must still read as a
        // boolean.
        op.setValue("Storage/isCover", "true");
        op.setValue("Storage/TimePackInterval", 20);
        op.setValue("Storage/HandlePackInterval", 150); // more than the page offers
        op.setValue("Alarm/AcceptAll", true);
        op.setValue("Alarm/WindowsCount", 4);
        op.setValue("Time/isCheck", 0x83u);
        op.setValue("Time/CheckTime", "07:30:05");
        QSettings program = ProgramIni();
        program.setValue("Basic/Language", "");
        program.setValue("Login/AutoLogin", true);
    }
    ASSERT_TRUE(m_store->ReadConfig());
    const SYSTEM_CONFIG& c = m_store->m_sysConfig;
    EXPECT_EQ(c.AlarmLogSaveTime, 10);
    EXPECT_EQ(c.SystemLogSaveTime, 30);
    EXPECT_EQ(c.Storage.PicturePath, OperatorDir() + "/Picture");
    EXPECT_EQ(c.Storage.HandleRecordPath, "/data/rec");
    EXPECT_TRUE(c.Storage.isCover);
    EXPECT_EQ(c.Storage.TimePackInterval, 20);
    // 150 is cut to the upper limit of 99 and not reset to the fallback of 5; the 20 above lies
    // within the range and stays.
    EXPECT_EQ(c.Storage.HandlePackInterval, 99);
    EXPECT_TRUE(c.AcceptAll);
    EXPECT_EQ(c.WindowsCount, 4);
    EXPECT_EQ(c.isCheck, 0x83);
    EXPECT_EQ(c.CheckTime, QTime(7, 30, 5));
    EXPECT_EQ(c.Language, "English"); // present but empty
    EXPECT_TRUE(c.AutoLogin);

    // The fallback is written back as a value; the program keys go to the program file.
    m_store->m_sysConfig.Language = "Deutsch";
    // Changed in memory only: WriteConfig leaves this field out, and the check below makes sure
    // that no such key appears.
    m_store->m_sysConfig.Storage.CaptureFormat = 1;
    ASSERT_TRUE(m_store->WriteConfig());
    QSettings op = OperatorIni();
    EXPECT_EQ(op.value("Storage/PicturePath").toString(), OperatorDir() + "/Picture");
    EXPECT_EQ(op.value("Others/AlarmLogSaveTime").toInt(), 10);
    EXPECT_EQ(op.value("Time/CheckTime").toString(), "07:30:05");
    EXPECT_EQ(op.value("Storage/isCover").toString(), "true");
    EXPECT_FALSE(op.contains("Storage/CaptureFormat"));
    EXPECT_FALSE(op.contains("Basic/Language"));
    EXPECT_EQ(ProgramIni().value("Basic/Language").toString(), "Deutsch");
}

TEST_F(StoreSettingsTest, WithoutAUserFolderTheProgramKeysStayAlone)
{
    // No User folder exists beside this new bin folder. ProgramIni still opens the file in the old
    // installation, so the test can show that the store neither reads nor changes it.
    m_store->SetProgramDir(m_root.filePath("elsewhere/bin"));
    {
        QSettings program = ProgramIni();
        program.setValue("Basic/Language", "Deutsch");
    }
    ASSERT_TRUE(m_store->ReadConfig());
    EXPECT_EQ(m_store->m_sysConfig.Language, "English");
    EXPECT_TRUE(m_store->WriteConfig());
    EXPECT_EQ(ProgramIni().value("Basic/Language").toString(), "Deutsch");
}

TEST_F(StoreSettingsTest, StorageCopyLeavesTheCaptureFormat)
{
    m_store->ReadConfig();
    m_store->m_sysConfig.Storage.CaptureFormat = 1;
    STORAGE_CONFIG out;
    // The store holds 1, so a 0 that survives the call proves that this field is skipped while the
    // paths are copied.
    out.CaptureFormat = 0;
    EXPECT_EQ(m_store->GetStorageConfig(&out), 0);
    EXPECT_EQ(out.PicturePath, OperatorDir() + "/Picture");
    EXPECT_EQ(out.CaptureFormat, 0);
}

TEST_F(StoreSettingsTest, RightsTable)
{
    struct Case {
        bool admin;
        int power;
        int bit;
        bool has;
    };
    // 0x0B is binary 1011, so bits 0, 1 and 3 are granted. An administrator has every listed right
    // even with power 0, except RIGHT_DECODE_MANAGE, which needs bit 5 set. Bit 40 is refused
    // although -1 has all bits set: it lies beyond the width of an int, where a shift would be
    // undefined.
    const Case cases[] = {
        {false, 0x0B, RIGHT_BACKUP, true},       {false, 0x0B, RIGHT_PTZ, false},
        {false, 0x0B, RIGHT_REAL_MONITOR, true}, {false, 0, RIGHT_EMAP, false},
        {false, 0xFF, RIGHT_DECODE_MANAGE, true}, {true, 0, RIGHT_REAL_MONITOR, true},
        {true, 0, RIGHT_DEVICE_MANAGE, true},     {true, 0, RIGHT_ALARM_LINK, true},
        {true, 0, RIGHT_EMAP, true},              {true, 0, RIGHT_DECODE_MANAGE, false},
        {true, 1 << 5, RIGHT_DECODE_MANAGE, true}, {false, -1, 40, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.admin << " " << c.power << " " << c.bit);
        EXPECT_EQ(CDataManager::HasRightFor(c.admin, c.power, c.bit), c.has);
    }

    // "Admin" typed at login is the administrator, stored lower-case.
    ASSERT_TRUE(m_store->SetOperator("Admin", UserDir()));
    EXPECT_EQ(m_store->m_userName, "admin");
    EXPECT_EQ(m_store->m_configDir, QDir::cleanPath(UserDir()) + "/admin");
    EXPECT_TRUE(m_store->IsAdmin());
    // With no bits granted, whatever HasRight allows now comes from being the administrator. The
    // loop leaves out bit 5, the one right that still needs its bit.
    m_store->GetUserInfo()->UserPower = 0;
    for (int bit : {0, 1, 2, 3, 4, 6, 7})
        EXPECT_TRUE(m_store->HasRight(bit)) << bit;
    EXPECT_FALSE(m_store->HasRight(RIGHT_DECODE_MANAGE));

    ASSERT_TRUE(m_store->SetOperator("guard", UserDir()));
    EXPECT_FALSE(m_store->IsAdmin());
    m_store->GetUserInfo()->UserPower = 0x0B;
    EXPECT_TRUE(m_store->HasRight(RIGHT_BACKUP));
    EXPECT_FALSE(m_store->HasRight(RIGHT_PTZ));
}

TEST_F(StoreSettingsTest, OperatorNamesNeverLeaveTheUserFolder)
{
    struct Case {
        QString name;
        bool accepted;
    };
    // The name becomes a folder name, so separators, a lone dot, two dots in a row anywhere and
    // control characters are refused. Spaces, umlauts and single dots inside a name are fine. The
    // null character is appended separately because a C string would end at it.
    const Case cases[] = {
        {"guard", true},        {"Night Shift", true}, {"müller", true},   {"a.b", true},
        {"", false},            {".", false},          {"..", false},      {"../etc", false},
        {"a/b", false},         {"a\\b", false},       {"x..y", false},    {"tab\there", false},
        {QString("nul") + QChar(0), false},            {"line\nbreak", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // Reset in every round, so a refused name can be seen to leave the current operator in
        // place.
        m_store->m_userName = "before";
        EXPECT_EQ(m_store->SetOperator(c.name, UserDir()), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(m_store->m_userName, c.name.toLower());
            EXPECT_EQ(m_store->m_configDir, QDir::cleanPath(UserDir()) + "/" + c.name.toLower());
        } else {
            EXPECT_EQ(m_store->m_userName, "before");
        }
    }
}

TEST_F(StoreSettingsTest, DeleteUserOfAnUnknownIdReturnsMinusOne)
{
    m_store->m_userName = "admin";
    EXPECT_EQ(m_store->DeleteUser(42), -1);
    USER_LIST_ITEM item{};
    CopyFixedText(item.UserName, "guard");
    const int id = m_store->GetUserList()->AddUser(&item);
    ASSERT_GT(id, 0);
    EXPECT_EQ(m_store->DeleteUser(id), 0);
    // Once deleted, the id is as unknown as 42 was, so a second deletion fails instead of passing
    // silently.
    EXPECT_EQ(m_store->DeleteUser(id), -1);
}
