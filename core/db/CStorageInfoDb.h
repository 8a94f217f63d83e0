#pragma once

#include <QString>

class QSqlQuery;

#include <cstdint>
#include <vector>

#include "adapters/contract/QarnRecords.h"
#include "core/db/CThreadSqlConnections.h"

// The tables of the local-recording index StoryageInfo.db: one row per recording or picture file
// that the program keeps on local disks. Kind 0 ManualRecord (manual local recordings, record type
// 4), 1 TimeRecord (other record types), 2 Picture (snapshots). Every value is a bound parameter;
// table names are the three fixed words.
//
// Threads: every method may be called from any thread; each thread has a connection of its own.
class CStorageInfoDb
{
public:
    enum Kind { KIND_MANUAL = 0, KIND_TIME = 1, KIND_PICTURE = 2 };

    // One row as the worker and the search read it back.
    struct Row
    {
        int64_t id = 0;
        RECORD_FILE_INFO file{};
    };

    CStorageInfoDb();

    void SetFileName(const QString& fileName);
    bool Open();
    void Close();
    void ReleaseThread() { m_connections.ReleaseThread(); }

    // Creates the table of that kind when it does not exist yet; false when the statement failed.
    bool CreateTable(int kind);

    // Files of the search's table that match its device address, channel and record type and
    // overlap [begin, end] (bounds included), lowest id first, at most the limit; the number of
    // rows or -1.
    int QueryFiles(const RECORD_QUERY_PARAM& query, std::vector<Row>* rows);
    // Rows of that kind's table on the drive whose id is above afterId, lowest id first, at most
    // limit; the number of rows or -1. Kinds other than 0, 1, 2 mean ManualRecord.
    int QueryFilesByDrive(const QString& drive, std::vector<Row>* rows, int limit, int kind, int64_t afterId = 0);
    bool InsertFile(const RECORD_FILE_INFO& file);
    // Deletes the rows with this path from that kind's table.
    bool DeleteFile(const QString& path, int kind);

    // The table a record or a search goes to: Picture with the picture flag, else ManualRecord for
    // record type 4, else TimeRecord.
    static int KindOf(uint8_t picture, int recordType);
    static const char* TableName(int kind);
    // The drive of a path: the root of the file system that holds it (the path's nearest existing
    // folder decides for a file not written yet).
    static QString DriveOf(const QString& path);

private:
    int ReadRows(QSqlQuery& q, std::vector<Row>* rows, int limit);

    CThreadSqlConnections m_connections;
};
