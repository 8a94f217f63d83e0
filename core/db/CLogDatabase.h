#pragma once

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

#include "core/db/CThreadSqlConnections.h"
#include "core/db/LogRecords.h"
#include "core/thread/CMyThread.h"

// The alarm log and operation log of each operator: two tables "<name>alarm" and
// "<name>operater" of ProcessInfo.db in ../User. Times are stored as local "yyyy-MM-dd hh:mm:ss"
// text so that text order is time order; they cross this interface as seconds since 1970 (UTC).
//
// Every value is a bound parameter. Table names are quoted identifiers, built only from operator
// names that pass the login-name rule (CUserListXml::IsValidUserName); a statement for any other
// name fails.
//
// A purge thread deletes, once a day, the current operator's rows older than the retention
// settings; it reads its time from the process clock (CClock).
//
// Threads: every method may be called from any thread; each thread uses a connection of its own.
// Set the file name, the operator and the retention source before Open.
class CLogDatabase
{
public:
    // Retention in days: alarm log and operation log. Values below 1 count as 10.
    struct Retention
    {
        int alarmDays = 10;
        int systemDays = 10;
    };
    using RetentionProvider = std::function<Retention()>;

    CLogDatabase();
    ~CLogDatabase();
    CLogDatabase(const CLogDatabase&) = delete;
    CLogDatabase& operator=(const CLogDatabase&) = delete;

    // ../User/ProcessInfo.db beside the program directory, or an empty name when ../User cannot
    // be entered.
    static QString DefaultFileName();

    void SetFileName(const QString& fileName);
    // The current operator (the data store keeps the name in lower case).
    void SetUserName(const QString& userName);
    QString UserName() const;
    // Read anew before every purge decision; without one, 10 and 10 days.
    void SetRetentionProvider(RetentionProvider provider);

    // Opens the file and starts the purge thread (started even when the open fails).
    bool Open();
    // Stops the purge thread and closes the file.
    void Close();
    bool IsOpen() const;

    // Creates the current operator's two tables and their time indexes (existing ones are kept).
    void CreateTables();
    bool AddAlarm(ALARM_INFO alarm);
    bool AddOperation(OPERATE_LOG_INFO entry);
    // Rows with begin <= time < end, lowest id first, at most limit; the number written, or -1.
    int QueryAlarms(ALARM_LOG_QUERY query);
    int QueryOperations(OPERATE_LOG_QUERY query);
    bool DelAlarmsOfDevice(int deviceId);
    void DropUserTables(const QString& userName);

    void StartPurge();
    void StopPurge();
    // One purge at `now` (seconds since 1970): operation rows at or before now - systemDays and
    // alarm rows at or before now - alarmDays are deleted. The purge thread calls it once a day.
    void PurgeAt(int64_t now);
    // Purges done by the purge thread since construction.
    int PurgeCount() const { return m_purgeCount.load(); }

    // Local "yyyy-MM-dd hh:mm:ss" text of a time and back.
    static QString TimeText(int64_t secondsSince1970);
    static int64_t TextTime(const QString& text);

private:
    static int PurgeThreadMain(void* self);
    void PurgeLoop();
    Retention CurrentRetention() const;
    // Quoted table names of an operator; false when the name does not pass the login-name rule.
    bool TableNames(const QString& userName, QString* alarmTable, QString* operationTable) const;

    CThreadSqlConnections m_connections;
    mutable std::mutex m_mutex;
    QString m_userName;              // guarded by m_mutex
    RetentionProvider m_retention;   // guarded by m_mutex
    CMyThread m_purgeThread;
    std::atomic<bool> m_purgeStop{false};
    int64_t m_lastPurge = 0;         // purge thread only
    std::atomic<int> m_purgeCount{0};
};
