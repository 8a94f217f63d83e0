/*
 * Keeps an index of recording and picture files in three SQLite tables of equal layout. KindOf
 * picks the table for inserts and searches from the picture flag and record type, while the drive
 * query, CreateTable and DeleteFile are told the kind by the caller. InsertFile stores each file's
 * drive as DriveOf finds it, and QueryFilesByDrive later selects by that same text. Both queries
 * hand their result to ReadRows, which relies on their common column order. Only index rows change
 * here; the files on disk are left to the caller.
 */
#include "core/db/CStorageInfoDb.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>
#include <QStorageInfo>
#include <QVariant>

#include <algorithm>
#include <cstring>

CStorageInfoDb::CStorageInfoDb()
    : m_connections(QStringLiteral("StoryageInfo"))
{
}

void CStorageInfoDb::SetFileName(const QString& fileName)
{
    m_connections.SetFileName(fileName);
}

// Creates no tables. CreateTable has to follow for each kind in use, as the constructor of
// CStorageInfoThread does.
bool CStorageInfoDb::Open()
{
    return m_connections.Open();
}

void CStorageInfoDb::Close()
{
    m_connections.Close();
}

int CStorageInfoDb::KindOf(uint8_t picture, int recordType)
{
    if (picture != 0)
        return KIND_PICTURE;
    return recordType == 4 ? KIND_MANUAL : KIND_TIME;
}

// The result is spliced into the SQL text, so it must remain one of these fixed words; an unknown
// kind falls to the default.
const char* CStorageInfoDb::TableName(int kind)
{
    switch (kind) {
    case KIND_TIME:
        return "TimeRecord";
    case KIND_PICTURE:
        return "Picture";
    default:
        return "ManualRecord";
    }
}

QString CStorageInfoDb::DriveOf(const QString& path)
{
    if (path.isEmpty())
        return QString();
    QFileInfo info(path);
    QString existing = info.absoluteFilePath();
    // Climbs to the nearest folder that exists, as QStorageInfo needs an existing path. For
    // "/data/rec/new/a.mp4" with only "/data/rec" present, it tries the file, then
    // "/data/rec/new", then stops at "/data/rec". A root is its own parent, so a missing root ends
    // the climb with an empty result.
    while (!QFileInfo::exists(existing)) {
        const QString parent = QFileInfo(existing).absolutePath();
        if (parent == existing)
            return QString();
        existing = parent;
    }
    const QStorageInfo storage(existing);
    return storage.isValid() ? storage.rootPath() : QString();
}

bool CStorageInfoDb::CreateTable(int kind)
{
    QSqlDatabase db = m_connections.Database();
    if (!db.isOpen())
        return false;
    QSqlQuery q(db);
    return q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                                 "devID INTEGER NOT NULL, ip VARCHAR(256) NOT NULL, channelNo INTEGER NOT NULL, "
                                 "startTime INTEGER NOT NULL, endTime INTEGER NOT NULL, "
                                 "recordType INTEGER NOT NULL, filesize INTEGER NOT NULL, "
                                 "fileDriver VARCHAR(256) NOT NULL, filePath VARCHAR(256) NOT NULL)")
                      .arg(QLatin1String(TableName(kind))));
}

// Expects the columns id, devID, channelNo, startTime, endTime, recordType, filesize, filePath in
// this order; both SELECTs must keep to it. The picture flag and device address are not read and
// stay zero. With rows null the rows are only counted.
int CStorageInfoDb::ReadRows(QSqlQuery& q, std::vector<Row>* rows, int limit)
{
    int n = 0;
    while (n < limit && q.next()) {
        Row row;
        row.id = q.value(0).toLongLong();
        RECORD_FILE_INFO& f = row.file;
        f.deviceId = q.value(1).toInt();
        f.channel = static_cast<uint8_t>(q.value(2).toInt());
        // The column holds the time as an unsigned 32-bit number; narrowing restores the bits that
        // InsertFile was given, so 4294967295 becomes -1 again.
        f.beginTime = static_cast<int32_t>(q.value(3).toLongLong());
        f.endTime = static_cast<int32_t>(q.value(4).toLongLong());
        f.recordType = static_cast<uint8_t>(q.value(5).toInt());
        f.fileSize = static_cast<int32_t>(q.value(6).toLongLong());
        const QByteArray path = q.value(7).toString().toUtf8();
        qsizetype len = std::min<qsizetype>(path.size(), sizeof f.filePath - 1);
        // Steps back while the first byte left out is a UTF-8 continuation byte, so a cut path
        // never ends in half a character. The terminator is already there: each Row starts zeroed
        // and at most size - 1 bytes are copied.
        while (len > 0 && len < path.size() && (static_cast<unsigned char>(path[len]) & 0xC0) == 0x80)
            --len;
        std::memcpy(f.filePath, path.constData(), static_cast<size_t>(len));
        if (rows != nullptr)
            rows->push_back(row);
        ++n;
    }
    return n;
}

