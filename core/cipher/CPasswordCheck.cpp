/*
 * Turns an operator's password into a text of four parts and later tests a typed password by
 * deriving again from the parts of that text. Make and Matches both go through Derive, so a change
 * to what it mixes in, or in which order, fails every check already stored. Matches parses and
 * bounds each part before it pays for a derivation. SetPassword fills the enciphered password and
 * the check of one record together, or leaves both as they were.
 */
#include "core/cipher/CPasswordCheck.h"

#include "core/cipher/PasswordCipher.h"
#include "core/formats/users/CUserInfoXml.h"
#include "core/store/FixedText.h"

#include <QList>
#include <QRandomGenerator>

#include <nettle/memops.h>
#include <nettle/pbkdf2.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

namespace {

constexpr char kScheme[] = "PBKDF2-SHA256";
constexpr char kSeparator = '$';
constexpr size_t kDerivedSize = 32;

using Derived = std::array<uint8_t, kDerivedSize>;

// The name is folded to lower case, so "Admin" and "admin" derive the same key.
Derived Derive(const QByteArray& password, const QByteArray& salt, const QString& name, unsigned iterations)
{
    // The name after the random bytes: the same salt and password give another key for
    // another account.
    const QByteArray input = salt + name.toLower().toUtf8();
    Derived derived{};
    pbkdf2_hmac_sha256(static_cast<size_t>(password.size()), reinterpret_cast<const uint8_t*>(password.constData()),
                       iterations, static_cast<size_t>(input.size()), reinterpret_cast<const uint8_t*>(input.constData()),
                       derived.size(), derived.data());
    return derived;
}

// QByteArray::fromHex skips characters that are not hexadecimal, so length and digits are tested
// here before it is used.
bool IsHex(const QByteArray& text, qsizetype digits)
{
    if (text.size() != digits)
        return false;
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

}  // namespace

QByteArray CPasswordCheck::Make(const QString& name, const QByteArray& password)
{
    QByteArray salt(kSaltSize, '\0');
    // The generator fills whole quint32 values, so kSaltSize has to stay a multiple of 4; 16 bytes
    // are four of them.
    QRandomGenerator::system()->generate(reinterpret_cast<quint32*>(salt.data()),
                                         reinterpret_cast<quint32*>(salt.data() + salt.size()));
    const Derived derived = Derive(password, salt, name, kIterations);
    const QByteArray key(reinterpret_cast<const char*>(derived.data()), static_cast<qsizetype>(derived.size()));
    // With 600000 iterations this is 13 + 1 + 6 + 1 + 32 + 1 + 64 = 118 characters, and the
    // account's field needs one more for the terminator.
    return QByteArray(kScheme) + kSeparator + QByteArray::number(kIterations) + kSeparator + salt.toHex().toUpper()
           + kSeparator + key.toHex().toUpper();
}

bool CPasswordCheck::Matches(const QByteArray& check, const QString& name, const QByteArray& password)
{
    const QList<QByteArray> parts = check.split(kSeparator);
    if (parts.size() != 4 || parts[0] != kScheme)
        return false;
    const QByteArray& count = parts[1];
    // At most nine digits: 999999999 still fits an unsigned, so the conversion below cannot
    // overflow.
    if (count.isEmpty() || count.size() > 9 || !std::all_of(count.begin(), count.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    const unsigned iterations = count.toUInt();
    if (iterations < kMinIterations || iterations > kMaxIterations)
        return false;
    if (!IsHex(parts[2], 2 * kSaltSize) || !IsHex(parts[3], 2 * static_cast<qsizetype>(kDerivedSize)))
        return false;
    const QByteArray expected = QByteArray::fromHex(parts[3]);
    const Derived derived = Derive(password, QByteArray::fromHex(parts[2]), name, iterations);
    // Reads 32 bytes from both sides; the 64 digits required above guarantee that many in the
    // decoded key.
    return memeql_sec(derived.data(), expected.constData(), derived.size()) != 0;
}

bool CPasswordCheck::SetPassword(CUserInfoXml& account, const QString& name, const QByteArray& password)
{
    const std::optional<QByteArray> enciphered = EncryptText(password);
    if (!enciphered || enciphered->size() >= static_cast<qsizetype>(sizeof account.UserPassword))
        return false;
    const QByteArray check = Make(name, password);
    if (check.isEmpty() || check.size() >= static_cast<qsizetype>(sizeof account.PasswordCheck))
        return false;
    // Nothing is written until both texts are known to fit. Clearing first leaves no tail of a
    // longer old text behind.
    std::memset(account.UserPassword, 0, sizeof account.UserPassword);
    std::memset(account.PasswordCheck, 0, sizeof account.PasswordCheck);
    CopyFixedText(account.UserPassword, enciphered->constData());
    CopyFixedText(account.PasswordCheck, check.constData());
    return true;
}
