/*
 * Checks the alarm link configuration: sources keyed by device, channel and channel type, the
 * policies each source holds by alarm kind, and the targets each policy lists. Most tests write a
 * small XML file into a scratch folder, load it and inspect the model, or build a model and
 * inspect the saved file. LoadFile and SaveFile report through result codes, and a failed load can
 * still change the model, so the tests check both. Sources and targets are walked with a cursor
 * kept inside the object, which means that GetFirst has to come before GetNext.
 */
#include <gtest/gtest.h>

#include "core/formats/alarmlink/CAlarmLinkConfig.h"
#include "formats_test_util.h"

namespace {

// Builds a target with a fixed preset and stay time, so a test names only the fields it is about.
// Without the last two arguments the target gets decoder 0 and decoder channel -1.
ALARM_LINK_TARGET Target(uint32_t dev, int16_t channel, int16_t window, int16_t decoderChannel = -1,
                         uint32_t decoder = 0)
{
    ALARM_LINK_TARGET t{};
    t.DevID = dev;
    t.Channel = channel;
    t.Prepoint = 3;
    t.window = window;
    t.stayTime = 43200;
    t.Decoder = decoder;
    t.DecoderChanner = decoderChannel;
    return t;
}

// Lists the keys in walk order, written as device:channel:type, for example "10:3:1". It uses the
// configuration's own cursor, so calling it disturbs a walk that is already under way.
std::vector<std::string> SourceKeys(CAlarmLinkConfig& config)
{
    std::vector<std::string> keys;
    for (CAlarmLinkSource* s = config.GetFirstSource(); s != nullptr; s = config.GetNextSource())
        keys.push_back(CAlarmLinkConfig::MakeKey(s->GetDevId(), s->GetChannel(), s->GetChannelType()));
    return keys;
}

} // namespace

TEST(AlarmLinkConfig, RoundTripKeepsValuesKeyOrderAndKindOrder)
{
    ScratchDir dir;
    CAlarmLinkConfig config;
    CAlarmLinkSource* low = config.AddSource(2, 0, 0);
    CAlarmLinkPolicy* motion = low->AddPolicy(1);
    motion->Emap = 1;
    motion->Sound = 1;
    motion->TimeAfter = 120;
    motion->AddTarget(Target(7, 1, 0));
    // Both ids are above 2147483647, so they survive the round trip only if they are written and
    // read as unsigned numbers.
    motion->AddTarget(Target(4000000000u, 15, 8, 3, 4000000001u));
    low->AddPolicy(2); // no targets: still written, as an empty element
    low->AddPolicy(3)->AddTarget(Target(2, 0, 1));
    low->AddPolicy(6); // kinds other than 0-3 are never written
    CAlarmLinkSource* high = config.AddSource(10, 3, 1);
    high->AddPolicy(0)->Capture = 1;

    const std::string path = dir.Path("alarmlink.xml");
    ASSERT_EQ(config.SaveFile(path.c_str()), 0);
    const QByteArray text = ScratchDir::Read(path);
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    // Sources are ordered by their key as text, not by number or by when they were added: "10:3:1"
    // sorts before "2:0:0" because '1' comes before '2'.
    EXPECT_LT(text.indexOf("DevID=\"10\""), text.indexOf("DevID=\"2\""));
    // The elements come in a fixed order that is neither the order of adding nor that of the kind
    // numbers: kind 1 (MotionDetecet), then 3 (VideoLost), then 2 (VideoShelter).
    EXPECT_LT(text.indexOf("<MotionDetecet"), text.indexOf("<VideoLost"));
    EXPECT_LT(text.indexOf("<VideoLost"), text.indexOf("<VideoShelter"));
    EXPECT_TRUE(text.contains("DevID=\"4000000000\""));
    // Nothing was set on this policy, so the element shows the defaults of a new one: 10 before,
    // 60 after and every switch off.
    EXPECT_TRUE(text.contains("<VideoShelter AlarmRecord=\"0\" TimeBefore=\"10\" TimeAfter=\"60\" "
                              "Emap=\"0\" Capture=\"0\" Sound=\"0\"/>"));
    EXPECT_TRUE(text.contains("<Policy DevID=\"7\" Channel=\"1\" window=\"0\" Prepoint=\"3\" "
                              "stayTime=\"43200\" Decoder=\"0\" DecoderChanner=\"-1\"/>"));

    CAlarmLinkConfig loaded;
    ASSERT_EQ(loaded.LoadFile(path.c_str()), 0);
    EXPECT_EQ(SourceKeys(loaded), (std::vector<std::string>{"10:3:1", "2:0:0"}));
    CAlarmLinkSource* s = loaded.FindSource(2, 0, 0);
    ASSERT_NE(s, nullptr);
    // Kind 6 was in the saved model but had no element in the file, so it is gone after loading.
    EXPECT_EQ(s->GetPolicy(6), nullptr);
    ASSERT_NE(s->GetPolicy(2), nullptr);
    EXPECT_EQ(s->GetPolicy(2)->IsTargetListEmpty(), 1);
    const CAlarmLinkPolicy* p = s->GetPolicy(1);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Emap, 1);
    EXPECT_EQ(p->Sound, 1);
    EXPECT_EQ(p->TimeBefore, 10);
    EXPECT_EQ(p->TimeAfter, 120);
    ASSERT_EQ(p->Targets().size(), 2u);
    ALARM_LINK_TARGET t{};
    ASSERT_EQ(p->GetTarget(4000000000u, 15, &t), 0);
    EXPECT_EQ(t.Decoder, 4000000001u);
    EXPECT_EQ(t.DecoderChanner, 3);
    EXPECT_EQ(t.window, 8);
    ASSERT_EQ(p->GetTarget(7, 1, &t), 0);
    EXPECT_EQ(t.DecoderChanner, -1);
    EXPECT_EQ(t.stayTime, 43200);
    EXPECT_EQ(loaded.FindSource(10, 3, 1)->GetPolicy(0)->Capture, 1);

    // A second save of what was loaded gives the same bytes.
    const std::string again = dir.Path("again.xml");
    ASSERT_EQ(loaded.SaveFile(again.c_str()), 0);
    // The first model got its sources as 2 then 10, the loaded one as 10 then 2. Equal bytes show
    // that the order of adding has no influence on the file.
    EXPECT_EQ(ScratchDir::Read(again), text);
}