int CStorageInfoDb::QueryFiles(const RECORD_QUERY_PARAM& query, std::vector<Row>* rows)
{
    if (query.limit <= 0)
        return 0; // SQLite would read a negative limit as "no limit"
    QSqlDatabase db = m_connections.Database();
    if (!db.isOpen())
        return -1;
    const int kind = KindOf(query.picture, query.recordType);
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // Two spans overlap when each starts no later than the other ends. A file from 100 to 200
    // matches a search from 150 to 300 (100 <= 300, 200 >= 150), and also one that begins at
    // exactly 200.
    if (!q.prepare(QStringLiteral("SELECT id, devID, channelNo, startTime, endTime, recordType, filesize, filePath "
                                  "FROM %1 WHERE ip = ? AND channelNo = ? AND recordType = ? "
                                  "AND startTime <= ? AND endTime >= ? ORDER BY id LIMIT ?")
                       .arg(QLatin1String(TableName(kind)))))
        return -1;
    const QByteArray address(query.deviceAddress, static_cast<qsizetype>(strnlen(query.deviceAddress, sizeof query.deviceAddress)));
    q.addBindValue(QString::fromUtf8(address));
    q.addBindValue(query.channel);
    q.addBindValue(query.recordType);
    // The end is bound before the beginning, following the placeholders. The unsigned cast matches
    // InsertFile: times above 2147483647 are negative as int32_t and would otherwise sort before
    // all others.
    q.addBindValue(static_cast<qint64>(static_cast<uint32_t>(query.endTime)));
    q.addBindValue(static_cast<qint64>(static_cast<uint32_t>(query.beginTime)));
    q.addBindValue(query.limit);
    if (!q.exec())
        return -1;
    return ReadRows(q, rows, query.limit);
}

// Pages by id: the caller passes the last id it saw as afterId. Rows it could not delete are thus
// passed over instead of filling every following page, as RecyclePass relies on.
int CStorageInfoDb::QueryFilesByDrive(const QString& drive, std::vector<Row>* rows, int limit, int kind,
                                      int64_t afterId)
{
    if (limit <= 0)
        return 0;
    QSqlDatabase db = m_connections.Database();
    if (!db.isOpen())
        return -1;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(QStringLiteral("SELECT id, devID, channelNo, startTime, endTime, recordType, filesize, filePath "
                                  "FROM %1 WHERE fileDriver = ? AND id > ? ORDER BY id LIMIT ?")
                       .arg(QLatin1String(TableName(kind)))))
        return -1;
    // Compared as exact text, so the drive has to be written the way DriveOf returns it.
    q.addBindValue(drive);
    q.addBindValue(static_cast<qint64>(afterId));
    q.addBindValue(limit);
    if (!q.exec())
        return -1;
    return ReadRows(q, rows, limit);
}

// Does not look for an earlier row with the same path; a second insert adds a second row, and
// DeleteFile removes both.
bool CStorageInfoDb::InsertFile(const RECORD_FILE_INFO& file)
{
    QSqlDatabase db = m_connections.Database();
    if (!db.isOpen())
        return false;
    const int kind = KindOf(file.picture, file.recordType);
    const QString path = QString::fromUtf8(file.filePath, static_cast<qsizetype>(strnlen(file.filePath, sizeof file.filePath)));
    const QString address = QString::fromUtf8(
        file.deviceAddress, static_cast<qsizetype>(strnlen(file.deviceAddress, sizeof file.deviceAddress)));
    QSqlQuery q(db);
    if (!q.prepare(QStringLiteral("INSERT INTO %1 (devID, ip, channelNo, startTime, endTime, recordType, filesize, "
                                  "fileDriver, filePath) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")
                       .arg(QLatin1String(TableName(kind)))))
        return false;
    q.addBindValue(file.deviceId);
    q.addBindValue(address);
    q.addBindValue(static_cast<int>(file.channel));
    q.addBindValue(static_cast<qint64>(static_cast<uint32_t>(file.beginTime)));
    q.addBindValue(static_cast<qint64>(static_cast<uint32_t>(file.endTime)));
    q.addBindValue(static_cast<int>(file.recordType));
    q.addBindValue(file.fileSize);
    // Worked out once, at insert time, and kept in the row; the file itself need not exist yet.
    q.addBindValue(DriveOf(path));
    q.addBindValue(path);
    return q.exec();
}

// True means the statement ran, even if no row had this path. RecyclePass removes the file first
// and calls this only once that has succeeded or the file was already gone.
bool CStorageInfoDb::DeleteFile(const QString& path, int kind)
{
    QSqlDatabase db = m_connections.Database();
    if (!db.isOpen())
        return false;
    QSqlQuery q(db);
    if (!q.prepare(QStringLiteral("DELETE FROM %1 WHERE filePath = ?").arg(QLatin1String(TableName(kind)))))
        return false;
    q.addBindValue(path);
    return q.exec();
}
