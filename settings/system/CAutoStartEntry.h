#pragma once

#include <QString>

// The program's entry in the desktop's autostart folder ($XDG_CONFIG_HOME/autostart, else
// ~/.config/autostart), which the desktop session reads at the next log-in. The entry is named
// after the auto-start value, "OrvaneClient.desktop".
class CAutoStartEntry {
public:
    static constexpr const char* kEntryName = "OrvaneClient";

    // The entry's file path for the current user's environment.
    static QString EntryPath();
    static bool Exists();
    // Writes (atomically, replacing an older one) an entry that starts `program`; false with the
    // reason in *error when the folder or the file cannot be written or the path cannot be
    // written into a desktop entry (control characters).
    static bool Write(const QString& program, QString* error);
    // Removes the entry; an absent entry counts as removed. False with the reason otherwise.
    static bool Remove(QString* error);
    // One argument of an Exec line, quoted by the desktop-entry rules and escaped for a string
    // value: always in double quotes, with ", `, $ and \ escaped, % doubled, then every
    // backslash doubled. Empty for text that cannot stand in an entry (control characters).
    static QString QuoteExecArgument(const QString& argument);
};
