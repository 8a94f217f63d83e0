#pragma once

#include "core/cipher/CBlowfish.h"

#include <QByteArray>
#include <QString>

#include <memory>

// The installation's password key: 8 bytes kept as 16 hexadecimal digits under
// "Security/CipherKey" in the program's Config.ini (../User/Config.ini). Every enciphered
// password of the installation (device passwords in data.xml, operator passwords, the
// remembered login and DDNS passwords) is readable only under this key, so a key once
// written is never replaced here; CCipherKeyFile renews a lost one, after keeping its file.
//
// Thread safety: every function may be called from any thread. The keyed cipher is built
// once per key and shared read-only.
class CCipherKey
{
public:
    static constexpr int kKeySize = 8;
    static constexpr const char* kSettingKey = "Security/CipherKey";

    // Uses the given 8 bytes as the installation key. False, and nothing changed, for any
    // other length.
    static bool Set(const QByteArray& key);

    // Reads the key from the INI file at iniPath. When the file has no key yet, a random key
    // is made, written there and used (a fresh installation). A key that is present but not
    // 16 hexadecimal digits is left alone and false is returned: replacing it would make
    // every stored password unreadable.
    static bool LoadOrCreate(const QString& iniPath);

    static bool IsSet();

    // The keyed cipher, or null when no key has been set.
    static std::shared_ptr<const CBlowfish> Cipher();

    // Forgets the key (tests and shutdown).
    static void Clear();
};
