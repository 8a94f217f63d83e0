/*
 * Turns log records into rows of per-operator SQLite tables and back, and trims old rows from a
 * background thread. The statements on those tables share one path: TableNames checks the operator
 * name and builds the quoted table name, m_connections hands out the calling thread's connection,
 * and the values are bound in placeholder order. Times pass through TimeText on the way in and
 * TextTime on the way out. The purge thread runs the same path through PurgeAt, so it has to be
 * stopped before the connections are closed. The mutex covers only the operator name and the
 * retention source, not the SQL work.
 */
#include "core/db/CLogDatabase.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <cstring>

#include "core/formats/users/CUserListXml.h"
#include "core/util/CClock.h"

namespace {

// TextTime reads this layout by fixed positions, and the searches and the purge compare the stored
// text directly. A change here must be made there too, and rows already stored would no longer
// compare correctly.
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");
// Being 64-bit, it makes the products with the int day counts in PurgeAt 64-bit as well.
constexpr int64_t kSecondsPerDay = 86400;
// A purge runs when more than a day has passed since the last one.
constexpr int64_t kPurgeInterval = 86401;
// How often the purge thread looks at the clock and its stop flag.
constexpr int64_t kPurgeCheckMs = 10000;

int RetentionDays(int days)
{
    // The settings turn 0 into 10; a negative value would put the cut-off in the future and
    // empty the log, so it counts as the default as well.
    return days < 1 ? 10 : days;
}

} // namespace

CLogDatabase::CLogDatabase()
    : m_connections(QStringLiteral("ProcessInfo"))
{
    // Only names the entry function; the thread first runs when Open or StartPurge is called.
    m_purgeThread.SetCallback(&CLogDatabase::PurgeThreadMain, this);
}

CLogDatabase::~CLogDatabase()
{
    // Joins the purge thread first, because PurgeLoop may be in the middle of a statement on
    // m_connections.
    StopPurge();
    m_connections.Close();
}

QString CLogDatabase::DefaultFileName()
{
    QDir dir(QCoreApplication::applicationDirPath());
    if (!dir.cd(QStringLiteral("../User")))
        return QString();
    return dir.absolutePath() + QStringLiteral("/ProcessInfo.db");
}

void CLogDatabase::SetFileName(const QString& fileName)
{
    m_connections.SetFileName(fileName);
}

void CLogDatabase::SetUserName(const QString& userName)
{
    std::lock_guard lock(m_mutex);
    m_userName = userName;
}

QString CLogDatabase::UserName() const
{
    std::lock_guard lock(m_mutex);
    return m_userName;
}

void CLogDatabase::SetRetentionProvider(RetentionProvider provider)
{
    std::lock_guard lock(m_mutex);
    m_retention = std::move(provider);
}

// Gives the purge its day counts with defaults applied: without a provider the struct's own 10 and
// 10 stand, and a provider's value below 1 is replaced by RetentionDays.
CLogDatabase::Retention CLogDatabase::CurrentRetention() const
{
    RetentionProvider provider;
    {
        // Copies the provider under the lock and calls it after the lock is gone. The mutex is not
        // recursive, so a provider that called UserName() while it was held would deadlock.
        std::lock_guard lock(m_mutex);
        provider = m_retention;
    }
    Retention r = provider ? provider() : Retention{};
    r.alarmDays = RetentionDays(r.alarmDays);
    r.systemDays = RetentionDays(r.systemDays);
    return r;
}

bool CLogDatabase::Open()
{
    const bool opened = m_connections.Open();
    // Starting the purge without an open file does no harm, as PurgeAt checks the connection and
    // returns. The tables are not created here; that is left to CreateTables.
    StartPurge();
    return opened;
}

void CLogDatabase::Close()
{
    StopPurge();
    m_connections.Close();
}

bool CLogDatabase::IsOpen() const
{
    return m_connections.IsOpen();
}

bool CLogDatabase::TableNames(const QString& userName, QString* alarmTable, QString* operationTable) const
{
    // An empty name stands for the current operator, so callers that must not fall back to it have
    // to test for empty themselves, as DropUserTables does.
    const QString name = userName.isEmpty() ? UserName() : userName;
    // The name becomes part of the SQL text, where no placeholder can be used, so this check must
    // stay ahead of the quoting. For "anna" the tables are "annaalarm" and "annaoperater".
    if (!CUserListXml::IsValidUserName(name))
        return false;
    if (alarmTable != nullptr)
        *alarmTable = CThreadSqlConnections::QuoteIdentifier(name + QStringLiteral("alarm"));
    if (operationTable != nullptr)
        *operationTable = CThreadSqlConnections::QuoteIdentifier(name + QStringLiteral("operater"));
    return true;
}

