// The password key file found damaged at start-up, with the program's own lines still in it among
// lines that are not: only lines read whole are taken, and never one of junk for the key; the
// file is written anew once from them, its copy keeps the bytes as found, and the next start
// finds it sound.

#include "core/cipher/CCipherKey.h"
#include "core/cipher/CCipherKeyFile.h"
#include "core/cipher/CPasswordCheck.h"
#include "core/formats/users/CUserInfoXml.h"
#include "core/store/FixedText.h"
#include "core/util/CFileProblems.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

namespace {

constexpr char kKey[] = "0F1E2D3C4B5A6978";

// Lines of random bytes, each with a '=' in it as QSettings takes for an entry.
QByteArray Junk(QRandomGenerator& generator)
{
    QByteArray junk(24 + generator.bounded(40), '\0');
    for (char& c : junk) {
        do
            c = static_cast<char>(generator.bounded(256));
        while (c == '\n');
    }
    junk[junk.size() / 2] = '=';
    return junk + '\n';
}

struct KeyFileCase {
    const char* name;
    QByteArray bytes;
    bool keyRead;           // the installation's key is read; otherwise it is lost and renewed
    QStringList remaining;  // every setting but the key and the renewal's marks, as "Group/Name=value"
};

std::ostream& operator<<(std::ostream& out, const KeyFileCase& c)
{
    return out << c.name;
}

// The program's own lines, as it writes them, each followed by a line of junk.
QByteArray AmongJunk(const QList<QByteArray>& lines, quint32 seed)
{
    QRandomGenerator generator(seed);
    QByteArray bytes;
    for (const QByteArray& line : lines)
        bytes += line + '\n' + Junk(generator);
    return bytes;
}

const QByteArray kSecurity = QByteArray("[Security]\nCipherKey=") + kKey;
const QStringList kBasicSettings = {"Basic/Language=English", "Basic/Title=Gate house"};
const QStringList kLoginSettings = {"Login/AutoLogin=true", "Login/PW=3FA2B0C4D5E6F708", "Login/RemeberPW=true",
                                    "Login/User=op"};

std::vector<KeyFileCase> Cases()
{
    const QList<QByteArray> own = {"[Basic]", "Language=English", "Title=Gate house", "[Login]", "AutoLogin=true",
                                   "PW=3FA2B0C4D5E6F708", "RemeberPW=true", "User=op", "[Security]",
                                   QByteArray("CipherKey=") + kKey};
    const QStringList all = kBasicSettings + kLoginSettings;
    // The file as the program writes it.
    const QByteArray written = "[Basic]\nLanguage=English\nTitle=Gate house\n\n[Login]\nAutoLogin=true\n"
                               "PW=3FA2B0C4D5E6F708\nRemeberPW=true\nUser=op\n\n"
                               + kSecurity + '\n';
    const QByteArray latin1Title = QByteArray(written).replace("Gate house", "Pf\xF6rtner");
    return {
        {"OwnLinesAmongRandomBytes", AmongJunk(own, 7), true, all},
        // QSettings decodes the name to the key's and takes the later line.
        {"ALineWhoseNameDecodesToTheKeys",
         AmongJunk(own, 8) + "[Security]\n%43ipherKey=1111111111111111\n", true, all},
        // QSettings ends a line at a lone carriage return: the rest opens a section of its own
        // and takes the remembered login's lines after it.
        {"ACarriageReturnInJunkOpensNoSection",
         "[Login]\n\x80\x81\r[Elsewhere]\rUser=nobody\nAutoLogin=true\nPW=3FA2B0C4D5E6F708\nRemeberPW=true\nUser=op\n"
             + AmongJunk({"[Basic]", "Language=English", "Title=Gate house", kSecurity}, 9),
         true, all},
        // A section that is no program's ends the program's entries until its next header.
        {"AForeignSectionsEntriesAreNotTheProgramsOwn",
         AmongJunk(own, 10) + "[Elsewhere]\nLanguage=Klingon\nCipherKey=1111111111111111\n", true, all},
        // The last line of a damaged file may be cut anywhere.
        {"ALastLineWithoutItsLineBreakIsNotTaken",
         AmongJunk({"[Basic]", "Language=English", "Title=Gate house", kSecurity, "[Login]", "AutoLogin=true",
                    "RemeberPW=true", "User=op"},
                   11)
             + "[Login]\nPW=3FA2B0C4D5E6",
         true, kBasicSettings + QStringList{"Login/AutoLogin=true", "Login/RemeberPW=true", "Login/User=op"}},
        // A name read whole with two values holds neither.
        {"TwoValuesOfANameAreNeither",
         AmongJunk(own, 12) + "[Login]\nUser=guard\n[Security]\nCipherKey=8899AABBCCDDEEFF\n", false,
         kBasicSettings + QStringList{"Login/AutoLogin=true", "Login/PW=3FA2B0C4D5E6F708", "Login/RemeberPW=true"}},
        // A key line with junk in it, or one cut short, is no key.
        {"AKeyLineWithABadByteIsNoKey",
         AmongJunk({"[Basic]", "Language=English", "Title=Gate house", "[Security]", "CipherKey=0F1E2D3C\xFF"
                                                                                     "4B5A6978"},
                   13),
         false, kBasicSettings},
        {"AKeyOfTwelveDigitsIsNoKey",
         AmongJunk({"[Basic]", "Language=English", "Title=Gate house", "[Security]", "CipherKey=0F1E2D3C4B5A"}, 14),
         false, kBasicSettings},
        // The file as the program writes it, its key last, with one byte of another encoding in
        // a title typed by hand and saved without the last line break: the key's form tells its
        // line whole.
        {"AWholeKeyOnTheLastLineWithoutItsLineBreak", latin1Title.chopped(1), true,
         QStringList{"Basic/Language=English"} + kLoginSettings},
        {"AKeyCutShortOnTheLastLineIsNoKey", latin1Title.chopped(3), false,
         QStringList{"Basic/Language=English"} + kLoginSettings},
        // Its header damaged, the key line stands whole under the header before.
        {"AKeyUnderItsDamagedHeader", QByteArray(written).replace("[Security]", "[Secur\xF6ty]"), true, all},
        // Under another header read whole the key's form is no key: under another of the
        // program's groups a setting as any other, under a foreign one nothing, a line passed
        // over or not.
        {"AKeyFormUnderAnotherHeaderOfTheProgramsIsNoKey",
         AmongJunk(own, 15) + "[Login]\nCipherKey=8899AABBCCDDEEFF\n", true,
         kBasicSettings
             + QStringList{"Login/AutoLogin=true", "Login/CipherKey=8899AABBCCDDEEFF", "Login/PW=3FA2B0C4D5E6F708",
                           "Login/RemeberPW=true", "Login/User=op"}},
        {"AKeyFormAfterADamagedLineUnderAForeignHeaderIsNoKey",
         AmongJunk(own, 16) + "[Elsewhere]\n\xFF\xFE=\nCipherKey=1111111111111111\n", true, all},
        // Lines of text with a name the program never gives, among them one QSettings decodes
        // to a name it does give.
        {"ReadableLinesOfNamesNotTheProgramsAreNotTaken",
         AmongJunk(own, 17)
             + "[Basic]\n%4Canguage=Klingon\nTitle Bar=Ops\n[Login]\nUser/Deeper=guard\n\\Login\\User=guard\n"
               "[KeyRenewal]\nAccounts\\Op=1\nAccounts/op=1\n",
         true, all},
        // Lines of the program's names whose values hold bytes it never writes: control
        // characters, and bytes that are not UTF-8.
        {"NamedLinesWithBytesNotTheProgramsAreNotTaken",
         AmongJunk(own, 18)
             + "[Basic]\nLanguage=Eng\x1Blish\nTitle=Gate\xC2\x85house\n[Login]\nUser=gu\x7F"
               "ard\nPW=\xFF\n",
         true, all},
    };
}

class DamagedKeyFile : public ::testing::TestWithParam<KeyFileCase> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        userDir = dir.filePath(QStringLiteral("User"));
        // An account whose password is stored under the key: a key not read is a lost one.
        ASSERT_TRUE(QDir().mkpath(userDir + QStringLiteral("/op")));
        ASSERT_TRUE(CCipherKey::Set(QByteArray::fromHex(kKey)));
        CUserInfoXml account;
        CopyFixedText(account.UserName, "op");
        ASSERT_TRUE(CPasswordCheck::SetPassword(account, QStringLiteral("op"), "Op-Pass2"));
        ASSERT_EQ(account.SaveFile(QFile::encodeName(userDir + QStringLiteral("/op/userinfo.xml")).constData()), 0);
        CCipherKey::Clear();
        CFileProblems::Instance().Clear();
    }
    void TearDown() override
    {
        CCipherKey::Clear();
        CFileProblems::Instance().Clear();
    }

    // The key in use, as 16 digits.
    static QByteArray KeyInUse()
    {
        const auto cipher = CCipherKey::Cipher();
        if (!cipher)
            return QByteArray();
        // The empty text under the key tells it; the key itself is not handed out.
        uint8_t block[CBlowfish::kBlockSize] = {};
        cipher->Encrypt(block, block, sizeof block);
        return QByteArray(reinterpret_cast<const char*>(block), sizeof block).toHex().toUpper();
    }
    static QByteArray CheckOf(const QByteArray& hexKey)
    {
        const QByteArray key = QByteArray::fromHex(hexKey);
        CBlowfish cipher(reinterpret_cast<const uint8_t*>(key.constData()), static_cast<int>(key.size()));
        uint8_t block[CBlowfish::kBlockSize] = {};
        cipher.Encrypt(block, block, sizeof block);
        return QByteArray(reinterpret_cast<const char*>(block), sizeof block).toHex().toUpper();
    }

    QByteArray ReadAll(const QString& path) const
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir dir;
    QString userDir;
};

