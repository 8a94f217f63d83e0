// The login of an account whose stored password does not decipher under the installation's
// password key, through the program's own start-up (key, language, login dialog typed into and
// clicked as a person does): only an account stored before a lost key was renewed, at that start
// or one after it, has a typed password stored again, and only one that passes the password check
// kept beside the account. Every other one is refused with the cause and its remedy named and its
// account file left as it was.

#include "core/cipher/CCipherKey.h"
#include "core/cipher/CPasswordCheck.h"
#include "core/cipher/PasswordCipher.h"
#include "core/formats/users/CUserInfoXml.h"
#include "core/lang/CInitLanguage.h"
#include "core/store/CDataManager.h"
#include "core/store/FixedText.h"
#include "core/store/SystemConfig.h"
#include "core/util/CFileProblems.h"
#include "shell/CStartUp.h"
#include "shell/LoginDialog.h"
#include "shell/widgets/CScriptedPrompts.h"
#include "support/PersonInput.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <sstream>
#include <tuple>
#include <utility>

namespace {

// Fixed keys, so that which stored text happens to read under which key never varies.
constexpr char kInstallationKey[] = "0F1E2D3C4B5A6978";
constexpr char kOtherKey[] = "8899AABBCCDDEEFF";
constexpr char kThirdKey[] = "1234567890ABCDEF";

struct Account {
    const char* name;
    const char* password;
    int type;
    int rights;
};
const Account kAdmin{"admin", "Admin-Pass1", 1, -1};
const Account kOperator{"op", "Op-Pass2", 0, 1 << RIGHT_REAL_MONITOR};

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray Key(const char* hex)
{
    return QByteArray::fromHex(hex);
}

class LostKeyLogin : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QDir root(dir.path());
        ASSERT_TRUE(root.mkpath(QStringLiteral("bin")) && root.mkpath(QStringLiteral("Language"))
                    && root.mkpath(QStringLiteral("User")));
        ASSERT_TRUE(QFile::copy(qEnvironmentVariable("ORVANE_RUN_DIR") + QStringLiteral("/Language/English.ini"),
                                Path(QStringLiteral("Language/English.ini"))));
        SetKeyInFile(kInstallationKey);
        for (const Account& account : {kAdmin, kOperator})
            Stage(account, account.password, kInstallationKey);
    }
    void TearDown() override
    {
        CDataManager::Release();
        CCipherKey::Clear();
        CFileProblems::Instance().Clear();
        CInitLanguage::SetWarningPresenter(nullptr);
    }

    QString Path(const QString& relative) const { return dir.filePath(relative); }
    QString KeyFile() const { return Path(QStringLiteral("User/Config.ini")); }
    QString AccountFile(const char* name) const
    {
        return Path(QStringLiteral("User/%1/userinfo.xml").arg(QLatin1String(name)));
    }

    void SetKeyInFile(const char* hex) const
    {
        QSettings ini(KeyFile(), QSettings::IniFormat);
        ini.setValue(QLatin1String(CCipherKey::kSettingKey), QLatin1String(hex));
        ini.sync();
    }
    void RemoveKeyFromFile() const
    {
        QSettings ini(KeyFile(), QSettings::IniFormat);
        ini.remove(QLatin1String(CCipherKey::kSettingKey));
        ini.sync();
    }

    // The account's folder as an installation with that key writes it, with the check of its
    // password (`withCheck`) or as one written before checks were kept.
    void Stage(const Account& account, const QString& password, const char* key, bool withCheck = true) const
    {
        ASSERT_TRUE(QDir().mkpath(Path(QStringLiteral("User/%1").arg(QLatin1String(account.name)))));
        ASSERT_TRUE(CCipherKey::Set(Key(key)));
        CUserInfoXml info;
        CopyFixedText(info.UserName, account.name);
        if (withCheck)
            ASSERT_TRUE(CPasswordCheck::SetPassword(info, QLatin1String(account.name), password.toUtf8()));
        else
            CopyFixedText(info.UserPassword, EncryptText(password.toUtf8())->constData());
        info.UserID = account.type == 1 ? 1 : 2;
        info.UserType = account.type;
        info.UserPower = account.rights;
        ASSERT_EQ(info.SaveFile(QFile::encodeName(AccountFile(account.name)).constData()), 0);
        CCipherKey::Clear();
    }

    // One run of the program up to its login: the key and language read, the problems found
    // told, the dialog shown and, when it shows, the name and password typed and OK clicked.
    // True once the operator is logged in.
    bool Start(const QString& name, const QString& password)
    {
        return Start([name, password](LoginDialog& login) {
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&login));
            login.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&login));
            personinput::TypeInto(login.UserCombo()->lineEdit(), name);
            personinput::TypeInto(login.PasswordEdit(), password);
            personinput::ClickOn(login.OkButton());
        });
    }
    // A run that nobody logs in to.
    void StartUnanswered() { ASSERT_FALSE(Start([](LoginDialog&) {})); }
    bool Start(const std::function<void(LoginDialog&)>& atLogin)
    {
        CDataManager::Release();
        CCipherKey::Clear();
        CFileProblems::Instance().Clear();
        prompts.ClearPrompts();
        prompts.AnswerDialog([atLogin](QDialog& dialog) { atLogin(static_cast<LoginDialog&>(dialog)); });
        CStartUp startUp(DataRoot{Path(QStringLiteral("bin")), dir.path(), Path(QStringLiteral("User")),
                                  Path(QStringLiteral("bin")), false});
        startUp.ReadSettings();
        return startUp.LogIn();
    }

    // The messages shown, in order, each as its title and text; the login dialog as "<dialog>".
    QStringList Shown() const
    {
        QStringList shown;
        for (const CScriptedPrompts::Prompt& prompt : prompts.Prompts()) {
            if (prompt.kind == CScriptedPrompts::Kind::Dialog)
                shown << QStringLiteral("<dialog>");
            else if (prompt.kind == CScriptedPrompts::Kind::Message)
                shown << prompt.title + QLatin1Char('\n') + prompt.text;
        }
        return shown;
    }

    CUserInfoXml LoadAccount(const char* name) const
    {
        CUserInfoXml info;
        EXPECT_EQ(info.LoadFile(QFile::encodeName(AccountFile(name)).constData()), 0);
        return info;
    }
    void SaveAccount(const char* name, CUserInfoXml& info) const
    {
        ASSERT_EQ(info.SaveFile(QFile::encodeName(AccountFile(name)).constData()), 0);
    }

    // What the account file's password deciphers to under the key in use now; empty when it
    // does not.
    QString StoredPassword(const char* name) const
    {
        CUserInfoXml info = LoadAccount(name);
        QByteArray clear;
        if (ReadStoredPassword(QByteArray(info.UserPassword), &clear) != STORED_PASSWORD::Readable)
            return QString();
        return QString::fromUtf8(clear);
    }

    static QString English(const char* key) { return CInitLanguage::Instance()->Translate(QLatin1String(key)); }
    // A warning as Shown() lists it.
    static std::string Message(const QString& text)
    {
        return (English("System.Prompt") + QLatin1Char('\n') + text).toStdString();
    }

    // The refusal the login shows for this account (after a start has read the language).
    QString Refusal(const char* name) const
    {
        const QString file = QDir::cleanPath(KeyFile());
        if (QLatin1String(name) == QLatin1String("admin"))
            return English("Tip.The stored password of %1 cannot be read with this installation's password key, so %1 cannot log in: the password was stored under another key, or the account file was changed since. Restore the password key file %2 it was stored with.")
                .arg(QLatin1String(name), file);
        return English("Tip.The stored password of %1 cannot be read with this installation's password key, so %1 cannot log in: the password was stored under another key, or the account file was changed since. Restore the password key file %2 it was stored with, or have an administrator set a new password for %1 in %3.")
            .arg(QLatin1String(name), file, English("Tab.UserManage"));
    }

    // The refusal of a typed password for an account stored under the lost key: `wrong` when it
    // fails the account's check, otherwise the account has none.
    QString LostKeyRefusal(const char* name, bool wrong) const
    {
        const bool admin = QLatin1String(name) == QLatin1String("admin");
        const QString file = QDir::cleanPath(KeyFile());
        if (wrong) {
            return admin ? English("Tip.The password is wrong. The stored password of %1 was enciphered under a password key that is lost, so only the password %1 had can log in. If it is forgotten, restore the password key file %2 it was stored with.")
                               .arg(QLatin1String(name), file)
                         : English("Tip.The password is wrong. The stored password of %1 was enciphered under a password key that is lost, so only the password %1 had can log in. If it is forgotten, have an administrator set a new password for %1 in %2.")
                               .arg(QLatin1String(name), English("Tab.UserManage"));
        }
        return admin ? English("Tip.The stored password of %1 was enciphered under a password key that is lost, and no check of it was kept that could prove a typed password its own, so %1 cannot log in. Restore the password key file %2 it was stored with.")
                           .arg(QLatin1String(name), file)
                     : English("Tip.The stored password of %1 was enciphered under a password key that is lost, and no check of it was kept that could prove a typed password its own, so %1 cannot log in. Have an administrator set a new password for %1 in %2.")
                           .arg(QLatin1String(name), English("Tab.UserManage"));
    }
    static QString Taken(const char* name)
    {
        return English("Tip.The stored password of %1 was enciphered under a password key that is lost. The password you typed passed the check kept of it and is now stored again under the new key.")
            .arg(QLatin1String(name));
    }

    QTemporaryDir dir;
    CScriptedPrompts prompts;
};

