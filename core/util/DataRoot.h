#pragma once

#include <QString>

// Where the program's files are. The program, its SDK folder and the language files stand in
// the program's folder and ../Language beside it; the operator data (../User) stands beside the
// program folder too, unless that place is not writable (an installed copy): then the same
// tree lives under the user's XDG data folder, as <data>/Orvane3/User. The backup program, which
// stands beside the program, finds the same tree the same way.
struct DataRoot {
    QString programDir;  // the program's own folder (from /proc/self/exe)
    QString dataRoot;    // the folder that holds User/ (and log/)
    QString userDir;     // dataRoot + "/User"
    // The folder the data store takes as "the program's folder", so that its ../User is
    // userDir: the program folder itself, or dataRoot + "/bin" in the XDG case.
    QString storeProgramDir;
    bool inXdg = false;
};

// The folder of the running program file, read from /proc/self/exe (works before any Qt object
// exists); the folder of argv0 when /proc is not readable.
QString ProgramDirectory(const char* argv0);

// Picks the data root for a program folder and creates User/ there when missing. The
// environment variable ORVANE_DATA_ROOT, when set, names the data root outright.
DataRoot ResolveDataRoot(const QString& programDir);

// The per-user folder for crash reports: $XDG_STATE_HOME/Orvane3 (~/.local/state/Orvane3),
// created when missing.
QString CrashReportFolder();
