// The language-file reader and the library's lookup on top of it.

#include "CIniReader.h"
#include "PaneluxLanguage.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QString Fixture(const char* name)
{
    return QStringLiteral(PANELUX_TEST_DATA_DIR "/") + QLatin1String(name);
}

struct LookupCase
{
    const char* key;
    const char* text;  // expected GetValue
};

TEST(CIniReader, ReadsTheFileAsTheProgramWritesIt)
{
    const CIniReader reader(Fixture("Oddities.ini"));
    const LookupCase cases[] = {
        {"String/Panelux.Stop", "Halt"},
        {"String/Panelux.Audio", "a"},             // a text stops at a second "="
        {"/orphan", "before any section"},         // entries before any section line
        {"String/ spaced ", " kept "},             // nothing is trimmed
        {"String/spaced", ""},                     // so the trimmed key is never found
        {"key=x/inside", "new section"},           // "key=[x]" names a section
        {"String/key", ""},
        {"key=x/empty", ""},
        {"key=x/lone", "second"},                  // a later entry replaces an earlier one
        {" Spaced Section /name", "value"},        // spaces stay part of a section name
        {"String/no equals sign here", ""},
        {"Missing/key", ""},
    };
    for (const LookupCase& c : cases)
        EXPECT_EQ(reader.GetValue(QLatin1String(c.key)).toStdString(), c.text) << c.key;
}

TEST(CIniReader, WindowsLineEndsAreNotPartOfTheText)
{
    const CIniReader reader(Fixture("Language.ini"));
    EXPECT_EQ(reader.GetValue(QStringLiteral("String/Panelux.Stop")), QStringLiteral("Halt"));
    EXPECT_EQ(reader.GetValue(QStringLiteral("Basic/Panelux.Stop")), QStringLiteral("Wrong section"));
    EXPECT_EQ(reader.GetValue(QStringLiteral("String/Panelux.More")), QString::fromUtf8("More…"));
}

TEST(CIniReader, MissingOrEmptyFileNameLoadsNothing)
{
    QTemporaryDir dir;
    const CIniReader missing(dir.filePath(QStringLiteral("absent.ini")));
    EXPECT_EQ(missing.GetValue(QStringLiteral("String/Panelux.Stop")), QString());
    const CIniReader unnamed{QString()};
    EXPECT_EQ(unnamed.GetValue(QStringLiteral("String/Panelux.Stop")), QString());
}

TEST(CIniReader, SetValueReplaces)
{
    CIniReader reader{QString()};
    reader.SetValue(QStringLiteral("String/a"), QStringLiteral("1"));
    reader.SetValue(QStringLiteral("String/a"), QStringLiteral("2"));
    EXPECT_EQ(reader.GetValue(QStringLiteral("String/a")), QStringLiteral("2"));
}

// The table is process-wide and loaded once, so the whole sequence lives in one test.
TEST(PaneluxLanguage, LookupFallsBackToTheKey)
{
    EXPECT_EQ(TranslateText(QStringLiteral("Panelux.Stop")), QStringLiteral("Panelux.Stop"));

    QTemporaryDir dir;
    // A missing file still counts as the first path: every text stays its key.
    PaneluxLoadLanguageFile(dir.filePath(QStringLiteral("absent.ini")));
    EXPECT_EQ(TranslateText(QStringLiteral("Panelux.Stop")), QStringLiteral("Panelux.Stop"));
    PaneluxLoadLanguageFile(Fixture("Language.ini"));
    EXPECT_EQ(TranslateText(QStringLiteral("Panelux.Stop")), QStringLiteral("Panelux.Stop"));
}

} // namespace