// ---- key x account x password check x typed password ----

enum class KeyAtStart { RemovedAtThisStart, ReplacedByAnotherValidKey, Unchanged };
// The check the account file holds: its own; none (written before checks were kept); the other
// account's, copied in; its own with another salt put in.
enum class Check { Own, None, OtherAccounts, OtherSalt };
// What is typed: the account's password, another one, the password of the other account.
enum class Typed { ItsPassword, AnotherPassword, OtherAccountsPassword };

struct LoginCase {
    KeyAtStart key;
    const Account* account;
    Check check;
    Typed typed;
};

std::string LoginCaseText(const LoginCase& c);
std::ostream& operator<<(std::ostream& out, const LoginCase& c)
{
    return out << LoginCaseText(c);
}

class LostKeyLoginTable : public LostKeyLogin, public ::testing::WithParamInterface<LoginCase> {};

TEST_P(LostKeyLoginTable, OnlyAPasswordProvedByItsAccountsCheckIsStoredAgainAfterALostKey)
{
    const LoginCase c = GetParam();
    const Account& account = *c.account;
    const Account& other = &account == &kAdmin ? kOperator : kAdmin;
    switch (c.check) {
    case Check::Own:
        break;
    case Check::None:
        Stage(account, QLatin1String(account.password), kInstallationKey, false);
        break;
    case Check::OtherAccounts: {
        CUserInfoXml info = LoadAccount(account.name);
        std::memcpy(info.PasswordCheck, LoadAccount(other.name).PasswordCheck, sizeof info.PasswordCheck);
        SaveAccount(account.name, info);
        break;
    }
    case Check::OtherSalt: {
        // Another salt of the same length, as another check of the password has.
        CUserInfoXml info = LoadAccount(account.name);
        const QList<QByteArray> own = QByteArray(info.PasswordCheck).split('$');
        const QList<QByteArray> another = CPasswordCheck::Make(QLatin1String(account.name), account.password).split('$');
        ASSERT_EQ(own.size(), 4);
        ASSERT_EQ(another.size(), 4);
        CopyFixedText(info.PasswordCheck, (own[0] + '$' + own[1] + '$' + another[2] + '$' + own[3]).constData());
        SaveAccount(account.name, info);
        break;
    }
    }
    const QString typed = c.typed == Typed::ItsPassword         ? QString::fromLatin1(account.password)
                          : c.typed == Typed::OtherAccountsPassword ? QString::fromLatin1(other.password)
                                                                    : QStringLiteral("Someone-Else9");
    if (c.key == KeyAtStart::RemovedAtThisStart)
        RemoveKeyFromFile();
    else if (c.key == KeyAtStart::ReplacedByAnotherValidKey)
        SetKeyInFile(kOtherKey);
    const QByteArray before = ReadAll(AccountFile(account.name));
    const CUserInfoXml accountBefore = LoadAccount(account.name);

    const bool loggedIn = Start(QLatin1String(account.name), typed);

    const QStringList shown = Shown();
    const QString all = shown.join(QStringLiteral("\n--\n"));
    EXPECT_FALSE(all.contains(QStringLiteral("Tip."))) << "a raw text key: " << all.toStdString();
    const qsizetype dialogAt = shown.indexOf(QStringLiteral("<dialog>"));
    ASSERT_GE(dialogAt, 0) << all.toStdString();
    const QString atLogin = shown.mid(dialogAt + 1).join(QLatin1Char('|'));
    CDataManager* store = CDataManager::Instance();
    const bool proved = c.check == Check::Own && c.typed == Typed::ItsPassword;
    switch (c.key) {
    case KeyAtStart::RemovedAtThisStart: {
        // The loss is told before the login.
        const QString loss = English("Tip.Its password key is lost, so the passwords stored under it cannot be read any more. A new key was made: type your password to log in and it is stored again, and type the devices' passwords again in device management.");
        ASSERT_TRUE(shown.mid(0, dialogAt).join(QLatin1Char('\n')).contains(loss)) << all.toStdString();
        EXPECT_EQ(loggedIn, proved) << all.toStdString();
        if (!proved) {
            EXPECT_EQ(atLogin.toStdString(), Message(LostKeyRefusal(account.name, c.check != Check::None)));
            EXPECT_TRUE(ReadAll(AccountFile(account.name)) == before) << "the account file is left as it was";
            break;
        }
        EXPECT_EQ(atLogin.toStdString(), Message(Taken(account.name)));
        EXPECT_EQ(StoredPassword(account.name), typed) << "the file holds the typed password under the new key";
        const CUserInfoXml after = LoadAccount(account.name);
        EXPECT_STREQ(after.PasswordCheck, accountBefore.PasswordCheck) << "the check that proved it stays";
        EXPECT_EQ(after.UserType, account.type) << "only the password changed";
        EXPECT_EQ(after.UserPower, account.rights);
        break;
    }
    case KeyAtStart::ReplacedByAnotherValidKey:
        // No key was lost here: a check proves nothing of the key the password was stored under.
        EXPECT_FALSE(loggedIn);
        EXPECT_EQ(atLogin.toStdString(), Message(Refusal(account.name)));
        EXPECT_TRUE(ReadAll(AccountFile(account.name)) == before) << "the account file is left as it was";
        break;
    case KeyAtStart::Unchanged: {
        const bool right = c.typed == Typed::ItsPassword;
        EXPECT_EQ(loggedIn, right) << all.toStdString();
        EXPECT_EQ(atLogin.toStdString(), right ? std::string() : Message(English("Tip.The password error!")));
        if (!right || c.check == Check::Own) {
            EXPECT_TRUE(ReadAll(AccountFile(account.name)) == before) << "the account file is left as it was";
            break;
        }
        // The login keeps a check of the password it proved, and changes nothing else.
        CUserInfoXml after = LoadAccount(account.name);
        EXPECT_TRUE(CPasswordCheck::Matches(QByteArray(after.PasswordCheck), QLatin1String(account.name), typed.toUtf8()));
        std::memset(after.PasswordCheck, 0, sizeof after.PasswordCheck);
        SaveAccount(account.name, after);
        EXPECT_TRUE(ReadAll(AccountFile(account.name)) == before) << "nothing but the check was added";
        break;
    }
    }
    if (loggedIn) {
        EXPECT_EQ(store->GetCurrentUserName(), QLatin1String(account.name));
        EXPECT_EQ(store->IsAdmin(), account.type == 1);
    } else {
        EXPECT_TRUE(store->GetCurrentUserName().isEmpty()) << "nothing of the operator loaded";
    }
    if (c.key != KeyAtStart::RemovedAtThisStart) {
        EXPECT_FALSE(all.contains(QStringLiteral("could not be used"))) << "no loss told: " << all.toStdString();
    }
}

