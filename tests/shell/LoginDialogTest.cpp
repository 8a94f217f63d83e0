#include "core/cipher/CCipherKey.h"
#include "core/cipher/PasswordCipher.h"
#include "core/formats/users/CUserInfoXml.h"
#include "core/store/CDataManager.h"
#include "core/store/FixedText.h"
#include "shell/LoginDialog.h"
#include "shell/widgets/CScriptedPrompts.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// A run tree of its own: bin/ and User/ with the installation key and one operator.
class LoginDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QDir(dir.path()).mkpath(QStringLiteral("bin"));
        QDir(dir.path()).mkpath(QStringLiteral("User"));
        userDir = dir.filePath(QStringLiteral("User"));
        CCipherKey::Clear();
        ASSERT_TRUE(CCipherKey::LoadOrCreate(Ini()));
        CDataManager::Instance()->SetProgramDir(dir.filePath(QStringLiteral("bin")));
        AddOperator(QStringLiteral("admin"), QStringLiteral("Secret1"));
        AddOperator(QStringLiteral("guard"), QString());
    }
    void TearDown() override
    {
        CDataManager::Release();
        CCipherKey::Clear();
    }
    void AddOperator(const QString& name, const QString& password)
    {
        QDir(userDir).mkpath(name);
        CUserInfoXml account;
        CopyFixedText(account.UserName, name.toUtf8().constData());
        CopyFixedText(account.UserPassword, EncryptText(password.toUtf8())->constData());
        account.UserPower = 0;
        ASSERT_EQ(account.SaveFile(QFile::encodeName(userDir + QLatin1Char('/') + name + QStringLiteral("/userinfo.xml")).constData()), 0);
    }
    QString Ini() const { return userDir + QStringLiteral("/Config.ini"); }
    QVariant Setting(const char* key) const { return QSettings(Ini(), QSettings::IniFormat).value(QLatin1String(key)); }
    static void Type(LoginDialog& dialog, const QString& name, const QString& password)
    {
        dialog.UserCombo()->setEditText(name);
        dialog.PasswordEdit()->setText(password);
    }
    QString LastWarning() const { return prompts.Last(CScriptedPrompts::Kind::Message).text; }

    QTemporaryDir dir;
    QString userDir;
    CScriptedPrompts prompts;
};

TEST_F(LoginDialogTest, ANameTypedWithCapitalsIsOneLowerCaseNameForRightsFolderAndMemory)
{
    LoginDialog dialog(userDir);
    Type(dialog, QStringLiteral("AdMin"), QStringLiteral("Secret1"));
    dialog.onOkClicked();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    CDataManager* store = CDataManager::Instance();
    EXPECT_EQ(store->GetCurrentUserName(), QStringLiteral("admin"));
    EXPECT_EQ(QDir(store->m_configDir).dirName(), QStringLiteral("admin"));
    EXPECT_TRUE(store->IsAdmin());
    EXPECT_EQ(Setting("Login/User").toString(), QStringLiteral("admin"));
}

