#include "shell/LoginDialog.h"

#include "core/cipher/CCipherKey.h"
#include "core/cipher/CCipherKeyFile.h"
#include "core/cipher/CPasswordCheck.h"
#include "core/cipher/CRenewedKeyAccounts.h"
#include "core/cipher/PasswordCipher.h"
#include "core/formats/users/CUserInfoXml.h"
#include "core/lang/CInitLanguage.h"
#include "core/store/CDataManager.h"
#include "core/util/CFileProblems.h"
#include "shell/widgets/CPromptService.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QSettings>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstring>
#include <utility>

Q_LOGGING_CATEGORY(lcLogin, "orvane.shell.login")

namespace {

constexpr int kWidth = 428;
constexpr int kHeight = 308;
constexpr int kDragBand = 30;

QString Tr(const char* key)
{
    return CInitLanguage::Instance()->Translate(QString::fromLatin1(key));
}

}  // namespace

LoginDialog::LoginDialog(const QString& userDir, QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint), m_userDir(QDir::cleanPath(userDir))
{
    setObjectName(QStringLiteral("LoginDialog"));
    setFixedSize(kWidth, kHeight);
    // The title stands on the background's blue band, everything else on its light part.
    setStyleSheet(QStringLiteral("QLabel{color:#1f2d3d;} QLabel#m_lbTitle{color:white;font-weight:bold;background:rgba(12,58,115,115);border-radius:3px;}"
                                 "QToolButton#m_SaveBtn,QToolButton#m_Autobtn{min-width:14px;max-width:14px;"
                                 "min-height:14px;max-height:14px;border:1px solid #6b7a8c;border-radius:2px;"
                                 "background:white;}"
                                 "QToolButton#m_SaveBtn:checked,QToolButton#m_Autobtn:checked{background:#1d4f91;"
                                 "border-color:#1d4f91;}"));

    m_lbTitle = new QLabel(this);
    m_lbTitle->setObjectName(QStringLiteral("m_lbTitle"));
    m_lbTitle->setAlignment(Qt::AlignCenter);
    m_lbUserName = new QLabel(this);
    m_lbUserName->setObjectName(QStringLiteral("m_lbUserName"));
    m_usrCombo = new QComboBox(this);
    m_usrCombo->setObjectName(QStringLiteral("m_usrCombo"));
    m_usrCombo->setEditable(true);
    m_lbPassword = new QLabel(this);
    m_lbPassword->setObjectName(QStringLiteral("m_lbPassword"));
    m_PswEdit = new QLineEdit(this);
    m_PswEdit->setObjectName(QStringLiteral("m_PswEdit"));
    m_PswEdit->setEchoMode(QLineEdit::Password);
    m_SaveBtn = new QToolButton(this);
    m_SaveBtn->setObjectName(QStringLiteral("m_SaveBtn"));
    m_SaveBtn->setCheckable(true);
    m_SaveBtn->setFocusPolicy(Qt::NoFocus);
    m_lbSavePW = new QLabel(this);
    m_lbSavePW->setObjectName(QStringLiteral("m_lbSavePW"));
    m_Autobtn = new QToolButton(this);
    m_Autobtn->setObjectName(QStringLiteral("m_Autobtn"));
    m_Autobtn->setCheckable(true);
    m_Autobtn->setFocusPolicy(Qt::NoFocus);
    m_lbAuto = new QLabel(this);
    m_lbAuto->setObjectName(QStringLiteral("m_lbAuto"));
    m_OKBtn = new QToolButton(this);
    m_OKBtn->setObjectName(QStringLiteral("m_OKBtn"));
    m_CancelBtn = new QToolButton(this);
    m_CancelBtn->setObjectName(QStringLiteral("m_CancelBtn"));

    auto* form = new QGridLayout;
    form->addWidget(m_lbUserName, 0, 0);
    form->addWidget(m_usrCombo, 0, 1, 1, 3);
    form->addWidget(m_lbPassword, 1, 0);
    form->addWidget(m_PswEdit, 1, 1, 1, 3);
    // One choice a row, so that neither reaches the squares of the background's lower right.
    auto* choices = new QGridLayout;
    choices->setHorizontalSpacing(6);
    choices->addWidget(m_SaveBtn, 0, 0);
    choices->addWidget(m_lbSavePW, 0, 1);
    choices->addWidget(m_Autobtn, 1, 0);
    choices->addWidget(m_lbAuto, 1, 1);
    choices->setColumnStretch(2, 1);
    form->setColumnMinimumWidth(1, 0);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_OKBtn);
    buttons->addWidget(m_CancelBtn);
    auto* layout = new QVBoxLayout(this);
    // The title sits on the lower, darker part of the background's blue band (y 34 to 60),
    // where white text reads well.
    m_lbTitle->setFixedHeight(26);
    layout->setContentsMargins(40, 34, 40, 24);
    layout->addWidget(m_lbTitle);
    layout->addStretch();
    layout->addLayout(form);
    layout->addSpacing(6);
    layout->addLayout(choices);
    layout->addStretch();
    layout->addLayout(buttons);

    if (!QDir(m_userDir).exists()) {
        m_OKBtn->setEnabled(false);
        QDir().mkpath(m_userDir);
    }
    // Passwords here are enciphered under the installation's key, kept in this Config.ini (the
    // program entry opens it before the dialog, so that a lost key is told first).
    if (!CCipherKey::IsSet()) {
        const CCipherKeyFile::State key = CCipherKeyFile::Open(m_userDir);
        if (key == CCipherKeyFile::State::Unreadable)
            qCWarning(lcLogin) << "no password key: remembered passwords cannot be read";
        // Renewed here after all: the loss is told before anyone types a password it lets set.
        m_tellKeyLoss = key == CCipherKeyFile::State::Renewed;
    }

    QSettings ini(ConfigPath(), QSettings::IniFormat);
    setWindowTitle(ini.value(QStringLiteral("Basic/Title")).toString());
    setWindowIcon(QIcon(QStringLiteral(":/resources/icon/icon.png")));
    // A damaged file was written anew from the lines it held whole, the remembered login among
    // them. One still damaged (no copy of it could be kept, so it was not written over) may seem
    // to remember a name cut short: not acted on; the operator, told of the damage, types the
    // login.
    const bool remembered = !CheckIniFile(ConfigPath()).IsProblem();
    const QString lastUser = remembered ? ini.value(QStringLiteral("Login/User")).toString() : QString();
    if (!lastUser.isEmpty())
        m_usrCombo->addItem(lastUser);
    m_SaveBtn->setChecked(remembered && ini.value(QStringLiteral("Login/RemeberPW")).toBool());
    m_Autobtn->setChecked(remembered && ini.value(QStringLiteral("Login/AutoLogin")).toBool());
    if (m_SaveBtn->isChecked()) {
        // One remembered under a lost key is no password: the operator types it.
        const QByteArray cipher = ini.value(QStringLiteral("Login/PW")).toString().toLatin1();
        QByteArray clear;
        if (cipher.isEmpty()) {
            m_remembered = Remembered::None;
        } else if (ReadStoredPassword(cipher, &clear) == STORED_PASSWORD::Readable && clear.size() < 256) {
            m_PswEdit->setText(QString::fromUtf8(clear));
            m_remembered = Remembered::Readable;
        } else {
            m_remembered = Remembered::Unreadable;
        }
    }
    // Automatic login ticked elsewhere (the settings page) needs the password remembered: the
    // login typed now remembers it, as ticking it here does.
    if (m_Autobtn->isChecked())
        m_SaveBtn->setChecked(true);

    connect(m_OKBtn, &QToolButton::clicked, this, &LoginDialog::onOkClicked);
    connect(m_CancelBtn, &QToolButton::clicked, this, &LoginDialog::onCancelClicked);
    connect(m_SaveBtn, &QToolButton::clicked, this, &LoginDialog::onSaveClicked);
    connect(m_Autobtn, &QToolButton::clicked, this, &LoginDialog::onAutologinClicked);

    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(std::max(0, (area.width() - width()) / 2), std::max(0, (area.height() - height()) / 2));
    }

    m_lbTitle->setText(Tr("Video Monitoring System Loginning"));
    m_lbUserName->setText(Tr("Login.Username:"));
    m_lbPassword->setText(Tr("Login.Password:"));
    m_lbSavePW->setText(Tr("Login.Save"));
    m_lbAuto->setText(Tr("Login.Auto"));
    // The squares are the check boxes of the texts beside them.
    m_SaveBtn->setToolTip(m_lbSavePW->text());
    m_Autobtn->setToolTip(m_lbAuto->text());
    m_OKBtn->setText(Tr("Login.OK"));
    m_CancelBtn->setText(Tr("Login.Cancel"));
    m_usrCombo->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[a-zA-Z0-9]*")), m_usrCombo));
}

