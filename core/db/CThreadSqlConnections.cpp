#include "core/db/CThreadSqlConnections.h"

#include "core/thread/CThreadEnd.h"

#include <QSqlQuery>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>

struct CThreadSqlConnections::State
{
    uint64_t instance = 0;
    QString baseName;
    mutable std::mutex mutex;
    QString fileName;     // guarded by mutex
    bool open = false;    // guarded by mutex
    uint64_t generation = 0; // guarded by mutex; bumped by every Open and Close
};

namespace {

std::atomic<uint64_t> g_nextInstance{1};
std::atomic<uint64_t> g_nextThread{1};

void RemoveConnection(const QString& name)
{
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.isValid())
            db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

bool OnMainThread()
{
    return ::gettid() == ::getpid();
}

// Set when the thread's ThreadConnections is destroyed; trivially destructible, so still readable
// by whatever runs on the thread after that (exit() destroys the main thread's thread_local
// objects before it calls atexit functions and destroys static objects).
thread_local bool t_connectionsGone = false;

// The connections the current thread holds, by instance. The thread gives them back itself, as
// the last step of its run (CThreadEnd, ReleaseCallingThread).
struct ThreadConnections
{
    struct Entry
    {
        QString name;
        uint64_t generation;
    };
    uint64_t threadSerial = g_nextThread.fetch_add(1);
    std::map<uint64_t, Entry> entries;

    // Runs after the thread's run has returned, when a QThread's owner may already be past wait()
    // and in exit(), tearing down Qt SQL. A worker that still holds connections then leaves them
    // to Qt SQL's own end instead of reaching into its connection table: a connection name kept
    // open is better than a crash. Only the main thread removes its own here, as exit() destroys
    // its thread_local objects before any library's globals.
    ~ThreadConnections()
    {
        t_connectionsGone = true;
        if (entries.empty())
            return;
        if (OnMainThread()) {
            for (const auto& [instance, entry] : entries) {
                (void)instance;
                RemoveConnection(entry.name);
            }
            return;
        }
        // No Qt and no program log here: both may be gone. Standard error stays usable to the end.
        for (const auto& [instance, entry] : entries) {
            (void)instance;
            std::fprintf(stderr, "database connection %s left open: its thread ended without releasing it\n",
                         entry.name.toLocal8Bit().constData());
        }
    }
};

thread_local ThreadConnections t_connections;

// The calling thread's connections; null once its thread_local objects are being torn down, when
// it holds none and opens none.
ThreadConnections* ThisThread()
{
    return t_connectionsGone ? nullptr : &t_connections;
}

void ApplyPragmas(QSqlDatabase& db)
{
    QSqlQuery q(db);
    // Readers do not block the writer and a commit needs no full sync: several threads write the
    // same file, and log lines arrive one at a time.
    q.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    q.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
}

} // namespace

CThreadSqlConnections::CThreadSqlConnections(const QString& baseName)
    : m_state(std::make_shared<State>())
{
    m_state->instance = g_nextInstance.fetch_add(1);
    m_state->baseName = baseName;
}

CThreadSqlConnections::~CThreadSqlConnections()
{
    Close();
    ReleaseThread();
}

void CThreadSqlConnections::SetFileName(const QString& fileName)
{
    std::lock_guard lock(m_state->mutex);
    m_state->fileName = fileName;
}

QString CThreadSqlConnections::FileName() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->fileName;
}

bool CThreadSqlConnections::Open()
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->open = true;
        ++m_state->generation;
    }
    return Database().isOpen();
}

void CThreadSqlConnections::Close()
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->open = false;
        ++m_state->generation;
    }
    ReleaseThread();
}

bool CThreadSqlConnections::IsOpen() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->open;
}

QSqlDatabase CThreadSqlConnections::Database()
{
    bool open = false;
    uint64_t generation = 0;
    QString fileName;
    {
        std::lock_guard lock(m_state->mutex);
        open = m_state->open;
        generation = m_state->generation;
        fileName = m_state->fileName;
    }

    ThreadConnections* thread = ThisThread();
    if (!thread)
        return QSqlDatabase();
    auto it = thread->entries.find(m_state->instance);
    if (it != thread->entries.end() && (!open || it->second.generation != generation)) {
        RemoveConnection(it->second.name);
        thread->entries.erase(it);
        it = thread->entries.end();
    }
    if (!open)
        return QSqlDatabase();
    if (it != thread->entries.end()) {
        QSqlDatabase db = QSqlDatabase::database(it->second.name, false);
        if (!db.isOpen() && !db.open())
            return QSqlDatabase();
        return db;
    }

    const QString name = QStringLiteral("%1#%2@%3")
                             .arg(m_state->baseName)
                             .arg(m_state->instance)
                             .arg(thread->threadSerial);
    thread->entries[m_state->instance] = {name, generation};
    if (!CThreadEnd::Add(&CThreadSqlConnections::ReleaseCallingThread))
        qWarning("CThreadSqlConnections: this thread's release list is full; %s is released only by its owner",
                 qUtf8Printable(name));
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(fileName);
    if (!db.open())
        return QSqlDatabase();
    ApplyPragmas(db);
    return db;
}

void CThreadSqlConnections::ReleaseThread()
{
    ThreadConnections* thread = ThisThread();
    if (!thread)
        return;
    const auto it = thread->entries.find(m_state->instance);
    if (it == thread->entries.end())
        return;
    RemoveConnection(it->second.name);
    thread->entries.erase(it);
}

void CThreadSqlConnections::ReleaseCallingThread()
{
    ThreadConnections* thread = ThisThread();
    if (!thread)
        return;
    for (const auto& [instance, entry] : thread->entries) {
        (void)instance;
        RemoveConnection(entry.name);
    }
    thread->entries.clear();
}

QStringList CThreadSqlConnections::CallingThreadConnections()
{
    QStringList names;
    if (const ThreadConnections* thread = ThisThread()) {
        for (const auto& [instance, entry] : thread->entries) {
            (void)instance;
            names.append(entry.name);
        }
    }
    return names;
}

QString CThreadSqlConnections::QuoteIdentifier(const QString& name)
{
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}
