/*
 * Checks the map document on disk through CMapFile and the hot point keys made from its elements.
 * Each test puts files into the fixture's maps folder or leaves it without them, calls Load, and
 * then looks at the tinyxml2 tree in memory, the files beside it, or both. The round-trip test
 * reads the result through a second CMapFile, so it sees what Save wrote and not the tree still in
 * memory. The key test compares keys taken from loaded elements with keys built by hand.
 */
#include "EmapFixture.h"

#include "emap/file/CHotPointKey.h"
#include "emap/file/CMapFile.h"

#include <QFileInfo>

using tinyxml2::XMLElement;

using MapFileTest = EmapFixture;

TEST_F(MapFileTest, MissingOrUnusableFileGivesTheEmptyDocumentAndWritesNothing)
{
    struct Case { const char* name; const char* content; };
    // A null content means no file at all. The second text breaks off inside a tag, while the
    // third parses but holds only a comment, so it has no root element.
    const Case cases[] = {{"missing", nullptr}, {"not xml", "<EMAPDATA><IMG"}, {"no root", "<!-- nothing -->"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the folder makes each case independent of the one before it.
        QDir(m_maps).removeRecursively();
        if (c.content != nullptr) {
            QDir().mkpath(m_maps);
            // The destructor closes and flushes the file at the end of this block, before Load
            // opens it.
            QFile f(m_maps + "/map.info");
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.content);
        }
        CMapFile file(m_maps);
        EXPECT_FALSE(file.Load());
        EXPECT_STREQ(file.Root()->Name(), "EMAPDATA");
        // 10000 is the counter before the first picture, which then gets 10001.
        EXPECT_EQ(file.GlobalId(), 10000);
        ASSERT_NE(file.ImgInfo(), nullptr);
        ASSERT_NE(file.MapInfo(), nullptr);
        EXPECT_EQ(file.ImgInfo()->FirstChildElement(), nullptr);
        EXPECT_EQ(QFileInfo::exists(m_maps + "/map.info"), c.content != nullptr);
        // First start of an operator: not even the folder is made by reading.
        if (c.content == nullptr) {
            EXPECT_FALSE(QFileInfo::exists(m_maps));
        }
    }
}

TEST_F(MapFileTest, PictureIdsCountUpFromTheGlobalIdAndAreNeverReused)
{
    WritePicture("../source.png", 8, 8);
    CMapFile file(m_maps);
    file.Load();
    // The picture lies outside the maps folder, so AddPicture has to copy it in.
    XMLElement* first = file.AddPicture(m_maps + "/../source.png", "First", "a\nb");
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->Attribute("id"), "10001");
    EXPECT_EQ(file.GlobalId(), 10001);
    // Deleting the newest entry leaves the counter at 10001, so the next id is 10002. Taking the
    // highest id still listed would hand out 10001 again, and a link left to the old picture would
    // then open the new one.
    file.ImgInfo()->DeleteChild(first);
    XMLElement* second = file.AddPicture(m_maps + "/../source.png", "Second", "");
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(second->Attribute("id"), "10002");
    // The same picture added twice lands under a second name; the first copy is untouched.
    EXPECT_STREQ(second->Attribute("image"), "source_2.png");
    EXPECT_TRUE(QFileInfo::exists(m_maps + "/source.png"));
    EXPECT_TRUE(QFileInfo::exists(m_maps + "/source_2.png"));
    // A failed add returns null and uses up no id.
    EXPECT_EQ(file.AddPicture(m_maps + "/../absent.png", "X", ""), nullptr);
    EXPECT_EQ(file.GlobalId(), 10002);
}

TEST_F(MapFileTest, SaveWritesTheWholeDocumentBackAndKeepsAttributeOrder)
{
    WriteFixture();
    CMapFile file(m_maps);
    ASSERT_TRUE(file.Load());
    XMLElement* idev = file.FindScene(10001)->FirstChildElement("IDEV");
    XmlWriteInt(idev, "posx", -12);
    XmlWriteInt(idev, "posy", 99);
    ASSERT_EQ(file.Save(), 0);

    CMapFile again(m_maps);
    ASSERT_TRUE(again.Load());
    tinyxml2::XMLPrinter printer;
    again.FindScene(10001)->FirstChildElement("IDEV")->Accept(&printer);
    // The exact text pins both the new values and the order of the attributes.
    EXPECT_STREQ(printer.CStr(), "<IDEV id=\"7\" channel=\"0\" channelType=\"1\" posx=\"-12\" posy=\"99\"/>\n");
    EXPECT_EQ(again.GlobalId(), 10003);
    EXPECT_STREQ(again.FindImage(10001)->Attribute("desc"), "ground floor");
    EXPECT_FALSE(QFileInfo::exists(m_maps + "/map.info.tmp"));
}