LoginDialog::~LoginDialog() = default;

QString LoginDialog::ConfigPath() const
{
    return m_userDir + QStringLiteral("/Config.ini");
}

int LoginDialog::ExecLogin()
{
    if (std::exchange(m_tellKeyLoss, false)) {
        const QList<FILE_PROBLEM> problems = CFileProblems::Instance().Take();
        if (!problems.isEmpty())
            CPromptService::Instance().Message(this, QMessageBox::Warning, Tr("Tip.Files that could not be used"),
                                               CFileProblems::Text(problems), QMessageBox::Ok);
    }
    if (m_Autobtn->isChecked() && m_remembered == Remembered::None) {
        // Nothing to log in with: no password was typed, so none can be wrong.
        qCWarning(lcLogin) << "automatic login is on but no password is remembered; asking the operator";
        WarnText(Tr("Tip.Log in automatically is on, but no password is remembered. Type the password to log in: it is remembered for the next start."));
    } else if (m_Autobtn->isChecked()) {
        if (TryLogin(false)) {
            accept();
            return 1;
        }
        // A stale remembered password: the operator gets the dialog instead of nothing.
        qCWarning(lcLogin) << "automatic login failed; asking the operator";
    }
    emit sig_Asking();
    return CPromptService::Instance().ExecDialog(*this) == QDialog::Accepted ? 1 : 0;
}