// One file to load, the result code expected and the sources left in the model afterwards. The
// name becomes part of the test's name, so it must be unique and hold only characters gtest
// accepts there.
struct AlarmLinkLoadCase
{
    const char* name;
    const char* xml;
    int result;
    std::vector<std::string> keys;
};

class AlarmLinkLoad : public ::testing::TestWithParam<AlarmLinkLoadCase>
{
};

TEST_P(AlarmLinkLoad, ResultAndSourcesKept)
{
    const AlarmLinkLoadCase& c = GetParam();
    ScratchDir dir;
    const std::string path = dir.Write("alarmlink.xml", c.xml);
    CAlarmLinkConfig config;
    // Shows whether a failed load has already emptied the model. It survives -102, where the text
    // is not well-formed XML, but not -201, where the document parses and has the wrong root.
    config.AddSource(99, 9, 0); // what was there before the load
    EXPECT_EQ(config.LoadFile(path.c_str()), c.result);
    EXPECT_EQ(SourceKeys(config), c.keys);
}

// In the -401 row, the second device lacks its channel type: device 1, read before it, stays, and
// device 3 is never reached. In the number row, " 12abc" reads as 12 and "x" as 0, so the key is
// 12:0:-1.
INSTANTIATE_TEST_SUITE_P(
    Cases, AlarmLinkLoad,
    ::testing::Values(
        AlarmLinkLoadCase{"WrongRoot", "<Other><AlarmDevice DevID=\"1\" Channel=\"0\" ChannelType=\"0\"/></Other>",
                          -201, {}},
        AlarmLinkLoadCase{"NotWellFormed", "<AlarmLink><AlarmDevice", -102, {"99:9:0"}},
        AlarmLinkLoadCase{"Empty", "", -102, {"99:9:0"}},
        AlarmLinkLoadCase{"MissingChannelTypeKeepsEarlier",
                          "<AlarmLink><AlarmDevice DevID=\"1\" Channel=\"0\" ChannelType=\"0\"/>"
                          "<AlarmDevice DevID=\"2\" Channel=\"0\"/>"
                          "<AlarmDevice DevID=\"3\" Channel=\"0\" ChannelType=\"0\"/></AlarmLink>",
                          -401, {"1:0:0"}},
        AlarmLinkLoadCase{"NumbersAsAtoi",
                          "<AlarmLink><AlarmDevice DevID=\" 12abc\" Channel=\"x\" ChannelType=\"-1\"/></AlarmLink>",
                          0, {"12:0:-1"}},
        AlarmLinkLoadCase{"AlarmSetIgnored",
                          "<AlarmLink><AlarmSet Foo=\"1\"/><AlarmDevice DevID=\"5\" Channel=\"1\" ChannelType=\"1\"/></AlarmLink>",
                          0, {"5:1:1"}}),
    [](const ::testing::TestParamInfo<AlarmLinkLoadCase>& info) { return info.param.name; });

