#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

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
// A thread ends whole: its connections are removed by the thread itself, as the last step of its
// run, before its owner's wait() or join() returns. Opening a thread's first connection registers
// ReleaseCallingThread with CThreadEnd, which CMyThread runs when its callback returns; any other
// thread calls ReleaseCallingThread (or CThreadEnd::Run) at the end of its work. A worker thread
// that forgets keeps its connections open to the end of the program (reported on standard error):
// Qt SQL may already be gone when its thread_local storage is torn down.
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

    // Closes and removes the calling thread's connection to this file.
    void ReleaseThread();
    // Closes and removes every connection the calling thread holds, of every instance: the last
    // step of a thread that used a database.
    static void ReleaseCallingThread();
    // Names of the connections the calling thread holds, of every instance: what it still has to
    // give back.
    static QStringList CallingThreadConnections();

    // Quotes an SQL identifier: in double quotes, an inner double quote doubled.
    static QString QuoteIdentifier(const QString& name);

    struct State;

private:
    std::shared_ptr<State> m_state;
};
