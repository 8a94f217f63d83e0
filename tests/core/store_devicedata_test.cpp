/*
 * These tests check how the store keeps what devices report: talk formats, channel names, record
 * flags, presets, cruises, run states, search results, factories and decoder screens. Each test
 * writes through a setter on m_store and reads back through a getter or a First/Next walk, so they
 * pin return codes, key order and clamping together. Counts in the device records are tested
 * beyond the fixed arrays, because readers loop up to the count they get back. Several tests also
 * separate "never set" from "set but empty". The last one goes through CPlayWndInfo to show that a
 * window finds its device in the store.
 */
#include "store_test_util.h"

#include "core/hub/CPlayWndInfo.h"

namespace {

class StoreDeviceDataTest : public StoreFixture
{
};

// The same value goes into setting1 and data[0], so a later check can tell a replaced entry from
// one where only the settings were updated.
PTZ_PRESET Preset(uint8_t number, uint8_t setting = 0)
{
    PTZ_PRESET p{};
    p.number = number;
    p.setting1 = setting;
    p.data[0] = setting;
    return p;
}

std::vector<int> Numbers(const std::vector<PTZ_PRESET>& points)
{
    std::vector<int> numbers;
    for (const PTZ_PRESET& p : points)
        numbers.push_back(p.number);
    return numbers;
}

} // namespace

TEST_F(StoreDeviceDataTest, TalkFormatsAndChannelNames)
{
    TALK_FORMAT_LIST list{};
    TALK_FORMAT_INFO first{};
    EXPECT_EQ(m_store->GetFirstTalkFormat(3, &first), -1);
    list.count = 0;
    // A stored list with count 0 and a device that was never set both give -1 here, so this call
    // alone cannot tell them apart.
    m_store->SetTalkFormats(3, &list);
    EXPECT_EQ(m_store->GetFirstTalkFormat(3, &first), -1); // stored, but empty

    list.count = 1000; // a device's count beyond the array
    list.formats[0].format = 2;
    list.formats[0].sampleRate = 8000;
    m_store->SetTalkFormats(3, &list);
    TALK_FORMAT_LIST out{};
    ASSERT_EQ(m_store->GetTalkFormats(3, &out), 0);
    EXPECT_EQ(out.count, TALK_FORMAT_MAX);
    ASSERT_EQ(m_store->GetFirstTalkFormat(3, &first), 0);
    EXPECT_EQ(first.sampleRate, 8000);
    // A negative count acts as an empty list: the format stored just before is no longer handed
    // out.
    list.count = -5;
    m_store->SetTalkFormats(3, &list);
    EXPECT_EQ(m_store->GetFirstTalkFormat(3, &first), -1);

    CHANNEL_NAME_LIST names{};
    // All bytes of the field are 'x'. Reading back 31 characters shows that the store ends the
    // text inside the field, so callers may use string functions on it.
    std::memset(names.channels[1].name, 'x', sizeof names.channels[1].name); // no terminator
    names.channels[1].channel = 1;
    m_store->SetChannelNames(3, &names);
    CHANNEL_NAME_LIST namesOut{};
    ASSERT_EQ(m_store->GetChannelNames(3, &namesOut), 0);
    EXPECT_EQ(std::strlen(namesOut.channels[1].name), 31u);
    EXPECT_EQ(m_store->GetChannelNames(4, &namesOut), -1);
}

TEST_F(StoreDeviceDataTest, ManualRecordFlagsWalkInKeyOrder)
{
    uint8_t flag = 9;
    QByteArray key;
    EXPECT_EQ(m_store->FirstManualRecord(&flag, &key), -1);
    m_store->SetManualRecordFlag("2:0", 1);
    // A flag of 0 is still an entry: "10:3" turns up in the walk below, while the unknown key
    // "7:7" also reads 0 but has none.
    m_store->SetManualRecordFlag("10:3", 0);
    m_store->SetManualRecordFlag("1:5", 1);
    EXPECT_EQ(m_store->GetManualRecordFlag("2:0"), 1);
    EXPECT_EQ(m_store->GetManualRecordFlag("7:7"), 0);
    std::vector<QByteArray> keys;
    for (int r = m_store->FirstManualRecord(&flag, &key); r == 0; r = m_store->NextManualRecord(&flag, &key))
        keys.push_back(key);
    // The keys compare as bytes, not as numbers. "10:3" comes before "1:5" because its second byte
    // '0' (0x30) is lower than ':' (0x3A).
    EXPECT_EQ(keys, (std::vector<QByteArray>{"10:3", "1:5", "2:0"})); // byte order
}

