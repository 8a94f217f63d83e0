#pragma once

#include <QByteArray>
#include <QString>

class CBlowfish;
class QSettings;

// The operator accounts whose stored password dates from before the installation's password key
// was renewed (CCipherKeyFile found the key lost and made a new one). Such a password can no longer
// be read; the login of each of them stores a typed password again under the new key when the
// account's password check (CPasswordCheck) proves it the account's own. Any other stored password
// that does not decipher (a key replaced under the program, an account folder from another
// installation or from a backup taken under another key, a damaged one) is no lost key's, and its
// login is refused.
//
// The marks are written by the renewal alone, in the same write as the new key, into the key
// file (User/Config.ini, private to the program's user), where they last across restarts until
// each account's first login after the renewal:
//   KeyRenewal/KeyCheck          the renewed key's check value: the empty text enciphered under it
//   KeyRenewal/Accounts/<name>   SHA-256 of the account's stored password text at the renewal
// A mark holds only while the key in use is the renewed one and the account still stores the
// very text that was marked: a password set since (at that login, or by the administrator),
// another key or another file ends it even where the line itself stays.
//
// Start-up and GUI thread.
class CRenewedKeyAccounts {
public:
    // At the renewal, into the key file's settings before they are written: marks every
    // account in userDir whose file holds an enciphered password. Marks of an earlier renewal
    // go.
    static void Mark(QSettings& keyFile, const QString& userDir, const CBlowfish& newKey);
    // Whether account `name` still stores the password it had when the key in use was
    // renewed. False while no key is set.
    static bool Predates(const QString& userDir, const QString& name, const QByteArray& storedPassword);
    // The account's password has been set: its mark goes.
    static void Forget(const QString& userDir, const QString& name);
};
