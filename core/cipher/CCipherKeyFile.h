#pragma once

#include <QString>

// The installation's password key as the program finds it at start-up, in <User>/Config.ini
// (see CCipherKey for the key itself).
//
// A key can be lost: the file emptied, cut short or overwritten with other bytes, or the key line
// gone. With no operator account yet (a new installation) a key is simply made. Once accounts
// exist, every stored password was enciphered under the lost key: the file is kept aside as
// "Config.ini.broken" first, a new key is made, and the loss is reported (CFileProblems) so the
// operator is asked to type the passwords again instead of being told they are wrong. The accounts
// whose passwords were stored under the lost key are marked with the new key (CRenewedKeyAccounts):
// only they have a typed password stored again, and only one their password check proves. The
// renewed file holds the program's own settings alone: what else QSettings made of a damaged file
// is left to its copy.
//
// A damaged file is read by its lines (KeyFileLines.h), never by what QSettings makes of it, and
// written anew once from the program's own lines it held whole, its copy kept first: with the
// key among them, the same key (and the remembered login, which the login dialog then uses);
// without, a new one as above. The next start finds it sound.
//
// A file that is there but cannot be read (a folder in its place, no permission) is not a lost
// key: the key may come back with the file, so nothing is made or written over; no key is set
// and no password can be checked or stored until it can be read.
//
// Start-up thread, before the login.
class CCipherKeyFile {
public:
    enum class State {
        Loaded,      // the stored key is in use
        Created,     // a new installation: a key was made and stored
        Renewed,     // the key was lost; a new one was made and stored, the accounts marked
        Unreadable,  // no key is set
    };

    static QString Path(const QString& userDir);
    static State Open(const QString& userDir);
};