std::vector<LoginCase> LoginCases()
{
    std::vector<LoginCase> cases;
    for (const Account* account : {&kAdmin, &kOperator}) {
        for (auto [check, typed] : {std::pair{Check::Own, Typed::ItsPassword}, std::pair{Check::Own, Typed::AnotherPassword},
                                    std::pair{Check::None, Typed::ItsPassword},
                                    std::pair{Check::OtherAccounts, Typed::OtherAccountsPassword},
                                    std::pair{Check::OtherAccounts, Typed::ItsPassword},
                                    std::pair{Check::OtherSalt, Typed::ItsPassword}})
            cases.push_back({KeyAtStart::RemovedAtThisStart, account, check, typed});
        for (Typed typed : {Typed::ItsPassword, Typed::AnotherPassword})
            cases.push_back({KeyAtStart::ReplacedByAnotherValidKey, account, Check::Own, typed});
        for (Check check : {Check::Own, Check::None})
            for (Typed typed : {Typed::ItsPassword, Typed::AnotherPassword})
                cases.push_back({KeyAtStart::Unchanged, account, check, typed});
    }
    return cases;
}

std::string LoginCaseText(const LoginCase& c)
{
    static const char* const kKey[] = {"KeyRemovedAtThisStart", "KeyReplaced", "KeyUnchanged"};
    static const char* const kCheck[] = {"OwnCheck", "NoCheck", "OtherAccountsCheck", "OtherSaltCheck"};
    static const char* const kTyped[] = {"ItsPassword", "AnotherPassword", "OtherAccountsPassword"};
    return std::string(kKey[static_cast<int>(c.key)]) + "_" + c.account->name + "_" + kCheck[static_cast<int>(c.check)]
           + "_" + kTyped[static_cast<int>(c.typed)];
}