void CLogDatabase::CreateTables()
{
    // Reads the name once, so that the tables and the index names below belong to the same
    // operator even if SetUserName is called meanwhile.
    const QString name = UserName();
    QString alarm, operation;
    if (!TableNames(name, &alarm, &operation))
        return;
    QSqlDatabase db = m_connections.Database();
    if (!db.isOpen())
        return;
    QSqlQuery q(db);
    // There is no IF NOT EXISTS here: for a table that exists the statement fails, the result is
    // ignored and the rows stay as they are.
    q.exec(QStringLiteral("CREATE TABLE %1 (id INTEGER PRIMARY KEY AUTOINCREMENT, devID INTEGER NOT NULL, "
                          "channelNo INTEGER NOT NULL, alarmType INTEGER NOT NULL, receiveTime datetime)")
               .arg(alarm));
    q.exec(QStringLiteral("CREATE TABLE %1 (id INTEGER PRIMARY KEY AUTOINCREMENT, receiveTime datetime, "
                          "description VARCHAR(256) NOT NULL)")
               .arg(operation));
    // Searches and the purge select by time; without these a day's search reads the whole log.
    q.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (receiveTime)")
               .arg(CThreadSqlConnections::QuoteIdentifier(name + QStringLiteral("alarm_time")), alarm));
    // Fits QueryAlarms, which asks for one alarmType and a time range: the equality column comes
    // first, the range column second.
    q.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (alarmType, receiveTime)")
               .arg(CThreadSqlConnections::QuoteIdentifier(name + QStringLiteral("alarm_kind_time")), alarm));
    q.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (receiveTime)")
               .arg(CThreadSqlConnections::QuoteIdentifier(name + QStringLiteral("operater_time")), operation));
}

bool CLogDatabase::AddAlarm(ALARM_INFO alarm)
{
    QString table;
    if (!TableNames(QString(), &table, nullptr))
        return false;
    QSqlDatabase db = m_connections.Database();
    if (!db.isOpen())
        return false;
    QSqlQuery q(db);
    if (!q.prepare(QStringLiteral("INSERT INTO %1 (devID, channelNo, alarmType, receiveTime) VALUES (?, ?, ?, ?)")
                       .arg(table)))
        return false;
    q.addBindValue(alarm.deviceId);
    q.addBindValue(static_cast<int>(alarm.channel));
    q.addBindValue(static_cast<int>(alarm.kind));
    q.addBindValue(TimeText(alarm.time));
    return q.exec();
}

bool CLogDatabase::AddOperation(OPERATE_LOG_INFO entry)
{
    if (entry.info == nullptr)
        return false;
    QString table;
    if (!TableNames(QString(), nullptr, &table))
        return false;
    QSqlDatabase db = m_connections.Database();
    if (!db.isOpen())
        return false;
    QSqlQuery q(db);
    if (!q.prepare(QStringLiteral("INSERT INTO %1 (receiveTime, description) VALUES (?, ?)").arg(table)))
        return false;
    q.addBindValue(TimeText(entry.info->time));
    // strnlen stops at the end of the array, so a text that fills it without a terminator is still
    // read within bounds.
    q.addBindValue(QString::fromUtf8(entry.text, static_cast<qsizetype>(strnlen(entry.text, sizeof entry.text))));
    return q.exec();
}

