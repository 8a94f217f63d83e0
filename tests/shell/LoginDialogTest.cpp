#include "core/cipher/CCipherKey.h"
#include "core/cipher/CCipherKeyFile.h"
#include "core/cipher/CPasswordCheck.h"
#include "core/cipher/PasswordCipher.h"
#include "core/formats/users/CUserInfoXml.h"
#include "core/lang/CIniReader.h"
#include "core/store/CDataManager.h"
#include "core/store/FixedText.h"
#include "core/util/CFileProblems.h"
#include "settings/system/CSystemManagePage.h"
#include "shell/LoginDialog.h"
#include "shell/widgets/CScriptedPrompts.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLayout>
#include <QLabel>
#include <QDir>
#include <QLineEdit>
#include <QMap>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "support/TestWait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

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
        // As the operator page stores it: enciphered, with its check.
        ASSERT_TRUE(CPasswordCheck::SetPassword(account, name, password.toUtf8()));
        account.UserPower = 0;
        ASSERT_EQ(account.SaveFile(QFile::encodeName(userDir + QLatin1Char('/') + name + QStringLiteral("/userinfo.xml")).constData()), 0);
    }
    QString Ini() const { return userDir + QStringLiteral("/Config.ini"); }
    QVariant Setting(const char* key) const { return QSettings(Ini(), QSettings::IniFormat).value(QLatin1String(key)); }
    // What a login of admin with Secret1, remembered and automatic, left, the password
    // enciphered under the key in use now.
    void RememberAutoLogin() const
    {
        QSettings ini(Ini(), QSettings::IniFormat);
        ini.setValue(QStringLiteral("Login/User"), QStringLiteral("admin"));
        ini.setValue(QStringLiteral("Login/RemeberPW"), true);
        ini.setValue(QStringLiteral("Login/AutoLogin"), true);
        ini.setValue(QStringLiteral("Login/PW"), QString::fromLatin1(*EncryptText("Secret1")));
        ini.sync();
    }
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

