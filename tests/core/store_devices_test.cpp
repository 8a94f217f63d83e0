/*
 * Tests the device table of the store through add, update, lookup, walk, delete, load and save.
 * Each test starts from the fixture's empty store, where new ids count up from 1, which is why
 * many checks use literal ids. A device passes through AddDevice into the table and from there
 * into the device file object, which reaches the disk only on a save. Reads hand out snapshots, so
 * a changed value has to be fetched again to be seen. Tests that release the store fetch a new
 * instance into m_store before they touch it again.
 */
#include "store_test_util.h"

#include <QFile>

namespace {

class StoreDevicesTest : public StoreFixture
{
};

} // namespace

TEST_F(StoreDevicesTest, DuplicateRules)
{
    ASSERT_EQ(Add("Gate", "10.0.0.1"), 1);
    // The empty address is accepted here; for this login type the serial number is what identifies
    // the device.
    ASSERT_EQ(Add("Serial", "", DEVICE_LOGIN_DDNS, "SN1"), 2);
    ASSERT_EQ(Add("Mac", "10.0.0.3", DEVICE_LOGIN_IP, "AA:BB"), 3);

    struct Case {
        const char* what;
        DEVICE_INFO device;
        bool accepted;
    };
    // Only the address can clash in this case: the name is new and the port is 9000 against the
    // stored 8000. The refusal shows that the port does not make an address unique.
    DEVICE_INFO samePortDiffers = MakeDevice("Other", "10.0.0.1");
    samePortDiffers.Port = 9000;
    // Each refused case repeats one property of a stored device and changes the others, so the
    // refusal has a single cause. The last two cases differ in login type: an equal serial counts
    // as a duplicate for a DDNS login, but not for an IP login. Accepted devices stay in the table
    // while the later cases run.
    const Case cases[] = {
        {"name differs only in case", MakeDevice("gate", "10.0.0.10"), true},
        {"same name", MakeDevice("Gate", "10.0.0.11"), false},
        {"same address, other name and port", samePortDiffers, false},
        {"same serial, login type 2", MakeDevice("Serial2", "x", DEVICE_LOGIN_DDNS, "SN1"), false},
        {"same MAC, login type 0", MakeDevice("Mac2", "10.0.0.12", DEVICE_LOGIN_IP, "AA:BB"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // AddDevice writes the new id into the record it is given, so it gets a copy and the table
        // entry stays const.
        DEVICE_INFO d = c.device;
        const int id = m_store->AddDevice(&d);
        EXPECT_EQ(id != 0, c.accepted);
        if (c.accepted) {
            EXPECT_EQ(d.ID, id);
            ASSERT_TRUE(m_store->GetDevice(id));
            EXPECT_STREQ(m_store->GetDevice(id)->DevName, c.device.DevName);
        }
    }
    // Three devices from the start plus the two accepted cases make five; a refused device must
    // leave nothing behind.
    EXPECT_EQ(m_store->GetDevices().size(), 5u);
}

TEST_F(StoreDevicesTest, UpdateRules)
{
    const int a = Add("A", "10.0.0.1");
    const int b = Add("B", "10.0.0.2");
    DEVICE_INFO d = *m_store->GetDevice(a);
    EXPECT_EQ(m_store->UpdateDevice(a, &d), 0); // its own name
    CopyFixedText(d.DevName, "B");
    EXPECT_EQ(m_store->UpdateDevice(a, &d), -1);
    EXPECT_STREQ(m_store->GetDevice(a)->DevName, "A");
    // The local copy still carries the refused name "B", so it is read again; otherwise the
    // address update would fail because of the name.
    d = *m_store->GetDevice(a);
    CopyFixedText(d.Adress, "10.0.0.2"); // another device's address is not tested here
    EXPECT_EQ(m_store->UpdateDevice(a, &d), 0);
    EXPECT_STREQ(m_store->GetDevice(a)->Adress, "10.0.0.2");
    // Both devices now have this address. The lookup returns the lower id, 1, although device 2
    // had the address first.
    EXPECT_EQ(m_store->GetDeviceByAddress("10.0.0.2")->ID, a); // ascending id order
    (void)b;
}

TEST_F(StoreDevicesTest, LookupsAndWalk)
{
    EXPECT_EQ(m_store->FirstDevice(), nullptr);
    // Asking for the next device with nothing stored gives null, just as the first one does.
    EXPECT_EQ(m_store->NextDevice(), nullptr);
    Add("A", "10.0.0.1");
    Add("B", "10.0.0.2");
    Add("C", "10.0.0.3");
    m_store->ModifyDevice(2, [](DEVICE_INFO& d) { d.LoginHandle = 77; });
    EXPECT_EQ(m_store->GetDeviceByLoginHandle(77)->ID, 2);
    // Name lookup is case-sensitive, in line with the duplicate rule that lets "Gate" and "gate"
    // exist side by side.
    EXPECT_EQ(m_store->GetDeviceByName("b"), nullptr);
    EXPECT_EQ(m_store->GetDeviceByName("B")->ID, 2);
    EXPECT_EQ(m_store->GetDevice(9), nullptr);
    EXPECT_FALSE(m_store->ModifyDevice(9, [](DEVICE_INFO&) {}));

    // FirstDevice sets the cursor that NextDevice moves on, so it has to come first in every walk.
    ASSERT_EQ(m_store->FirstDevice()->ID, 1);
    m_store->DeleteDevice(1); // deleting the device at the cursor does not break the walk
    EXPECT_EQ(m_store->NextDevice()->ID, 2);
    EXPECT_EQ(m_store->NextDevice()->ID, 3);
    EXPECT_EQ(m_store->NextDevice(), nullptr);
}

TEST_F(StoreDevicesTest, SnapshotsSurviveDeletionAndDoNotChange)
{
    const int id = Add("A", "10.0.0.1");
    const CDataManager::DevicePtr before = m_store->GetDevice(id);
    // The change must go into a new record. Editing the shared one in place would alter the
    // snapshot taken above, which has to keep its 16 channels.
    m_store->ModifyDevice(id, [](DEVICE_INFO& d) { d.TotalChannel = 32; });
    EXPECT_EQ(before->TotalChannel, 16);
    EXPECT_EQ(m_store->GetDevice(id)->TotalChannel, 32);
    m_store->DeleteDevice(id);
    // The snapshot owns its record, so the name is still readable after the store has dropped the
    // device.
    EXPECT_STREQ(before->DevName, "A");
    EXPECT_EQ(m_store->GetDevice(id), nullptr);
}

TEST_F(StoreDevicesTest, DeleteCascade)
{
    const int one = Add("One", "10.0.0.1");
    ASSERT_EQ(one, 1);
    const CHANNEL_STATUS open{1, 1, 1};
    // Keys have the form device:channel. The last four belong to other devices whose ids also
    // begin with 1, so matching on "1" without the colon would wrongly catch them. Those devices
    // need not be stored for their statuses to exist.
    const QByteArray keys[] = {"1:0", "1:15", "10:0", "19:3", "100:0", "11:1"};
    for (const QByteArray& key : keys)
        m_store->SetChannelStatus(key, open);
    m_store->SetDeviceState(one, DEVICE_STATE_LOGGED_IN);
    TALK_FORMAT_LIST talk{};
    talk.count = 1;
    m_store->SetTalkFormats(one, &talk);
    CHANNEL_NAME_LIST names{};
    m_store->SetChannelNames(one, &names);
    PTZ_PRESET preset{};
    preset.number = 5;
    m_store->SetPreset("1:0", &preset);
    m_store->SetManualRecordFlag("1:0", 1);

    // A forced logout touches only the statuses of device 1.
    m_store->SetDeviceChannelsStatus(one, CHANNEL_STATUS{0, 1, 1});
    CHANNEL_STATUS status{};
    ASSERT_TRUE(m_store->GetChannelStatus("1:15", &status));
    EXPECT_EQ(status.open, 0);
    ASSERT_TRUE(m_store->GetChannelStatus("10:0", &status));
    EXPECT_EQ(status.open, 1);

    m_store->DeleteDevice(one);
    // From here on, everything kept under the device id must read as if it had never been set: the
    // state falls back to logged out and the two lists report -1.
    EXPECT_EQ(m_store->GetDevice(one), nullptr);
    EXPECT_EQ(m_store->GetDeviceState(one), DEVICE_STATE_LOGGED_OUT);
    EXPECT_EQ(m_store->GetTalkFormats(one, &talk), -1);
    EXPECT_EQ(m_store->GetChannelNames(one, &names), -1);
    EXPECT_FALSE(m_store->GetChannelStatus("1:0", &status));
    EXPECT_FALSE(m_store->GetChannelStatus("1:15", &status));
    for (const QByteArray& key : {QByteArray("10:0"), QByteArray("19:3"), QByteArray("100:0"), QByteArray("11:1")})
        EXPECT_TRUE(m_store->GetChannelStatus(key, &status)) << key.constData();
    // What the store keeps per channel beyond the device stays.
    EXPECT_TRUE(m_store->HasPresets("1:0"));
    EXPECT_EQ(m_store->GetManualRecordFlag("1:0"), 1);
    // The deletion also reaches the device file object, so a later save cannot bring the device
    // back.
    EXPECT_FALSE(m_store->DeviceFile().IsNameExist("One"));
}

TEST_F(StoreDevicesTest, StatesAndStatuses)
{
    EXPECT_EQ(m_store->GetDeviceState(5), 0);
    // No device 5 was added: states are kept by id alone, and an id without an entry reads as 0.
    m_store->SetDeviceState(5, DEVICE_STATE_CONNECTION_LOST);
    EXPECT_EQ(m_store->GetDeviceState(5), 3);
    m_store->RemoveDeviceState(5);
    EXPECT_EQ(m_store->GetDeviceState(5), 0);

    // The sevens are markers that show whether a failed lookup writes to the output.
    CHANNEL_STATUS out{7, 7, 7};
    EXPECT_FALSE(m_store->GetChannelStatus(MakeChannelKey(12, 0), &out));
    EXPECT_EQ(out.open, 7); // untouched
    m_store->SetDeviceChannelsStatus(12, CHANNEL_STATUS{1, 1, 1}); // creates none
    EXPECT_FALSE(m_store->GetChannelStatus("12:0", &out));
    EXPECT_EQ(MakeChannelKey(12, 0), QByteArray("12:0"));
}

TEST_F(StoreDevicesTest, LoadsTheOperatorsDeviceFile)
{
    // The file has to be in the operator's folder under this name before LoadDevices runs.
    QFile::copy(QStringLiteral(ORVANE_TEST_DATA_DIR "/store_partial_device_data.xml"),
                OperatorDir() + "/data.xml");
    m_store->LoadDevices();
    // The element without Port comes in with its id only; of two elements with id 10 the
    // first stays.
    ASSERT_EQ(m_store->GetDevices().size(), 2u);
    EXPECT_EQ(m_store->GetDevice(4)->Port, 0);
    EXPECT_STREQ(m_store->GetDevice(4)->DevName, "");
    EXPECT_STREQ(m_store->GetDevice(10)->DevName, "Ten");
    // GlobalID 10 lags behind the stored id 10: the next device gets 11.
    EXPECT_EQ(Add("New", "10.0.0.99"), 11);
}

TEST_F(StoreDevicesTest, LoadAllRoundTripsDevicesThroughTheFile)
{
    // A fresh installation: no key yet, no files. LoadAll makes the key.
    CCipherKey::Clear();
    m_store->LoadAll();
    ASSERT_TRUE(CCipherKey::IsSet());
    EXPECT_TRUE(m_store->DeviceFile().IsRunning());
    ASSERT_EQ(Add("Cam", "10.0.0.5"), 1);
    EXPECT_EQ(m_store->SaveDeviceFile(), 0);
    // This destroys the store, so m_store must not be used until Instance has supplied a new one.
    CDataManager::Release();

    m_store = CDataManager::Instance();
    // The new store knows neither its program folder nor its operator. Both must be set before
    // LoadAll, which finds its files through them.
    m_store->SetProgramDir(BinDir());
    ASSERT_TRUE(m_store->SetOperator("tester", UserDir()));
    CCipherKey::Clear();
    m_store->LoadAll(); // the key comes back from ../User/Config.ini
    ASSERT_TRUE(m_store->GetDevice(1));
    // Comparing the password shows that it survives the round trip with a key read back from disk
    // rather than one left in memory.
    EXPECT_STREQ(m_store->GetDevice(1)->PassWord, "secret");
}

TEST_F(StoreDevicesTest, ReleaseWritesAPendingChange)
{
    m_store->LoadAll();
    Add("Late", "10.0.0.7");
    // Nothing was saved explicitly, so the record can only reach the disk through the release
    // itself.
    CDataManager::Release();
    QFile file(OperatorDir() + "/data.xml");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("DevName=\"Late\""));
    m_store = CDataManager::Instance();
}

TEST_F(StoreDevicesTest, SaveDeviceWritesTheStoredRecord)
{
    const int id = Add("A", "10.0.0.1");
    m_store->ModifyDevice(id, [](DEVICE_INFO& d) { d.TotalChannel = 4; d.LoginHandle = 9; });
    // This hands the stored record to the device file object; the write to disk is the separate
    // SaveDeviceFile call below.
    m_store->SaveDevice(id);
    m_store->DeviceFile().SetPath(OperatorDir() + "/data.xml");
    ASSERT_EQ(m_store->SaveDeviceFile(), 0);
    // A separate reader makes sure the values come from the disk and not from the object that
    // wrote them.
    XMLDeviceInfo reread;
    ASSERT_EQ(reread.LoadFile(OperatorDir() + "/data.xml"), 0);
    DEVICE_INFO d{};
    ASSERT_EQ(reread.GetFirstDevice(&d), 0);
    EXPECT_EQ(d.TotalChannel, 4);
    EXPECT_EQ(d.LoginHandle, 0); // not a file field
}