TEST_P(DamagedKeyFile, OnlyLinesReadWholeAreKeptAndTheFileIsWrittenAnewOnce)
{
    const KeyFileCase& c = GetParam();
    const QString path = CCipherKeyFile::Path(userDir);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(c.bytes) == c.bytes.size());
    }

    EXPECT_EQ(CCipherKeyFile::Open(userDir), c.keyRead ? CCipherKeyFile::State::Loaded : CCipherKeyFile::State::Renewed);

    // Never a key from a line that is not the key's whole.
    const QByteArray inUse = KeyInUse();
    ASSERT_FALSE(inUse.isEmpty());
    EXPECT_EQ(inUse == CheckOf(kKey), c.keyRead);
    for (const char* junk : {"1111111111111111", "8899AABBCCDDEEFF"})
        EXPECT_NE(inUse, CheckOf(junk)) << junk;
    const QList<FILE_PROBLEM> told = CFileProblems::Instance().Take();
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told[0].outcome, c.keyRead ? FILE_OUTCOME::ReadWhatItCould : FILE_OUTCOME::KeyLost);
    EXPECT_EQ(told[0].keptAs, path + QStringLiteral(".broken"));
    EXPECT_TRUE(ReadAll(path + QStringLiteral(".broken")) == c.bytes) << "the copy holds the file as found";

    // Written anew: the program's lines, each whole, and the values read whole.
    static const QRegularExpression kLine(
        QStringLiteral("^(\\[(Basic|Login|Security|KeyRenewal)\\]|[A-Za-z]+(\\\\[a-z]+)?=[ -~]*)?$"));
    for (const QString& line : QString::fromUtf8(ReadAll(path)).split(QLatin1Char('\n')))
        EXPECT_TRUE(kLine.match(line).hasMatch()) << line.toStdString();
    const QSettings settings(path, QSettings::IniFormat);
    QStringList remaining;
    QStringList marks;
    for (const QString& key : settings.allKeys()) {
        if (key == QLatin1String(CCipherKey::kSettingKey))
            EXPECT_EQ(CheckOf(settings.value(key).toByteArray()), inUse) << "the key in use is the file's";
        else if (key.startsWith(QLatin1String("KeyRenewal/")))
            marks << key;
        else
            remaining << key + QLatin1Char('=') + settings.value(key).toString();
    }
    EXPECT_EQ(remaining, c.remaining);
    EXPECT_EQ(marks, c.keyRead ? QStringList() : QStringList({"KeyRenewal/Accounts/op", "KeyRenewal/KeyCheck"}));

    // The next start finds it sound, says nothing, and uses the same key.
    const QByteArray rewritten = ReadAll(path);
    CCipherKey::Clear();
    EXPECT_EQ(CCipherKeyFile::Open(userDir), CCipherKeyFile::State::Loaded);
    EXPECT_EQ(KeyInUse(), inUse);
    EXPECT_TRUE(CFileProblems::Instance().Take().isEmpty());
    EXPECT_TRUE(ReadAll(path) == rewritten);
}

INSTANTIATE_TEST_SUITE_P(OwnLinesAmongOthers, DamagedKeyFile, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<KeyFileCase>& info) { return std::string(info.param.name); });

}  // namespace
