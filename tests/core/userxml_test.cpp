/*
 * Checks that one operator's record and the list of operators survive being written to XML and
 * read back. The tests fill objects in memory or write small files by hand into a scratch
 * directory, load them, then compare fields, order and return codes. Loads and saves return 0 on
 * success and a negative code that tells the kind of failure. Some tests reuse one object over
 * successive loads, so the order of their steps matters.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/formats/users/CUserInfoXml.h"
#include "core/formats/users/CUserListXml.h"
#include "core/formats/xml/XmlAttributes.h"
#include "formats_test_util.h"

namespace {

// The braces zero the struct first, so fields not set here compare as empty or 0.
USER_DEVICE_INFO Device(const char* name, const char* ip, int port, int type)
{
    USER_DEVICE_INFO d{};
    XmlCopyText(d.DeviceName, name);
    XmlCopyText(d.DeviceIP, ip);
    d.DevicePort = port;
    d.DeviceType = type;
    return d;
}

// UserID stays 0 here; AddUser picks the id and writes it back into the item.
USER_LIST_ITEM Item(const char* name)
{
    USER_LIST_ITEM item{};
    XmlCopyText(item.UserName, name);
    return item;
}

// Walks the list from its first user until a call returns something other than 0, so an empty list
// gives an empty vector. The result shows the walking order as well as the ids.
std::vector<uint32_t> Ids(CUserListXml& list)
{
    std::vector<uint32_t> ids;
    USER_LIST_ITEM item{};
    for (int r = list.GetFirstUser(&item); r == 0; r = list.GetNextUser(&item))
        ids.push_back(item.UserID);
    return ids;
}

} // namespace

TEST(UserInfoXml, RoundTripKeepsEveryField)
{
    ScratchDir dir;
    CUserInfoXml info;
    // Above 2147483647, the largest signed 32-bit value: handled as a signed number it would come
    // out as -1294967296.
    info.UserID = 3000000000u;
    // Quotes, angle brackets, ampersands and apostrophes can have a meaning in XML, so these texts
    // come back whole only if writer and reader agree on escaping them.
    XmlCopyText(info.UserName, "Zoë \"night\" <shift>");
    XmlCopyText(info.UserPassword, "0AA6FFD20BF3C79B");
    XmlCopyText(info.PicturePath, "/home/op/pic & me.png");
    XmlCopyText(info.UserPhone, "+41 'home'");
    info.UserType = 1;
    info.UserPower = -1;
    ASSERT_EQ(info.AddDevice(Device("Gate", "10.0.0.5", 8000, 2)), 0);
    ASSERT_EQ(info.AddDevice(Device("Hall", "cam.example", 37777, 0)), 0);
    EXPECT_EQ(info.AddDevice(Device("Dup", "10.0.0.5", 1, 1)), -1);

    const std::string path = dir.Path("userinfo.xml");
    ASSERT_EQ(info.SaveFile(path.c_str()), 0);
    const QByteArray text = ScratchDir::Read(path);
    EXPECT_LT(text.indexOf("UserName="), text.indexOf("PicturePath="));
    EXPECT_LT(text.indexOf("UserPassword="), text.indexOf("UserID="));
    EXPECT_TRUE(text.contains("UserID=\"3000000000\""));

    CUserInfoXml back;
    ASSERT_EQ(back.LoadFile(path.c_str()), 0);
    EXPECT_EQ(back.UserID, 3000000000u);
    EXPECT_STREQ(back.UserName, info.UserName);
    EXPECT_STREQ(back.UserPassword, "0AA6FFD20BF3C79B");
    EXPECT_STREQ(back.PicturePath, info.PicturePath);
    EXPECT_STREQ(back.UserPhone, info.UserPhone);
    EXPECT_EQ(back.UserType, 1);
    EXPECT_EQ(back.UserPower, -1);
    ASSERT_EQ(back.Devices().size(), 2u);
    EXPECT_STREQ(back.Devices()[1].DeviceIP, "cam.example");
    EXPECT_EQ(back.Devices()[1].DevicePort, 37777);
    EXPECT_EQ(back.Devices()[0].DeviceType, 2);
}

TEST(UserInfoXml, APasswordCheckIsAnAddedAttributeThatOlderFilesReadAsNone)
{
    ScratchDir dir;
    CUserInfoXml info;
    XmlCopyText(info.UserName, "op");
    XmlCopyText(info.UserPassword, "0AA6FFD20BF3C79B");
    info.UserPower = 3;

    // Without a check the file is as it always was.
    const std::string plain = dir.Path("plain.xml");
    ASSERT_EQ(info.SaveFile(plain.c_str()), 0);
    EXPECT_FALSE(ScratchDir::Read(plain).contains("PasswordCheck"));

    XmlCopyText(info.PasswordCheck, "PBKDF2-SHA256$600000$00$11");
    const std::string checked = dir.Path("checked.xml");
    ASSERT_EQ(info.SaveFile(checked.c_str()), 0);
    const QByteArray text = ScratchDir::Read(checked);
    EXPECT_LT(text.indexOf("UserPower="), text.indexOf("PasswordCheck=\"PBKDF2-SHA256$600000$00$11\""))
        << "added after the attributes every reader knows";
    CUserInfoXml back;
    ASSERT_EQ(back.LoadFile(checked.c_str()), 0);
    EXPECT_STREQ(back.PasswordCheck, info.PasswordCheck);
    EXPECT_STREQ(back.UserPassword, info.UserPassword);
    EXPECT_EQ(back.UserPower, 3);
    CUserInfoXml copy;
    copy.CopyFrom(&back);
    EXPECT_STREQ(copy.PasswordCheck, info.PasswordCheck);

    // A file without one clears the check of what was loaded before.
    ASSERT_EQ(back.LoadFile(plain.c_str()), 0);
    EXPECT_STREQ(back.PasswordCheck, "");
}

// A failed load leaves the object partly changed, and the same object goes from file to file here.
// Without UserPower the load ends with -401 after UserID and UserType were stored but before the
// name was.
TEST(UserInfoXml, MissingAttributesStopWithTheirCodes)
{
    ScratchDir dir;
    CUserInfoXml info;
    XmlCopyText(info.UserName, "before");
    info.UserPower = 5;

    const std::string noPower = dir.Write("a.xml",
        "<Userinfo UserName=\"new\" PicturePath=\"\" UserPhone=\"1\" UserPassword=\"AB\" UserID=\"7\" UserType=\"1\"/>");
    EXPECT_EQ(info.LoadFile(noPower.c_str()), -401);
    EXPECT_EQ(info.UserID, 7u);
    EXPECT_EQ(info.UserType, 1);
    EXPECT_EQ(info.UserPower, 5);
    EXPECT_STREQ(info.UserName, "before");

    const std::string noPhone = dir.Write("b.xml",
        "<Userinfo UserName=\"new\" PicturePath=\"\" UserPassword=\"AB\" UserID=\"9\" UserType=\"0\" UserPower=\"0\"/>");
    // The missing UserPhone gives -402 before any id is stored: UserID is still the 7 of the
    // previous file, not 9.
    EXPECT_EQ(info.LoadFile(noPhone.c_str()), -402);
    EXPECT_EQ(info.UserID, 7u);
    EXPECT_STREQ(info.UserName, "before");

    const std::string badDevice = dir.Write("c.xml",
        "<Userinfo UserName=\"u\" PicturePath=\"\" UserPhone=\"\" UserPassword=\"\" UserID=\"1\" UserType=\"0\" UserPower=\"3\">"
        "<UserDevice DeviceName=\"a\" DeviceIP=\"1.1.1.1\" DeviceType=\"0\" DevicePort=\"1\"/>"
        "<UserDevice DeviceName=\"b\" DeviceIP=\"2.2.2.2\" DeviceType=\"0\"/>"
        "</Userinfo>");
    // The second device has no DevicePort. The load stops there with -401 but keeps the operator's
    // own fields and the first device.
    EXPECT_EQ(info.LoadFile(badDevice.c_str()), -401);
    ASSERT_EQ(info.Devices().size(), 1u);
    EXPECT_STREQ(info.UserName, "u");

    EXPECT_EQ(info.LoadFile(dir.Write("d.xml", "<Other/>").c_str()), -201);
    EXPECT_EQ(info.LoadFile(dir.Write("e.xml", "<Userinfo").c_str()), -102);
    EXPECT_EQ(info.LoadFile(nullptr), -101);
    EXPECT_EQ(info.SaveFile(nullptr), -101);
}

TEST(UserInfoXml, DeviceListOperations)
{
    CUserInfoXml info;
    info.AddDevice(Device("a", "1.1.1.1", 1, 0));
    info.AddDevice(Device("b", "2.2.2.2", 2, 0));
    info.AddDevice(Device("c", "3.3.3.3", 3, 0));
    EXPECT_TRUE(info.IsDeviceExist("2.2.2.2"));
    EXPECT_FALSE(info.IsDeviceExist("2.2.2.2 "));
    EXPECT_EQ(info.DelDevice("2.2.2.2"), 0);
    EXPECT_EQ(info.DelDevice("9.9.9.9"), -1);
    ASSERT_EQ(info.Devices().size(), 2u);
    EXPECT_STREQ(info.Devices()[1].DeviceName, "c");

    // The address picks the entry to replace, so name, port and type change in place: "C" with
    // port 33 keeps the second position, as the walk below finds.
    EXPECT_EQ(info.UpdateDevice(Device("C", "3.3.3.3", 33, 1)), 0);
    EXPECT_EQ(info.UpdateDevice(Device("x", "4.4.4.4", 4, 1)), -1);
    USER_DEVICE_INFO d{};
    ASSERT_EQ(info.GetFirstDevice(&d), 0);
    EXPECT_STREQ(d.DeviceName, "a");
    ASSERT_EQ(info.GetNextDevice(&d), 0);
    EXPECT_EQ(d.DevicePort, 33);
    EXPECT_EQ(info.GetNextDevice(&d), -1);

    auto copy = info.Clone();
    EXPECT_EQ(copy->Devices().size(), 2u);
    EXPECT_EQ(info.CopyFrom(nullptr), -1);
    EXPECT_EQ(info.ClearDevices(), 0);
    EXPECT_TRUE(info.Devices().empty());
}

TEST(UserListXml, RoundTripIdOrderAndNextId)
{
    ScratchDir dir;
    // The ids are out of order and 3 occurs twice: the later entry replaces the earlier, so three
    // users remain, with "three" under id 3.
    const std::string path = dir.Write("userlist.xml",
        "<Userinfo><GlobalID ID=\"11\"/>"
        "<User UserID=\"10\" UserName=\"ten\"/><User UserID=\"2\" UserName=\"two\"/>"
        "<User UserID=\"3\" UserName=\"old\"/><User UserID=\"3\" UserName=\"three\"/></Userinfo>");
    CUserListXml list;
    ASSERT_EQ(list.LoadFile(path.c_str()), 0);
    // Numeric order, whatever the order in the file; sorted as text, 10 would come before 2.
    EXPECT_EQ(Ids(list), (std::vector<uint32_t>{2, 3, 10}));
    USER_LIST_ITEM item{};
    ASSERT_EQ(list.GetUser(3, &item), 0);
    EXPECT_STREQ(item.UserName, "three");
    EXPECT_EQ(list.GetNextId(), 11);

    ASSERT_EQ(list.SaveFile(path.c_str()), 0);
    const QByteArray text = ScratchDir::Read(path);
    EXPECT_LT(text.indexOf("GlobalID"), text.indexOf("<User "));
    EXPECT_LT(text.indexOf("UserID=\"2\""), text.indexOf("UserID=\"10\""));

    CUserListXml back;
    ASSERT_EQ(back.LoadFile(path.c_str()), 0);
    EXPECT_EQ(back.GetNextId(), 11);
    EXPECT_EQ(Ids(back), (std::vector<uint32_t>{2, 3, 10}));
}

TEST(UserListXml, NextIdsAreNeverReused)
{
    ScratchDir dir;
    CUserListXml list;
    USER_LIST_ITEM a = Item("a"), b = Item("b"), c = Item("c"), d = Item("d");
    EXPECT_EQ(list.AddUser(&a), 1);
    EXPECT_EQ(list.AddUser(&b), 2);
    EXPECT_EQ(list.AddUser(&c), 3);
    EXPECT_EQ(c.UserID, 3u);
    for (uint32_t id = 1; id <= 3; ++id)
        EXPECT_EQ(list.DelUser(id), 0);
    EXPECT_EQ(list.DelUser(3), -1);
    // The list is empty here, yet the id goes on from 3 to 4: deleting does not lower the counter.
    EXPECT_EQ(list.AddUser(&d), 4);

    // The next id survives a save and a load even with no operator left.
    list.DelUser(4);
    const std::string path = dir.Path("userlist.xml");
    ASSERT_EQ(list.SaveFile(path.c_str()), 0);
    CUserListXml back;
    ASSERT_EQ(back.LoadFile(path.c_str()), 0);
    USER_LIST_ITEM e = Item("e");
    // 4 was given out and deleted before the save, so the file has to carry 5 as the next id; an
    // id worked out from the users present would start again at 1.
    EXPECT_EQ(back.AddUser(&e), 5);
}

TEST(UserListXml, NextIdKeptWithoutGlobalIdAndMissingAttributes)
{
    ScratchDir dir;
    CUserListXml list;
    ASSERT_EQ(list.LoadFile(dir.Write("a.xml", "<Userinfo><User UserID=\"1\" UserName=\"x\"/></Userinfo>").c_str()), 0);
    // Without a GlobalID element the list keeps the next id it had, here the 1 of a new list,
    // although user 1 exists. AddUser then passes over the taken id and gives 2.
    EXPECT_EQ(list.GetNextId(), 1);
    // The id the file forgot to reserve is not handed out again.
    USER_LIST_ITEM y = Item("y");
    EXPECT_EQ(list.AddUser(&y), 2);
    EXPECT_EQ(list.UserCount(), 2u);

    EXPECT_EQ(list.LoadFile(dir.Write("b.xml", "<Userinfo><GlobalID/></Userinfo>").c_str()), -401);
    EXPECT_EQ(list.LoadFile(dir.Write("c.xml",
        "<Userinfo><User UserID=\"4\" UserName=\"x\"/><User UserName=\"y\"/></Userinfo>").c_str()), -401);
    // User 4 came before the one without an id and stays; x and y from the first load are gone.
    EXPECT_EQ(Ids(list), (std::vector<uint32_t>{4}));
    EXPECT_EQ(list.LoadFile(dir.Write("d.xml", "<Userinfo><User UserID=\"4\"/></Userinfo>").c_str()), -402);
    EXPECT_EQ(list.LoadFile(dir.Write("e.xml", "<List/>").c_str()), -201);
    EXPECT_EQ(list.LoadFile(nullptr), -101);
}

TEST(UserListXml, NamesCompareWithoutCaseAndMustBeValid)
{
    CUserListXml list;
    USER_LIST_ITEM admin = Item("Admin");
    ASSERT_EQ(list.AddUser(&admin), 1);
    USER_LIST_ITEM upper = Item("ADMIN");
    EXPECT_EQ(list.AddUser(&upper), -1);
    EXPECT_TRUE(list.IsUserExist("admin"));
    EXPECT_TRUE(list.IsUserExist(QStringLiteral("aDmIn")));
    USER_LIST_ITEM accented = Item("\xC3\x89lise");
    // The refused "ADMIN" used up no id, so this user gets 2.
    ASSERT_EQ(list.AddUser(&accented), 2);
    EXPECT_TRUE(list.IsUserExist("\xC3\xA9LISE"));

    EXPECT_EQ(list.DelUserByName("admin"), -1); // byte-wise, case-sensitive
    EXPECT_EQ(list.DelUserByName("Admin"), 0);

    struct Case
    {
        const char* name;
        bool valid;
    };
    // Spaces, hyphens, digits, underscores and accented letters pass; path separators, the names .
    // and .., quotes, backticks and control characters do not.
    const Case cases[] = {
        {"night shift", true}, {"op-1_\xC3\xA9", true}, {"", false},       {".", false},
        {"..", false},         {"a/b", false},          {"a\\b", false},   {"o'neil", false},
        {"say \"hi\"", false}, {"tab\there", false},    {"nl\n", false},   {"back`tick", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CUserListXml::IsValidUserName(QString::fromUtf8(c.name)), c.valid) << c.name;
        USER_LIST_ITEM item = Item(c.name);
        if (!c.valid) {
            EXPECT_EQ(list.AddUser(&item), -1) << c.name;
        }
    }
    // Length is limited too: 256 letters, each fine by itself, are refused.
    EXPECT_FALSE(CUserListXml::IsValidUserName(QString(256, QLatin1Char('a'))));
}

TEST(UserListXml, WalkWithEraseAndCopy)
{
    CUserListXml list;
    for (const char* n : {"a", "b", "c"}) {
        USER_LIST_ITEM item = Item(n);
        list.AddUser(&item);
    }
    USER_LIST_ITEM item{};
    ASSERT_EQ(list.GetFirstUser(&item), 0);
    ASSERT_EQ(list.GetNextUser(&item, true), 0); // removes "a", lands on "b"
    EXPECT_STREQ(item.UserName, "b");
    EXPECT_EQ(Ids(list), (std::vector<uint32_t>{2, 3}));

    CUserListXml copy;
    ASSERT_EQ(copy.CopyFrom(&list), 0);
    // The copy takes over the counter along with the users: three adds moved it to 4.
    EXPECT_EQ(copy.GetNextId(), 4);
    EXPECT_EQ(Ids(copy), (std::vector<uint32_t>{2, 3}));
    EXPECT_EQ(list.ClearUsers(), 0);
    // An emptied list gives -1 for a first and for a next user, so a walk begun earlier ends here.
    EXPECT_EQ(list.GetFirstUser(&item), -1);
    EXPECT_EQ(list.GetNextUser(&item), -1);
}