TEST_F(LoginDialogTest, WrongPasswordUnknownUserAndBadNamesAreRefusedBeforeAnythingLoads)
{
    struct Case {
        QString name, password, warning;
    };
    const Case cases[] = {
        {QStringLiteral("admin"), QStringLiteral("secret1"), QStringLiteral("Tip.The password error!")},  // case counts
        {QStringLiteral("admin"), QString(), QStringLiteral("Tip.The password error!")},
        {QStringLiteral("guard"), QStringLiteral("x"), QStringLiteral("Tip.The password error!")},
        {QStringLiteral("nobody"), QStringLiteral("x"), QStringLiteral("Tip.Can't find the user!")},
        {QStringLiteral(".."), QStringLiteral("x"), QStringLiteral("Tip.Can't find the user!")},
        {QString(), QString(), QStringLiteral("Tip.Can't find the user!")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        LoginDialog dialog(userDir);
        Type(dialog, c.name, c.password);
        dialog.onOkClicked();
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(LastWarning(), c.warning);
        EXPECT_TRUE(CDataManager::Instance()->GetCurrentUserName().isEmpty()) << "nothing of the operator loaded";
    }
    // An empty stored password matches an empty field.
    LoginDialog dialog(userDir);
    Type(dialog, QStringLiteral("guard"), QString());
    dialog.onOkClicked();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(LoginDialogTest, TheNameFieldTakesOnlyLettersAndDigits)
{
    LoginDialog dialog(userDir);
    QTest::keyClicks(dialog.UserCombo()->lineEdit(), QStringLiteral("ad/../m_in9"));
    EXPECT_EQ(dialog.UserCombo()->currentText(), QStringLiteral("admin9"));
}

TEST_F(LoginDialogTest, RememberFillsThePasswordNextTimeAndSwitchingItOffForgetsIt)
{
    {
        LoginDialog dialog(userDir);
        Type(dialog, QStringLiteral("admin"), QStringLiteral("Secret1"));
        QTest::mouseClick(dialog.SaveButton(), Qt::LeftButton);
        dialog.onOkClicked();
        ASSERT_EQ(dialog.result(), QDialog::Accepted);
    }
    const QString cipher = Setting("Login/PW").toString();
    EXPECT_FALSE(cipher.isEmpty());
    EXPECT_NE(cipher, QStringLiteral("Secret1"));
    EXPECT_TRUE(Setting("Login/RemeberPW").toBool());
    EXPECT_FALSE(Setting("Login/AutoLogin").toBool());

    LoginDialog again(userDir);
    EXPECT_EQ(again.UserCombo()->currentText(), QStringLiteral("admin"));
    EXPECT_EQ(again.PasswordEdit()->text(), QStringLiteral("Secret1"));
    // Auto-login switches remember on; remember off switches auto-login off and forgets.
    QTest::mouseClick(again.AutoButton(), Qt::LeftButton);
    EXPECT_TRUE(again.SaveButton()->isChecked());
    QTest::mouseClick(again.SaveButton(), Qt::LeftButton);
    EXPECT_FALSE(again.AutoButton()->isChecked());
    EXPECT_FALSE(Setting("Login/PW").isValid());
    LoginDialog third(userDir);
    EXPECT_TRUE(third.PasswordEdit()->text().isEmpty());
}

TEST_F(LoginDialogTest, AutoLoginLogsInUnseenAndAStalePasswordShowsTheDialog)
{
    QSettings ini(Ini(), QSettings::IniFormat);
    ini.setValue(QStringLiteral("Login/User"), QStringLiteral("admin"));
    ini.setValue(QStringLiteral("Login/RemeberPW"), true);
    ini.setValue(QStringLiteral("Login/AutoLogin"), true);
    ini.setValue(QStringLiteral("Login/PW"), QString::fromLatin1(*EncryptText("Secret1")));
    ini.sync();
    {
        LoginDialog dialog(userDir);
        EXPECT_EQ(dialog.ExecLogin(), 1);
        EXPECT_EQ(prompts.Count(CScriptedPrompts::Kind::Dialog), 0) << "not shown";
    }
    CDataManager::Release();
    CDataManager::Instance()->SetProgramDir(dir.filePath(QStringLiteral("bin")));

    // The password changed since: the operator gets the dialog, not an ended program.
    AddOperator(QStringLiteral("admin"), QStringLiteral("Changed2"));
    LoginDialog stale(userDir);
    prompts.AnswerDialog([](QDialog& d) {
        auto& login = static_cast<LoginDialog&>(d);
        login.PasswordEdit()->setText(QStringLiteral("Changed2"));
        QTest::mouseClick(login.OkButton(), Qt::LeftButton);
    });
    EXPECT_EQ(stale.ExecLogin(), 1);
    EXPECT_EQ(LastWarning(), QStringLiteral("Tip.The password error!"));
    EXPECT_EQ(prompts.Count(CScriptedPrompts::Kind::Dialog), 1);

    // Cancelled there: no login.
    CDataManager::Release();
    CDataManager::Instance()->SetProgramDir(dir.filePath(QStringLiteral("bin")));
    AddOperator(QStringLiteral("admin"), QStringLiteral("Third3"));
    LoginDialog cancelled(userDir);
    EXPECT_EQ(cancelled.ExecLogin(), 0);
}

}  // namespace
