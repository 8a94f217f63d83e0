// Automatic login with no password it could log in with, through the program's own start-up (key,
// language, login dialog typed into and clicked as a person does): nobody typed a password, so
// none is called wrong; the operator is told why the login waits and gets the dialog, and the
// login typed there is the one the next start logs in with by itself.

#include "core/cipher/CCipherKey.h"
#include "core/cipher/CPasswordCheck.h"
#include "core/cipher/PasswordCipher.h"
#include "core/formats/users/CUserInfoXml.h"
#include "core/lang/CInitLanguage.h"
#include "core/store/CDataManager.h"
#include "core/store/FixedText.h"
#include "core/util/CFileProblems.h"
#include "settings/system/CSystemManagePage.h"
#include "shell/CStartUp.h"
#include "shell/LoginDialog.h"
#include "shell/widgets/CScriptedPrompts.h"
#include "support/PersonInput.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QScopeGuard>
#include <QSettings>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

namespace {

constexpr char kPassword[] = "Admin-Pass1";

// Clicks a check box on its square, where it shows.
void TickBox(QCheckBox* box)
{
    QStyleOptionButton option;
    option.initFrom(box);
    const QPoint at = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box).center();
    QWidget* window = box->window();
    ASSERT_EQ(window->childAt(box->mapTo(window, at)), box) << "something covers the square";
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, at);
}

class AutoLoginStart : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QDir root(dir.path());
        ASSERT_TRUE(root.mkpath(QStringLiteral("bin")) && root.mkpath(QStringLiteral("Language"))
                    && root.mkpath(QStringLiteral("User/admin")));
        ASSERT_TRUE(QFile::copy(qEnvironmentVariable("ORVANE_RUN_DIR") + QStringLiteral("/Language/English.ini"),
                                Path(QStringLiteral("Language/English.ini"))));
        // The installation's key, then the administrator's account stored under it.
        ASSERT_TRUE(CCipherKey::LoadOrCreate(KeyFile()));
        CUserInfoXml info;
        CopyFixedText(info.UserName, "admin");
        ASSERT_TRUE(CPasswordCheck::SetPassword(info, QStringLiteral("admin"), kPassword));
        info.UserID = 1;
        info.UserType = 1;
        info.UserPower = -1;
        ASSERT_EQ(info.SaveFile(QFile::encodeName(Path(QStringLiteral("User/admin/userinfo.xml"))).constData()), 0);
        CCipherKey::Clear();
        // The settings page's OK also writes or removes the desktop autostart entry: in the
        // test's folder.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(Path(QStringLiteral("config"))));
    }
    void TearDown() override
    {
        qunsetenv("XDG_CONFIG_HOME");
        CDataManager::Release();
        CCipherKey::Clear();
        CFileProblems::Instance().Clear();
        CInitLanguage::SetWarningPresenter(nullptr);
    }

    QString Path(const QString& relative) const { return dir.filePath(relative); }
    QString KeyFile() const { return Path(QStringLiteral("User/Config.ini")); }
    QVariant Setting(const char* key) const { return QSettings(KeyFile(), QSettings::IniFormat).value(QLatin1String(key)); }

    // One run of the program up to its login; `atLogin` answers the dialog should it show. True
    // once the operator is logged in.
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
    // The operator types the password (and, when asked, the name) and clicks OK.
    static std::function<void(LoginDialog&)> Types(const QString& name)
    {
        return [name](LoginDialog& login) {
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&login));
            login.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&login));
            if (!name.isEmpty())
                personinput::TypeInto(login.UserCombo()->lineEdit(), name);
            personinput::TypeInto(login.PasswordEdit(), QString::fromLatin1(kPassword));
            personinput::ClickOn(login.OkButton());
        };
    }

    // The messages and the dialog, in order, each message as its text; the dialog as "<dialog>".
    QStringList Shown() const
    {
        QStringList shown;
        for (const CScriptedPrompts::Prompt& prompt : prompts.Prompts()) {
            if (prompt.kind == CScriptedPrompts::Kind::Dialog)
                shown << QStringLiteral("<dialog>");
            else if (prompt.kind == CScriptedPrompts::Kind::Message || prompt.kind == CScriptedPrompts::Kind::Notice)
                shown << prompt.text;
        }
        return shown;
    }
    static QString English(const char* key) { return CInitLanguage::Instance()->Translate(QLatin1String(key)); }

    // After the dialog's login: the password is remembered under the key in use, and the next
    // start logs in by itself, telling nothing.
    void ExpectTheNextStartLogsInByItself()
    {
        EXPECT_TRUE(Setting("Login/RemeberPW").toBool());
        EXPECT_TRUE(Setting("Login/AutoLogin").toBool());
        EXPECT_EQ(DecryptText(Setting("Login/PW").toString().toLatin1()), QByteArray(kPassword));
        EXPECT_TRUE(Start([](LoginDialog&) { FAIL() << "the login dialog showed"; }));
        EXPECT_EQ(Shown(), QStringList()) << "neither the dialog nor a message";
    }

    QTemporaryDir dir;
    CScriptedPrompts prompts;
};