TEST_F(StoreDeviceDataTest, PresetLists)
{
    PTZ_PRESET_LIST list{};
    list.count = 2;
    list.presets[0] = Preset(1, 10);
    list.presets[1] = Preset(5, 50);
    m_store->SetPresetList("1:0", list);
    PTZ_PRESET_LIST out{};
    ASSERT_TRUE(m_store->GetPresetList("1:0", &out));
    EXPECT_EQ(out.count, 2);

    // Count 0 leaves an empty list that is still there.
    list.count = 0;
    // The channel still holds presets 1 and 5 from the first call, so the list read back has count
    // 2.
    m_store->SetPresetList("1:0", list);
    EXPECT_TRUE(m_store->GetPresetList("1:0", &out));
    EXPECT_EQ(out.count, 2); // a nonzero count only adds; count 0 adds nothing
    // For a channel without an entry the same call creates an empty one. HasPresets is then true,
    // unlike for "3:0", which was never set.
    m_store->SetPresetList("2:0", list);
    EXPECT_TRUE(m_store->HasPresets("2:0"));
    ASSERT_TRUE(m_store->GetPresetList("2:0", &out));
    EXPECT_EQ(out.count, 0);
    EXPECT_FALSE(m_store->HasPresets("3:0"));
    EXPECT_FALSE(m_store->GetPresetList("3:0", &out));

    // The same number twice keeps one preset with the second values.
    const PTZ_PRESET a = Preset(7, 1), b = Preset(7, 2);
    m_store->SetPreset("1:0", &a);
    m_store->SetPreset("1:0", &b);
    PTZ_PRESET got{};
    ASSERT_TRUE(m_store->GetPreset("1:0", 7, &got));
    EXPECT_EQ(got.data[0], 2);
    ASSERT_TRUE(m_store->GetPresetList("1:0", &out));
    // Presets 1, 5 and 7: the second write of 7 replaced the first.
    EXPECT_EQ(out.count, 3);

    PTZ_PRESET update = Preset(7, 0);
    update.setting1 = 0x33;
    update.setting2 = 0x44;
    // This value must not reach the store; the stored data[0] stays at 2 from the last SetPreset.
    update.data[0] = 0x99;
    m_store->UpdatePreset("1:0", &update);
    ASSERT_TRUE(m_store->GetPreset("1:0", 7, &got));
    EXPECT_EQ(got.setting1, 0x33);
    EXPECT_EQ(got.setting2, 0x44);
    EXPECT_EQ(got.data[0], 2); // only bytes 3 and 4 change

    // The number alone picks the preset to delete: data[0] is 0x99 here but 2 in the stored entry.
    m_store->DelPreset("1:0", &update);
    EXPECT_FALSE(m_store->GetPreset("1:0", 7, &got));

    // A device's count beyond the array is clamped.
    list.count = 100000;
    // Each entry needs its own number, since equal numbers collapse into one preset and the final
    // count would fall short.
    for (int i = 0; i < PTZ_PRESET_MAX; ++i)
        list.presets[i] = Preset(static_cast<uint8_t>(i));
    m_store->SetPresetList("4:0", list);
    ASSERT_TRUE(m_store->GetPresetList("4:0", &out));
    EXPECT_EQ(out.count, PTZ_PRESET_MAX);
}