// Fills query.out from its start, so the array needs room for query.limit entries. Device 0 means
// every device, and a negative one is refused.
int CLogDatabase::QueryAlarms(ALARM_LOG_QUERY query)
{
    if (query.out == nullptr || query.deviceId < 0)
        return -1;
    QString table;
    if (!TableNames(query.userName, &table, nullptr))
        return -1;
    if (query.limit <= 0)
        return 0; // SQLite would read a negative limit as "no limit"
    QSqlDatabase db = m_connections.Database();
    if (!db.isOpen())
        return -1;

    // The end is exclusive, so two searches that meet at midnight do not both return a row stamped
    // 00:00:00.
    QString sql = QStringLiteral("SELECT devID, channelNo, alarmType, receiveTime FROM %1 "
                                 "WHERE receiveTime >= ? AND receiveTime < ? AND alarmType = ?")
                      .arg(table);
    // The channel narrows the search only together with a device; -1 then means all channels of
    // that device. With device 0 the channel is ignored.
    if (query.deviceId > 0) {
        sql += QStringLiteral(" AND devID = ?");
        if (query.channel != -1)
            sql += QStringLiteral(" AND channelNo = ?");
    }
    sql += QStringLiteral(" ORDER BY id LIMIT ?");

    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        return -1;
    q.addBindValue(TimeText(query.begin));
    q.addBindValue(TimeText(query.end));
    q.addBindValue(query.kind);
    // The binds are positional, so these conditions must mirror the ones that built the SQL. A
    // bind too many or too few would shift the limit onto another placeholder.
    if (query.deviceId > 0) {
        q.addBindValue(query.deviceId);
        if (query.channel != -1)
            q.addBindValue(query.channel);
    }
    q.addBindValue(query.limit);
    if (!q.exec())
        return -1;

    int n = 0;
    while (n < query.limit && q.next()) {
        ALARM_INFO& a = query.out[n++];
        a.deviceId = q.value(0).toInt();
        a.channel = static_cast<uint8_t>(q.value(1).toInt());
        a.kind = static_cast<uint8_t>(q.value(2).toInt());
        a.time = TextTime(q.value(3).toString());
    }
    return n;
}

int CLogDatabase::QueryOperations(OPERATE_LOG_QUERY query)
{
    if (query.out == nullptr)
        return -1;
    QString table;
    if (!TableNames(query.userName, nullptr, &table))
        return -1;
    if (query.limit <= 0)
        return 0;
    QSqlDatabase db = m_connections.Database();
    if (!db.isOpen())
        return -1;

    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(QStringLiteral("SELECT receiveTime, description FROM %1 "
                                  "WHERE receiveTime >= ? AND receiveTime < ? ORDER BY id LIMIT ?")
                       .arg(table)))
        return -1;
    q.addBindValue(TimeText(query.begin));
    q.addBindValue(TimeText(query.end));
    q.addBindValue(query.limit);
    if (!q.exec())
        return -1;

    int n = 0;
    while (n < query.limit && q.next()) {
        OPERATE_LOG_INFO& entry = query.out[n++];
        // The caller supplies the info record for each entry. Where it is null the time is
        // dropped, but the text is still delivered.
        if (entry.info != nullptr)
            entry.info->time = TextTime(q.value(0).toString());
        const QByteArray text = q.value(1).toString().toUtf8();
        // Cut to 255 bytes without splitting a character.
        qsizetype len = std::min<qsizetype>(text.size(), sizeof entry.text - 1);
        // text[len] is the first byte left out; if it is a continuation byte (10xxxxxx), the cut
        // lies inside a character. With a two-byte character at bytes 254 and 255, len starts at
        // 255, steps back to 254, finds the lead byte and stops, so the whole character is
        // dropped.
        while (len > 0 && len < text.size() && (static_cast<unsigned char>(text[len]) & 0xC0) == 0x80)
            --len;
        std::memcpy(entry.text, text.constData(), static_cast<size_t>(len));
        entry.text[len] = '\0';
    }
    return n;
}

// True means the statement ran, also when the device had no rows. Only the current operator's
// alarm table is touched.
bool CLogDatabase::DelAlarmsOfDevice(int deviceId)
{
    QString table;
    if (!TableNames(QString(), &table, nullptr))
        return false;
    QSqlDatabase db = m_connections.Database();
    if (!db.isOpen())
        return false;
    QSqlQuery q(db);
    if (!q.prepare(QStringLiteral("DELETE FROM %1 WHERE devID = ?").arg(table)))
        return false;
    q.addBindValue(deviceId);
    return q.exec();
}

void CLogDatabase::DropUserTables(const QString& userName)
{
    // TableNames would read an empty name as the current operator, and that operator's logs would
    // be dropped.
    if (userName.isEmpty())
        return;
    QString alarm, operation;
    if (!TableNames(userName, &alarm, &operation))
        return;
    QSqlDatabase db = m_connections.Database();
    if (!db.isOpen())
        return;
    QSqlQuery q(db);
    // SQLite removes a table's indexes along with it, so the ones from CreateTables need no
    // statement of their own.
    q.exec(QStringLiteral("DROP TABLE %1").arg(alarm));
    q.exec(QStringLiteral("DROP TABLE %1").arg(operation));
}