void LoginDialog::Warn(const char* key)
{
    WarnText(Tr(key));
}

void LoginDialog::WarnText(const QString& text)
{
    CPromptService::Instance().Message(this, QMessageBox::Warning, Tr("System.Prompt"), text, QMessageBox::Ok);
}

void LoginDialog::WarnFile(const FILE_PROBLEM& problem)
{
    CFileProblems::Instance().Log(problem);
    WarnText(CFileProblems::Text(problem));
}

bool LoginDialog::TryLogin(bool typed)
{
    if (!QDir(m_userDir).exists()) {
        Warn("Tip.Can't find the user!");
        return false;
    }
    // One name for rights, folder and the remembered user: the lower-case form, checked to be a
    // plain folder name before it touches the file system.
    const QString name = m_usrCombo->currentText().trimmed().toLower();
    const QString typedPassword = m_PswEdit->text();
    const QString folder = m_userDir + QLatin1Char('/') + name;
    const QString userInfo = folder + QStringLiteral("/userinfo.xml");
    if (!CDataManager::IsValidOperatorName(name)) {
        Warn("Tip.Can't find the user!");
        return false;
    }
    // An account that is there but cannot be read is named as such: the operator exists.
    FILE_PROBLEM problem{FILE_KIND::Account, userInfo, CheckXmlFile(userInfo, {QStringLiteral("Userinfo")}),
                         FILE_OUTCOME::LoginRefused, QString()};
    if (problem.check.state == FILE_STATE::Missing) {
        Warn("Tip.Can't find the user!");
        return false;
    }
    if (problem.check.IsProblem()) {
        WarnFile(problem);
        return false;
    }
    // The password is checked before anything of the operator is loaded.
    CUserInfoXml account;
    if (account.LoadFile(QFile::encodeName(userInfo).constData()) != CUserInfoXml::USERINFO_OK) {
        problem.check = {FILE_STATE::Damaged, QStringLiteral("an attribute of the account is missing")};
        WarnFile(problem);
        return false;
    }
    account.UserPassword[sizeof account.UserPassword - 1] = '\0';
    const QByteArray storedText(account.UserPassword);
    account.PasswordCheck[sizeof account.PasswordCheck - 1] = '\0';
    const QByteArray check(account.PasswordCheck);
    const QByteArray typedBytes = typedPassword.toUtf8();
    // The account's check has proved the typed password already: a login derives it once.
    bool proved = false;
    if (CRenewedKeyAccounts::Predates(m_userDir, name, storedText)) {
        // Stored under the key this installation lost and renewed: the enciphered password can
        // no longer tell the typed one right or wrong, the check beside it still can. Only a
        // password it proves the account's own is stored again; anything else would let the
        // first person at the dialog take the account. Never from a remembered login, which
        // was stored under the lost key too: the dialog asks.
        if (!typed)
            return false;
        if (check.isEmpty()) {
            RefuseLostKeyPassword(name, false);
            return false;
        }
        if (!CPasswordCheck::Matches(check, name, typedBytes)) {
            RefuseLostKeyPassword(name, true);
            m_PswEdit->setFocus();
            m_PswEdit->selectAll();
            return false;
        }
        if (!StoreRetypedPassword(account, userInfo, name, typedPassword))
            return false;
        proved = true;
    } else {
        QByteArray stored;
        switch (ReadStoredPassword(storedText, &stored)) {
        case STORED_PASSWORD::Readable:
            break;
        case STORED_PASSWORD::Malformed:
            problem.check = {FILE_STATE::Damaged, QStringLiteral("its password is not enciphered text")};
            WarnFile(problem);
            return false;
        case STORED_PASSWORD::NoKey:
            WarnFile({FILE_KIND::PasswordKey, CCipherKeyFile::Path(m_userDir),
                      CheckIniFile(CCipherKeyFile::Path(m_userDir)), FILE_OUTCOME::KeyUnreadable, QString()});
            return false;
        case STORED_PASSWORD::OtherKey:
            // Another key's, or changed since: no proof that it may be replaced.
            RefuseUnreadablePassword(name);
            return false;
        }
        if (QString::fromUtf8(stored) != typedPassword) {
            // Nobody typed the empty field of a remembered login that did not read.
            if (!typed && m_remembered == Remembered::Unreadable)
                Warn("Tip.The remembered password cannot be read with this installation's password key. Type the password to log in.");
            else
                Warn("Tip.The password error!");
            // The next try types over the wrong password.
            m_PswEdit->setFocus();
            m_PswEdit->selectAll();
            return false;
        }
    }
    // Every login proves the password: the account keeps a check of it, for the day its key is
    // lost (an account from before checks were kept, or one whose check is stale, gets one now).
    if (!proved && (check.isEmpty() || !CPasswordCheck::Matches(check, name, typedBytes)))
        StorePasswordCheck(account, userInfo, name, typedBytes);

    CDataManager* store = CDataManager::Instance();
    if (!store->SetOperator(name, m_userDir)) {
        Warn("Tip.Can't find the user!");
        return false;
    }
    // The choices are stored before the store reads the settings, so the settings page shows
    // (and its OK keeps) what this login chose.
    QSettings ini(ConfigPath(), QSettings::IniFormat);
    ini.setValue(QStringLiteral("Login/User"), name);
    ini.setValue(QStringLiteral("Login/RemeberPW"), m_SaveBtn->isChecked());
    ini.setValue(QStringLiteral("Login/AutoLogin"), m_Autobtn->isChecked());
    if (m_SaveBtn->isChecked()) {
        if (const std::optional<QByteArray> cipher = EncryptText(typedPassword.toUtf8()))
            ini.setValue(QStringLiteral("Login/PW"), QString::fromLatin1(*cipher));
    } else {
        ini.remove(QStringLiteral("Login/PW"));
    }
    ini.sync();
    store->LoadAll();
    return true;
}