TEST_F(StoreDeviceDataTest, Cruises)
{
    auto list = std::make_unique<PTZ_CRUISE_LIST>();
    *list = PTZ_CRUISE_LIST{};
    list->count = 2;
    for (int c = 0; c < 2; ++c) {
        list->cruises[c].number = static_cast<uint8_t>(c + 1);
        list->cruises[c].pointCount = 3;
        // Cruise 1 gets points 10, 5, 12 and cruise 2 gets 20, 5, 22, so preset 5 is shared by
        // both.
        for (int p = 0; p < 3; ++p)
            list->cruises[c].points[p] = Preset(static_cast<uint8_t>(p == 1 ? 5 : 10 * (c + 1) + p));
    }
    m_store->SetCruiseList("1:0", list.get());
    PTZ_CRUISE out{};
    // The 2 is the cruise's number, not its array index, which is 1.
    m_store->GetCruisePoints("1:0", 2, &out);
    EXPECT_EQ(out.pointCount, 3);
    EXPECT_EQ(out.points[0].number, 20);
    EXPECT_EQ(out.points[1].number, 5);
    EXPECT_EQ(out.points[2].number, 22);

    const PTZ_PRESET five = Preset(5);
    m_store->DelPresetFromCruises("1:0", &five);
    std::vector<PTZ_PRESET> points;
    EXPECT_EQ(m_store->GetCruisePointVector("1:0", 1, &points), 2);
    EXPECT_EQ(Numbers(points), (std::vector<int>{10, 12}));

    CRUISE_POINT_ARG arg{};
    arg.cruise = 1;
    arg.point = Preset(12);
    m_store->AddCruisePoint("1:0", &arg);
    arg.point = Preset(12);
    // The points are 10, 12, 12 at this moment. With index -1 the point's number decides, and one
    // 12 goes.
    m_store->DelCruisePoint("1:0", &arg, -1); // the first point with that number
    points.clear();
    m_store->GetCruisePointVector("1:0", 1, &points);
    EXPECT_EQ(Numbers(points), (std::vector<int>{10, 12}));
    // With a valid index the number is not used: arg still names 12, yet point 10 at index 0 is
    // removed.
    m_store->DelCruisePoint("1:0", &arg, 0);
    m_store->DelCruisePoint("1:0", &arg, 7); // out of range: nothing
    points.clear();
    m_store->GetCruisePointVector("1:0", 1, &points);
    EXPECT_EQ(Numbers(points), (std::vector<int>{12}));

    m_store->DelCruise("1:0", 1);
    EXPECT_EQ(m_store->GetCruisePointVector("1:0", 1, &points), 0);
    // Cruise 2 is still stored, so the channel keeps its entry after cruise 1 is gone.
    EXPECT_TRUE(m_store->HasCruises("1:0"));
    m_store->ClearCruises("1:0");
    EXPECT_FALSE(m_store->HasCruises("1:0"));

    // An empty answer marks the channel as read; counts beyond the arrays are clamped.
    list->count = 0;
    m_store->SetCruiseList("2:0", list.get());
    EXPECT_TRUE(m_store->HasCruises("2:0"));
    list->count = 999;
    // The first cruise still has number 1 from the setup above, which is why the lookup below
    // finds it with its 200 points cut to the maximum.
    list->cruises[0].pointCount = 200;
    m_store->SetCruiseList("3:0", list.get());
    points.clear();
    EXPECT_EQ(m_store->GetCruisePointVector("3:0", 1, &points), PTZ_CRUISE_POINT_MAX);

    // A cruise that grew beyond 64 points fills the record and no more.
    for (int i = 0; i < 10; ++i) {
        arg.cruise = 1;
        arg.point = Preset(static_cast<uint8_t>(i));
        m_store->AddCruisePoint("3:0", &arg);
    }
    PTZ_CRUISE full{};
    m_store->GetCruisePoints("3:0", 1, &full);
    EXPECT_EQ(full.pointCount, PTZ_CRUISE_POINT_MAX);
}

TEST_F(StoreDeviceDataTest, RunStates)
{
    PTZ_RUN_STATE state{};
    EXPECT_EQ(m_store->GetPtzRunState("1:0", &state), -1);
    m_store->SetPtzRunState("1:0", PTZ_RUN_STATE{PTZ_RUN_CRUISE, 2, 0, 0});
    ASSERT_EQ(m_store->GetPtzRunState("1:0", &state), 0);
    EXPECT_EQ(state.state, PTZ_RUN_CRUISE);
}

