/*
 * Loads the saved backup.xml and backupPeriod.xml into fresh managers, builds a TimeRecordPlan
 * from them and picks a warning if that plan has no channels or no times. An empty string means
 * there is nothing to tell, and the prompt is raised only for non-empty text.
 */
#include "shell/TimedRecordingNotice.h"

#include "core/formats/backup/CXmlBackUpManager.h"
#include "core/formats/backup/CXmlBackupPeriodTimeManager.h"
#include "core/lang/CInitLanguage.h"
#include "core/store/CDataManager.h"
#include "platform/vaultry3/CTimeRecordPlan.h"
#include "shell/widgets/CPromptService.h"

#include <QFile>

namespace {

QString Tr(const char* key)
{
    return CInitLanguage::Instance()->Translate(QString::fromLatin1(key));
}

}  // namespace

QString NothingPlannedText(CDataManager& store)
{
    // Without a configuration folder the paths below would point at the file system root, so no
    // warning is given.
    if (store.m_configDir.isEmpty())
        return QString();
    // Read as the backup program reads them: a plan being edited but not saved is not its plan.
    // A file that is missing or unreadable plans nothing.
    CXmlBackUpManager plans;
    plans.LoadFile(QFile::encodeName(store.m_configDir + QStringLiteral("/backup.xml")).constData());
    CXmlBackupPeriodTimeManager periods;
    periods.LoadFile(QFile::encodeName(store.m_configDir + QStringLiteral("/backupPeriod.xml")).constData());
    const TimeRecordPlan plan = LoadTimeRecordPlan(store, plans, periods);
    const char* key = nullptr;
    // Channels are tested first: a plan lacking both channels and times gets only the channel
    // text.
    if (plan.channels.empty())
        key = "Tip.Timed recording is on, but the storage plan holds no channel it can record: plan channels under %1 > %2.";
    else if (plan.schedule.IsEmpty())
        key = "Tip.Timed recording is on, but the storage plan's timetable holds no time: plan times under %1 > %2.";
    else
        return QString();
    // Both names go into one arg call, so a percent marker inside the first is not replaced by the
    // second.
    return Tr(key).arg(Tr("Tab.Business"), Tr("busm.storagemanage"));
}

void TellWhenNothingIsPlanned(CDataManager& store)
{
    const QString text = NothingPlannedText(store);
    if (!text.isEmpty())
        CPromptService::Instance().Message(nullptr, QMessageBox::Warning, Tr("System.Prompt"), text, QMessageBox::Ok);
}
