/*
 * These tests pin how XMLDeviceInfo loads, changes and saves the device list as an XML file. Each
 * works on a file in its own temporary folder: it writes or copies one there, drives the model,
 * then checks the bytes on disk or loads them into a second model. Saving is reached by four ways,
 * SaveFile, AutoSaveTick, the save thread and the destructor, and all depend on whether the model
 * has changed. The cipher key is shared state that the fixture sets before each test, because
 * passwords are enciphered with it. A recurring rule is that a file which cannot be read, or a
 * write that is cut short, must not cost the operator the old data.
 */
#include "core/cipher/CCipherKey.h"
#include "core/cipher/PasswordCipher.h"
#include "core/store/FixedText.h"
#include "core/store/XMLDeviceInfo.h"
#include "tests/support/TestStore.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

namespace {

// A file that cannot be opened gives the same empty array as an empty file, so tests that care
// about the difference also check QFile::exists.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed ASSERT returns from this helper only, and the calling test goes on. The QFile
// destructor closes the file, so the data is readable as soon as the helper returns.
void WriteAll(const QString& path, const QByteArray& data)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(data);
}

DEVICE_INFO MakeDevice(const char* name, const char* address, const char* password = "pw", int bIp = 0,
                       const char* mac = "")
{
    return MakeTestDevice(TestDevice(name, address)
                              .Port(5000)
                              .Channels(16)
                              .Alarms(4)
                              .Factory(1)
                              .Login(bIp)
                              .Password(password)
                              .Serial(mac));
}

// Holds the key and a path whose file does not exist until a test creates it. The key is set
// through static calls and would outlast a test, so it is cleared again afterwards.
class DeviceFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(CCipherKey::Set(QByteArray::fromHex("0123456789ABCDEF")));
        ASSERT_TRUE(m_dir.isValid());
        m_path = m_dir.filePath("data.xml");
    }
    // Models local to a test are destroyed before this runs, so a save from their destructor still
    // finds the key.
    void TearDown() override { CCipherKey::Clear(); }

    // QFile::copy refuses to overwrite, so m_path must not exist yet. The result is checked with
    // EXPECT because ASSERT cannot be used in a function that returns a value.
    QString CopyFixture(const char* name)
    {
        const QString source = QStringLiteral(ORVANE_TEST_DATA_DIR "/") + name;
        EXPECT_TRUE(QFile::copy(source, m_path)) << name;
        // The copy takes over the source's permissions; without this a read-only source tree would
        // make the copy unwritable.
        QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner);
        return m_path;
    }

    QTemporaryDir m_dir;
    QString m_path;
};

} // namespace

TEST_F(DeviceFileTest, IdsOfAnEmptyModelCountFromOneAndAreNeverReused)
{
    XMLDeviceInfo model;
    model.SetPath(m_path);
    for (const char* name : {"a", "b", "c"}) {
        DEVICE_INFO d = MakeDevice(name, name);
        model.AddDevice(&d);
    }
    int global = 0;
    ASSERT_EQ(model.GetGlobalID(&global), 0);
    // The stored value is the next id to give out, not the last one used: after ids 1, 2 and 3 it
    // is 4.
    EXPECT_EQ(global, 4);
    EXPECT_EQ(model.DelDevice(3), 0);
    DEVICE_INFO d = MakeDevice("d", "d");
    // Id 3 is free again but is not given out; the counter goes on with 4, and the new id is also
    // written into the caller's record.
    EXPECT_EQ(model.AddDevice(&d), 4);
    EXPECT_EQ(d.ID, 4);
    EXPECT_EQ(model.DelDevice(3), -1);

    ASSERT_EQ(model.SaveFile(), 0);
    const QByteArray text = ReadAll(m_path);
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    // GlobalID first, then the devices in the order added.
    const qsizetype global5 = text.indexOf("<GlobalID ID=\"5\"/>");
    EXPECT_GE(global5, 0);
    EXPECT_LT(global5, text.indexOf("<Device ID=\"1\""));
    EXPECT_LT(text.indexOf("<Device ID=\"2\""), text.indexOf("<Device ID=\"4\""));
    EXPECT_FALSE(text.contains("PassWord=\"pw\"")); // never in clear
}