std::string LoginCaseName(const ::testing::TestParamInfo<LoginCase>& info)
{
    return LoginCaseText(info.param);
}

INSTANTIATE_TEST_SUITE_P(KeyAccountTyped, LostKeyLoginTable, ::testing::ValuesIn(LoginCases()), LoginCaseName);

// ---- the mark a renewal leaves ----

TEST_F(LostKeyLogin, ARestartBeforeTheFirstLoginKeepsTheMarkAndTheProvedLoginEndsIt)
{
    RemoveKeyFromFile();
    // The renewal's start ends at the login unanswered.
    StartUnanswered();
    const QByteArray renewedKey = QSettings(KeyFile(), QSettings::IniFormat).value(QLatin1String(CCipherKey::kSettingKey)).toByteArray();

    // The next start finds the renewed key: a password of someone's choosing takes nothing.
    const QByteArray untouched = ReadAll(AccountFile("op"));
    EXPECT_FALSE(Start(QStringLiteral("op"), QStringLiteral("Chosen-3")));
    EXPECT_EQ(Shown().last().toStdString(), Message(LostKeyRefusal("op", true)));
    EXPECT_TRUE(ReadAll(AccountFile("op")) == untouched);
    // The operator's own is stored again.
    ASSERT_TRUE(Start(QStringLiteral("op"), QLatin1String(kOperator.password)));
    EXPECT_FALSE(Shown().join(QLatin1Char('\n')).contains(QStringLiteral("could not be used"))) << "no second loss";
    EXPECT_EQ(StoredPassword("op"), QLatin1String(kOperator.password));
    EXPECT_EQ(QSettings(KeyFile(), QSettings::IniFormat).value(QLatin1String(CCipherKey::kSettingKey)).toByteArray(), renewedKey);

    // Stored once: from then on it reads, and another password is simply wrong.
    for (const char* wrong : {"Chosen-3", "Someone-Else9"}) {
        SCOPED_TRACE(wrong);
        const QByteArray before = ReadAll(AccountFile("op"));
        EXPECT_FALSE(Start(QStringLiteral("op"), QLatin1String(wrong)));
        EXPECT_EQ(Shown().last().toStdString(), Message(English("Tip.The password error!")));
        EXPECT_TRUE(ReadAll(AccountFile("op")) == before);
    }
    EXPECT_TRUE(Start(QStringLiteral("op"), QLatin1String(kOperator.password)));

    // The administrator, not logged in yet, still has its own password stored again, and only
    // that one.
    EXPECT_FALSE(Start(QStringLiteral("admin"), QStringLiteral("Admin-New4")));
    EXPECT_TRUE(Start(QStringLiteral("admin"), QLatin1String(kAdmin.password)));
    EXPECT_EQ(StoredPassword("admin"), QLatin1String(kAdmin.password));
    EXPECT_FALSE(QSettings(KeyFile(), QSettings::IniFormat).childGroups().contains(QStringLiteral("KeyRenewal")))
        << "no mark is left once every account has its password stored again";
}