TEST_F(StoreDeviceDataTest, SearchedDevices)
{
    DEVICE_INFO d = MakeDevice("a", "10.0.0.1");
    DEVICE_INFO out{};
    EXPECT_EQ(m_store->FirstSearchedDevice(&out, 2), -1);
    // The higher factory is added first, so the lookup below cannot pass by insertion order. Both
    // entries share one address and are kept apart by factory.
    d.DevFac = 5;
    CopyFixedText(d.DevName, "five");
    m_store->AddSearchedDevice(d);
    d.DevFac = 2;
    CopyFixedText(d.DevName, "two");
    m_store->AddSearchedDevice(d);
    CopyFixedText(d.Adress, "10.0.0.2");
    CopyFixedText(d.DevName, "two-b");
    m_store->AddSearchedDevice(d);

    DEVICE_INFO find{};
    CopyFixedText(find.Adress, "10.0.0.1");
    // The record is input and output: the address is read from it, and the match is written over
    // it.
    ASSERT_EQ(m_store->FindSearchedDevice(&find), 0);
    EXPECT_STREQ(find.DevName, "two"); // lowest factory first
    CopyFixedText(find.Adress, "10.9.9.9");
    EXPECT_EQ(m_store->FindSearchedDevice(&find), -1);

    std::vector<std::string> names;
    // The walk stays within factory 2 and passes over "five".
    for (int r = m_store->FirstSearchedDevice(&out, 2); r == 0; r = m_store->NextSearchedDevice(&out, 2))
        names.push_back(out.DevName);
    EXPECT_EQ(names, (std::vector<std::string>{"two", "two-b"}));
    EXPECT_EQ(m_store->NextSearchedDevice(&out, 2), -1);
    EXPECT_EQ(m_store->NextSearchedDevice(&out, 3), -1);

    m_store->ClearSearchedDevices();
    EXPECT_EQ(m_store->FirstSearchedDevice(&out, 2), -1);
    // Clearing must also end a walk in progress, so that a following Next gives nothing.
    EXPECT_EQ(m_store->NextSearchedDevice(&out, 2), -1);
}

TEST_F(StoreDeviceDataTest, SvacFactoriesAndDecoders)
{
    SVAC_INFO svac{};
    EXPECT_EQ(m_store->GetSvacInfo(1, 0, &svac), -1);
    svac.showType = SVAC_SHOW_TWO_WINDOWS;
    m_store->SetSvacInfo(1, 0, svac);
    SVAC_INFO out{};
    ASSERT_EQ(m_store->GetSvacInfo(1, 0, &out), 0);
    EXPECT_EQ(out.showType, SVAC_SHOW_TWO_WINDOWS);

    DEVFAC_INFO fac{};
    DEVFAC_INFO facOut{};
    EXPECT_EQ(m_store->FirstDevFacInfo(&facOut), -1);
    EXPECT_EQ(m_store->GetDevFacInfo(3, &facOut), -1);
    // Stored as 6, 1, 3 and walked as 1, 3, 6: the order comes from the factory number.
    for (int f : {6, 1, 3}) {
        fac.valid = 1;
        fac.factory = f;
        m_store->SetDevFacInfo(f, fac);
    }
    std::vector<int> order;
    for (int r = m_store->FirstDevFacInfo(&facOut); r == 0; r = m_store->NextDevFacInfo(&facOut))
        order.push_back(facOut.factory);
    EXPECT_EQ(order, (std::vector<int>{1, 3, 6}));

    // The count is put straight into the map. The getter hides it until the device's state is
    // logged in, so a known count can still read as 0.
    m_store->m_decoderScreens[8] = 4;
    EXPECT_EQ(m_store->GetDecoderScreenNum(8), 0); // logged out
    m_store->SetDeviceState(8, DEVICE_STATE_LOGGED_IN);
    EXPECT_EQ(m_store->GetDecoderScreenNum(8), 4);
    EXPECT_EQ(m_store->GetDecoderScreenNum(9), 0);
}

TEST_F(StoreDeviceDataTest, WindowRecordsNameTheirDeviceThroughTheStore)
{
    const int id = Add("Yard", "10.0.0.1");
    CPlayWndInfo window(0);
    // The window keeps only the device id. The name is looked up when asked for, which is why
    // deleting the device below makes the lookup fail.
    window.Update([id](PLAY_WND_STATE& s) { s.deviceId = id; });
    QString name;
    ASSERT_TRUE(window.GetDeviceName(&name));
    EXPECT_EQ(name, "Yard");
    m_store->DeleteDevice(id);
    // A failed lookup must leave the caller's string as it was.
    name = "kept";
    EXPECT_FALSE(window.GetDeviceName(&name));
    EXPECT_EQ(name, "kept");
}