void CLogDatabase::StartPurge()
{
    if (m_purgeThread.isRunning())
        return;
    // The flag must be cleared before the start: left set by an earlier StopPurge, it would end
    // PurgeLoop at its first test.
    m_purgeStop.store(false);
    m_purgeThread.start(QThread::InheritPriority);
}

// Returns once the purge thread has ended; on a thread that was never started the wait returns at
// once, so Close followed by the destructor is fine.
void CLogDatabase::StopPurge()
{
    m_purgeStop.store(true);
    m_purgeThread.RequestStop();
    m_purgeThread.wait();
}

int CLogDatabase::PurgeThreadMain(void* self)
{
    static_cast<CLogDatabase*>(self)->PurgeLoop();
    return 0;
}

void CLogDatabase::PurgeLoop()
{
    while (!m_purgeStop.load()) {
        const int64_t now = CClock::Current().UtcSeconds();
        // m_lastPurge starts at 0, so the first pass purges at once. It outlives StopPurge, so a
        // restart within the day waits for the rest of the interval.
        if (now - m_lastPurge < kPurgeInterval) {
            CMyThread::MSleep(kPurgeCheckMs);
            continue;
        }
        PurgeAt(now);
        m_lastPurge = now;
        // Raised after PurgeAt has returned, so whoever sees the new count knows that this attempt
        // is over.
        m_purgeCount.fetch_add(1);
    }
    // Has to run on this thread, as the connection belongs to the thread that used it and Qt SQL
    // does not allow another thread to use it.
    m_connections.ReleaseThread();
}

void CLogDatabase::PurgeAt(int64_t now)
{
    const Retention retention = CurrentRetention();
    QString alarm, operation;
    if (!TableNames(QString(), &alarm, &operation))
        return;
    QSqlDatabase db = m_connections.Database();
    if (!db.isOpen())
        return;
    QSqlQuery q(db);
    if (q.prepare(QStringLiteral("DELETE FROM %1 WHERE receiveTime <= ?").arg(operation))) {
        // With 10 days the cut-off is now - 864000 seconds; a row stamped exactly then is deleted
        // too. The two deletes are independent, so a failure here does not keep the alarm rows
        // from being purged.
        q.addBindValue(TimeText(now - retention.systemDays * kSecondsPerDay));
        q.exec();
    }
    if (q.prepare(QStringLiteral("DELETE FROM %1 WHERE receiveTime <= ?").arg(alarm))) {
        q.addBindValue(TimeText(now - retention.alarmDays * kSecondsPerDay));
        q.exec();
    }
}

QString CLogDatabase::TimeText(int64_t secondsSince1970)
{
    return QDateTime::fromSecsSinceEpoch(secondsSince1970).toString(kTimeFormat);
}

// Returns 0 for text that is not a valid time, so a damaged row still shows up in a search, dated
// at the epoch.
int64_t CLogDatabase::TextTime(const QString& text)
{
    // Fixed layout "yyyy-MM-dd hh:mm:ss"; read by hand because QDateTime::fromString costs more
    // than the rest of a search row.
    if (text.size() != 19 || text[4] != u'-' || text[7] != u'-' || text[10] != u' ' || text[13] != u':'
        || text[16] != u':')
        return 0;
    // Reads len digits from pos: "2024" builds up as 2, 20, 202, 2024. A non-digit only clears ok
    // and the loop goes on; since ok is never set back to true, one test after all six fields is
    // enough.
    auto field = [&text](int pos, int len, bool* ok) {
        int value = 0;
        for (int i = pos; i < pos + len; ++i) {
            const char16_t c = text[i].unicode();
            if (c < u'0' || c > u'9')
                *ok = false;
            value = value * 10 + (c - u'0');
        }
        return value;
    };
    bool ok = true;
    const QDate date(field(0, 4, &ok), field(5, 2, &ok), field(8, 2, &ok));
    const QTime time(field(11, 2, &ok), field(14, 2, &ok), field(17, 2, &ok));
    if (!ok || !date.isValid() || !time.isValid())
        return 0;
    // A QDateTime built from a date and a time is local time, which matches the local text
    // TimeText writes.
    return QDateTime(date, time).toSecsSinceEpoch();
}