TEST_F(MapFileTest, SaveFailureIsReportedAndABrokenFileIsKeptAside)
{
    QDir().mkpath(m_maps);
    {
        QFile f(m_maps + "/map.info");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<EMAPDATA><broken");
    }
    CMapFile file(m_maps);
    EXPECT_FALSE(file.Load());
    // Saving after a failed Load succeeds with the empty document. The unreadable file is moved
    // aside first, so its content is not overwritten.
    ASSERT_EQ(file.Save(), 0);
    EXPECT_TRUE(QFileInfo::exists(m_maps + "/map.info.broken"));

    // A maps "folder" that is a file cannot be written: the save says so.
    QFile blocker(m_root.filePath("User/tester/blocked"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    CMapFile blocked(m_root.filePath("User/tester/blocked"));
    EXPECT_NE(blocked.Save(), 0);
}

TEST_F(MapFileTest, PictureNamesStayInsideTheMapsFolder)
{
    WriteFixture();
    CMapFile file(m_maps);
    ASSERT_TRUE(file.Load());
    EXPECT_EQ(file.PicturePath(file.FindImage(10001)), m_maps + "/hall.png");
    EXPECT_EQ(file.PicturePath(file.FindImage(10002)), m_maps + "/yard.png");
    EXPECT_EQ(file.PicturePath(file.FindImage(10003)), m_maps + "/outside.png");
    // Only the part after the last slash or backslash counts, so "..\\..\\x.bmp" gives "x.bmp". A
    // name that ends in a separator leaves nothing, and ".." is refused because it would lead to
    // the parent folder.
    const struct { const char* image; const char* bare; } cases[] = {
        {"a.png", "a.png"}, {"/etc/passwd", "passwd"}, {"..\\..\\x.bmp", "x.bmp"}, {"..", ""}, {"dir/", ""}, {"", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(CMapFile::SafeFileName(c.image), QString::fromUtf8(c.bare)) << c.image;
    // tinyxml2 returns null for an absent attribute, so null has to be accepted here.
    EXPECT_TRUE(CMapFile::SafeFileName(nullptr).isEmpty());
}

TEST_F(MapFileTest, HotPointKeysKeepDevicesChannelsAndPicturesApart)
{
    WriteFixture();
    CMapFile file(m_maps);
    ASSERT_TRUE(file.Load());
    XMLElement* scene = file.FindScene(10001);
    // The IDEV elements are told apart by their order alone: video of device 7, input of device
    // 10001, then the one without a type.
    XMLElement* video = scene->FirstChildElement("IDEV");
    XMLElement* input = video->NextSiblingElement("IDEV");
    XMLElement* link = scene->FirstChildElement("IIMG");
    XMLElement* untyped = input->NextSiblingElement("IDEV");

    // Channel takes device, type and channel, so channel 0 of type 1 is (7, 1, 0).
    EXPECT_EQ(CHotPointKey::FromElement(video), CHotPointKey::Channel(7, 1, 0));
    // Alarm input 0 of device 10001 and the link to picture 10001 are different hot points.
    EXPECT_NE(CHotPointKey::FromElement(input), CHotPointKey::Picture(10001));
    // A link on a map and the picture's own entry give the same key, which lets a dropped picture
    // be matched with a link already there.
    EXPECT_EQ(CHotPointKey::FromElement(link), CHotPointKey::Picture(10002));
    EXPECT_EQ(CHotPointKey::FromElement(file.FindImage(10002)), CHotPointKey::Picture(10002));
    // A missing channelType is a video channel.
    EXPECT_EQ(CHotPointKey::FromElement(untyped), CHotPointKey::Channel(8, 1, 2));
    // Channel 512 does not run into the next channel type or device.
    EXPECT_NE(CHotPointKey::Channel(7, 0, 512), CHotPointKey::Channel(7, 1, 0));
    EXPECT_FALSE(CHotPointKey::FromElement(scene->FirstChildElement("NOTE")).has_value());
    EXPECT_FALSE(CHotPointKey::FromElement(file.MapInfo()->LastChildElement()).has_value());

    // Kind 0 is an alarm input, type 0; kinds 1 to 3 share the video key, type 1; other kinds give
    // no key. ForAlarm takes the channel second, unlike Channel.
    const struct { int kind; std::optional<CHotPointKey> key; } alarms[] = {
        {0, CHotPointKey::Channel(7, 0, 3)}, {1, CHotPointKey::Channel(7, 1, 3)},
        {2, CHotPointKey::Channel(7, 1, 3)}, {3, CHotPointKey::Channel(7, 1, 3)}, {4, std::nullopt}, {-1, std::nullopt}};
    for (const auto& a : alarms)
        EXPECT_EQ(CHotPointKey::ForAlarm(7, 3, a.kind), a.key) << a.kind;
    EXPECT_TRUE(CHotPointKey::Channel(7, 0, 1).IsOfDevice(7));
    // A picture may carry the same number as a device without belonging to it.
    EXPECT_FALSE(CHotPointKey::Picture(7).IsOfDevice(7));
}
