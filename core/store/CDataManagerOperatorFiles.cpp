// The tours, the backup plans and the log database of the data store.
#include "core/store/CDataManager.h"

#include <QDir>
#include <QFile>

int CDataManager::LoadMonitorScheme()
{
    m_monitorScheme.LoadFile(QFile::encodeName(OperatorFile("MonitorScheme.xml")).constData());
    return 0;
}

int CDataManager::LoadBackupPlans()
{
    m_backupPlan.LoadFile(QFile::encodeName(OperatorFile("backup.xml")).constData());
    m_backupPeriods.LoadFile(QFile::encodeName(OperatorFile("backupPeriod.xml")).constData());
    return 0;
}

QString CDataManager::UserRootFile(const char* name) const
{
    QDir user(ProgramDir());
    if (!user.cd(QStringLiteral("../User")))
        return QString();
    return user.absolutePath() + QLatin1Char('/') + QLatin1String(name);
}

bool CDataManager::OpenLogDatabase()
{
    m_logDb.SetFileName(UserRootFile("ProcessInfo.db"));
    m_logDb.SetUserName(m_userName);
    // Read anew by the purge thread each time, as the settings page may change them.
    m_logDb.SetRetentionProvider([this] {
        const SYSTEM_CONFIG config = GetSysConfig();
        return CLogDatabase::Retention{config.AlarmLogSaveTime, config.SystemLogSaveTime};
    });
    return m_logDb.Open();
}
