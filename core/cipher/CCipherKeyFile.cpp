#include "core/cipher/CCipherKeyFile.h"

#include "core/cipher/CBlowfish.h"
#include "core/cipher/CCipherKey.h"
#include "core/cipher/CRenewedKeyAccounts.h"
#include "core/cipher/PasswordCipher.h"
#include "core/util/CFileProblems.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSettings>

#include <algorithm>
#include <iterator>
#include <utility>

namespace {

// Accounts hold passwords enciphered under the key: with one in place, a missing key is a lost
// one, not a new installation's.
bool HasAccounts(const QString& userDir)
{
    const QDir dir(userDir);
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (QFileInfo::exists(dir.filePath(name + QStringLiteral("/userinfo.xml"))))
            return true;
    }
    return false;
}

std::optional<QByteArray> KeyIn(const QString& path)
{
    const QByteArray hex =
        QSettings(path, QSettings::IniFormat).value(CCipherKey::kSettingKey).toString().trimmed().toUpper().toLatin1();
    QByteArray key(CCipherKey::kKeySize, '\0');
    if (hex.size() != 2 * CCipherKey::kKeySize
        || !HexDecode(hex.constData(), reinterpret_cast<uint8_t*>(key.data()), static_cast<size_t>(key.size())))
        return std::nullopt;
    return key;
}

// The groups of the program's settings in this file: the language and title, the login, the key,
// the device search's default account, the DDNS account. Each holds plain "Group/Name" keys.
// (The renewal's marks are written anew by the renewal.)
const char* const kOwnGroups[] = {"Basic", "Login", "Security", "DeviceSearch", "DDNS"};

using Settings = QList<std::pair<QString, QVariant>>;

// What in a damaged file can be the program's own settings, as QSettings reads them.
Settings OwnSettingsIn(const QString& path)
{
    static const QRegularExpression kPlainKey(QStringLiteral("^[A-Za-z0-9_]+/[A-Za-z0-9_]+$"));
    const QSettings found(path, QSettings::IniFormat);
    Settings own;
    for (const QString& key : found.allKeys()) {
        const QString group = key.section(QLatin1Char('/'), 0, 0);
        const bool ownGroup = std::any_of(std::begin(kOwnGroups), std::end(kOwnGroups),
                                          [&](const char* name) { return group == QLatin1String(name); });
        if (ownGroup && kPlainKey.match(key).hasMatch())
            own.append({key, found.value(key)});
    }
    return own;
}

// Makes a key and stores it; true once the file is read back holding it. A key renewed for a
// lost one is written together with the marks of the accounts stored under the lost key: no
// moment exists in which the new key stands without them. `damaged`: the file as found is kept
// aside, and only the program's own settings are written back.
bool StoreNewKey(const QString& path, const QString& userDir, bool lost, bool damaged)
{
    QByteArray key(CCipherKey::kKeySize, '\0');
    QRandomGenerator::system()->generate(reinterpret_cast<quint32*>(key.data()),
                                         reinterpret_cast<quint32*>(key.data() + key.size()));
    char text[2 * CCipherKey::kKeySize + 1] = {};
    HexEncode(reinterpret_cast<const uint8_t*>(key.constData()), text, CCipherKey::kKeySize);
    // A damaged file is written anew from the program's own settings in it: anything else
    // QSettings made of it would stay for good as escaped keys and sections (some of which it
    // cannot even remove one by one). Its copy keeps it all. Emptied in place, so that the file
    // keeps its owner and permissions.
    Settings kept;
    if (damaged) {
        kept = OwnSettingsIn(path);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
    }
    {
        QSettings settings(path, QSettings::IniFormat);
        for (const auto& [name, value] : kept)
            settings.setValue(name, value);
        settings.setValue(CCipherKey::kSettingKey, QString::fromLatin1(text));
        if (lost)
            CRenewedKeyAccounts::Mark(settings, userDir,
                                      CBlowfish(reinterpret_cast<const uint8_t*>(key.constData()), CCipherKey::kKeySize));
        settings.sync();
    }
    if (KeyIn(path) != key)
        return false;
    return CCipherKey::Set(key);
}

}  // namespace

QString CCipherKeyFile::Path(const QString& userDir)
{
    return QDir::cleanPath(userDir + QStringLiteral("/Config.ini"));
}

CCipherKeyFile::State CCipherKeyFile::Open(const QString& userDir)
{
    const QString path = Path(userDir);
    FILE_PROBLEM problem{FILE_KIND::PasswordKey, path, CheckIniFile(path), FILE_OUTCOME::ReadWhatItCould, QString()};
    if (problem.check.state == FILE_STATE::Unreadable) {
        problem.outcome = FILE_OUTCOME::KeyUnreadable;
        CFileProblems::Instance().Report(problem);
        return State::Unreadable;
    }
    if (problem.check.IsProblem())
        problem.keptAs = KeepBrokenCopy(path);

    if (const std::optional<QByteArray> key = KeyIn(path)) {
        // Damaged elsewhere: the key still reads, and the file's copy keeps the rest.
        if (problem.check.IsProblem())
            CFileProblems::Instance().Report(problem);
        CCipherKey::Set(*key);
        return State::Loaded;
    }

    const bool lost = HasAccounts(userDir);
    if (lost) {
        if (problem.check.state == FILE_STATE::Sound) {
            // Readable, but the key line is gone or not a key: its copy keeps what there was.
            problem.check = {FILE_STATE::Damaged, QStringLiteral("its password key is missing or not 16 hexadecimal digits")};
            problem.keptAs = KeepBrokenCopy(path);
        } else if (problem.check.state == FILE_STATE::Missing) {
            problem.check = {FILE_STATE::Missing, QStringLiteral("operator accounts exist, so their key is lost")};
        }
        problem.outcome = FILE_OUTCOME::KeyLost;
    }
    if (problem.check.IsProblem() && problem.keptAs.isEmpty() && problem.check.state != FILE_STATE::Empty) {
        // Never written over without its copy.
        problem.outcome = FILE_OUTCOME::KeyUnreadable;
        CFileProblems::Instance().Report(problem);
        return State::Unreadable;
    }
    if (!StoreNewKey(path, userDir, lost, !problem.keptAs.isEmpty())) {
        problem.check = {FILE_STATE::Unreadable, QStringLiteral("a new password key cannot be stored in it")};
        problem.outcome = FILE_OUTCOME::KeyUnreadable;
        CFileProblems::Instance().Report(problem);
        return State::Unreadable;
    }
    if (lost || problem.check.IsProblem())
        CFileProblems::Instance().Report(problem);
    return lost ? State::Renewed : State::Created;
}
