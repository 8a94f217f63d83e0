/*
 * Holds one keyed cipher for the whole process behind a mutex. LoadOrCreate gets the key bytes
 * from the settings file or makes them, and both paths end in Set, which builds the cipher and
 * swaps it in. Users take a shared pointer through Cipher, so a later Set or Clear does not pull
 * the cipher from under them.
 */
#include "core/cipher/CCipherKey.h"

#include "core/cipher/PasswordCipher.h"

#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QSettings>

namespace {

Q_LOGGING_CATEGORY(lcCipher, "orvane.cipher")

QMutex g_keyMutex;
std::shared_ptr<const CBlowfish> g_cipher;

} // namespace

bool CCipherKey::Set(const QByteArray& key)
{
    if (key.size() != kKeySize)
        return false;
    // Built before the lock is taken, so other threads wait only for the pointer swap.
    auto cipher = std::make_shared<const CBlowfish>(reinterpret_cast<const uint8_t*>(key.constData()),
                                                    static_cast<size_t>(key.size()));
    QMutexLocker lock(&g_keyMutex);
    g_cipher = std::move(cipher);
    return true;
}

bool CCipherKey::LoadOrCreate(const QString& iniPath)
{
    QSettings settings(iniPath, QSettings::IniFormat);
    // Spaces around the digits and lower-case letters are accepted; a value of only spaces counts
    // as no key.
    const QByteArray hex = settings.value(kSettingKey).toString().trimmed().toUpper().toLatin1();
    if (!hex.isEmpty()) {
        QByteArray key(kKeySize, '\0');
        // The length is checked first, so HexDecode sees exactly two digits for each key byte.
        if (hex.size() != 2 * kKeySize
            || !HexDecode(hex.constData(), reinterpret_cast<uint8_t*>(key.data()), static_cast<size_t>(key.size()))) {
            qCWarning(lcCipher) << "the password key in" << iniPath << "is not 16 hexadecimal digits; passwords cannot be read";
            return false;
        }
        return Set(key);
    }

    QByteArray key(kKeySize, '\0');
    // The generator fills whole 32-bit words; the 8 key bytes are two of them.
    QRandomGenerator::system()->generate(reinterpret_cast<quint32*>(key.data()),
                                         reinterpret_cast<quint32*>(key.data() + key.size()));
    char text[2 * kKeySize + 1] = {};
    HexEncode(reinterpret_cast<const uint8_t*>(key.constData()), text, kKeySize);
    settings.setValue(kSettingKey, QString::fromLatin1(text));
    // Forces the write now, so that status tells whether it worked. The key is used only after
    // that: passwords enciphered under an unsaved key would be unreadable at the next start.
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        qCWarning(lcCipher) << "could not store a new password key in" << iniPath;
        return false;
    }
    qCInfo(lcCipher) << "created the installation's password key in" << iniPath;
    return Set(key);
}

bool CCipherKey::IsSet()
{
    QMutexLocker lock(&g_keyMutex);
    return g_cipher != nullptr;
}

std::shared_ptr<const CBlowfish> CCipherKey::Cipher()
{
    QMutexLocker lock(&g_keyMutex);
    return g_cipher;
}

void CCipherKey::Clear()
{
    QMutexLocker lock(&g_keyMutex);
    g_cipher.reset();
}