bool LoginDialog::StoreRetypedPassword(CUserInfoXml& account, const QString& file, const QString& name,
                                       const QString& password)
{
    const std::optional<QByteArray> cipher = EncryptText(password.toUtf8());
    if (!cipher || static_cast<size_t>(cipher->size()) >= sizeof account.UserPassword) {
        Warn("Tip.The password cannot be stored: it is too long.");
        return false;
    }
    std::memset(account.UserPassword, 0, sizeof account.UserPassword);
    std::memcpy(account.UserPassword, cipher->constData(), static_cast<size_t>(cipher->size()));
    if (account.SaveFile(QFile::encodeName(file).constData()) != CUserInfoXml::USERINFO_OK) {
        qCWarning(lcLogin) << "the retyped password of" << name << "cannot be stored in" << file;
        WarnText(Tr("Tip.The password of %1 cannot be stored in %2: type it again at the next login.").arg(name, file));
        return true;
    }
    CRenewedKeyAccounts::Forget(m_userDir, name);
    qCWarning(lcLogin) << "the stored password of" << name
                       << "was enciphered under a lost key; the typed one passed its check and is stored again";
    WarnText(Tr("Tip.The stored password of %1 was enciphered under a password key that is lost. The password you typed passed the check kept of it and is now stored again under the new key.")
                 .arg(name));
    return true;
}

void LoginDialog::StorePasswordCheck(CUserInfoXml& account, const QString& file, const QString& name,
                                     const QByteArray& password)
{
    const QByteArray check = CPasswordCheck::Make(name, password);
    if (check.isEmpty() || check.size() >= static_cast<qsizetype>(sizeof account.PasswordCheck))
        return;
    std::memset(account.PasswordCheck, 0, sizeof account.PasswordCheck);
    std::memcpy(account.PasswordCheck, check.constData(), static_cast<size_t>(check.size()));
    // The login goes on without it: only a later loss of the key would miss it.
    if (account.SaveFile(QFile::encodeName(file).constData()) != CUserInfoXml::USERINFO_OK)
        qCWarning(lcLogin) << "the password check of" << name << "cannot be stored in" << file;
}

