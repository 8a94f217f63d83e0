#include "core/cipher/CCipherKeyFile.h"

#include "core/cipher/CBlowfish.h"
#include "core/cipher/CCipherKey.h"
#include "core/cipher/CRenewedKeyAccounts.h"
#include "core/cipher/KeyFileLines.h"
#include "core/cipher/PasswordCipher.h"
#include "core/util/CFileProblems.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QSettings>

#include <optional>

namespace {

Q_LOGGING_CATEGORY(lcKeyFile, "orvane.cipher.keyfile")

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

// Writes `text` as the whole file, or leaves the file as it was: a key read from it must never
// be lost to a write cut short.
bool WriteWhole(const QString& path, const QByteArray& text)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit();
}

QByteArray ReadBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Makes a key and stores it; true once the file is read back holding it. A key renewed for a
// lost one is written together with the marks of the accounts stored under the lost key: no
// moment exists in which the new key stands without them. `whole`: the file as found is kept
// aside, and only the program's own lines it held whole are written back.
bool StoreNewKey(const QString& path, const QString& userDir, bool lost, const std::optional<KEY_FILE_LINES>& whole)
{
    QByteArray key(CCipherKey::kKeySize, '\0');
    QRandomGenerator::system()->generate(reinterpret_cast<quint32*>(key.data()),
                                         reinterpret_cast<quint32*>(key.data() + key.size()));
    char text[2 * CCipherKey::kKeySize + 1] = {};
    HexEncode(reinterpret_cast<const uint8_t*>(key.constData()), text, CCipherKey::kKeySize);
    // A damaged file is written anew from the program's own lines in it: anything else
    // QSettings made of it would stay for good as escaped keys and sections (some of which it
    // cannot even remove one by one). Its copy keeps it all.
    if (whole && !WriteWhole(path, whole->text))
        return false;
    {
        QSettings settings(path, QSettings::IniFormat);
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
    // A damaged file is read line by line, taking only what is whole: QSettings would take
    // junk for settings, even for the key.
    std::optional<KEY_FILE_LINES> whole;
    if (problem.check.IsProblem()) {
        problem.keptAs = KeepBrokenCopy(path);
        whole = ReadWholeKeyFileLines(ReadBytes(path));
    }

    if (const std::optional<QByteArray> key = whole ? whole->key : KeyIn(path)) {
        if (whole) {
            // Damaged elsewhere: written anew once, from the lines it held whole (the key, the
            // remembered login), so that what it remembers is used and the next start finds it
            // sound. Never without its copy, which keeps the rest.
            if (problem.keptAs.isEmpty() || !WriteWhole(path, whole->text))
                qCWarning(lcKeyFile) << "the damaged password key file" << path << "was not written anew; its key is used";
            CFileProblems::Instance().Report(problem);
        }
        CCipherKey::Set(*key);
        return State::Loaded;
    }

    const bool lost = HasAccounts(userDir);
    if (lost) {
        if (problem.check.state == FILE_STATE::Sound) {
            // Readable, but the key line is gone or not a key: its copy keeps what there was.
            problem.check = {FILE_STATE::Damaged, QStringLiteral("its password key is missing or not 16 hexadecimal digits")};
            problem.keptAs = KeepBrokenCopy(path);
            // Every line of it reads whole, its last one too.
            QByteArray bytes = ReadBytes(path);
            if (!bytes.endsWith('\n'))
                bytes += '\n';
            whole = ReadWholeKeyFileLines(bytes);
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
    if (!StoreNewKey(path, userDir, lost, problem.keptAs.isEmpty() ? std::nullopt : whole)) {
        problem.check = {FILE_STATE::Unreadable, QStringLiteral("a new password key cannot be stored in it")};
        problem.outcome = FILE_OUTCOME::KeyUnreadable;
        CFileProblems::Instance().Report(problem);
        return State::Unreadable;
    }
    if (lost || problem.check.IsProblem())
        CFileProblems::Instance().Report(problem);
    return lost ? State::Renewed : State::Created;
}