TEST(AlarmLinkConfig, PartialModelAfterMissingAttributeKeepsWhatWasRead)
{
    ScratchDir dir;
    const std::string path = dir.Write("alarmlink.xml",
        "<AlarmLink><AlarmDevice DevID=\"1\" Channel=\"2\" ChannelType=\"0\">"
        "<MotionDetecet AlarmRecord=\"1\" TimeBefore=\"0\" TimeAfter=\"20\" Emap=\"0\" Capture=\"1\" Sound=\"0\">"
        "<Policy DevID=\"4\" Channel=\"70000\" window=\"1\" stayTime=\"10\" Prepoint=\"0\" Decoder=\"0\" DecoderChanner=\"-1\"/>"
        "<Policy DevID=\"5\" Channel=\"1\" window=\"2\" stayTime=\"10\" Prepoint=\"0\" Decoder=\"0\"/>"
        "</MotionDetecet></AlarmDevice></AlarmLink>");
    CAlarmLinkConfig config;
    // The second Policy has no DecoderChanner, which stops the load. The device, its motion policy
    // and the first target were already in the model and stay there.
    EXPECT_EQ(config.LoadFile(path.c_str()), -401);
    const CAlarmLinkPolicy* p = config.FindAlarmPolicy(1, 2, 1);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->AlarmRecord, 1);
    EXPECT_EQ(p->TimeAfter, 20);
    ASSERT_EQ(p->Targets().size(), 1u);
    // 70000 - 65536 = 4464: a channel too large for its field is narrowed, neither refused nor
    // limited to the maximum.
    EXPECT_EQ(p->Targets()[0].Channel, 4464); // low 16 bits of 70000
}

TEST(AlarmLinkConfig, DuplicatesLaterSourceWinsFirstKindElementWins)
{
    ScratchDir dir;
    const std::string path = dir.Write("alarmlink.xml",
        "<AlarmLink>"
        "<AlarmDevice DevID=\"1\" Channel=\"0\" ChannelType=\"0\">"
        "<VideoLost AlarmRecord=\"0\" TimeBefore=\"0\" TimeAfter=\"0\" Emap=\"0\" Capture=\"0\" Sound=\"0\"/>"
        "</AlarmDevice>"
        "<AlarmDevice DevID=\"1\" Channel=\"0\" ChannelType=\"0\">"
        "<MotionDetecet AlarmRecord=\"0\" TimeBefore=\"0\" TimeAfter=\"0\" Emap=\"1\" Capture=\"0\" Sound=\"0\">"
        "<Policy DevID=\"4\" Channel=\"0\" window=\"0\" stayTime=\"10\" Prepoint=\"0\" Decoder=\"0\" DecoderChanner=\"-1\"/>"
        "<Policy DevID=\"4\" Channel=\"1\" window=\"1\" stayTime=\"10\" Prepoint=\"0\" Decoder=\"0\" DecoderChanner=\"-1\"/>"
        "</MotionDetecet>"
        "<MotionDetecet AlarmRecord=\"0\" TimeBefore=\"0\" TimeAfter=\"0\" Emap=\"0\" Capture=\"0\" Sound=\"1\"/>"
        "</AlarmDevice></AlarmLink>");
    CAlarmLinkConfig config;
    ASSERT_EQ(config.LoadFile(path.c_str()), 0);
    // Both devices have the key 1:0:0. The second replaces the first as a whole instead of merging
    // with it, so the VideoLost policy (kind 3) of the first is gone.
    EXPECT_EQ(config.SourceCount(), 1u);
    const CAlarmLinkSource* s = config.FindSource(1, 0, 0);
    EXPECT_EQ(s->GetPolicy(3), nullptr);
    ASSERT_NE(s->GetPolicy(1), nullptr);
    // Within one device the first MotionDetecet counts: its Emap of 1 is kept, and the Sound of 1
    // from the second element is ignored.
    EXPECT_EQ(s->GetPolicy(1)->Emap, 1);
    EXPECT_EQ(s->GetPolicy(1)->Sound, 0);
    EXPECT_EQ(s->GetPolicy(1)->Targets().size(), 2u);
}

