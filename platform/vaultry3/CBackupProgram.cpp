/*
 * Runs an operator's timed recordings from start to orderly end. Start claims the control
 * endpoint, loads the operator's data, hands the plan to the recorder and opens index and engine
 * if there is something to record; a timer then has the recorder compare plan and clock. Recorder
 * messages go out through the engine, whose replies and notices come back to the recorder, and
 * finished files pass to the storage index. Quit, signal, loss of the parent and destruction all
 * end in Shutdown, which lets recordings close before it stops the engine and then the index.
 */
#include "platform/vaultry3/CBackupProgram.h"

#include "core/cipher/CCipherKey.h"
#include "core/log/CLogManager.h"
#include "core/store/CDataManager.h"
#include "core/util/BackupCommand.h"
#include "core/util/CUnixSignalWatcher.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <unistd.h>

namespace {

// How often the program looks whether its operator program still runs.
constexpr int kOwnerCheckMs = 250;

void Log(int level, const QString& text)
{
    CLogManager::Instance()->Log(level, __FILE__, __LINE__, "%s", text.toUtf8().constData());
}

}  // namespace

CBackupProgram::CBackupProgram(Options options, QObject* parent)
    : QObject(parent), m_options(std::move(options)), m_server(m_options.ignoreQuit, m_options.answerMode)
{
    // The recorder knows neither engine nor index; it reaches both through these hooks. Recycling
    // is skipped while the index is not open, since m_index may then be null or lack its table.
    m_recorder = std::make_unique<CTimeRecorder>(CTimeRecorder::Hooks{
        [this](PROCESS_MSG& msg) { m_engine.Send(msg); },
        [this](const RECORD_FILE_INFO& file) { return Index(file); },
        [this] {
            if (m_indexOpen)
                m_index->StartRecycle(false, false);
        }});
    m_engine.SetHandlers([this](const PROCESS_MSG& reply, const PROCESS_MSG& request) { m_recorder->OnReply(reply, request); },
                         [this](const PROCESS_MSG& notice) { m_recorder->OnNotice(notice); });
    // The first hook's return value asks for a restart: true when the files changed since they
    // were read, false when recording could go on with the loaded plan. An empty m_planDigest
    // means no operator was loaded, so there is nothing to compare and no restart is asked for.
    m_server.SetTimeRecordHooks(
        [this] {
            // A plan saved while timed recording was off reaches this program only when it
            // reads it: switching on with an older plan would record the wrong channels or none.
            if (!m_recorder->IsRunning() && !m_planDigest.isEmpty() && PlanDigest() != m_planDigest) {
                Log(LOG_INFO, QStringLiteral("the plan or its settings were saved since they were read: reading them "
                                             "anew before timed recording starts"));
                m_recorder->SetRunning(true);  // the restart starts with timed recording on
                return true;
            }
            m_recorder->SetRunning(true);
            m_recorder->Evaluate();
            return false;
        },
        [this] {
            m_recorder->SetRunning(false);
            m_recorder->Evaluate();
        });
    // Queued, so that Shutdown, which closes m_server, runs after the server code that emitted the
    // signal has returned.
    connect(&m_server, &CVaultryServer::sig_quit, this, [this] {
        Shutdown();
        emit sig_quit();
    }, Qt::QueuedConnection);
    connect(&m_server, &CVaultryServer::sig_restart, this, &CBackupProgram::sig_restart, Qt::QueuedConnection);
    connect(&m_tick, &QTimer::timeout, this, [this] { m_recorder->Evaluate(); });
    connect(&m_ownerWatch, &QTimer::timeout, this, &CBackupProgram::CheckOwner);
}

CBackupProgram::~CBackupProgram()
{
    Shutdown();
}

