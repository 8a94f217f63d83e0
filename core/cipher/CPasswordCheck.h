#pragma once

#include <QByteArray>
#include <QString>

class CUserInfoXml;

// A check of an operator's password that does not depend on the installation's password key,
// kept beside the enciphered password (attribute PasswordCheck of the account's userinfo.xml).
// When the key is lost the enciphered password can no longer be read, but a typed password can
// still be proved the account's own against this check, and only then be stored again under the
// new key.
//
// Form: "PBKDF2-SHA256$<iterations>$<salt, 32 hex digits>$<derived key, 64 hex digits>": PBKDF2
// with HMAC-SHA256 of the password's UTF-8 bytes, salted with 16 random bytes followed by the
// account's name in lower case, so a check copied from another account, or one whose salt was
// changed, passes no password. Slow on purpose: one derivation per login or password change.
//
// Callable from any thread.
class CPasswordCheck {
public:
    // Iterations of a new check.
    static constexpr unsigned kIterations = 600000;
    // The fewest a check may claim to be taken: the count the first checks were written with. It
    // stays when kIterations is raised, so that checks already written keep working.
    static constexpr unsigned kMinIterations = 600000;
    // The most a check may claim: a file claiming more would hold the login for minutes.
    static constexpr unsigned kMaxIterations = 16 * kIterations;
    static constexpr int kSaltSize = 16;

    // A new check of `password` for the account `name`, with a fresh salt from the system's
    // random source.
    static QByteArray Make(const QString& name, const QByteArray& password);
    // Whether `check` is a well-formed check that `password` of the account `name` passes. The
    // derived keys are compared in constant time.
    static bool Matches(const QByteArray& check, const QString& name, const QByteArray& password);

    // The account's password set: enciphered under the installation's key into UserPassword and
    // a new check of it into PasswordCheck. False, the record unchanged, when either cannot be
    // made or does not fit (no key, a password too long).
    static bool SetPassword(CUserInfoXml& account, const QString& name, const QByteArray& password);
};
