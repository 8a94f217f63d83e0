// The login of an account whose stored password does not decipher under the installation's
// password key, through the program's own start-up (key, language, login dialog typed into and
// clicked as a person does): only an account stored before a lost key was renewed, at that start
// or one after it, takes the password typed at its first login. Every other one is refused with
// the cause named and its account file left as it was.

#include "core/cipher/CCipherKey.h"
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
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <tuple>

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

    // The account's folder as an installation with that key writes it.
    void Stage(const Account& account, const QString& password, const char* key) const
    {
        ASSERT_TRUE(QDir().mkpath(Path(QStringLiteral("User/%1").arg(QLatin1String(account.name)))));
        ASSERT_TRUE(CCipherKey::Set(Key(key)));
        CUserInfoXml info;
        CopyFixedText(info.UserName, account.name);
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

    // What the account file's password deciphers to under the key in use now; empty when it
    // does not.
    QString StoredPassword(const char* name) const
    {
        CUserInfoXml info;
        EXPECT_EQ(info.LoadFile(QFile::encodeName(AccountFile(name)).constData()), 0);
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

    QTemporaryDir dir;
    CScriptedPrompts prompts;
};

// ---- key x account x typed password ----

enum class KeyAtStart { RemovedAtThisStart, ReplacedByAnotherValidKey, Unchanged };

struct LoginCase {
    KeyAtStart key;
    const Account* account;
    bool typesItsPassword;
};

class LostKeyLoginTable : public LostKeyLogin, public ::testing::WithParamInterface<LoginCase> {};

TEST_P(LostKeyLoginTable, OnlyAnAccountStoredBeforeTheRenewalTakesTheTypedPassword)
{
    const LoginCase c = GetParam();
    const Account& account = *c.account;
    const QString typed = c.typesItsPassword ? QString::fromLatin1(account.password) : QStringLiteral("Someone-Else9");
    if (c.key == KeyAtStart::RemovedAtThisStart)
        RemoveKeyFromFile();
    else if (c.key == KeyAtStart::ReplacedByAnotherValidKey)
        SetKeyInFile(kOtherKey);
    const QByteArray before = ReadAll(AccountFile(account.name));

    const bool loggedIn = Start(QLatin1String(account.name), typed);

    const QStringList shown = Shown();
    const QString all = shown.join(QStringLiteral("\n--\n"));
    EXPECT_FALSE(all.contains(QStringLiteral("Tip."))) << "a raw text key: " << all.toStdString();
    const qsizetype dialogAt = shown.indexOf(QStringLiteral("<dialog>"));
    ASSERT_GE(dialogAt, 0) << all.toStdString();
    const QStringList atLogin = shown.mid(dialogAt + 1);
    CDataManager* store = CDataManager::Instance();
    switch (c.key) {
    case KeyAtStart::RemovedAtThisStart: {
        // The loss is told before the login; the first login sets the password, whatever it is.
        const QString loss = English("Tip.Its password key is lost, so the passwords stored under it cannot be read any more. A new key was made: type your password to log in and it is stored again, and type the devices' passwords again in device management.");
        ASSERT_TRUE(shown.mid(0, dialogAt).join(QLatin1Char('\n')).contains(loss)) << all.toStdString();
        EXPECT_TRUE(loggedIn) << all.toStdString();
        EXPECT_EQ(StoredPassword(account.name), typed) << "the file holds the typed password under the new key";
        ASSERT_EQ(atLogin.size(), 1) << all.toStdString();
        EXPECT_TRUE(atLogin[0].endsWith(English("Tip.The stored password of %1 could not be read: it was enciphered under a password key that is lost. The password you typed is now the password of %1.")
                                            .arg(QLatin1String(account.name))))
            << atLogin[0].toStdString();
        CUserInfoXml info;
        ASSERT_EQ(info.LoadFile(QFile::encodeName(AccountFile(account.name)).constData()), 0);
        EXPECT_EQ(info.UserType, account.type) << "only the password changed";
        EXPECT_EQ(info.UserPower, account.rights);
        break;
    }
    case KeyAtStart::ReplacedByAnotherValidKey:
        EXPECT_FALSE(loggedIn);
        EXPECT_EQ(atLogin.join(QLatin1Char('|')).toStdString(), Message(Refusal(account.name)));
        EXPECT_TRUE(ReadAll(AccountFile(account.name)) == before) << "the account file is left as it was";
        EXPECT_TRUE(store->GetCurrentUserName().isEmpty()) << "nothing of the operator loaded";
        break;
    case KeyAtStart::Unchanged:
        EXPECT_EQ(loggedIn, c.typesItsPassword) << all.toStdString();
        EXPECT_EQ(atLogin.join(QLatin1Char('|')).toStdString(),
                  c.typesItsPassword ? std::string() : Message(English("Tip.The password error!")));
        EXPECT_TRUE(ReadAll(AccountFile(account.name)) == before) << "the account file is left as it was";
        break;
    }
    if (loggedIn) {
        EXPECT_EQ(store->GetCurrentUserName(), QLatin1String(account.name));
        EXPECT_EQ(store->IsAdmin(), account.type == 1);
    }
    if (c.key != KeyAtStart::RemovedAtThisStart) {
        EXPECT_FALSE(all.contains(QStringLiteral("could not be used"))) << "no loss told: " << all.toStdString();
    }
}

std::vector<LoginCase> LoginCases()
{
    std::vector<LoginCase> cases;
    for (KeyAtStart key : {KeyAtStart::RemovedAtThisStart, KeyAtStart::ReplacedByAnotherValidKey, KeyAtStart::Unchanged})
        for (const Account* account : {&kAdmin, &kOperator})
            for (bool right : {true, false})
                cases.push_back({key, account, right});
    return cases;
}

std::string LoginCaseName(const ::testing::TestParamInfo<LoginCase>& info)
{
    static const char* const kKey[] = {"KeyRemovedAtThisStart", "KeyReplaced", "KeyUnchanged"};
    return std::string(kKey[static_cast<int>(info.param.key)]) + "_" + info.param.account->name + "_"
           + (info.param.typesItsPassword ? "ItsPassword" : "AnotherPassword");
}

INSTANTIATE_TEST_SUITE_P(KeyAccountTyped, LostKeyLoginTable, ::testing::ValuesIn(LoginCases()), LoginCaseName);

// ---- the mark a renewal leaves ----

TEST_F(LostKeyLogin, ARestartBeforeTheFirstLoginKeepsTheMarkAndTheFirstLoginEndsIt)
{
    RemoveKeyFromFile();
    // The renewal's start ends at the login unanswered.
    StartUnanswered();
    const QByteArray renewedKey = QSettings(KeyFile(), QSettings::IniFormat).value(QLatin1String(CCipherKey::kSettingKey)).toByteArray();

    // The next start finds the renewed key; the operator's first login there sets the password.
    ASSERT_TRUE(Start(QStringLiteral("op"), QStringLiteral("Chosen-3")));
    EXPECT_FALSE(Shown().join(QLatin1Char('\n')).contains(QStringLiteral("could not be used"))) << "no second loss";
    EXPECT_EQ(StoredPassword("op"), QStringLiteral("Chosen-3"));
    EXPECT_EQ(QSettings(KeyFile(), QSettings::IniFormat).value(QLatin1String(CCipherKey::kSettingKey)).toByteArray(), renewedKey);

    // Set once: from then on the password is checked, the old one and another one are wrong.
    for (const char* wrong : {kOperator.password, "Someone-Else9"}) {
        SCOPED_TRACE(wrong);
        const QByteArray before = ReadAll(AccountFile("op"));
        EXPECT_FALSE(Start(QStringLiteral("op"), QLatin1String(wrong)));
        EXPECT_EQ(Shown().last().toStdString(), Message(English("Tip.The password error!")));
        EXPECT_TRUE(ReadAll(AccountFile("op")) == before);
    }
    EXPECT_TRUE(Start(QStringLiteral("op"), QStringLiteral("Chosen-3")));

    // The administrator, not logged in yet, still takes the password typed first.
    EXPECT_TRUE(Start(QStringLiteral("admin"), QStringLiteral("Admin-New4")));
    EXPECT_EQ(StoredPassword("admin"), QStringLiteral("Admin-New4"));
    EXPECT_FALSE(QSettings(KeyFile(), QSettings::IniFormat).childGroups().contains(QStringLiteral("KeyRenewal")))
        << "no mark is left once every account has set its password";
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

}  // namespace