bool CBackupProgram::Start(QString* error)
{
    // The parent may have ended before this program got here. Checking before Listen leaves the
    // endpoint untouched in that case.
    if (m_options.ownerPid > 0 && ::getppid() != m_options.ownerPid) {
        *error = QStringLiteral("process %1 is not this program's parent: the operator program that started it has "
                                "ended, or it was named wrongly")
                     .arg(m_options.ownerPid);
        return false;
    }
    if (!m_server.Listen(m_options.endpoint, error))
        return false;
    Log(LOG_INFO, QStringLiteral("backup program started for operator \"%1\", timed recording %2")
                      .arg(m_options.operatorName, m_options.timeRecord ? QStringLiteral("on") : QStringLiteral("off")));
    LoadOperator();
    TimeRecordPlan plan;
    if (!CDataManager::Instance()->m_configDir.isEmpty())
        plan = LoadTimeRecordPlan(*CDataManager::Instance());
    // Worked out before the plan is moved into the recorder, since the local plan cannot be relied
    // on afterwards. Channels without a schedule, or a schedule without channels, give nothing to
    // record, and neither index nor engine is started.
    const bool anything = !plan.channels.empty() && !plan.schedule.IsEmpty();
    m_recorder->SetPlan(std::move(plan));
    if (anything) {
        OpenIndex();
        QString why;
        // A failed engine start is logged but does not fail Start: the control server stays
        // reachable.
        if (!m_engine.Start(&why))
            Log(LOG_SEVERE, QStringLiteral("timed recording: cannot record anything: %1").arg(why));
    }
    m_recorder->SetRunning(m_options.timeRecord);
    m_recorder->Evaluate();
    m_tick.start(m_options.tickMs);
    if (m_options.ownerPid > 0)
        m_ownerWatch.start(kOwnerCheckMs);
    return true;
}

// When a parent ends, the system gives its child another parent, so a changed getppid() shows the
// loss even if the old process id is later reused.
void CBackupProgram::CheckOwner()
{
    if (m_shutDown || ::getppid() == m_options.ownerPid)
        return;
    Log(LOG_WARNING, QStringLiteral("the operator program %1 ended without a quit; closing the recordings")
                         .arg(m_options.ownerPid));
    Shutdown();
    emit sig_quit();
}

void CBackupProgram::EndBySignal(int signalNumber)
{
    if (m_shutDown)
        return;
    // Set before Shutdown, whose last log line names the signal.
    m_endSignal = signalNumber;
    // A warning, so the operator program's report of the end names the signal too.
    Log(LOG_WARNING, QStringLiteral("%1 received: closing the recordings")
                         .arg(QString::fromLatin1(CUnixSignalWatcher::Name(signalNumber))));
    Shutdown();
    emit sig_quit();
}

void CBackupProgram::LoadOperator()
{
    CDataManager* store = CDataManager::Instance();
    store->SetProgramDir(m_options.storeProgramDir);
    if (!store->SetOperator(m_options.operatorName, m_options.userDir)) {
        Log(LOG_WARNING, QStringLiteral("\"%1\" is no operator name: there is no plan to carry out").arg(m_options.operatorName));
        return;
    }
    if (!QDir(store->m_configDir).exists()) {
        Log(LOG_WARNING, QStringLiteral("operator \"%1\" has no folder: there is no plan to carry out").arg(store->m_userName));
        // With the folder name cleared, Start skips reading a plan and goes on with an empty one.
        store->m_configDir.clear();
        return;
    }
    // Device passwords in data.xml are enciphered under the installation's key.
    const QString ini = store->ProgramConfigPath();
    if (ini.isEmpty() || !CCipherKey::LoadOrCreate(ini))
        Log(LOG_WARNING, QStringLiteral("no password key: devices with a stored password cannot log in"));
    // Taken before the files are read. A save that falls between the two then makes a later digest
    // differ and leads to a fresh read, where a digest taken afterwards would hide it.
    m_planDigest = PlanDigest();
    store->LoadDevices();
    store->ReadConfig();
    store->LoadBackupPlans();

    SYSTEM_CONFIG config = store->GetSysConfig();
    UseBackupStorage(&config.Storage);
    // The adjusted copy has to go back into the store, because OpenIndex takes the record path and
    // space limit from there.
    store->SetSysConfig(config);
    const STORAGE_CONFIG& storage = config.Storage;
    Log(LOG_INFO, QStringLiteral("timed recordings go to %1, %2 minutes per file, %3")
                      .arg(storage.BackupRecordPath)
                      .arg(storage.TimePackInterval)
                      .arg(storage.isCover ? QStringLiteral("the oldest overwritten when the disk is full")
                                           : QStringLiteral("ending when the disk is full")));
}

