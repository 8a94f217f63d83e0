#pragma once

#include "core/util/DamagedFiles.h"

#include <QList>
#include <QString>

#include <mutex>
#include <set>
#include <utility>

// What a damaged or unreadable file is to the operator.
enum class FILE_KIND {
    DeviceList,        // <operator>/data.xml
    Account,           // <operator>/userinfo.xml
    OperatorList,      // <operator>/userlist.xml
    AdapterList,       // bin/SDK/SDKInfo.xml
    PasswordKey,       // User/Config.ini, which holds the installation's password key
    OperatorSettings,  // <operator>/Config.ini
    WindowLayout,      // <operator>/preview.xml
    Language,          // Language/<name>.ini
    AlarmLinks,        // <operator>/alarmlink.xml
    Tours,             // <operator>/MonitorScheme.xml
    StoragePlans,      // <operator>/backup.xml, backupPeriod.xml
    TvWall,            // <operator>/TVWall.xml
    Maps,              // <operator>/maps/map.info
};

// What the program did instead of using the file.
enum class FILE_OUTCOME {
    StartedWithout,
    NoAdapters,
    LoginRefused,
    BuiltInTexts,
    DefaultSettings,
    LayoutNotRestored,
    KeyLost,        // a new key was made; stored passwords must be typed again
    KeyUnreadable,  // no key: no password can be checked or stored
    ReadWhatItCould,
    EmptyPage,      // its page shows nothing of it; a save there writes a new file
};

struct FILE_PROBLEM {
    FILE_KIND kind = FILE_KIND::DeviceList;
    QString path;
    FILE_CHECK check;
    FILE_OUTCOME outcome = FILE_OUTCOME::StartedWithout;
    QString keptAs;  // the byte-for-byte copy made before the program writes over the file
};

// The damaged or unreadable files found while the program starts (and later), kept until a
// window can tell the operator: the language file and the password key are read before the
// login dialog exists, the operator's files while the main window is being built.
//
// Each report is written to the log at once, in English with the details. A file is reported
// once per run however often it is read.
//
// Threads: any thread.
class CFileProblems {
public:
    static CFileProblems& Instance();

    // Logs and keeps the problem for Take. False when that file was reported already.
    bool Report(const FILE_PROBLEM& problem);
    // Logs only: for a problem its finder shows itself at once.
    bool Log(const FILE_PROBLEM& problem);
    // A file that is there but could not be used (by the check, or by its reader's result
    // `readResult` when the check found it sound) is kept aside byte for byte when it can be read,
    // then reported. True when it could not be used.
    bool ReportUnusable(FILE_KIND kind, const QString& path, FILE_CHECK check, int readResult, FILE_OUTCOME outcome);
    // The problems kept since the last call, oldest first.
    QList<FILE_PROBLEM> Take();
    bool HasReported(const QString& path) const;

    // The operator's message in the current language: the file, what is wrong with it and what
    // the program did.
    static QString Text(const FILE_PROBLEM& problem);
    // Several problems as one message.
    static QString Text(const QList<FILE_PROBLEM>& problems);

    // Forgets everything (a test's next start-up in the same process).
    void Clear();

private:
    mutable std::mutex m_mutex;
    QList<FILE_PROBLEM> m_pending;
    std::set<std::pair<QString, int>> m_reported;  // path and kind
};
