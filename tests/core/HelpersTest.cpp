/*
 * Pins down small stateless helpers: address splitting, time conversion, error texts, backup
 * command lines, record type codes, text conversion and disk space. Most tests run a table of
 * inputs against expected results. Outputs are preset to a marker such as "keep", 99 or -5, so a
 * case can also prove that a helper left its output alone on bad input.
 */
#include "core/hub/ProcessCmd.h"
#include "core/util/BackupCommand.h"
#include "core/util/CodePage.h"
#include "core/util/DiskSpace.h"
#include "core/util/ErrorText.h"
#include "core/util/RecordTypeCode.h"
#include "core/util/TextHelpers.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

TEST(Helpers, SplitHostPort)
{
    struct Case {
        const char* text;
        int result;
        const char* host;
        const char* port;
    };
    const Case cases[] = {
        {"10.0.0.5:8000", 0, "10.0.0.5", "8000"},
        {"cam:80:90", 0, "cam", "80:90"},  // the port keeps further colons
        {"h:", 0, "h", ""},
        {":8000", -1, "keep", "keep"},     // colon first
        {"nocolon", -1, "keep", "keep"},
        {"", -1, "keep", "keep"},
    };
    for (const Case& c : cases) {
        QString host = QStringLiteral("keep"), port = QStringLiteral("keep");
        EXPECT_EQ(SplitHostPort(QString::fromUtf8(c.text), &host, &port), c.result) << c.text;
        EXPECT_EQ(host, QString::fromUtf8(c.host)) << c.text;
        EXPECT_EQ(port, QString::fromUtf8(c.port)) << c.text;
    }
}

TEST(Helpers, AddressPrefixLower)
{
    // The result is the text before the colon in lower case, so a drive letter and a host name
    // come out alike. A path without a colon gives an empty string.
    EXPECT_EQ(AddressPrefixLower(QStringLiteral("E:/Record/a.dav")), QStringLiteral("e"));
    EXPECT_EQ(AddressPrefixLower(QStringLiteral("HOST:80")), QStringLiteral("host"));
    EXPECT_EQ(AddressPrefixLower(QStringLiteral("/home/op/rec")), QString());
}

