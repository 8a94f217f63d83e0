#include "core/db/CStorageInfoThread.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdlib>
#include <memory>

#include "core/store/CDataManager.h"
#include "core/util/DiskSpace.h"

namespace {

// Rows handled in one pass of the worker over one drive.
constexpr int kRowsPerPass = 10;

std::mutex g_instanceMutex;
std::unique_ptr<CStorageInfoThread> g_instance;
std::once_flag g_releaseAtExit;

QString CanonicalFolder(const QString& folder)
{
    return folder.isEmpty() ? QString() : QFileInfo(folder).canonicalFilePath();
}

} // namespace

CStorageInfoThread* CStorageInfoThread::Instance()
{
    std::lock_guard lock(g_instanceMutex);
    if (!g_instance) {
        CDataManager* store = CDataManager::Instance();
        g_instance = std::make_unique<CStorageInfoThread>(store->UserRootFile("StoryageInfo.db"));
        g_instance->SetSettingsProvider([] {
            STORAGE_CONFIG storage;
            CDataManager::Instance()->GetStorageConfig(&storage);
            return Settings{storage.PicturePath, storage.HandleRecordPath, storage.MiniLimitSpace};
        });
        // A program that ends without the main window's teardown (exit() from anywhere, a lost
        // display) would otherwise destroy the index with the other namespace-scope objects, after
        // Qt SQL's globals, which its connections still need. Registered once the index has
        // opened its file, so exit() calls it before it destroys what Qt SQL was using then.
        std::call_once(g_releaseAtExit, [] { std::atexit(&CStorageInfoThread::Release); });
    }
    return g_instance.get();
}

void CStorageInfoThread::Release()
{
    std::unique_ptr<CStorageInfoThread> instance;
    {
        std::lock_guard lock(g_instanceMutex);
        instance = std::move(g_instance);
    }
}

QString CStorageInfoThread::DefaultFileName()
{
    // The store's program folder: ../User from it is where the operator data lives, also when an
    // installed copy keeps it under the user's data folder.
    QDir dir(CDataManager::Instance()->ProgramDir());
    if (!dir.cd(QStringLiteral("../User")))
        return QString();
    return dir.absolutePath() + QStringLiteral("/StoryageInfo.db");
}

CStorageInfoThread::CStorageInfoThread(const QString& fileName)
{
    SetCallback(&CStorageInfoThread::WorkerMain, this);
    m_db.SetFileName(fileName);
    m_db.Open();
    // Every table a search or an insert may pick, so any record type works on a fresh install.
    m_db.CreateTable(CStorageInfoDb::KIND_MANUAL);
    m_db.CreateTable(CStorageInfoDb::KIND_TIME);
    m_db.CreateTable(CStorageInfoDb::KIND_PICTURE);
}

CStorageInfoThread::~CStorageInfoThread()
{
    Stop();
    m_db.Close();
}

void CStorageInfoThread::SetSettingsProvider(SettingsProvider provider)
{
    std::lock_guard lock(m_mutex);
    m_settings = std::move(provider);
}

void CStorageInfoThread::SetFreeSpaceCheck(FreeSpaceCheck check)
{
    std::lock_guard lock(m_mutex);
    m_freeSpace = std::move(check);
}

int CStorageInfoThread::DefaultFreeSpaceCheck(const QString& path, int minimumMb)
{
    if (path.isEmpty())
        return -1;
    return CheckDiskSpace(path, minimumMb);
}

int CStorageInfoThread::SearchFiles(RECORD_QUERY_PARAM query, RECORD_FILE_INFO* out)
{
    if (out == nullptr)
        return -1;
    std::vector<CStorageInfoDb::Row> rows;
    const int found = m_db.QueryFiles(query, &rows);
    if (found <= 0)
        return found;
    // A file that is not there is only left out: its disk may just be unmounted, and the index
    // must still know it when the disk is back. The recycle worker is what forgets files.
    int written = 0;
    for (const CStorageInfoDb::Row& row : rows) {
        const QString path = QString::fromUtf8(row.file.filePath);
        if (QFileInfo::exists(path)) {
            out[written] = row.file;
            out[written].picture = query.picture;
            ++written;
        }
    }
    return written;
}

