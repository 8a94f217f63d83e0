#pragma once

#include <QString>

// The operator's data (the cipher key in User/Config.ini, enciphered passwords, logs) is for its
// own user only. Programs that write it call KeepNewFilesPrivate first thing, so every folder
// they create is 0700 and every file 0600 whatever umask they were started with, and
// TightenTree on their data folders, so files an older version left readable to others are
// closed at the next start.

// Sets the process's umask to 077.
void KeepNewFilesPrivate();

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