// What happened to the account or the key between the renewal and the login.
enum class Since { DigitChanged, KeyReplaced, FolderFromAnotherInstallation };

class AfterTheRenewal : public LostKeyLogin, public ::testing::WithParamInterface<std::tuple<Since, bool>> {};

TEST_P(AfterTheRenewal, AnAccountNoLongerAsMarkedIsRefusedAndLeftAsItWas)
{
    const auto [since, renewed] = GetParam();
    if (renewed) {
        RemoveKeyFromFile();
        StartUnanswered();
    }
    switch (since) {
    case Since::DigitChanged: {
        // One hex digit of the stored password changed to another, as damage leaves it.
        QByteArray bytes = ReadAll(AccountFile("op"));
        const QByteArray attribute("UserPassword=\"");
        const qsizetype value = bytes.indexOf(attribute);
        ASSERT_GE(value, 0);
        const qsizetype at = value + attribute.size() + 2;
        bytes[at] = bytes[at] == 'A' ? 'B' : 'A';
        QFile file(AccountFile("op"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size());
        break;
    }
    case Since::KeyReplaced:
        SetKeyInFile(kOtherKey);
        break;
    case Since::FolderFromAnotherInstallation:
        Stage(kOperator, QStringLiteral("Elsewhere-5"), kThirdKey);
        break;
    }
    const QByteArray before = ReadAll(AccountFile("op"));
    CUserInfoXml info;
    ASSERT_EQ(info.LoadFile(QFile::encodeName(AccountFile("op")).constData()), 0);

    EXPECT_FALSE(Start(QStringLiteral("op"), QStringLiteral("Taker-6")));

    EXPECT_TRUE(ReadAll(AccountFile("op")) == before) << "the account file is left as it was";
    // A text from another key reads as a password under a random renewed one about once in ten
    // thousand keys: then it is simply not the typed one.
    const bool readsByChance = ReadStoredPassword(QByteArray(info.UserPassword), nullptr) == STORED_PASSWORD::Readable;
    const QString expected = readsByChance ? English("Tip.The password error!") : Refusal("op");
    EXPECT_EQ(Shown().last().toStdString(), Message(expected));
    EXPECT_TRUE(CDataManager::Instance()->GetCurrentUserName().isEmpty());
}

std::string SinceName(const ::testing::TestParamInfo<std::tuple<Since, bool>>& info)
{
    static const char* const kSince[] = {"StoredDigitChanged", "KeyReplaced", "FolderFromAnotherInstallation"};
    return std::string(kSince[static_cast<int>(std::get<0>(info.param))])
           + (std::get<1>(info.param) ? "_AfterARenewal" : "_NoRenewal");
}

// Without a renewal a replaced key is the table's case above.
INSTANTIATE_TEST_SUITE_P(Changes, AfterTheRenewal,
                         ::testing::Values(std::tuple{Since::DigitChanged, true}, std::tuple{Since::KeyReplaced, true},
                                           std::tuple{Since::FolderFromAnotherInstallation, true},
                                           std::tuple{Since::DigitChanged, false},
                                           std::tuple{Since::FolderFromAnotherInstallation, false}),
                         SinceName);

// ---- a key file replaced by other bytes ----

// Random bytes; lines of text that no program wrote (odd sections, escapes, keys nested under the
// program's groups); the program's own settings with foreign ones and a broken line, its key gone.
enum class Garbage { RandomBytes, ForeignLines, OwnAmongForeign };

std::ostream& operator<<(std::ostream& out, Garbage garbage)
{
    static const char* const kNames[] = {"RandomBytes", "ForeignLines", "OwnAmongForeign"};
    return out << kNames[static_cast<int>(garbage)];
}

class GarbageKeyFile : public LostKeyLogin, public ::testing::WithParamInterface<Garbage> {};

TEST_P(GarbageKeyFile, TheRenewedFileHoldsTheProgramsOwnSettingsOnlyAndItsCopyTheGarbage)
{
    QByteArray garbage;
    switch (GetParam()) {
    case Garbage::RandomBytes: {
        QRandomGenerator generator(45);
        garbage.resize(4096);
        for (char& c : garbage)
            c = static_cast<char>(generator.bounded(256));
        break;
    }
    case Garbage::ForeignLines:
        garbage = QByteArray("[\xC3\xA9t\xC3\xA9 %41 \\x]\nk\x01y=\xFF\xFE\n=lonely\nfree=standing\n"
                             "[Security]\nCipherKey=not a key\nLogin/User=nested\n\\Basic\\Language=back\n"
                             "[General]\nfoo=bar\n[Login]\nUser/Deeper=1\n%25Odd=1\nno line of an ini\n");
        break;
    case Garbage::OwnAmongForeign:
        garbage = QByteArray("[Basic]\nLanguage=English\nTitle=Gate house\n[Login]\nUser=op\nRemeberPW=true\n"
                             "[Elsewhere]\nSetting=1\n[KeyRenewal]\nKeyCheck=0011\nthis line was cut sho");
        break;
    }
    QFile file(KeyFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(garbage) == garbage.size());
    file.close();

    StartUnanswered();

    EXPECT_TRUE(ReadAll(KeyFile() + QStringLiteral(".broken")) == garbage) << "the file as found is kept aside whole";
    // Read as text, line by line: only the program's sections and plain keys.
    const QStringList own = {"Basic", "Login", "Security", "DeviceSearch", "DDNS", "KeyRenewal"};
    static const QRegularExpression kSection(QStringLiteral("^\\[([A-Za-z]+)\\]$"));
    static const QRegularExpression kEntry(QStringLiteral("^[A-Za-z0-9_]+(\\\\[a-z0-9]+)?="));
    const QString renewed = QString::fromUtf8(ReadAll(KeyFile()));
    for (const QString& line : renewed.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch section = kSection.match(line);
        if (section.hasMatch())
            EXPECT_TRUE(own.contains(section.captured(1))) << line.toStdString();
        else
            EXPECT_TRUE(kEntry.match(line).hasMatch()) << line.toStdString();
    }
    const QSettings settings(KeyFile(), QSettings::IniFormat);
    QStringList expected = {QLatin1String(CCipherKey::kSettingKey), QStringLiteral("KeyRenewal/KeyCheck"),
                            QStringLiteral("KeyRenewal/Accounts/admin"), QStringLiteral("KeyRenewal/Accounts/op")};
    if (GetParam() == Garbage::OwnAmongForeign) {
        // What the program keeps there stays, as it was read.
        expected << QStringLiteral("Basic/Language") << QStringLiteral("Basic/Title") << QStringLiteral("Login/User")
                 << QStringLiteral("Login/RemeberPW");
        EXPECT_EQ(settings.value(QStringLiteral("Basic/Title")).toString(), QStringLiteral("Gate house"));
    }
    QStringList keys = settings.allKeys();
    keys.sort();
    expected.sort();
    EXPECT_EQ(keys.join(QLatin1Char(' ')).toStdString(), expected.join(QLatin1Char(' ')).toStdString());

    // The renewed file serves: the operator's own password is stored again under its key.
    ASSERT_TRUE(Start(QStringLiteral("op"), QLatin1String(kOperator.password))) << Shown().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(StoredPassword("op"), QLatin1String(kOperator.password));
}

std::string GarbageName(const ::testing::TestParamInfo<Garbage>& info)
{
    return (std::ostringstream() << info.param).str();
}

INSTANTIATE_TEST_SUITE_P(Garbage, GarbageKeyFile,
                         ::testing::Values(Garbage::RandomBytes, Garbage::ForeignLines, Garbage::OwnAmongForeign),
                         GarbageName);

}  // namespace
