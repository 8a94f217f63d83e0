/*
 * Checks the language service in two stages: turning INI text into entries keyed "section/name",
 * and picking a language file from disk to translate with. The parser tests hand strings or raw
 * bytes straight to CIniReader. The LanguageTree tests lay out a small program folder in a
 * temporary directory and then call Init, LoadLanguage and Translate in that order, since each
 * step works on what the one before found. Warnings raised on the way land in a list of the
 * fixture. The last test takes the same steps with the language folder of a real run directory.
 */
#include "core/lang/CIniReader.h"
#include "core/lang/CInitLanguage.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The language file's line rules, one line of input at a time.
TEST(IniReader, LineRules)
{
    struct Case {
        const char* text;
        const char* name;      // entry name looked up
        const char* expected;  // its value ("" when absent)
    };
    // The lookup name is section, slash, entry name, so an entry ahead of any section is found
    // under "/Tip.A". A line holding brackets becomes a section named by the whole line without
    // them: "Tip.A=[x]" opens section "Tip.A=x", and the Tip.B after it is filed there, not under
    // String.
    const Case cases[] = {
        {"[String]\nTip.Save=Sichern", "String/Tip.Save", "Sichern"},
        {"[String]\nTip.A=b=c", "String/Tip.A", "b"},                     // text from a second "=" is dropped
        {"[String]\nTip.A=", "String/Tip.A", ""},
        {"[String]\n Key = Val ", "String/ Key ", " Val "},                // nothing is trimmed
        {"[String]\n;Tip.A=x", "String/;Tip.A", "x"},                     // no comment syntax
        {"[String]\r\nTip.A=x\r\n", "String/Tip.A", "x"},                 // CR before LF dropped
        {"Tip.A=early\n[String]\n", "/Tip.A", "early"},                   // before any section
        {"[String]\nTip.A=x\nTip.A=y", "String/Tip.A", "y"},              // later entry wins
        {"[String]\nTip.A=[x]\nTip.B=y", "String/Tip.B", ""},             // "[..]" value makes a section line
        {"[String]\nTip.A=[x]\nTip.B=y", "Tip.A=x/Tip.B", "y"},
        {"[String] \nTip.A=x", "String/Tip.A", ""},                       // trailing blank in the section
        {"[String] \nTip.A=x", "String /Tip.A", "x"},
        {"x[Str]ing\nk=v", "xString/k", "v"},                             // brackets anywhere
        {"[String]\njust text\n\n", "String/just text", ""},
    };
    for (const Case& c : cases) {
        // A new reader for each case keeps entries of one text from answering the lookup of the
        // next.
        CIniReader reader;
        reader.ParseText(QString::fromUtf8(c.text));
        EXPECT_EQ(reader.GetValue(QString::fromUtf8(c.name)), QString::fromUtf8(c.expected))
            << "text: " << c.text << " name: " << c.name;
    }
}

TEST(IniReader, ByteOrderMarksPickTheEncoding)
{
    const QString text = QStringLiteral("[String]\nTip.Gate=Tür\n");
    // The length is given because these are raw bytes, not text. FF FE announces little-endian
    // UTF-16; the units below are appended as they lie in memory, which is that order on a
    // little-endian machine.
    QByteArray utf16 = QByteArray("\xFF\xFE", 2);
    // size() counts 16-bit units, so the number of bytes is twice that.
    utf16.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    const QByteArray utf8bom = QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    // The third input carries no mark and must be read as UTF-8. The "ü" takes two bytes there and
    // one unit in UTF-16, so a wrong choice of encoding changes the value.
    for (const QByteArray& bytes : {utf16, utf8bom, text.toUtf8()}) {
        CIniReader reader;
        reader.ParseText(CIniReader::DecodeBytes(bytes));
        EXPECT_EQ(reader.GetValue(QStringLiteral("String/Tip.Gate")), QStringLiteral("Tür"));
    }
}

TEST(IniReader, MissingFileGivesEmptyMap)
{
    CIniReader none(QStringLiteral("/nonexistent/file.ini"));
    EXPECT_TRUE(none.Values().isEmpty());
    CIniReader unnamed;
    EXPECT_TRUE(unnamed.Values().isEmpty());
}

