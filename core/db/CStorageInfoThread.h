#pragma once

#include <QString>

#include <condition_variable>
#include <functional>
#include <mutex>

#include "core/db/CStorageInfoDb.h"
#include "core/thread/CMyThread.h"

// The local-recording index (StoryageInfo.db in ../User) and its recycle worker. The live view adds
// a row for each finished manual recording and snapshot; the local record search finds files and
// leaves out (keeps) rows whose file is missing; when a disk runs short of space the worker deletes the oldest
// manual recordings on it until its free space is above the configured minimum.
//
// The worker deletes only files whose real path lies inside the configured manual-record or
// picture folder. It walks the rows in id order, so rows it cannot remove are passed over, and a
// pass that removes nothing ends the recycle instead of selecting the same rows again.
//
// Threads: SearchFiles (GUI thread), AddFile (reply pump) and StartRecycle (both) may be called
// from any thread; each thread uses a database connection of its own.
class CStorageInfoThread : public CMyThread
{
    Q_OBJECT
public:
    // What the worker needs of the storage settings.
    struct Settings
    {
        QString picturePath;    // Storage/PicturePath
        QString recordPath;     // Storage/HandleRecordPath
        int miniLimitSpace = 1; // Storage/MiniLimitSpace, MB; 0 counts as 1
        // The recordings a recycle of the record drive deletes: manual ones in the program,
        // timed ones (KIND_TIME) in the backup program, which recycles its own folder.
        int recordKind = CStorageInfoDb::KIND_MANUAL;
    };
    using SettingsProvider = std::function<Settings()>;
    // Free space of the drive that holds path against a minimum in MB: 0 more free than the
    // minimum, -2 as much or less, -1 unreadable.
    using FreeSpaceCheck = std::function<int(const QString& path, int minimumMb)>;

    // The process-wide index: ../User/StoryageInfo.db beside the program directory, recycling
    // by the data store's storage settings.
    static CStorageInfoThread* Instance();
    // Main window teardown; also run by exit() when nothing released the index before.
    static void Release();

    // An index on fileName (tests and tools; the program uses Instance). Opens the database and
    // creates ManualRecord, TimeRecord and Picture.
    explicit CStorageInfoThread(const QString& fileName);
    ~CStorageInfoThread() override;

    static QString DefaultFileName();

    // Read when the worker starts; without one, no folder is configured and nothing is recycled.
    void SetSettingsProvider(SettingsProvider provider);
    // Without one, CheckDiskSpace (all free blocks of the path's file system).
    void SetFreeSpaceCheck(FreeSpaceCheck check);

    // Files matching the search (see CStorageInfoDb::QueryFiles) whose file still exists, copied
    // into out (at least query.limit entries) with the search's picture flag; rows whose file is
    // missing are left out but kept. The number of entries written, 0, or -1.
    int SearchFiles(RECORD_QUERY_PARAM query, RECORD_FILE_INFO* out);
    bool AddFile(RECORD_FILE_INFO file);

    // Asks for a recycle of the picture drive (true) or the manual-record drive (false) and starts
    // the worker when it is not running; with wait, blocks until the worker has ended.
    void StartRecycle(bool pictureDrive, bool wait);
    // Stops the worker and waits for it.
    void Stop();

    CStorageInfoDb& Db() { return m_db; }

    static int DefaultFreeSpaceCheck(const QString& path, int minimumMb);

private:
    static int WorkerMain(void* self);
    void WorkerLoop();
    // One pass over one drive's oldest manual recordings; true when it removed a file or a row.
    bool RecyclePass(const QString& drive, int64_t* afterId, const QStringList& allowedFolders, int kind);
    static bool IsInside(const QString& canonicalPath, const QStringList& canonicalFolders);

    CStorageInfoDb m_db;
    std::mutex m_mutex;
    bool m_pictureRequest = false;  // guarded by m_mutex
    bool m_recordRequest = false;   // guarded by m_mutex
    bool m_workerActive = false;    // guarded by m_mutex; false once the worker decided to end
    bool m_stop = false;            // guarded by m_mutex
    SettingsProvider m_settings;    // guarded by m_mutex
    FreeSpaceCheck m_freeSpace;     // guarded by m_mutex
};
