#include "core/cipher/CRenewedKeyAccounts.h"

#include "core/cipher/CBlowfish.h"
#include "core/cipher/CCipherKey.h"
#include "core/cipher/CCipherKeyFile.h"
#include "core/cipher/PasswordCipher.h"
#include "core/formats/users/CUserInfoXml.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QSettings>

namespace {

Q_LOGGING_CATEGORY(lcRenewal, "orvane.cipher.renewal")

constexpr char kGroup[] = "KeyRenewal";
constexpr char kKeyCheck[] = "KeyRenewal/KeyCheck";
constexpr char kAccounts[] = "KeyRenewal/Accounts";

QString AccountKey(const QString& name)
{
    return QLatin1String(kAccounts) + QLatin1Char('/') + name;
}

// Tells one key from another without holding it: what the empty text becomes under it.
QString KeyCheck(const CBlowfish& key)
{
    uint8_t block[CBlowfish::kBlockSize] = {};
    key.Encrypt(block, block, sizeof block);
    char hex[2 * CBlowfish::kBlockSize + 1] = {};
    HexEncode(block, hex, sizeof block);
    return QString::fromLatin1(hex);
}

// The stored text is not kept beside the key, only what tells it again.
QString Digest(const QByteArray& storedPassword)
{
    return QString::fromLatin1(QCryptographicHash::hash(storedPassword, QCryptographicHash::Sha256).toHex());
}

}  // namespace

void CRenewedKeyAccounts::Mark(QSettings& keyFile, const QString& userDir, const CBlowfish& newKey)
{
    keyFile.remove(QLatin1String(kGroup));
    const QDir dir(userDir);
    int marked = 0;
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString file = dir.filePath(name + QStringLiteral("/userinfo.xml"));
        if (!QFileInfo(file).isFile())
            continue;
        CUserInfoXml account;
        if (account.LoadFile(QFile::encodeName(file).constData()) != CUserInfoXml::USERINFO_OK) {
            // Its password cannot be marked: once the file reads again, its login is refused
            // and the administrator sets a new password.
            qCWarning(lcRenewal) << "the account in" << file << "cannot be read: its password is not marked as one to type again";
            continue;
        }
        account.UserPassword[sizeof account.UserPassword - 1] = '\0';
        const QByteArray stored(account.UserPassword);
        // An empty password reads under any key; a text of another form is damage.
        if (!IsCipherText(stored))
            continue;
        keyFile.setValue(AccountKey(name), Digest(stored));
        ++marked;
    }
    if (marked > 0)
        keyFile.setValue(QLatin1String(kKeyCheck), KeyCheck(newKey));
    qCWarning(lcRenewal) << "password key renewed;" << marked << "accounts take the password typed at their next login";
}

bool CRenewedKeyAccounts::Predates(const QString& userDir, const QString& name, const QByteArray& storedPassword)
{
    if (name.isEmpty() || !IsCipherText(storedPassword))
        return false;
    const auto cipher = CCipherKey::Cipher();
    if (!cipher || !cipher->IsValid())
        return false;
    const QSettings keyFile(CCipherKeyFile::Path(userDir), QSettings::IniFormat);
    const QString check = keyFile.value(QLatin1String(kKeyCheck)).toString();
    if (check.isEmpty() || check != KeyCheck(*cipher))
        return false;
    const QString mark = keyFile.value(AccountKey(name)).toString();
    return !mark.isEmpty() && mark == Digest(storedPassword);
}

void CRenewedKeyAccounts::Forget(const QString& userDir, const QString& name)
{
    if (userDir.isEmpty() || name.isEmpty())
        return;
    QSettings keyFile(CCipherKeyFile::Path(userDir), QSettings::IniFormat);
    if (!keyFile.contains(AccountKey(name)))
        return;
    keyFile.remove(AccountKey(name));
    keyFile.beginGroup(QLatin1String(kAccounts));
    const bool last = keyFile.childKeys().isEmpty();
    keyFile.endGroup();
    if (last)
        keyFile.remove(QLatin1String(kGroup));
    keyFile.sync();
    // A mark left behind holds no more: the account no longer stores the marked text.
    if (keyFile.status() != QSettings::NoError)
        qCWarning(lcRenewal) << "the mark of" << name << "could not be taken out of" << keyFile.fileName();
}