bool CStorageInfoThread::AddFile(RECORD_FILE_INFO file)
{
    return m_db.InsertFile(file);
}

void CStorageInfoThread::StartRecycle(bool pictureDrive, bool wait)
{
    bool needStart = false;
    {
        std::lock_guard lock(m_mutex);
        if (pictureDrive)
            m_pictureRequest = true;
        else
            m_recordRequest = true;
        if (!m_workerActive) {
            m_workerActive = true;
            m_stop = false;
            needStart = true;
        }
    }
    if (needStart) {
        QThread::wait(); // a run that has decided to end may still be returning
        start(QThread::InheritPriority);
    }
    if (wait)
        QThread::wait();
}

void CStorageInfoThread::Stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    RequestStop();
    QThread::wait();
}

int CStorageInfoThread::WorkerMain(void* self)
{
    static_cast<CStorageInfoThread*>(self)->WorkerLoop();
    return 0;
}

bool CStorageInfoThread::IsInside(const QString& canonicalPath, const QStringList& canonicalFolders)
{
    if (canonicalPath.isEmpty())
        return false;
    for (const QString& folder : canonicalFolders) {
        if (folder.isEmpty())
            continue;
        const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
        if (canonicalPath.startsWith(prefix))
            return true;
    }
    return false;
}

bool CStorageInfoThread::RecyclePass(const QString& drive, int64_t* afterId, const QStringList& allowedFolders,
                                     int kind)
{
    std::vector<CStorageInfoDb::Row> rows;
    if (drive.isEmpty() || m_db.QueryFilesByDrive(drive, &rows, kRowsPerPass, kind, *afterId) <= 0)
        return false;
    bool progress = false;
    for (const CStorageInfoDb::Row& row : rows) {
        *afterId = row.id;
        const QString path = QString::fromUtf8(row.file.filePath);
        const QFileInfo info(path);
        if (!info.exists() && !info.isSymLink()) {
            progress = m_db.DeleteFile(path, kind) || progress;
            continue;
        }
        // A row may name any path; only recordings inside the storage folders are ours to delete.
        if (!IsInside(info.canonicalFilePath(), allowedFolders))
            continue;
        if (QFile::remove(path))
            progress = m_db.DeleteFile(path, kind) || progress;
    }
    return progress;
}

void CStorageInfoThread::WorkerLoop()
{
    Settings settings;
    FreeSpaceCheck freeSpace;
    {
        std::lock_guard lock(m_mutex);
        if (m_settings)
            settings = m_settings();
        freeSpace = m_freeSpace ? m_freeSpace : &CStorageInfoThread::DefaultFreeSpaceCheck;
    }
    const QString pictureDrive = CStorageInfoDb::DriveOf(settings.picturePath);
    const QString recordDrive = CStorageInfoDb::DriveOf(settings.recordPath);
    const QStringList allowed = {CanonicalFolder(settings.recordPath), CanonicalFolder(settings.picturePath)};
    // 0 counts as 1 MB; a negative minimum would count every disk as full.
    const int minimumMb = settings.miniLimitSpace < 1 ? 1 : settings.miniLimitSpace;
    int64_t recordAfter = 0;
    int64_t pictureAfter = 0;

    for (;;) {
        bool record = false;
        bool picture = false;
        {
            std::lock_guard lock(m_mutex);
            if (m_stop || (!m_recordRequest && !m_pictureRequest)) {
                m_workerActive = false;
                break;
            }
            record = m_recordRequest;
            picture = m_pictureRequest;
        }
        // A pass that frees nothing, or a disk whose space cannot be read, ends the request:
        // deleting on would only remove recordings without a known gain.
        if (record) {
            const bool done = !RecyclePass(recordDrive, &recordAfter, allowed, settings.recordKind)
                              || freeSpace(settings.recordPath, minimumMb) != -2;
            if (done) {
                std::lock_guard lock(m_mutex);
                m_recordRequest = false;
            }
        }
        if (picture) {
            const bool done = !RecyclePass(pictureDrive, &pictureAfter, allowed, CStorageInfoDb::KIND_MANUAL)
                              || freeSpace(settings.picturePath, minimumMb) != -2;
            if (done) {
                std::lock_guard lock(m_mutex);
                m_pictureRequest = false;
            }
        }
    }
    m_db.ReleaseThread();
}