// A program folder <root>/bin with <root>/Language and <root>/User/Config.ini beside it.
class LanguageTree : public ::testing::Test {
protected:
    // The folders have to exist before a test calls Write, which opens files but creates no
    // folders.
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        QDir(root.path()).mkpath(QStringLiteral("bin"));
        QDir(root.path()).mkpath(QStringLiteral("Language"));
        QDir(root.path()).mkpath(QStringLiteral("User"));
        // The presenter is set on the class, not on one object, and captures this fixture, so it
        // must not stay set after the test.
        CInitLanguage::SetWarningPresenter([this](const QString& title, const QString& text) {
            warnings.append(title + QLatin1Char('|') + text);
        });
    }
    void TearDown() override { CInitLanguage::SetWarningPresenter(nullptr); }

    QString AppDir() const { return root.path() + QStringLiteral("/bin"); }
    // A failed ASSERT leaves only this helper: the test is marked as failed but runs on.
    void Write(const QString& rel, const QByteArray& bytes)
    {
        QFile f(root.path() + QLatin1Char('/') + rel);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Each call overwrites the same Config.ini, so the latest call decides which language the next
    // LoadLanguage reads.
    QString Settings(const QByteArray& language)
    {
        Write(QStringLiteral("User/Config.ini"), "[Basic]\nLanguage=" + language + "\n");
        return root.path() + QStringLiteral("/User/Config.ini");
    }

    QTemporaryDir root;
    // Each entry is the warning's title and text joined by "|".
    QStringList warnings;
};

TEST_F(LanguageTree, LoadsTheNamedLanguageAndTranslates)
{
    // Of the five files, three must be listed. notes.txt fails on its ending and Nameless.ini on
    // its lack of an Info/Language entry, while "Klingonini" passes because the ending is matched
    // without the dot.
    Write(QStringLiteral("Language/Deutsch.ini"),
          "[Info]\nLanguage=Deutsch\nAuthor=Team\n[String]\nTip.Save=Sichern\nTip.Empty=\nTip.100%=hundert\n");
    Write(QStringLiteral("Language/English.ini"), "[Info]\nLanguage=English\n[String]\nTip.Save=Save\n");
    Write(QStringLiteral("Language/notes.txt"), "[Info]\nLanguage=Notes\n");
    Write(QStringLiteral("Language/Nameless.ini"), "[String]\nTip.Save=?\n");
    Write(QStringLiteral("Language/Klingonini"), "[Info]\nLanguage=Klingon\n");  // "ini" without a dot

    CInitLanguage lang;
    EXPECT_TRUE(lang.Init(AppDir()));
    QStringList names;
    for (const LANGUAGE_ENTRY& e : lang.Languages())
        names << e.name;
    // Sorted so that the test does not depend on the order in which the files were found.
    names.sort();
    EXPECT_EQ(names, (QStringList{"Deutsch", "English", "Klingon"}));

    ASSERT_TRUE(lang.LoadLanguage(Settings("Deutsch")));
    EXPECT_EQ(lang.Translate(QStringLiteral("Tip.Save")), QStringLiteral("Sichern"));
    // An entry with an empty text counts as no entry: the key itself comes back, as for a key that
    // is absent.
    EXPECT_EQ(lang.Translate(QStringLiteral("Tip.Empty")), QStringLiteral("Tip.Empty"));
    EXPECT_EQ(lang.Translate(QStringLiteral("Tip.Missing")), QStringLiteral("Tip.Missing"));
    EXPECT_EQ(lang.Translate(QStringLiteral("Tip.100%")), QStringLiteral("hundert"));
    EXPECT_EQ(lang.GetCurrentLanguageFile(), AppDir() + QStringLiteral("/../Language/Deutsch.ini"));
    EXPECT_EQ(lang.GetLanguageFilePath(), lang.GetCurrentLanguageFile());
    EXPECT_TRUE(warnings.isEmpty());
}

