// The tours, the backup plans and the log database of the data store.
#include "core/store/CDataManager.h"

#include <QDir>
#include <QFile>

#include <utility>

// Shared by the loaders of the store: each passes the result of its own load along with a check of
// the same file, and CFileProblems decides from both.
bool CDataManager::ReportUnusableFile(FILE_KIND kind, const QString& path, FILE_CHECK check, int modelResult,
                                      FILE_OUTCOME outcome)
{
    return CFileProblems::Instance().ReportUnusable(kind, path, std::move(check), modelResult, outcome);
}

int CDataManager::LoadMonitorScheme()
{
    const QString path = OperatorFile("MonitorScheme.xml");
    const int result = m_monitorScheme.LoadFile(QFile::encodeName(path).constData());
    ReportUnusableFile(FILE_KIND::Tours, path, CheckXmlFile(path, {}), result, FILE_OUTCOME::StartedWithout);
    return 0;
}

// The two files are loaded and reported one by one, so an unusable backup.xml does not keep
// backupPeriod.xml from being read.
int CDataManager::LoadBackupPlans()
{
    const QString plans = OperatorFile("backup.xml");
    const int plansRead = m_backupPlan.LoadFile(QFile::encodeName(plans).constData());
    ReportUnusableFile(FILE_KIND::StoragePlans, plans, CheckXmlFile(plans, {}), plansRead, FILE_OUTCOME::StartedWithout);
    const QString periods = OperatorFile("backupPeriod.xml");
    const int periodsRead = m_backupPeriods.LoadFile(QFile::encodeName(periods).constData());
    ReportUnusableFile(FILE_KIND::StoragePlans, periods, CheckXmlFile(periods, {}), periodsRead,
                       FILE_OUTCOME::StartedWithout);
    return 0;
}

QString CDataManager::UserRootFile(const char* name) const
{
    QDir user(ProgramDir());
    // cd() fails when the folder does not exist, and the result is then empty. The file itself is
    // not looked for.
    if (!user.cd(QStringLiteral("../User")))
        return QString();
    return user.absolutePath() + QLatin1Char('/') + QLatin1String(name);
}

bool CDataManager::OpenLogDatabase()
{
    // File, user and retention are all set before Open. The file lies in the folder above the
    // operators' own, so the user name is what keeps their tables apart.
    m_logDb.SetFileName(UserRootFile("ProcessInfo.db"));
    m_logDb.SetUserName(m_userName);
    // Read anew by the purge thread each time, as the settings page may change them.
    m_logDb.SetRetentionProvider([this] {
        // Takes m_configMutex, so the provider must not be called by a thread that already holds
        // it.
        const SYSTEM_CONFIG config = GetSysConfig();
        return CLogDatabase::Retention{config.AlarmLogSaveTime, config.SystemLogSaveTime};
    });
    return m_logDb.Open();
}