TEST(AlarmLinkConfig, AlarmSetIsNotWrittenBack)
{
    ScratchDir dir;
    const std::string in = dir.Write("in.xml",
        "<AlarmLink><AlarmSet/><AlarmDevice DevID=\"5\" Channel=\"1\" ChannelType=\"1\"/></AlarmLink>");
    CAlarmLinkConfig config;
    ASSERT_EQ(config.LoadFile(in.c_str()), 0);
    const std::string out = dir.Path("out.xml");
    ASSERT_EQ(config.SaveFile(out.c_str()), 0);
    EXPECT_FALSE(ScratchDir::Read(out).contains("AlarmSet"));
}

TEST(AlarmLinkConfig, NullPathsAndUnwritableFile)
{
    CAlarmLinkConfig config;
    // A null path gives -101. A path that cannot be opened gives -102, the same code as text that
    // does not parse.
    EXPECT_EQ(config.LoadFile(nullptr), -101);
    EXPECT_EQ(config.SaveFile(nullptr), -101);
    EXPECT_EQ(config.LoadFile("/nonexistent-dir/alarmlink.xml"), -102);
    EXPECT_EQ(config.SaveFile("/nonexistent-dir/alarmlink.xml"), -102);
}

TEST(AlarmLinkConfig, FileThatFailedToLoadIsKeptAsideBeforeTheFirstSave)
{
    ScratchDir dir;
    const QByteArray broken = "<AlarmLink><AlarmDevice DevID=\"1\" Channel=\"0\"/><AlarmDevice";
    const std::string path = dir.Write("alarmlink.xml", broken);
    CAlarmLinkConfig config;
    ASSERT_EQ(config.LoadFile(path.c_str()), -102);
    // The failed load leaves nothing of device 1 in the model, so the coming save would wipe the
    // only record of it if the old file were not copied first.
    config.AddSource(3, 0, 0);
    ASSERT_EQ(config.SaveFile(path.c_str()), 0);
    EXPECT_EQ(ScratchDir::Read(path + ".broken"), broken);
    EXPECT_TRUE(ScratchDir::Read(path).contains("DevID=\"3\""));

    // A later save writes over its own file without keeping another copy.
    ASSERT_EQ(config.SaveFile(path.c_str()), 0);
    EXPECT_FALSE(ScratchDir::Exists(path + ".broken.2"));

    // A partial read (-401) counts as a failed load as well.
    const QByteArray partial = "<AlarmLink><AlarmDevice DevID=\"1\"/></AlarmLink>";
    // This file is well-formed, but its device lacks Channel and ChannelType. Saving after such a
    // load would drop whatever was not read, so the copy is made here too.
    const std::string path2 = dir.Write("second.xml", partial);
    CAlarmLinkConfig other;
    ASSERT_EQ(other.LoadFile(path2.c_str()), -401);
    ASSERT_EQ(other.SaveFile(path2.c_str()), 0);
    EXPECT_EQ(ScratchDir::Read(path2 + ".broken"), partial);
}

TEST(AlarmLinkConfig, WalkSurvivesDeletingTheReturnedSource)
{
    CAlarmLinkConfig config;
    config.AddSource(1, 0, 0);
    config.AddSource(2, 0, 0);
    config.AddSource(3, 0, 0);
    CAlarmLinkSource* first = config.GetFirstSource();
    ASSERT_EQ(first->GetDevId(), 1u);
    // Source 1 has already been handed out and the cursor is past it, so the walk goes on with 2.
    // The pointer in first must not be used from here on.
    EXPECT_EQ(config.DelSource(1, 0, 0), 0);
    CAlarmLinkSource* next = config.GetNextSource();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->GetDevId(), 2u);
    // Deleting the source the cursor stands on moves the cursor on.
    EXPECT_EQ(config.DelSource(3, 0, 0), 0);
    // After 2 was returned the cursor stood on 3, the last source, so moving on leaves nothing to
    // return.
    EXPECT_EQ(config.GetNextSource(), nullptr);
    EXPECT_EQ(config.DelSource(3, 0, 0), -1);
}

TEST(AlarmLinkConfig, CopyFromClonesEverySourceDeeply)
{
    CAlarmLinkConfig a;
    a.AddSource(1, 0, 0)->AddPolicy(1)->AddTarget(Target(5, 0, 0));
    CAlarmLinkConfig b;
    b.AddSource(9, 0, 0);
    EXPECT_EQ(b.CopyFrom(nullptr), -1);
    ASSERT_EQ(b.CopyFrom(&a), 0);
    // CopyFrom replaces what b held and does not merge, so its own source 9 is gone.
    EXPECT_FALSE(b.IsSourceExist(9, 0, 0));
    ASSERT_TRUE(b.IsSourceExist(1, 0, 0));
    // Changing a after the copy must not reach b, whose policy still has its target.
    a.FindSource(1, 0, 0)->GetPolicy(1)->ClearTargets();
    EXPECT_EQ(b.FindSource(1, 0, 0)->GetPolicy(1)->IsTargetListEmpty(), 0);

    auto replacement = std::make_unique<CAlarmLinkSource>(1, 0, 0);
    // SetSource takes ownership and replaces the source with the same key. The new one has no
    // policies, so the copied policy of kind 1 disappears with the old source.
    b.SetSource(std::move(replacement));
    EXPECT_EQ(b.FindSource(1, 0, 0)->GetPolicy(1), nullptr);
}