TEST_F(LanguageTree, TextOfSeveralLinesIsTranslatedLineByLine)
{
    Write(QStringLiteral("Language/English.ini"),
          "[Info]\nLanguage=English\n[String]\nDropped!=The device dropped.\nLog in first!=Log in first.\n");
    CInitLanguage lang;
    lang.Init(AppDir());
    ASSERT_TRUE(lang.LoadLanguage(Settings("English")));
    EXPECT_EQ(lang.Translate(QStringLiteral("Dropped!\nLog in first!")),
              QStringLiteral("The device dropped.\nLog in first."));
    // The fallback works per line: the unknown line stays as it is while the line before it is
    // still translated.
    EXPECT_EQ(lang.Translate(QStringLiteral("Dropped!\nUnknown")), QStringLiteral("The device dropped.\nUnknown"));
}

TEST_F(LanguageTree, LanguageNameMustMatchExactly)
{
    Write(QStringLiteral("Language/English.ini"), "[Info]\nLanguage=English\n[String]\nTip.Save=Save it\n");
    CInitLanguage lang;
    lang.Init(AppDir());
    // Nothing has been loaded yet, so the failed match leaves no language at all and Translate
    // returns its keys.
    EXPECT_FALSE(lang.LoadLanguage(Settings("english")));
    EXPECT_EQ(lang.Translate(QStringLiteral("Tip.Save")), QStringLiteral("Tip.Save"));
    EXPECT_TRUE(lang.GetCurrentLanguageFile().isEmpty());
    // A settings file that names no language (a new data folder's) means English.
    EXPECT_TRUE(lang.LoadLanguage(root.path() + QStringLiteral("/User/none.ini")));
    EXPECT_EQ(lang.Translate(QStringLiteral("Tip.Save")), QStringLiteral("Save it"));
    // A later failed selection keeps the language that was loaded.
    ASSERT_TRUE(lang.LoadLanguage(Settings("English")));
    // True although "Nowhere" does not exist: with a language already loaded, a failed choice
    // still leaves a usable one.
    EXPECT_TRUE(lang.LoadLanguage(Settings("Nowhere")));
    EXPECT_EQ(lang.Translate(QStringLiteral("Tip.Save")), QStringLiteral("Save it"));
}

TEST_F(LanguageTree, MissingFolderWarnsOnceAndKeysStandAsTheyAre)
{
    QDir(root.path() + QStringLiteral("/Language")).removeRecursively();
    CInitLanguage lang;
    EXPECT_TRUE(lang.Init(AppDir()));
    // Init itself shows the warning because a presenter is set, and still returns true. Nothing is
    // left pending, so the ShowPendingWarning call below adds no second entry.
    EXPECT_EQ(warnings, QStringList{QStringLiteral("Prompt|Get language infomations failed")});
    EXPECT_FALSE(lang.HasPendingWarning());
    lang.ShowPendingWarning();
    EXPECT_EQ(warnings.size(), 1);
    EXPECT_FALSE(lang.LoadLanguage(Settings("English")));
    EXPECT_EQ(lang.Translate(QStringLiteral("Tip.Save")), QStringLiteral("Tip.Save"));
}

TEST(InitLanguage, ShippedEnglishFileIsUsable)
{
    // The run directory comes from the environment; without it there is no folder to look in and
    // the test is skipped.
    const QByteArray runDir = qgetenv("ORVANE_RUN_DIR");
    if (runDir.isEmpty())
        GTEST_SKIP() << "run outside CTest";
    CInitLanguage lang;
    lang.Init(QString::fromLocal8Bit(runDir) + QStringLiteral("/bin"));
    QTemporaryDir dir;
    QFile settings(dir.path() + QStringLiteral("/Config.ini"));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write("[Basic]\nLanguage=English\n");
    // Closing writes out the buffered text before LoadLanguage opens the file by name.
    settings.close();
    ASSERT_TRUE(lang.LoadLanguage(settings.fileName()));
    // The English text differs from its key, so a lookup that fell back to the key could not pass.
    EXPECT_EQ(lang.Translate(QStringLiteral("Tip.The channel is opened!")), QStringLiteral("The channel is already open!"));
}

}  // namespace