TEST_F(AutoLoginStart, TickedInSystemManagementWithNoPasswordRememberedTheLoginSaysSoAndAsks)
{
    // A login that remembers nothing, then "Log in automatically" ticked in System Management.
    ASSERT_TRUE(Start(Types(QStringLiteral("admin"))));
    {
        CSystemManagePage page;
        page.resize(900, 700);
        page.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
        ASSERT_FALSE(page.AutoLoginBox()->isChecked());
        TickBox(page.AutoLoginBox());
        ASSERT_TRUE(page.AutoLoginBox()->isChecked());
        personinput::ClickOn(page.OkButton());
    }
    ASSERT_TRUE(Setting("Login/AutoLogin").toBool());
    ASSERT_FALSE(Setting("Login/PW").isValid()) << "no password remembered";

    // The next start: told why it asks, then the dialog, with its name and the choices kept.
    bool remembersNext = false;
    ASSERT_TRUE(Start([&](LoginDialog& login) {
        EXPECT_EQ(login.UserCombo()->currentText(), QStringLiteral("admin"));
        EXPECT_TRUE(login.AutoButton()->isChecked());
        remembersNext = login.SaveButton()->isChecked();
        Types(QString())(login);
    }));
    EXPECT_EQ(Shown(), (QStringList{English("Tip.Log in automatically is on, but no password is remembered. Type the password to log in: it is remembered for the next start."),
                                    QStringLiteral("<dialog>")}));
    EXPECT_TRUE(remembersNext) << "automatic login needs the password remembered";
    ExpectTheNextStartLogsInByItself();
}

TEST_F(AutoLoginStart, ARememberedPasswordThatDoesNotReadIsNotCalledWrong)
{
    // Remembered under another key (the key file of another installation copied in since).
    ASSERT_TRUE(CCipherKey::Set(QByteArray::fromHex("8899AABBCCDDEEFF")));
    const QByteArray otherKeys = *EncryptText(QByteArray(kPassword));
    CCipherKey::Clear();
    {
        QSettings ini(KeyFile(), QSettings::IniFormat);
        ini.setValue(QStringLiteral("Login/User"), QStringLiteral("admin"));
        ini.setValue(QStringLiteral("Login/RemeberPW"), true);
        ini.setValue(QStringLiteral("Login/AutoLogin"), true);
        ini.setValue(QStringLiteral("Login/PW"), QString::fromLatin1(otherKeys));
    }

    ASSERT_TRUE(Start(Types(QString())));
    EXPECT_EQ(Shown(), (QStringList{English("Tip.The remembered password cannot be read with this installation's password key. Type the password to log in."),
                                    QStringLiteral("<dialog>")}));
    ExpectTheNextStartLogsInByItself();
}

}  // namespace