TEST_F(LoginDialogTest, EnterInThePasswordFieldLogsInAndAWrongPasswordIsSelectedForTheNextTry)
{
    LoginDialog dialog(userDir);
    dialog.show();
    dialog.UserCombo()->setEditText(QStringLiteral("admin"));
    QLineEdit* password = dialog.PasswordEdit();
    password->setFocus();
    QTest::keyClicks(password, QStringLiteral("wrong"));
    QTest::keyClick(password, Qt::Key_Return);
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(LastWarning(), QStringLiteral("Tip.The password error!"));
    EXPECT_EQ(password->selectedText(), QStringLiteral("wrong")) << "the wrong password is selected";

    // Typing replaces it; Enter (main keyboard) logs in.
    QTest::keyClicks(password, QStringLiteral("Secret1"));
    EXPECT_EQ(password->text(), QStringLiteral("Secret1"));
    QTest::keyClick(password, Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(CDataManager::Instance()->GetCurrentUserName(), QStringLiteral("admin"));
}

namespace {

double Luminance(const QColor& c)
{
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// The program's English text of a key, as the installation's language file has it.
QString EnglishText(const QString& key)
{
    const CIniReader english(qEnvironmentVariable("ORVANE_RUN_DIR") + QStringLiteral("/Language/English.ini"));
    const QString text = english.GetValue(QStringLiteral("String/") + key);
    return text.isEmpty() ? key : text;
}

double Contrast(const QColor& a, const QColor& b)
{
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace

TEST_F(LoginDialogTest, LabelsAreReadableOnTheBackgroundAndTheChoicesClearItsSquares)
{
    // Put back even when a check ends the test early, so later tests see the style they had.
    const auto restore = qScopeGuard([before = qApp->styleSheet()] { qApp->setStyleSheet(before); });
    qApp->setStyleSheet(LoginDialog::ApplicationStyle(qEnvironmentVariable("ORVANE_RUN_DIR") + QStringLiteral("/bin")));
    {
        LoginDialog dialog(userDir);
        // With the English texts the person sees.
        for (QLabel* label : dialog.findChildren<QLabel*>())
            label->setText(EnglishText(label->text()));
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        dialog.layout()->activate();
        for (QLabel* label : dialog.findChildren<QLabel*>()) {
            if (!label->isVisible() || label->text().isEmpty())
                continue;
            SCOPED_TRACE(label->objectName().toStdString());
            const QColor text = label->palette().color(label->foregroundRole());
            // The background the text stands on: the dialog drawn without the text.
            const QString saved = label->text();
            label->setText(QString());
            const QImage background = dialog.grab().toImage();
            label->setText(saved);
            const QRect area = label->geometry() & background.rect();
            ASSERT_FALSE(area.isEmpty());
            double worst = 21;
            for (int y = area.top(); y <= area.bottom(); y += 2)
                for (int x = area.left(); x <= area.right(); x += 2)
                    worst = std::min(worst, Contrast(text, background.pixelColor(x, y)));
            EXPECT_GE(worst, 4.5) << saved.toStdString() << " in " << text.name().toStdString() << " at y " << area.top() << "-" << area.bottom();
        }
        // The squares of the background picture's lower right (428 x 308, as the dialog).
        const QRect squares(276, 181, 140, 116);
        for (QLabel* label : {dialog.SaveLabel(), dialog.AutoLabel()}) {
            const int textWidth = label->fontMetrics().horizontalAdvance(label->text());
            EXPECT_LE(textWidth, label->contentsRect().width()) << label->text().toStdString() << " is cut";
            const QRect textRect(label->geometry().topLeft(), QSize(textWidth, label->height()));
            EXPECT_FALSE(textRect.intersects(squares)) << label->text().toStdString() << " runs into the squares";
        }
    }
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

TEST_F(LoginDialogTest, TheAutoLoginTickIsTheOneTheSettingsPageShowsAndKeeps)
{
    // The page's OK also writes or removes the desktop autostart entry: in the test's folder.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
    const auto restore = qScopeGuard([] { qunsetenv("XDG_CONFIG_HOME"); });
    {
        LoginDialog dialog(userDir);
        dialog.show();
        Type(dialog, QStringLiteral("admin"), QStringLiteral("Secret1"));
        QTest::mouseClick(dialog.AutoButton(), Qt::LeftButton);
        QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
        ASSERT_EQ(dialog.result(), QDialog::Accepted) << LastWarning().toStdString();
    }
    ASSERT_TRUE(Setting("Login/AutoLogin").toBool());

    CSystemManagePage page;
    page.resize(900, 700);
    page.show();
    EXPECT_TRUE(page.AutoLoginBox()->isChecked()) << "the page shows what the login stored";
    QTest::mouseClick(page.OkButton(), Qt::LeftButton);
    EXPECT_EQ(prompts.Count(CScriptedPrompts::Kind::Message), 0) << LastWarning().toStdString();
    EXPECT_TRUE(Setting("Login/AutoLogin").toBool()) << "an untouched page keeps the choice";
}

TEST_F(LoginDialogTest, AFreshDataFolderShowsItsFirstLoginInEnglish)
{
    // A data folder nothing was ever saved in: no language is named yet. The program's own
    // start-up runs for it, from the built program's folder.
    QTemporaryDir fresh;
    ASSERT_TRUE(fresh.isValid());
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ORVANE_DATA_ROOT"), fresh.path());
    child.setProcessEnvironment(env);
    child.start(QStringLiteral(SHELL_TEST_CHILD), {QStringLiteral("login"), qEnvironmentVariable("ORVANE_RUN_DIR") + QStringLiteral("/bin")});
    ASSERT_TRUE(child.waitForFinished(testwait::kLongWaitMs)) << "the login did not show";
    ASSERT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
    QMap<QString, QString> shown;
    for (const QString& line : QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals > 0)
            shown.insert(line.left(equals), line.mid(equals + 1));
    }
    const std::pair<const char*, const char*> expected[] = {
        {"m_lbTitle", "Video Monitoring System Login"},
        {"m_lbUserName", "User name:"},
        {"m_lbPassword", "Password:"},
        {"m_lbSavePW", "Remember password"},
        {"m_lbAuto", "Log in automatically"},
        {"m_OKBtn", "OK"},
        {"m_CancelBtn", "Cancel"},
    };
    for (const auto& [widget, text] : expected)
        EXPECT_EQ(shown.value(QString::fromLatin1(widget)), QString::fromLatin1(text)) << widget;
}

TEST_F(LoginDialogTest, AutoLoginLogsInUnseenAndAStalePasswordShowsTheDialog)
{
    RememberAutoLogin();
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

TEST_F(LoginDialogTest, APasswordStoredBeforeTheKeyWasRenewedIsStoredAgainWhenTypedAndNeverFromTheRememberedLogin)
{
    // The account and the remembered login were stored under a key that one start found lost
    // and renewed; the program starts again before anyone logged in.
    RememberAutoLogin();
    QSettings(Ini(), QSettings::IniFormat).remove(QLatin1String(CCipherKey::kSettingKey));
    CCipherKey::Clear();
    ASSERT_EQ(CCipherKeyFile::Open(userDir), CCipherKeyFile::State::Renewed);
    CCipherKey::Clear();
    CFileProblems::Instance().Clear();
    ASSERT_EQ(CCipherKeyFile::Open(userDir), CCipherKeyFile::State::Loaded);
    const QString account = userDir + QStringLiteral("/admin/userinfo.xml");
    const QByteArray before = ReadAll(account);

    LoginDialog dialog(userDir);
    ASSERT_TRUE(dialog.AutoButton()->isChecked()) << "the remembered automatic login is tried";
    EXPECT_TRUE(dialog.PasswordEdit()->text().isEmpty()) << "nothing read under the wrong key";
    prompts.AnswerDialog([&](QDialog& d) {
        EXPECT_EQ(ReadAll(account), before) << "the remembered login set no password";
        auto& login = static_cast<LoginDialog&>(d);
        login.PasswordEdit()->setFocus();
        QTest::keyClicks(login.PasswordEdit(), QStringLiteral("Secret1"));
        QTest::mouseClick(login.OkButton(), Qt::LeftButton);
    });
    EXPECT_EQ(dialog.ExecLogin(), 1);
    EXPECT_EQ(prompts.Count(CScriptedPrompts::Kind::Dialog), 1) << "the remembered login sets no password";
    EXPECT_TRUE(LastWarning().contains(QStringLiteral("of admin was enciphered under a password key that is lost. The password you typed passed")))
        << LastWarning().toStdString();
    EXPECT_FALSE(LastWarning().contains(QStringLiteral("password error")));

    // Stored again under the new key: the password is checked as before.
    CDataManager::Release();
    CDataManager::Instance()->SetProgramDir(dir.filePath(QStringLiteral("bin")));
    LoginDialog again(userDir);
    Type(again, QStringLiteral("admin"), QStringLiteral("Secret2"));
    QTest::mouseClick(again.OkButton(), Qt::LeftButton);
    EXPECT_NE(again.result(), QDialog::Accepted);
    EXPECT_EQ(LastWarning(), QStringLiteral("Tip.The password error!"));
    Type(again, QStringLiteral("admin"), QStringLiteral("Secret1"));
    QTest::mouseClick(again.OkButton(), Qt::LeftButton);
    EXPECT_EQ(again.result(), QDialog::Accepted);
}

TEST_F(LoginDialogTest, AKeyTheDialogItselfFindsLostIsToldBeforeAnyPasswordIsTyped)
{
    // The start could not read the key file; by the login it reads, without its key.
    QSettings(Ini(), QSettings::IniFormat).remove(QLatin1String(CCipherKey::kSettingKey));
    CCipherKey::Clear();
    LoginDialog dialog(userDir);
    prompts.AnswerDialog([](QDialog& d) {
        auto& login = static_cast<LoginDialog&>(d);
        login.UserCombo()->setEditText(QStringLiteral("admin"));
        login.PasswordEdit()->setFocus();
        QTest::keyClicks(login.PasswordEdit(), QStringLiteral("Secret1"));
        QTest::mouseClick(login.OkButton(), Qt::LeftButton);
    });
    EXPECT_EQ(dialog.ExecLogin(), 1);
    const QList<CScriptedPrompts::Prompt> shown = prompts.Prompts();
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(shown[0].title, QStringLiteral("Tip.Files that could not be used"));
    EXPECT_TRUE(shown[0].text.contains(Ini())) << shown[0].text.toStdString();
    EXPECT_EQ(shown[1].kind, CScriptedPrompts::Kind::Dialog);
    EXPECT_TRUE(shown[2].text.contains(QStringLiteral("of admin was enciphered under a password key that is lost. The password you typed passed")))
        << shown[2].text.toStdString();
}

TEST_F(LoginDialogTest, ARememberedLoginOfAnAccountStoredUnderAnotherKeyIsRefusedWithItsCauseAndTheDialogAsks)
{
    // The key was replaced under the program: nothing was renewed, nothing may be set.
    RememberAutoLogin();
    QSettings(Ini(), QSettings::IniFormat).setValue(QLatin1String(CCipherKey::kSettingKey), QStringLiteral("8899AABBCCDDEEFF"));
    CCipherKey::Clear();
    ASSERT_EQ(CCipherKeyFile::Open(userDir), CCipherKeyFile::State::Loaded);
    const QString account = userDir + QStringLiteral("/admin/userinfo.xml");
    const QByteArray before = ReadAll(account);

    LoginDialog dialog(userDir);
    prompts.AnswerDialog([](QDialog& d) {
        auto& login = static_cast<LoginDialog&>(d);
        login.PasswordEdit()->setFocus();
        QTest::keyClicks(login.PasswordEdit(), QStringLiteral("Secret1"));
        QTest::mouseClick(login.OkButton(), Qt::LeftButton);
    });
    EXPECT_EQ(dialog.ExecLogin(), 0);
    EXPECT_EQ(prompts.Count(CScriptedPrompts::Kind::Dialog), 1);
    ASSERT_EQ(prompts.Count(CScriptedPrompts::Kind::Message), 2) << "the remembered login and the typed one, each told";
    for (const CScriptedPrompts::Prompt& shown : prompts.Prompts()) {
        if (shown.kind == CScriptedPrompts::Kind::Message) {
            EXPECT_TRUE(shown.text.startsWith(QStringLiteral("Tip.The stored password of admin cannot be read with this installation's password key")))
                << shown.text.toStdString();
        }
    }
    EXPECT_EQ(ReadAll(account), before);
    EXPECT_TRUE(CDataManager::Instance()->GetCurrentUserName().isEmpty());
}

}  // namespace
