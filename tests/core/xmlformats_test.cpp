/*
 * Checks the helpers that read numbers from XML attributes, copy text into fixed-size fields, load
 * and save documents, and keep copies of damaged files. The attribute tests work on values in
 * memory. The file tests each use a scratch directory of their own.
 */
#include <gtest/gtest.h>

#include <cstring>

#include <tinyxml2.h>

#include "core/formats/xml/CXmlFile.h"
#include "core/formats/xml/XmlAttributes.h"
#include "core/util/DamagedFiles.h"
#include "formats_test_util.h"

TEST(XmlAttributes, NumbersReadAsAtoiReadsThem)
{
    struct Case
    {
        const char* text;
        int32_t value;
    };
    // Leading blanks and one sign are skipped, then digits count up to the first other character:
    // "3.9" gives 3 and "0x10" gives 0. 4294967295 is 2^32 - 1, so its low 32 bits read as -1.
    const Case cases[] = {
        {"12", 12},          {"  -7", -7},       {"+5", 5},
        {"\t42xyz", 42},     {"abc", 0},         {"", 0},
        {"- 3", 0},          {"3.9", 3},         {"0x10", 0},
        {"2147483647", 2147483647}, {"4294967295", -1}, {"-2147483648", INT32_MIN},
    };
    for (const Case& c : cases)
        EXPECT_EQ(XmlAtoi(c.text), c.value) << c.text;
    EXPECT_EQ(XmlAtoi(nullptr), 0);
}

TEST(XmlAttributes, ReadNumberCutsToFieldWidthAndReportsMissing)
{
    tinyxml2::XMLDocument doc;
    ASSERT_EQ(doc.Parse("<e a=\"70000\" b=\"-1\" c=\"4000000000\"/>"), tinyxml2::XML_SUCCESS);
    const tinyxml2::XMLElement* e = doc.RootElement();
    int16_t a = 0;
    uint16_t b = 0;
    uint32_t c = 0;
    int32_t missing = 77;
    EXPECT_TRUE(XmlReadNumber(e, "a", a));
    // 70000 - 65536 = 4464: the 16-bit field keeps the low bits rather than refusing the number.
    EXPECT_EQ(a, 4464);
    EXPECT_TRUE(XmlReadNumber(e, "b", b));
    EXPECT_EQ(b, 0xFFFF);
    EXPECT_TRUE(XmlReadNumber(e, "c", c));
    EXPECT_EQ(c, 4000000000u);
    // A missing attribute returns false and leaves the variable alone, so a caller's default
    // survives; XmlReadNumberOr0 gives 0 instead.
    EXPECT_FALSE(XmlReadNumber(e, "d", missing));
    EXPECT_EQ(missing, 77);
    EXPECT_EQ(XmlReadNumberOr0<int32_t>(e, "d"), 0);
}

TEST(XmlAttributes, CopyTextCutsBetweenCharacters)
{
    char field[6];
    XmlCopyText(field, "abc");
    EXPECT_STREQ(field, "abc");
    // "aé" + "ü" = 1 + 2 + 2 bytes; a 6-byte field holds 5, so all fit.
    XmlCopyText(field, "a\xC3\xA9\xC3\xBC");
    EXPECT_STREQ(field, "a\xC3\xA9\xC3\xBC");
    // One more byte of lead would split the last character: it is dropped whole.
    XmlCopyText(field, "ab\xC3\xA9\xC3\xBC");
    // The text has 2 + 2 + 2 bytes, the field room for 5 and the terminator, so 4 bytes remain.
    EXPECT_STREQ(field, "ab\xC3\xA9");
    XmlCopyText(field, nullptr);
    EXPECT_STREQ(field, "");

    char unterminated[4];
    std::memcpy(unterminated, "abcd", 4);
    EXPECT_EQ(XmlFieldText(unterminated), "abcd");
}

TEST(XmlFile, SaveReplacesWholeFileAndLoadReportsFailures)
{
    ScratchDir dir;
    // Longer than the new document: leftover x bytes would show if the save only wrote over the
    // start.
    const std::string path = dir.Write("f.xml", QByteArray(4096, 'x'));
    tinyxml2::XMLDocument doc;
    doc.InsertEndChild(doc.NewDeclaration());
    doc.InsertEndChild(doc.NewElement("Root"));
    ASSERT_EQ(CXmlFile::Save(doc, path.c_str()), 0);
    EXPECT_EQ(ScratchDir::Read(path), QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Root/>\n"));

    tinyxml2::XMLDocument back;
    EXPECT_EQ(CXmlFile::Load(back, path.c_str()), 0);
    EXPECT_EQ(CXmlFile::Load(back, nullptr), -101);
    EXPECT_EQ(CXmlFile::Load(back, dir.Path("missing.xml").c_str()), -102);
    EXPECT_EQ(CXmlFile::Save(doc, ""), -101);
    EXPECT_EQ(CXmlFile::Save(doc, dir.Path("no/such/dir.xml").c_str()), -102);
}

TEST(XmlFile, KeepBrokenCopyPicksAFreeNameAndReusesTheSameBytes)
{
    ScratchDir dir;
    const std::string path = dir.Write("f.xml", "one");
    const QString file = QString::fromStdString(path);
    EXPECT_EQ(KeepBrokenCopy(file), file + ".broken");
    EXPECT_EQ(KeepBrokenCopy(file), file + ".broken") << "a copy with the same bytes is taken as it";
    dir.Write("f.xml", "two");
    // The copy named .broken holds other bytes than the file now, so the next number is taken and
    // the first copy stays.
    EXPECT_EQ(KeepBrokenCopy(file), file + ".broken.2");
    EXPECT_EQ(ScratchDir::Read(path + ".broken"), QByteArray("one"));
    EXPECT_EQ(ScratchDir::Read(path + ".broken.2"), QByteArray("two"));
    EXPECT_EQ(KeepBrokenCopy(QString::fromStdString(dir.Path("missing.xml"))), QString());
}

TEST(XmlFile, MissingFileIsNotKeptAside)
{
    ScratchDir dir;
    CXmlFile guard;
    const std::string path = dir.Path("new.xml");
    // -102 is what Load returns for a missing path. With no file there is nothing to protect, so
    // the save goes ahead and leaves no copy.
    guard.NoteLoad(path.c_str(), -102);
    EXPECT_FALSE(guard.IsIncomplete(path.c_str()));
    tinyxml2::XMLDocument doc;
    doc.InsertEndChild(doc.NewElement("Root"));
    EXPECT_EQ(guard.SaveGuarded(doc, path.c_str()), 0);
    EXPECT_FALSE(ScratchDir::Exists(path + ".broken"));
}