// Pins the time zone to UTC, because the expected fields below hold only there, and puts the
// earlier setting back for the tests that follow. An unset TZ and an empty one are told apart,
// since the C library may treat them differently.
class LocalTimeZone : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* tz = std::getenv("TZ");
        // Copied into a string because the pointer from getenv may go stale once setenv replaces
        // the value.
        m_saved = tz ? tz : "";
        m_had = tz != nullptr;
        setenv("TZ", "UTC", 1);
        // Makes the C library read TZ again; the same call is needed after the restore.
        tzset();
    }
    void TearDown() override
    {
        if (m_had)
            setenv("TZ", m_saved.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::string m_saved;
    bool m_had = false;
};

TEST_F(LocalTimeZone, TimeToDateTimeFields)
{
    struct Case {
        int64_t time;
        DATE_TIME expected;
    };
    // For example, 951782400 is 11016 whole days of 86400 seconds: 10957 up to 1 January 2000 and
    // 59 more, which lands on 29 February.
    const Case cases[] = {
        {0, {1970, 1, 1, 0, 0, 0}},
        {951782400, {2000, 2, 29, 0, 0, 0}},        // leap day
        {4102444799LL, {2099, 12, 31, 23, 59, 59}}, // beyond 32-bit time
        {-1, {1969, 12, 31, 23, 59, 59}},           // a negative 32-bit time widened with its sign
    };
    for (const Case& c : cases) {
        // Zeroed first, since memcmp below looks at every byte of the struct and a field left
        // unwritten must not hold a stray value.
        DATE_TIME dt{};
        TimeToDateTime(&dt, c.time);
        EXPECT_EQ(std::memcmp(&dt, &c.expected, sizeof dt), 0)
            << c.time << " -> " << dt.year << "-" << dt.month << "-" << dt.day << " " << dt.hour << ":" << dt.minute
            << ":" << dt.second;
    }
}

TEST(Helpers, ErrorTexts)
{
    struct Case {
        int type;
        int result;
        const char* key;
    };
    // Type and result choose the text together: -8 reads "Capture error:No power!" for a snapshot
    // but plain "No power!" for a playback start. Results without a text of their own, such as -5
    // and -1 here, fall back to the unknown error, while the last two types give no text at all.
    const Case cases[] = {
        {NOTICE_PLAYBACK_EVENT, 3, "Tip.Playback or download error!"},
        {NOTICE_SNAPSHOT, -8, "Tip.Capture error:No power!"},
        {NOTICE_SNAPSHOT, -7, "Tip.Capture error:The device is removed!"},
        {NOTICE_SNAPSHOT, -6, "Tip.Capture error:Login device failed!"},
        {NOTICE_SNAPSHOT, -2, "Tip.Capture error:Disk full!"},
        {NOTICE_SNAPSHOT, -5, "Tip.Capture error:Unknown error!"},
        {CMD_PB_START, -10, "Tip.The channel is opened!"},
        {CMD_PB_START, -9, "Tip.Open file failed!"},
        {CMD_PB_START, -8, "Tip.No power!"},
        {CMD_PB_START, -7, "Tip.The device is removed!"},
        {CMD_PB_START, -1, "Tip.Unknown error!"},
        {CMD_PB_STOP, -1, ""},
        {NOTICE_ALARM, 0, ""},
    };
    // No language is loaded in this process, so each text is its key.
    for (const Case& c : cases) {
        PROCESS_MSG m = PROCESS_MSG::Make(c.type, MSG_KIND_REPLY);
        m.result = c.result;
        EXPECT_EQ(GetErrorMessage(&m), QString::fromLatin1(c.key)) << c.type << "/" << c.result;
    }
    EXPECT_EQ(GetErrorMessage(nullptr), QString());
}

TEST(Helpers, BackupCommandLines)
{
    // The position in this array is the command code. The trailing newline belongs to the command,
    // and the parser wants it exactly once.
    const char* lines[] = {"qprocess::start\n", "qprocess::pause\n", "qprocess::resum\n", "qprocess::quite\n",
                           "qprocess::restart\n"};
    for (int code = 0; code < 5; ++code) {
        QString line;
        BackupCommandText(code, &line);
        EXPECT_EQ(line, QString::fromLatin1(lines[code]));
        // Starts at a value that is no code, so a parser that writes nothing fails the check.
        int parsed = -1;
        ParseBackupCommand(line, &parsed);
        EXPECT_EQ(parsed, code);
    }
    QString untouched = QStringLiteral("x");
    BackupCommandText(5, &untouched);
    BackupCommandText(-1, &untouched);
    EXPECT_EQ(untouched, QStringLiteral("x"));
    // A missing newline, other letter case, a doubled newline and an empty line must all leave the
    // caller's value as it was.
    for (const char* bad : {"qprocess::start", "QPROCESS::START\n", "qprocess::start\n\n", ""}) {
        int code = 99;
        ParseBackupCommand(QString::fromLatin1(bad), &code);
        EXPECT_EQ(code, 99) << bad;
    }
}

TEST(Helpers, RecordTypeCodes)
{
    struct Case {
        int kind;
        uint8_t picture;
        int code;
    };
    // The code is the kind plus 1, with 10 more for a picture: kind 1 gives 2, or 12 as a picture.
    // Kinds 2 and 7 have no code, so the preset -5 stays.
    const Case cases[] = {{0, 0, 1}, {1, 0, 2}, {0, 1, 11}, {1, 1, 12}, {2, 0, -5}, {7, 1, -5}};
    for (const Case& c : cases) {
        int code = -5;
        RecordTypeToCode(c.kind, &code, c.picture);
        EXPECT_EQ(code, c.code) << c.kind << "/" << int(c.picture);
        // The way back drops the picture flag: 2 and 12 both return kind 1.
        if (c.code > 0) {
            int kind = -5;
            CodeToRecordType(code, &kind);
            EXPECT_EQ(kind, c.kind);
        }
    }
    int kind = -5;
    CodeToRecordType(3, &kind);
    EXPECT_EQ(kind, -5);
}

TEST(Helpers, CodePageKeepsEveryCharacter)
{
    // Mixes characters of one to four UTF-8 bytes. The returned length counts bytes without the
    // terminator, as strlen does.
    const char* text = "Камера Ω 门口 🎥 cam";
    EXPECT_EQ(LocalToUtf8(text), QString::fromUtf8(text));
    char out[64] = {};
    EXPECT_EQ(Utf8ToLocal(text, out, sizeof out), std::strlen(text));
    EXPECT_STREQ(out, text);
    EXPECT_EQ(LocalToUtf8(nullptr), QString());
}

TEST(Helpers, CodePageReplacesMalformedBytesAndNeverCutsACharacter)
{
    struct Case {
        const char* in;
        size_t outSize;
        const char* expected;
    };
    // The size includes the terminator: "ab" plus the two-byte é needs 5, so with 4 the é is
    // dropped whole rather than split. Each malformed byte turns into one '?'. The literals are
    // split before "b" because a hex escape would otherwise take it in as another digit.
    const Case cases[] = {
        {"a\x80" "b", 16, "a?b"},             // stray continuation byte
        {"a\xFF\xFE" "b", 16, "a??b"},        // bytes that never start a character
        {"x\xC3", 16, "x?"},                  // a sequence cut by the end of the text
        {"\xC0\xAF", 16, "??"},               // overlong form of '/'
        {"\xED\xA0\x80", 16, "???"},          // a surrogate
        {"ab\xC3\xA9", 4, "ab"},              // é does not fit whole: left out
        {"ab\xC3\xA9", 5, "ab\xC3\xA9"},
        {"", 1, ""},
    };
    for (const Case& c : cases) {
        char out[16];
        // Filled with a non-zero byte so that a missing terminator shows up in the string
        // comparison.
        std::memset(out, 'Z', sizeof out);
        const size_t n = Utf8ToLocal(c.in, out, c.outSize);
        EXPECT_STREQ(out, c.expected) << c.in;
        EXPECT_EQ(n, std::strlen(c.expected));
    }
    // In this direction a bad byte becomes U+FFFD, the three bytes EF BF BD, instead of '?'.
    EXPECT_EQ(LocalToUtf8("a\x80" "b"), QString::fromUtf8("a\xEF\xBF\xBD" "b"));
}

TEST(Helpers, DiskSpaceOfAnExistingAndAMissingFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    unsigned freeMb = 0, totalGb = 0, other = 7;
    // The last argument picks the figure: 1 for free space, 0 for the total. With 2 the call still
    // succeeds but writes 0, which is why that variable starts at 7.
    ASSERT_TRUE(GetDiskSpace(&freeMb, dir.path().toUtf8().constData(), 1));
    ASSERT_TRUE(GetDiskSpace(&totalGb, dir.path().toUtf8().constData(), 0));
    ASSERT_TRUE(GetDiskSpace(&other, dir.path().toUtf8().constData(), 2));
    EXPECT_EQ(other, 0u);
    // A folder not made yet is measured on the file system that will hold it.
    unsigned freeLater = 0;
    ASSERT_TRUE(GetDiskSpace(&freeLater, (dir.path() + "/not/yet").toUtf8().constData(), 1));
    // The margin allows for other programs writing to the disk between the two measurements.
    EXPECT_NEAR(double(freeLater), double(freeMb), 64.0);
    EXPECT_FALSE(GetDiskSpace(&other, "", 1));
    EXPECT_EQ(other, 0u);

    // The free space must exceed the request, not just equal it: a request of 0 on a full disk
    // still gives -2.
    EXPECT_EQ(CheckDiskSpace(dir.path(), 0), freeMb > 0 ? 0 : -2);
    EXPECT_EQ(CheckDiskSpace(dir.path(), int(freeMb) + 1024), -2);  // more than there is
    // As an unsigned 32-bit number -1 is 4294967295, a request far beyond the free space expected
    // here.
    EXPECT_EQ(CheckDiskSpace(dir.path(), -1), -2);                   // unsigned comparison
    // An empty path cannot be measured and gives -1, which keeps it apart from -2 for too little
    // space.
    EXPECT_EQ(CheckDiskSpace(QString(), 10), -1);
}

}  // namespace