TEST(AlarmLinkConfig, AlarmLookupUsesChannelTypeByKind)
{
    CAlarmLinkConfig config;
    config.AddSource(4, 2, 1)->AddPolicy(0);
    config.AddSource(4, 2, 0)->AddPolicy(3);
    // The lookup picks the channel type from the kind. Kind 0 is found on the source with type 1,
    // and kind 3 on the one with type 0.
    EXPECT_NE(config.FindAlarmPolicy(4, 2, 0), nullptr);
    EXPECT_NE(config.FindAlarmPolicy(4, 2, 3), nullptr);
    // The source 4:2:0 exists but has no policy of kind 1, so the result is null.
    EXPECT_EQ(config.FindAlarmPolicy(4, 2, 1), nullptr);
    EXPECT_EQ(config.FindAlarmPolicy(4, 2, 4), nullptr);
}

TEST(AlarmLinkPolicy, TargetQueriesAndCursor)
{
    CAlarmLinkPolicy p(1);
    EXPECT_EQ(p.TimeBefore, 10);
    EXPECT_EQ(p.TimeAfter, 60);
    ALARM_LINK_TARGET t{};
    EXPECT_EQ(p.GetFirstTarget(&t), -1);
    EXPECT_EQ(p.GetNextTarget(&t), -1);
    // Target 1:0 holds window 0 and channel 2 of decoder 77; the queries below ask about both.
    p.AddTarget(Target(1, 0, 0, 2, 77));
    p.AddTarget(Target(1, 1, 1));
    p.AddTarget(Target(2, -1, 2));

    EXPECT_FALSE(p.IsWindowUsed(1, 0, 0)); // the holder of the window itself
    // The first two arguments name the target that wants the window. Window 0 belongs to 1:0, so
    // it is taken for 1:1 but not for 1:0 itself. IsDecoderUsed follows the same rule.
    EXPECT_TRUE(p.IsWindowUsed(1, 1, 0));
    EXPECT_TRUE(p.IsTargetExist(2, -1)); // 16-bit fields compare widened with their sign
    EXPECT_TRUE(p.IsDecoderUsed(9, 9, 77, 2));
    EXPECT_FALSE(p.IsDecoderUsed(1, 0, 77, 2));

    ASSERT_EQ(p.GetFirstTarget(&t), 0);
    EXPECT_EQ(t.Channel, 0);
    ASSERT_EQ(p.GetNextTarget(&t), 0);
    EXPECT_EQ(t.Channel, 1);
    ASSERT_EQ(p.GetNextTarget(&t), 0);
    EXPECT_EQ(t.Channel, -1);
    // At the end the cursor stays there; further calls keep failing and do not start again from
    // the first target.
    EXPECT_EQ(p.GetNextTarget(&t), -1);
    EXPECT_EQ(p.GetNextTarget(&t), -1);
    EXPECT_EQ(p.GetNextTarget(&t), -1);

    ALARM_LINK_TARGET changed = Target(1, 1, 5);
    // The target is found by device and channel, here 1:1, and its other fields are replaced, so
    // window 1 becomes 5. An unknown pair is refused with -1 and is not added, which leaves three
    // targets before the delete and two after it.
    EXPECT_EQ(p.UpdateTarget(changed), 0);
    EXPECT_EQ(p.GetTarget(1, 1, &t), 0);
    EXPECT_EQ(t.window, 5);
    EXPECT_EQ(p.UpdateTarget(Target(8, 8, 8)), -1);
    EXPECT_EQ(p.DelTarget(1, 1), 0);
    EXPECT_EQ(p.DelTarget(1, 1), -1);
    EXPECT_EQ(p.Targets().size(), 2u);

    auto clone = p.Clone();
    EXPECT_EQ(clone->GetKind(), 1);
    EXPECT_EQ(clone->Targets().size(), 2u);
    EXPECT_EQ(p.CopyFrom(nullptr), -1);
}