void LoginDialog::RefuseLostKeyPassword(const QString& name, bool wrong)
{
    qCWarning(lcLogin) << "login of" << name << "refused: its stored password was enciphered under a lost key and"
                       << (wrong ? "the typed password does not pass its check" : "it keeps no check of it")
                       << "; the account file is left as it is";
    const bool admin = name == QLatin1String("admin");
    if (wrong) {
        WarnText(admin ? Tr("Tip.The password is wrong. The stored password of %1 was enciphered under a password key that is lost, so only the password %1 had can log in. If it is forgotten, restore the password key file %2 it was stored with.")
                             .arg(name, CCipherKeyFile::Path(m_userDir))
                       : Tr("Tip.The password is wrong. The stored password of %1 was enciphered under a password key that is lost, so only the password %1 had can log in. If it is forgotten, have an administrator set a new password for %1 in %2.")
                             .arg(name, Tr("Tab.UserManage")));
        return;
    }
    WarnText(admin ? Tr("Tip.The stored password of %1 was enciphered under a password key that is lost, and no check of it was kept that could prove a typed password its own, so %1 cannot log in. Restore the password key file %2 it was stored with.")
                         .arg(name, CCipherKeyFile::Path(m_userDir))
                   : Tr("Tip.The stored password of %1 was enciphered under a password key that is lost, and no check of it was kept that could prove a typed password its own, so %1 cannot log in. Have an administrator set a new password for %1 in %2.")
                         .arg(name, Tr("Tab.UserManage")));
}

void LoginDialog::RefuseUnreadablePassword(const QString& name)
{
    const QString keyFile = CCipherKeyFile::Path(m_userDir);
    qCWarning(lcLogin) << "login of" << name << "refused: its stored password does not decipher under the password key in"
                       << keyFile << "and dates from no renewal of a lost key; the account file is left as it is";
    // Nobody administers the administrator's account.
    if (name == QLatin1String("admin")) {
        WarnText(Tr("Tip.The stored password of %1 cannot be read with this installation's password key, so %1 cannot log in: the password was stored under another key, or the account file was changed since. Restore the password key file %2 it was stored with.")
                     .arg(name, keyFile));
        return;
    }
    WarnText(Tr("Tip.The stored password of %1 cannot be read with this installation's password key, so %1 cannot log in: the password was stored under another key, or the account file was changed since. Restore the password key file %2 it was stored with, or have an administrator set a new password for %1 in %3.")
                 .arg(name, keyFile, Tr("Tab.UserManage")));
}

void LoginDialog::onOkClicked()
{
    if (TryLogin(true))
        accept();
}

void LoginDialog::onCancelClicked()
{
    reject();
}

void LoginDialog::onSaveClicked(bool checked)
{
    if (checked)
        return;
    m_Autobtn->setChecked(false);
    // Not remembering means forgetting what was remembered, at once.
    QSettings ini(ConfigPath(), QSettings::IniFormat);
    ini.remove(QStringLiteral("Login/PW"));
    ini.setValue(QStringLiteral("Login/RemeberPW"), false);
    ini.setValue(QStringLiteral("Login/AutoLogin"), false);
}

void LoginDialog::onAutologinClicked(bool checked)
{
    if (checked)
        m_SaveBtn->setChecked(true);
}

void LoginDialog::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        if (event->position().y() < kDragBand)
            m_dragging = true;
        m_windowPos = pos();
        m_mousePos = event->globalPosition().toPoint();
    }
    QDialog::mousePressEvent(event);
}

void LoginDialog::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging)
        move(m_windowPos + event->globalPosition().toPoint() - m_mousePos);
    QDialog::mouseMoveEvent(event);
}

void LoginDialog::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_dragging = false;
    QDialog::mouseReleaseEvent(event);
}

void LoginDialog::keyPressEvent(QKeyEvent* event)
{
    // Either Enter key logs in, as the OK button does; Escape does not close the login.
    if (event->key() == Qt::Key_Enter || event->key() == Qt::Key_Return) {
        onOkClicked();
        return;
    }
    if (event->key() == Qt::Key_Escape)
        return;
    QWidget::keyPressEvent(event);
}

QString LoginDialog::ApplicationStyle(const QString& programDir)
{
    // The background picture's light part, should the picture be missing.
    return QStringLiteral("QDialog#LoginDialog{background-image:url(%1/../Resources/loginDlg_back.png);}"
                          "QDialog#LoginDialog{background-color:#eef1f5;}")
        .arg(programDir);
}
