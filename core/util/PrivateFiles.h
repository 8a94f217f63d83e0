#pragma once

#include <QString>

#include <sys/types.h>

// The operator's data (the cipher key in User/Config.ini, enciphered passwords, logs) is for its
// own user only. Programs that write it call KeepNewFilesPrivate first thing, so every folder
// they create is 0700 and every file 0600 whatever umask they were started with, and
// TightenTree on their data folders, so files an older version left readable to others are
// closed at the next start.
//
// What they write for people into folders the operator chose outside the data folder
// (recordings, snapshots, downloads) follows the umask the person started them with instead:
// the umask stays 077 for the whole process (a file nobody thought of stays private, and no
// thread ever sees it changed), and such files and the folders made for them are given the
// person's modes explicitly (MakeFolder, FollowPersonUmask).

// Keeps the person's umask (PersonUmask), then sets the process's to 077. The person's is the one
// the process was started with, unless ORVANE_PERSON_UMASK (octal) names it: the programs set it
// for those they start, which begin with 077. Call before any other thread runs.
void KeepNewFilesPrivate();

// The umask the person started the program with: the one KeepNewFilesPrivate found, or the
// process's present one when it was never called.
mode_t PersonUmask();

// Names the data folder (the folder holding User/ and log/); everything below it stays private.
void SetDataFolder(const QString& folder);
// Whether `path` (existing or not) lies in the data folder, links resolved. False for every
// path while no data folder is named.
bool IsInDataFolder(const QString& path);

// Makes `folder` with its missing parents: those in the data folder for this user only, those
// outside it with the modes the person's umask gives. Folders that exist are left as they are.
// True when the folder exists afterwards.
bool MakeFolder(const QString& folder);

// For a file this program has just written for people: outside the data folder it gets the mode
// the person's umask gives (0666 minus the umask); in it, it stays private. The file is opened
// without following a link and changed only when it is a regular file of this user with no other
// name, so a name swapped in a shared folder changes nothing else. True when the file has the
// mode it should have.
bool FollowPersonUmask(const QString& file);

// Takes the group and other bits off `folder` and everything below it that this user owns, when
// `folder` itself is open to others (below a private folder nobody else reaches anything).
// Symbolic links are neither followed nor changed. The number of entries changed.
int TightenTree(const QString& folder);

// Whether `path` is a folder (not a link) owned by this user that nobody else may enter or list.
bool IsPrivateFolder(const QString& path);

// A folder for this user's sockets that other users cannot reach: $XDG_RUNTIME_DIR/Orvane3
// when the session has a runtime folder, else <temp>/orvane3-<uid>; created 0700 when missing.
// Empty (and `why` set) when neither is private: a folder of that name owned by someone else or
// open to others is never used.
QString PrivateRuntimeFolder(QString* why = nullptr);
