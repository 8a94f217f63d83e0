#include "core/db/CThreadSqlConnections.h"

#include <QSqlQuery>

#include <atomic>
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

// The connections the current thread holds, by instance; removed when the thread ends.
struct ThreadConnections
{
    struct Entry
    {
        QString name;
        uint64_t generation;
    };
    uint64_t threadSerial = g_nextThread.fetch_add(1);
    std::map<uint64_t, Entry> entries;

    ~ThreadConnections()
    {
        for (const auto& [instance, entry] : entries) {
            (void)instance;
            RemoveConnection(entry.name);
        }
    }
};

thread_local ThreadConnections t_connections;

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

    auto it = t_connections.entries.find(m_state->instance);
    if (it != t_connections.entries.end() && (!open || it->second.generation != generation)) {
        RemoveConnection(it->second.name);
        t_connections.entries.erase(it);
        it = t_connections.entries.end();
    }
    if (!open)
        return QSqlDatabase();
    if (it != t_connections.entries.end()) {
        QSqlDatabase db = QSqlDatabase::database(it->second.name, false);
        if (!db.isOpen() && !db.open())
            return QSqlDatabase();
        return db;
    }

    const QString name = QStringLiteral("%1#%2@%3")
                             .arg(m_state->baseName)
                             .arg(m_state->instance)
                             .arg(t_connections.threadSerial);
    t_connections.entries[m_state->instance] = {name, generation};
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(fileName);
    if (!db.open())
        return QSqlDatabase();
    ApplyPragmas(db);
    return db;
}

void CThreadSqlConnections::ReleaseThread()
{
    const auto it = t_connections.entries.find(m_state->instance);
    if (it == t_connections.entries.end())
        return;
    RemoveConnection(it->second.name);
    t_connections.entries.erase(it);
}

QString CThreadSqlConnections::QuoteIdentifier(const QString& name)
{
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}
