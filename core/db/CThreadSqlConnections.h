#pragma once

#include <QSqlDatabase>
#include <QString>

#include <cstdint>
#include <memory>

// One SQLite file reached from several threads, each through a QtSql connection of its own
// (a QtSql connection may only be used by the thread that created it).
//
// Open() marks the file open and opens the calling thread's connection; any other thread gets its
// connection on its first Database() call. Close() marks the file closed: from then on Database()
// gives an invalid connection on every thread, and each thread's connection is closed and removed
// on its next call, by ReleaseThread(), or when the thread ends. A later Open() starts a new
// generation, so no thread keeps a connection to the file of an earlier one.
//
// Threads: every method may be called from any thread. The QSqlDatabase returned belongs to the
// calling thread; do not hand it to another.
class CThreadSqlConnections
{
public:
    // baseName names the connections ("<baseName>#<instance>@<thread>").
    explicit CThreadSqlConnections(const QString& baseName);
    ~CThreadSqlConnections();
    CThreadSqlConnections(const CThreadSqlConnections&) = delete;
    CThreadSqlConnections& operator=(const CThreadSqlConnections&) = delete;

    // The database file used by the next Open().
    void SetFileName(const QString& fileName);
    QString FileName() const;

    // Marks the file open and opens the calling thread's connection; false when that open fails
    // (the file stays marked open, so other threads still try theirs).
    bool Open();
    void Close();
    bool IsOpen() const;

    // The calling thread's open connection, or an invalid one when the file is closed or the
    // connection cannot be opened.
    QSqlDatabase Database();

    // Closes and removes the calling thread's connection (a worker thread calls it before it ends).
    void ReleaseThread();

    // Quotes an SQL identifier: in double quotes, an inner double quote doubled.
    static QString QuoteIdentifier(const QString& name);

    struct State;

private:
    std::shared_ptr<State> m_state;
};