// The next id is the larger of the stored GlobalID and the highest device id plus one. With device
// 10, a GlobalID of 20 gives 20, while 10, 3 or none gives 11. Without devices the GlobalID of 7
// is used as it is.
TEST_F(DeviceFileTest, NextIdNeverCollidesWithAStoredDevice)
{
    struct Case {
        const char* name;
        QByteArray file;
        int expectedId;
    };
    const QByteArray device10 = "<Device ID=\"10\" bIp=\"0\" Port=\"1\" TotalChannel=\"1\" DigitChannel=\"0\" "
                                "AlarmChannel=\"0\" DevFac=\"1\" DevType=\"1\" OrgID=\"0\"/>";
    const Case cases[] = {
        {"GlobalID ahead", "<DeviceInfo><GlobalID ID=\"20\"/>" + device10 + "</DeviceInfo>", 20},
        {"GlobalID at a stored id", "<DeviceInfo><GlobalID ID=\"10\"/>" + device10 + "</DeviceInfo>", 11},
        {"GlobalID behind", "<DeviceInfo><GlobalID ID=\"3\"/>" + device10 + "</DeviceInfo>", 11},
        {"no GlobalID", "<DeviceInfo>" + device10 + "</DeviceInfo>", 11},
        {"GlobalID without ID", "<DeviceInfo><GlobalID/>" + device10 + "</DeviceInfo>", 11},
        {"no devices", "<DeviceInfo><GlobalID ID=\"7\"/></DeviceInfo>", 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteAll(m_path, c.file);
        XMLDeviceInfo model;
        ASSERT_EQ(model.LoadFile(m_path), 0);
        int global = 0;
        model.GetGlobalID(&global);
        DEVICE_INFO d = MakeDevice("new", "new");
        EXPECT_EQ(model.AddDevice(&d), c.expectedId);
        ASSERT_EQ(model.GetGlobalID(&global), 0);
        EXPECT_EQ(global, c.expectedId + 1);
    }
}

// The codes differ by cause: -1 when there is no document, -401 when the element is there without
// its ID attribute. UpdateGlobalID needs a document too, but adds the element if the document
// lacks it.
TEST_F(DeviceFileTest, GlobalIDResults)
{
    XMLDeviceInfo model;
    int id = 0;
    EXPECT_EQ(model.GetGlobalID(&id), -1);
    EXPECT_EQ(model.UpdateGlobalID(5), -1);
    WriteAll(m_path, "<DeviceInfo><GlobalID/></DeviceInfo>");
    ASSERT_EQ(model.LoadFile(m_path), 0);
    EXPECT_EQ(model.GetGlobalID(&id), -401);
    WriteAll(m_path, "<DeviceInfo/>");
    ASSERT_EQ(model.LoadFile(m_path), 0);
    EXPECT_EQ(model.UpdateGlobalID(5), 0);
    EXPECT_EQ(model.GetGlobalID(&id), 0);
    EXPECT_EQ(id, 5);
}

TEST_F(DeviceFileTest, LegacyFileRoundTripKeepsOrderAndEnciphersPasswords)
{
    CopyFixture("store_legacy_data.xml");
    XMLDeviceInfo model;
    ASSERT_EQ(model.LoadFile(m_path), 0);
    EXPECT_TRUE(model.IsDirty()); // the clear passwords are to be saved enciphered

    DEVICE_INFO first{};
    ASSERT_EQ(model.GetFirstDevice(&first), 0);
    EXPECT_EQ(first.ID, 1);
    EXPECT_STREQ(first.DevName, "Gate & Yard");
    EXPECT_STREQ(first.PassWord, "plain-1");
    EXPECT_EQ(first.Port, 5000);
    EXPECT_EQ(first.AlarmChannel, 4);
    DEVICE_INFO second{};
    ASSERT_EQ(model.GetNextDevice(&second), 0);
    EXPECT_EQ(second.bIp, DEVICE_LOGIN_DDNS);
    EXPECT_STREQ(second.MAC, "SN00042");
    EXPECT_EQ(second.OrgID, 7);
    DEVICE_INFO none{};
    EXPECT_EQ(model.GetNextDevice(&none), -1);

    first.TotalChannel = 32;
    ASSERT_EQ(model.UpdateDevice(1, &first), 0);
    EXPECT_TRUE(model.IsDirty());
    ASSERT_EQ(model.SaveFile(), 0);
    EXPECT_FALSE(model.IsDirty());

    const QByteArray text = ReadAll(m_path);
    const qsizetype start = text.indexOf("<Device ID=\"1\"");
    // Cuts out the first device's element without its closing "/>". The searched text includes the
    // quote after the 1, so an id such as 10 would not match.
    const QByteArray element = text.mid(start, text.indexOf("/>", start) - start);
    EXPECT_FALSE(element.contains("PassWord=\"plain-1\""));
    // The leading space matters: without it the search would also hit the tail of "EncPassWord=".
    EXPECT_FALSE(element.contains(" PassWord="));
    EXPECT_TRUE(element.contains("TotalChannel=\"32\""));
    EXPECT_TRUE(element.contains("Site=\"north\"")); // what the model does not know survives
    EXPECT_TRUE(element.contains("DevName=\"Gate &amp; Yard\""));
    // Attributes keep their places; the enciphered password takes a place at the end.
    const char* order[] = {"ID=", "bIp=", "MAC=", "DevName=", "Adress=", "Port=", "UserName=",
                           "TotalChannel=", "DigitChannel=", "AlarmChannel=", "DevFac=", "DevType=",
                           "OrgID=", "Site=", "EncPassWord="};
    EXPECT_FALSE(element.contains("PassWord=\"plain-1\""));
    qsizetype previous = -1;
    for (const char* name : order) {
        // The leading space keeps "ID=" from matching inside "OrgID=". A missing attribute gives
        // -1, which is never greater than the previous place, so it fails the check as well.
        const qsizetype at = element.indexOf(QByteArray(" ") + name);
        EXPECT_GT(at, previous) << name;
        previous = at;
    }
    // No element holds a password in clear any more, not even the unchanged one.
    EXPECT_FALSE(text.contains(" PassWord="));
    // Both devices get the attribute, although only the first was updated and the second one's
    // password reads back empty.
    EXPECT_EQ(text.count("EncPassWord="), 2);

    XMLDeviceInfo reloaded;
    ASSERT_EQ(reloaded.LoadFile(m_path), 0);
    // With no clear password left there is nothing to convert, so loading the saved file does not
    // mark the model as changed.
    EXPECT_FALSE(reloaded.IsDirty());
    DEVICE_INFO back{};
    ASSERT_EQ(reloaded.GetFirstDevice(&back), 0);
    EXPECT_STREQ(back.PassWord, "plain-1");
    EXPECT_EQ(back.TotalChannel, 32);
    ASSERT_EQ(reloaded.GetNextDevice(&back), 0);
    EXPECT_STREQ(back.PassWord, "");
}

TEST_F(DeviceFileTest, ClearPasswordsWaitForTheKey)
{
    CopyFixture("store_legacy_data.xml");
    CCipherKey::Clear();
    XMLDeviceInfo model;
    ASSERT_EQ(model.LoadFile(m_path), 0);
    // Without a key the clear passwords cannot be converted, so the load does not ask for a save
    // that could not improve the file. The password itself is still readable.
    EXPECT_FALSE(model.IsDirty());
    DEVICE_INFO first{};
    ASSERT_EQ(model.GetFirstDevice(&first), 0);
    EXPECT_STREQ(first.PassWord, "plain-1");
    // Without a key nothing can be written: the element keeps what it had.
    EXPECT_EQ(model.UpdateDevice(1, &first), -101);
    DEVICE_INFO added{};
    // Ids start at 1, so 0 is free to mean that no device was added.
    EXPECT_EQ(model.AddDevice(&added), 0);
}

TEST_F(DeviceFileTest, ElementsMissingRequiredAttributes)
{
    CopyFixture("store_partial_device_data.xml");
    XMLDeviceInfo model;
    ASSERT_EQ(model.LoadFile(m_path), 0);
    // The walk hands over the element without Port with only the numbers read before it.
    DEVICE_INFO d{};
    ASSERT_EQ(model.GetFirstDevice(&d), 0);
    EXPECT_EQ(d.ID, 4);
    EXPECT_EQ(d.Port, 0);
    EXPECT_EQ(d.TotalChannel, 0);
    EXPECT_STREQ(d.DevName, "");
    // Lookups skip it.
    EXPECT_FALSE(model.IsNameExist("NoPort"));
    EXPECT_FALSE(model.IsAddressExist("10.0.0.4"));
    // The walk above did return id 4, but deleting by that id fails, because the lookup passes
    // over elements that cannot be read completely.
    EXPECT_EQ(model.DelDevice(4), -1);
    EXPECT_TRUE(model.IsNameExist("Ten"));
    EXPECT_TRUE(model.IsMacExist("AA"));
    EXPECT_FALSE(model.IsNameExist("ten")); // exact bytes
    // An empty serial can also give true, so a true result does not by itself mean that a real
    // serial is already in use.
    EXPECT_TRUE(model.IsMacExist(""));
    // A required attribute table: each one missing ends the reading with -401.
    const char* required[] = {"ID", "bIp", "Port", "TotalChannel", "DigitChannel", "AlarmChannel",
                              "DevFac", "DevType", "OrgID"};
    for (const char* name : required) {
        SCOPED_TRACE(name);
        tinyxml2::XMLDocument doc;
        tinyxml2::XMLElement* e = doc.NewElement("Device");
        DEVICE_INFO full = MakeDevice("x", "y");
        // Starting from a complete element, each round takes away exactly one attribute, so the
        // -401 can only come from that one.
        ASSERT_EQ(XMLDeviceInfo::WriteDevice(e, &full), 0);
        e->DeleteAttribute(name);
        DEVICE_INFO out{};
        EXPECT_EQ(XMLDeviceInfo::ParseDevice(e, &out), -401);
        // Texts stay empty whichever number is missing, so a caller never gets a name from a
        // record that failed to parse.
        EXPECT_STREQ(out.DevName, "");
        doc.DeleteNode(e);
    }
}

TEST_F(DeviceFileTest, OverlongTextsAreCutAtACharacterBoundary)
{
    std::string name;
    for (int i = 0; i < 40; ++i)
        name += "é"; // 80 bytes
    WriteAll(m_path, QByteArray("<DeviceInfo><Device ID=\"1\" bIp=\"0\" DevName=\"") + name.c_str()
                         + "\" Port=\"1\" TotalChannel=\"1\" DigitChannel=\"0\" AlarmChannel=\"0\" "
                           "DevFac=\"1\" DevType=\"1\" OrgID=\"0\"/></DeviceInfo>");
    XMLDeviceInfo model;
    ASSERT_EQ(model.LoadFile(m_path), 0);
    DEVICE_INFO d{};
    ASSERT_EQ(model.GetFirstDevice(&d), 0);
    // A 63rd byte would be the first half of the 32nd character and leave invalid UTF-8, so the
    // cut falls after 62.
    EXPECT_EQ(std::strlen(d.DevName), 62u); // 31 whole characters of 2 bytes
    EXPECT_TRUE(QString::fromUtf8(d.DevName).size() == 31);
}

TEST_F(DeviceFileTest, UndecipherablePasswordReadsEmpty)
{
    // The enciphered attribute wins even when it cannot be deciphered: the clear one next to it is
    // not used as a fallback.
    WriteAll(m_path, "<DeviceInfo><Device ID=\"1\" bIp=\"0\" EncPassWord=\"xyz\" PassWord=\"ignored\" Port=\"1\" "
                     "TotalChannel=\"1\" DigitChannel=\"0\" AlarmChannel=\"0\" DevFac=\"1\" DevType=\"1\" "
                     "OrgID=\"0\"/></DeviceInfo>");
    XMLDeviceInfo model;
    ASSERT_EQ(model.LoadFile(m_path), 0);
    DEVICE_INFO d{};
    // Old content in the caller's record shows that the field is really emptied, not just left
    // alone.
    CopyFixedText(d.PassWord, "stale");
    ASSERT_EQ(model.GetFirstDevice(&d), 0);
    EXPECT_STREQ(d.PassWord, "");
}

TEST_F(DeviceFileTest, NumbersReadAsAtolAndUnsignedRoundTrip)
{
    // Reading skips leading blanks and stops at the first non-digit, so " 7x" is 7, "+3" is 3 and
    // "abc" is 0. The port 4294967295 is 2^32 - 1, which is -1 in a signed 32-bit field.
    WriteAll(m_path, "<DeviceInfo><Device ID=\" 7x\" bIp=\"-1\" Port=\"4294967295\" TotalChannel=\"abc\" "
                     "DigitChannel=\"+3\" AlarmChannel=\"0\" DevFac=\"1\" DevType=\"1\" OrgID=\"0\"/></DeviceInfo>");
    XMLDeviceInfo model;
    ASSERT_EQ(model.LoadFile(m_path), 0);
    DEVICE_INFO d{};
    ASSERT_EQ(model.GetFirstDevice(&d), 0);
    EXPECT_EQ(d.ID, 7);
    EXPECT_EQ(d.bIp, -1);
    EXPECT_EQ(d.Port, -1);
    EXPECT_EQ(d.TotalChannel, 0);
    EXPECT_EQ(d.DigitChannel, 3);
}

TEST_F(DeviceFileTest, ABrokenFileIsReportedAndNeverOverwritten)
{
    const QByteArray cases[] = {
        QByteArray(),                     // replaced by the truncated fixture below
        "<DeviceInfo><Device ID=\"1\"",   // cut inside an element
        "not xml at all",
        "<DeviceInfo></Other>",
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        if (i == 0)
            CopyFixture("store_truncated_data.xml");
        else
            WriteAll(m_path, cases[i]);
        // The exact bytes are kept to compare both with the untouched file and with the copy set
        // aside later.
        const QByteArray before = ReadAll(m_path);
        {
            // Unchanged after the failed load: neither a save, the thread nor the destructor
            // writes the file.
            XMLDeviceInfo model;
            EXPECT_EQ(model.LoadFile(m_path), -102);
            DEVICE_INFO d{};
            EXPECT_EQ(model.GetFirstDevice(&d), -1);
            EXPECT_EQ(model.SaveFile(), -102);
            // A save request would make the next tick write at once if the model counted as
            // changed. The failed load must not count as a change.
            model.RequestSave();
            model.AutoSaveTick();
        }
        EXPECT_EQ(ReadAll(m_path), before);
        EXPECT_FALSE(QFile::exists(m_path + ".broken"));

        {
            // Changed: the broken file is kept aside before the new one is written.
            XMLDeviceInfo model;
            EXPECT_EQ(model.LoadFile(m_path), -102);
            DEVICE_INFO added = MakeDevice("new", "10.0.0.1");
            // The failed load leaves no devices behind, so ids start again at 1, and the add is
            // the change that allows the save.
            EXPECT_EQ(model.AddDevice(&added), 1);
            EXPECT_EQ(model.SaveFile(), 0);
        }
        EXPECT_EQ(ReadAll(m_path + ".broken"), before);
        XMLDeviceInfo reloaded;
        ASSERT_EQ(reloaded.LoadFile(m_path), 0);
        EXPECT_TRUE(reloaded.IsNameExist("new"));
        // The next round needs both files gone: CopyFixture and the check for a missing ".broken"
        // file rely on it. The reloaded model is still alive here, but it is unchanged, so its
        // destructor does not bring the file back.
        QFile::remove(m_path);
        QFile::remove(m_path + ".broken");
    }
}

TEST_F(DeviceFileTest, AnEmptyFileIsTreatedAsMissing)
{
    WriteAll(m_path, "");
    XMLDeviceInfo model;
    EXPECT_EQ(model.LoadFile(m_path), -102);
    DEVICE_INFO added = MakeDevice("new", "10.0.0.1");
    EXPECT_EQ(model.AddDevice(&added), 1);
    EXPECT_EQ(model.SaveFile(), 0);
    // The load reports the same -102 as for broken XML, but with zero bytes there is nothing worth
    // setting aside.
    EXPECT_FALSE(QFile::exists(m_path + ".broken"));
}

TEST_F(DeviceFileTest, AMissingFileIsCreatedOnSave)
{
    XMLDeviceInfo model;
    // The folder "operator" does not exist either, so saving has to create it first.
    const QString path = m_dir.filePath("operator/data.xml");
    EXPECT_EQ(model.LoadFile(path), -102);
    // Unlike after a broken file, where an unchanged save gives -102, saving is allowed here
    // without a change.
    EXPECT_EQ(model.SaveFile(), 0); // an empty document, nothing lost
    DEVICE_INFO d = MakeDevice("cam", "10.0.0.2");
    EXPECT_EQ(model.AddDevice(&d), 1);
    EXPECT_EQ(model.SaveFile(), 0);
    XMLDeviceInfo reloaded;
    ASSERT_EQ(reloaded.LoadFile(path), 0);
    DEVICE_INFO back{};
    ASSERT_EQ(reloaded.GetFirstDevice(&back), 0);
    EXPECT_STREQ(back.DevName, "cam");
    EXPECT_STREQ(back.PassWord, "pw");
}

TEST_F(DeviceFileTest, AnEmptyListIsSavedAsADeviceFile)
{
    // An empty file is what a cut write leaves: an empty list never looks like one.
    XMLDeviceInfo model;
    EXPECT_EQ(model.LoadFile(m_path), -102);
    EXPECT_EQ(model.SaveFile(), 0);
    XMLDeviceInfo reloaded;
    ASSERT_EQ(reloaded.LoadFile(m_path), 0);
    int next = 0;
    // The counter is readable after the reload, so even an empty list is written with its GlobalID
    // and not as zero bytes.
    EXPECT_EQ(reloaded.GetGlobalID(&next), 0);
    DEVICE_INFO none{};
    EXPECT_EQ(reloaded.GetFirstDevice(&none), -1);
}

TEST_F(DeviceFileTest, SavingWithoutPathOrDocument)
{
    XMLDeviceInfo model;
    EXPECT_EQ(model.SaveFile(), -101);
    EXPECT_EQ(model.LoadFile(QString()), -101);
    model.SetPath(m_path);
    // SetPath only stores the path. A LoadFile of a missing file also leaves an empty document,
    // and an AddDevice creates one, after which saving works.
    EXPECT_EQ(model.SaveFile(), -101); // no document yet
}

// The ticks are called directly instead of through the thread, so the test does not depend on real
// time.
TEST_F(DeviceFileTest, SaveThreadWritesOnTheThirtiethChangedTick)
{
    XMLDeviceInfo model;
    model.SetPath(m_path);
    for (int i = 0; i < 5; ++i)
        model.AutoSaveTick(); // clean ticks do not count
    DEVICE_INFO d = MakeDevice("a", "a");
    model.AddDevice(&d);
    // Runs one tick short of the limit, so that the single call after the loop is the one that
    // writes.
    for (int tick = 1; tick < XMLDeviceInfo::kSaveEveryTicks; ++tick) {
        EXPECT_EQ(model.AutoSaveTick(), 1);
        if (tick == 10) {
            // The added device must be in the file written by the first count. If each change
            // restarted the count, steady editing could put off the save for ever.
            DEVICE_INFO e = MakeDevice("b", "b");
            model.AddDevice(&e); // a second change does not restart the count
        }
    }
    EXPECT_FALSE(QFile::exists(m_path));
    model.AutoSaveTick();
    ASSERT_TRUE(QFile::exists(m_path));
    EXPECT_FALSE(model.IsDirty());
    EXPECT_TRUE(ReadAll(m_path).contains("DevName=\"b\""));

    // Save-now writes at the next tick.
    DEVICE_INFO f = MakeDevice("c", "c");
    model.AddDevice(&f);
    model.RequestSave();
    model.AutoSaveTick();
    EXPECT_TRUE(ReadAll(m_path).contains("DevName=\"c\""));
}

TEST_F(DeviceFileTest, AFailedSaveStaysDirtyAndIsTriedAgain)
{
    XMLDeviceInfo model;
    const QString blocked = m_dir.filePath("blocked");
    // A plain file with the folder's name makes it impossible to create the folder, so the save
    // fails without depending on user rights.
    WriteAll(blocked, "a file where a folder should be");
    model.SetPath(blocked + "/data.xml");
    DEVICE_INFO d = MakeDevice("a", "a");
    model.AddDevice(&d);
    for (int tick = 0; tick < XMLDeviceInfo::kSaveEveryTicks; ++tick)
        model.AutoSaveTick();
    EXPECT_TRUE(model.IsDirty());

    QFile::remove(blocked);
    // The failed attempt keeps the change pending, and one more full count is enough for the next
    // try.
    for (int tick = 0; tick < XMLDeviceInfo::kSaveEveryTicks; ++tick)
        model.AutoSaveTick();
    EXPECT_FALSE(model.IsDirty());
    EXPECT_TRUE(QFile::exists(blocked + "/data.xml"));
}

TEST_F(DeviceFileTest, DestroyingAChangedModelWritesIt)
{
    {
        XMLDeviceInfo model;
        model.SetPath(m_path);
        DEVICE_INFO d = MakeDevice("last", "10.0.0.9");
        // Nothing saves explicitly; leaving the block runs the destructor, which has to write
        // before the file is read below.
        model.AddDevice(&d);
    }
    EXPECT_TRUE(ReadAll(m_path).contains("DevName=\"last\""));
}

TEST_F(DeviceFileTest, TheSaveThreadStopsPromptly)
{
    XMLDeviceInfo model;
    model.SetPath(m_path);
    model.Start();
    EXPECT_TRUE(model.IsRunning());
    DEVICE_INFO d = MakeDevice("a", "a");
    model.AddDevice(&d);
    model.RequestSave();
    // Stop has to wake the thread and wait for it to end, so that the model can be destroyed
    // without a thread still using it.
    EXPECT_EQ(model.Stop(), 0); // returns without waiting out a tick
    EXPECT_FALSE(model.IsRunning());
}

TEST_F(DeviceFileTest, AKillDuringTheWriteLeavesTheOldFileWhole)
{
    CopyFixture("store_legacy_data.xml");
    const QByteArray before = ReadAll(m_path);
    XMLDeviceInfo model;
    ASSERT_EQ(model.LoadFile(m_path), 0);
    // Enough devices that the new file is far larger than the write limit below.
    for (int i = 0; i < 200; ++i) {
        const std::string name = "camera " + std::to_string(i);
        DEVICE_INFO d = MakeDevice(name.c_str(), name.c_str());
        ASSERT_GT(model.AddDevice(&d), 0);
    }

    // The child works on its own copy of the model, so the parent's stays changed and can be saved
    // later. Only the calling thread survives a fork; the save thread was never started, so no
    // lock can be left held by it.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The kernel kills the writer (SIGXFSZ) part-way through the new file.
        const rlimit limit{4096, 4096};
        // The limit of 4096 bytes per file applies to the child alone. Its default reaction to
        // SIGXFSZ is to end the process, without any cleanup in the program.
        setrlimit(RLIMIT_FSIZE, &limit);
        model.SaveFile();
        // Reached only if the save was not stopped, and then the signal check below fails. _exit
        // skips the destructors, so the child neither saves the model again nor removes the shared
        // temporary folder.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
    // Identical bytes mean that the new content goes to another file first and replaces the old
    // one only when complete.
    EXPECT_EQ(ReadAll(m_path), before);

    XMLDeviceInfo reloaded;
    EXPECT_EQ(reloaded.LoadFile(m_path), 0);
    // Leftover temporary files do not matter; the parent still saves normally.
    EXPECT_EQ(model.SaveFile(), 0);
    EXPECT_TRUE(ReadAll(m_path).contains("camera 199"));
}