// Hashes content, not file times, so saving identical files again does not count as a change. The
// order of the names is fixed because it affects the result.
QByteArray CBackupProgram::PlanDigest() const
{
    const QString folder = CDataManager::Instance()->m_configDir;
    QCryptographicHash digest(QCryptographicHash::Sha256);
    for (const char* name : {"data.xml", "backup.xml", "backupPeriod.xml", "Config.ini"}) {
        QFile file(folder + QLatin1Char('/') + QLatin1String(name));
        // A file that is missing or unreadable counts as such, unlike an empty one. Only an open
        // file is read: reading one that is not makes Qt warn on the error output, which the
        // operator program shows when this program ends.
        const bool open = file.open(QIODevice::ReadOnly);
        // The mark keeps the two cases apart: a missing backup.xml adds "backup.xml-", an empty
        // one "backup.xml+".
        digest.addData(QByteArray(name) + (open ? "+" : "-"));
        if (open)
            digest.addData(file.readAll());
    }
    return digest.result();
}

void CBackupProgram::OpenIndex()
{
    if (m_indexOpen)
        return;
    const QString file = CStorageInfoThread::DefaultFileName();
    m_index = std::make_unique<CStorageInfoThread>(file);
    // The operator program searches the timed recordings' table but never creates it.
    m_indexOpen = !file.isEmpty() && m_index->Db().CreateTable(CStorageInfoDb::KIND_TIME);
    const STORAGE_CONFIG storage = CDataManager::Instance()->GetSysConfig().Storage;
    // The provider holds its own copy of the storage settings, so later changes in the store do
    // not reach this index.
    m_index->SetSettingsProvider([storage] {
        CStorageInfoThread::Settings settings;
        settings.recordPath = storage.BackupRecordPath;
        settings.miniLimitSpace = storage.MiniLimitSpace;
        settings.recordKind = CStorageInfoDb::KIND_TIME;
        return settings;
    });
    if (!m_indexOpen)
        Log(LOG_WARNING, QStringLiteral("the storage index %1 did not open: recordings are kept but not listed").arg(file));
}

// False when the index did not open or did not take the file; the recording itself is not touched
// here.
bool CBackupProgram::Index(const RECORD_FILE_INFO& file)
{
    return m_indexOpen && m_index->AddFile(file);
}

QStringList CBackupProgram::RestartArguments() const
{
    // Shutdown switches the recorder off, so afterwards its state no longer tells how the program
    // was running; the value saved at the beginning of Shutdown is used instead.
    const bool on = m_shutDown ? m_timeRecordAtEnd : m_recorder->IsRunning();
    return {m_options.operatorName, on ? QStringLiteral("TimeRecord") : QStringLiteral("NoTimeRecord")};
}

void CBackupProgram::Shutdown()
{
    if (m_shutDown)
        return;
    // Set before anything else because the waiting loops below process events, and a quit or
    // signal delivered there would otherwise begin a second shutdown inside this one.
    m_shutDown = true;
    m_timeRecordAtEnd = m_recorder->IsRunning();
    m_tick.stop();
    m_ownerWatch.stop();
    m_server.Close();
    // One deadline covers both waits. Time spent on the hold file is taken from the recordings,
    // and if the hold uses it all, the second loop does not wait.
    QDeadlineTimer deadline(kBackupRecordingsEndMs);
    if (!m_options.holdEndUntil.isEmpty()) {
        Log(LOG_INFO, QStringLiteral("the end waits for %1").arg(m_options.holdEndUntil));
        while (!QFileInfo::exists(m_options.holdEndUntil) && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            QThread::msleep(5);
        }
    }
    if (m_engine.IsUp()) {
        // Paused for good: every channel closes, each file is ended and indexed.
        m_recorder->SetRunning(false);
        m_recorder->Evaluate();
        while (!m_recorder->IsSettled() && !deadline.hasExpired()) {
            // Events are processed while waiting so that queued work can still run on this thread;
            // the short sleep keeps the loop from using a whole processor core.
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            QThread::msleep(5);
        }
        if (!m_recorder->IsSettled())
            Log(LOG_WARNING, QStringLiteral("some recordings did not end in time; the engine stops them"));
        m_engine.Stop();
    }
    // The index ends after the engine, so files that finish while the engine stops can still be
    // entered.
    if (m_index) {
        m_index->Stop();
        m_index.reset();
    }
    if (m_endSignal != 0)
        Log(LOG_WARNING, QStringLiteral("backup program ended by %1")
                             .arg(QString::fromLatin1(CUnixSignalWatcher::Name(m_endSignal))));
    else
        Log(LOG_INFO, QStringLiteral("backup program ended"));
}
