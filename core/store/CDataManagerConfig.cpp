// The operator, the rights test, the settings in both Config.ini files, the account and
// alarm-linkage models, and the loading after login.
#include "core/store/CDataManager.h"

#include "core/cipher/CCipherKey.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSettings>

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

namespace {

Q_LOGGING_CATEGORY(lcSettings, "orvane.store.settings")

constexpr const char* kConfigFile = "Config.ini";

// A missing key, or text that is not an ISO time, gives an invalid QTime rather than midnight.
// WriteConfig stores an invalid time as empty text, so it comes back invalid.
QTime ReadTime(const QSettings& settings, const char* key)
{
    return QTime::fromString(settings.value(key).toString(), Qt::ISODate);
}

using IniValues = std::vector<std::pair<QString, QVariant>>;

// Writes the values into an ini file; false when the file could not take them. QSettings keeps
// values it could not write in a cache of the whole process, where every later reader of that
// file would find them as if stored: a refused write puts back what the file held. Only an
// access error is a refusal; a file read as malformed is still rewritten whole.
bool WriteIni(const QString& path, const IniValues& values)
{
    QSettings ini(path, QSettings::IniFormat);
    // Runs parallel to values, index for index. nullopt marks a key the file lacked, so that
    // undoing removes the key instead of leaving it behind with an empty value.
    std::vector<std::optional<QVariant>> held;
    held.reserve(values.size());
    // Has to finish before the first setValue below: from then on ini.value() gives the new value,
    // not the one the file held.
    for (const auto& [key, value] : values)
        held.push_back(ini.contains(key) ? std::optional<QVariant>(ini.value(key)) : std::nullopt);
    for (const auto& [key, value] : values)
        ini.setValue(key, value);
    // setValue changes only the copy in memory. sync() tries the file, and the status says how
    // that went only after it.
    ini.sync();
    if (ini.status() != QSettings::AccessError)
        return true;
    qCWarning(lcSettings) << "cannot write" << path;
    // Say the file held Basic/Language and lacked Login/AutoStart: the first gets its old value
    // back and the second is removed, so later readers find both as they were.
    for (size_t i = 0; i < values.size(); ++i) {
        if (held[i])
            ini.setValue(values[i].first, *held[i]);
        else
            ini.remove(values[i].first);
    }
    return false;
}

} // namespace

// ---- Operator ------------------------------------------------------------------------------

bool CDataManager::IsValidOperatorName(const QString& name)
{
    // SetOperator turns the name into a folder below the user root, so empty names, a lone dot and
    // two dots in a row are refused. "a..b" fails just as ".." does, while "a.b" goes on to the
    // next tests.
    if (name.isEmpty() || name == QLatin1String(".") || name.contains(QLatin1String("..")))
        return false;
    // Both kinds of slash are refused on every platform, so a name is one path level wherever it
    // is used.
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            return false;
    }
    // The name also names the operator's log tables: no quote characters either.
    return CUserListXml::IsValidUserName(name);
}

// Puts the name in lower case before testing and storing it, so "Admin" and "admin" share one
// folder. The name and the folder change together at the end; after a refusal both keep their old
// values. The folder is not created here.
bool CDataManager::SetOperator(const QString& typedName, const QString& userRoot)
{
    const QString name = typedName.toLower();
    if (!IsValidOperatorName(name)) {
        qCWarning(lcSettings) << "refused an operator name that is not a plain folder name";
        return false;
    }
    const QString root = QDir::cleanPath(QDir(userRoot).absolutePath());
    const QString folder = QDir::cleanPath(root + QLatin1Char('/') + name);
    // The slash belongs to the prefix: with root /data/User, the folder /data/User/bob passes,
    // while a sibling such as /data/User2 would not.
    if (!folder.startsWith(root + QLatin1Char('/')))
        return false;
    m_userName = name;
    m_configDir = folder;
    return true;
}

void CDataManager::SetProgramDir(const QString& dir)
{
    m_programDir = dir;
}

QString CDataManager::ProgramDir() const
{
    // A folder set through SetProgramDir wins. applicationDirPath() needs an application object,
    // so without one the working folder is used.
    if (!m_programDir.isEmpty())
        return m_programDir;
    return QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
}

// Gives an empty string when there is no User folder beside the program folder, as cd() enters
// only a folder that exists; callers take that as having no program file. For a program in
// /opt/app/bin the result is /opt/app/User/Config.ini, whether or not that file exists yet.
QString CDataManager::ProgramConfigPath() const
{
    QDir user(ProgramDir());
    if (!user.cd(QStringLiteral("../User")))
        return QString();
    return user.absoluteFilePath(kConfigFile);
}

// Needs m_configDir, which SetOperator fills in; ReadConfig and WriteConfig test it before they
// ask for a path.
QString CDataManager::OperatorFile(const char* name) const
{
    return m_configDir + QLatin1Char('/') + QLatin1String(name);
}

// ---- Rights --------------------------------------------------------------------------------

bool CDataManager::IsAdmin() const
{
    return m_userName.toLower() == QLatin1String("admin");
}

// The administrator has every right from bit 0 to 31 except RIGHT_DECODE_MANAGE, which falls
// through to the mask and so must be set there even for that account. Each bit of userPower is one
// right: with 5, binary 101, bits 0 and 2 are granted and bit 1 is not.
bool CDataManager::HasRightFor(bool admin, int userPower, int bit)
{
    if (bit < 0 || bit > 31)
        return false;
    if (admin && bit != RIGHT_DECODE_MANAGE)
        return true;
    // Shifted as unsigned, so bit 31 comes down without copies of the sign. The range test above
    // has to stay in front, since shifting a 32-bit value by a negative count or by 32 and more is
    // undefined.
    return (static_cast<uint32_t>(userPower) >> bit) & 1u;
}

bool CDataManager::HasRight(int bit) const
{
    return HasRightFor(IsAdmin(), m_userInfo.UserPower, bit);
}

// ---- Loading after login -------------------------------------------------------------------

void CDataManager::EnsureCipherKey()
{
    // A key that is already set is kept, so a second login in the same run does not load it again.
    if (CCipherKey::IsSet())
        return;
    const QString ini = ProgramConfigPath();
    // The key lives in the program's own ini, not in an operator's folder, so it is the same for
    // whoever logs in. A failure is only logged and LoadAll goes on.
    if (ini.isEmpty() || !CCipherKey::LoadOrCreate(ini))
        qCWarning(lcSettings) << "no password key: stored passwords cannot be read or written";
}

// SetOperator has to come first, as the operator's files are found through m_configDir. No step's
// failure stops the ones after it, and none is passed to the caller.
void CDataManager::LoadAll()
{
    // Device passwords in data.xml are enciphered under the installation's key.
    EnsureCipherKey();
    LoadDevices();
    LoadAlarmLinks();
    m_deviceFile.Start();
    LoadMonitorScheme();
    LoadUserList();
    LoadUserInfo();
    LoadBackupPlans();
    // Before OpenLogDatabase, whose retention provider takes its two save times from the settings
    // filled in here.
    ReadConfig();
    if (!OpenLogDatabase())
        qCWarning(lcSettings) << "the log database did not open";
    // Runs whether or not the open succeeded, as the tables' statements fail on their own.
    m_logDb.CreateTables();
}

// Returns 0 even for an unusable file. The trouble goes to ReportUnusableFile, which gets both the
// model's own result and a separate check of the XML.
int CDataManager::LoadUserList()
{
    const QString path = OperatorFile("userlist.xml");
    const int result = m_userList.LoadFile(QFile::encodeName(path).constData());
    ReportUnusableFile(FILE_KIND::OperatorList, path, CheckXmlFile(path, {QStringLiteral("Userinfo")}), result,
                       FILE_OUTCOME::StartedWithout);
    return 0;
}

int CDataManager::SaveUserList()
{
    // Only the administrator keeps operator accounts.
    if (!IsAdmin())
        return -1;
    return m_userList.SaveFile(QFile::encodeName(OperatorFile("userlist.xml")).constData());
}

int CDataManager::LoadUserInfo()
{
    // HasRight tests the UserPower of this object. The load result is dropped, unlike that of
    // userlist.xml.
    m_userInfo.LoadFile(QFile::encodeName(OperatorFile("userinfo.xml")).constData());
    return 0;
}

// The log tables go by user name while the caller has only an id, so the name is looked up and the
// tables dropped before DelUser takes the entry away. For an id that GetUser does not find no
// table is dropped, and DelUser's result is what the caller gets.
int CDataManager::DeleteUser(int userId)
{
    if (!IsAdmin())
        return -1;
    USER_LIST_ITEM item{};
    // strnlen stops at the end of the array, so a name that fills UserName without a terminator is
    // not read past it.
    if (m_userList.GetUser(static_cast<uint32_t>(userId), &item) == 0)
        m_logDb.DropUserTables(QString::fromUtf8(item.UserName, qsizetype(strnlen(item.UserName, sizeof item.UserName))));
    return m_userList.DelUser(userId);
}

// ---- Alarm linkage -------------------------------------------------------------------------

bool CDataManager::HasAlarmLink(int deviceId, int channel, int channelType) const
{
    // Loading and saving hold the same mutex for their whole file access, so a query waits for
    // them and does not see a list that is half read.
    std::lock_guard lock(m_alarmLinkMutex);
    return m_alarmLinks.IsSourceExist(static_cast<uint32_t>(deviceId), channel, channelType);
}

int CDataManager::LoadAlarmLinks()
{
    std::lock_guard lock(m_alarmLinkMutex);
    const QString path = OperatorFile("alarmlink.xml");
    const int result = m_alarmLinks.LoadFile(QFile::encodeName(path).constData());
    ReportUnusableFile(FILE_KIND::AlarmLinks, path, CheckXmlFile(path, {}), result, FILE_OUTCOME::StartedWithout);
    return 0;
}

int CDataManager::SaveAlarmLinks()
{
    std::lock_guard lock(m_alarmLinkMutex);
    return m_alarmLinks.SaveFile(QFile::encodeName(OperatorFile("alarmlink.xml")).constData());
}

// ---- Settings ------------------------------------------------------------------------------

bool CDataManager::ReadConfig()
{
    // Starts from the settings in memory, so a field that is not read below, such as
    // Storage.CaptureFormat, keeps its value.
    SYSTEM_CONFIG c = GetSysConfig();
    const QString programIni = ProgramConfigPath();
    if (!programIni.isEmpty()) {
        QSettings program(programIni, QSettings::IniFormat);
        // A missing key turns the two login flags off, whereas a missing language leaves the one
        // already in memory.
        c.AutoStart = program.value("Login/AutoStart").toBool();
        c.AutoLogin = program.value("Login/AutoLogin").toBool();
        const QString language = program.value("Basic/Language").toString();
        if (!language.isEmpty())
            c.Language = language;
    }
    // The installation folder (above ../User) is the base of the backup program's default.
    const QString base = QDir::cleanPath(QDir(ProgramDir()).absoluteFilePath(QStringLiteral("..")));

    if (!m_configDir.isEmpty()) {
        // QSettings takes what lines it can and the next write keeps only those: a damaged file
        // is kept aside before that.
        const QString path = OperatorFile(kConfigFile);
        // An ini file has no model whose load could fail, so 0 is passed as the model's result.
        ReportUnusableFile(FILE_KIND::OperatorSettings, path, CheckIniFile(path), 0, FILE_OUTCOME::DefaultSettings);
        QSettings op(path, QSettings::IniFormat);
        c.StartRecordPlan = op.value("Basic/StartRecordPlan").toBool();
        c.RecoverPreview = op.value("Basic/RecoverPreview").toBool();
        c.Sound = op.value("Alarm/Sound").toBool();
        c.SoundFile = op.value("Alarm/SoundFile").toString();
        c.PopDialog = op.value("Alarm/PopDialog").toBool();
        c.PopEmap = op.value("Alarm/PopEmap").toBool();
        c.WindowsCount = op.value("Alarm/WindowsCount").toInt();
        c.AcceptAll = op.value("Alarm/AcceptAll").toBool();
        // Stored unsigned by WriteConfig: -1 is written as 4294967295, which toInt() would reject
        // as too large; toUInt() and the cast bring back -1.
        c.isCheck = static_cast<int>(op.value("Time/isCheck").toUInt());
        c.CheckTime = ReadTime(op, "Time/CheckTime");
        STORAGE_CONFIG& s = c.Storage;
        s.PicturePath = op.value("Storage/PicturePath").toString();
        s.HandleRecordPath = op.value("Storage/HandleRecordPath").toString();
        s.RemoteRecordPath = op.value("Storage/RemoteRecordPath").toString();
        s.BackupRecordPath = op.value("Storage/BackupRecordPath").toString();
        s.MiniLimitSpace = op.value("Storage/MiniLimitSpace").toInt();
        s.HandlePackInterval = op.value("Storage/HandlePackInterval").toInt();
        s.isCover = op.value("Storage/isCover").toBool();
        s.TimePackInterval = op.value("Storage/TimePackInterval").toInt();
        s.isTimeCover = op.value("Storage/isTimeCover").toBool();
        c.AlarmLogSaveTime = op.value("Others/AlarmLogSaveTime").toInt();
        c.SystemLogSaveTime = op.value("Others/SystemLogSaveTime").toInt();
    }

    // Empty text and 0 are what QSettings yields for a missing key, so both count as not set.
    // Three of the paths default to the operator's folder, the backup path to the installation:
    // with the program in /opt/app/bin it becomes /opt/app/BackRecord.
    STORAGE_CONFIG& s = c.Storage;
    if (s.PicturePath.isEmpty())
        s.PicturePath = m_configDir + QStringLiteral("/Picture");
    if (s.HandleRecordPath.isEmpty())
        s.HandleRecordPath = m_configDir + QStringLiteral("/ManuRecord");
    if (s.RemoteRecordPath.isEmpty())
        s.RemoteRecordPath = m_configDir + QStringLiteral("/RemoteRecord");
    if (s.BackupRecordPath.isEmpty())
        s.BackupRecordPath = base + QStringLiteral("/BackRecord");
    if (s.MiniLimitSpace == 0)
        s.MiniLimitSpace = 1;
    // A missing interval arrives as 0 and is moved to the nearest limit, as is any stored number
    // outside the range.
    s.HandlePackInterval = std::clamp(s.HandlePackInterval, kHandlePackMin, kHandlePackMax);
    s.TimePackInterval = std::clamp(s.TimePackInterval, kTimePackMin, kTimePackMax);
    // A stored 0 cannot be told from a missing key, so it becomes 10 as well.
    if (c.AlarmLogSaveTime == 0)
        c.AlarmLogSaveTime = 10;
    if (c.SystemLogSaveTime == 0)
        c.SystemLogSaveTime = 10;
    // Handed over in one step at the end: other threads get the old settings or the new ones, not
    // a mixture.
    SetSysConfig(c);
    return true;
}

bool CDataManager::WriteConfig()
{
    return WriteConfig(GetSysConfig());
}

// The two files are written independently, so a refusal by the first does not keep the second from
// being tried. Values go out as given; the defaults and limits of ReadConfig are applied only when
// the files are next read.
bool CDataManager::WriteConfig(const SYSTEM_CONFIG& c)
{
    // Starts true: without a User folder no program file can refuse, and the three program
    // settings are still taken into memory.
    bool programWritten = true;
    const QString programIni = ProgramConfigPath();
    if (!programIni.isEmpty()) {
        programWritten = WriteIni(programIni, {
            {QStringLiteral("Basic/Language"), c.Language},
            {QStringLiteral("Login/AutoStart"), c.AutoStart},
            {QStringLiteral("Login/AutoLogin"), c.AutoLogin},
        });
    }

    // Starts false: without an operator folder nothing is stored for the operator, so those
    // settings stay as they were and the method returns false.
    bool operatorWritten = false;
    if (!m_configDir.isEmpty()) {
        QDir().mkpath(m_configDir);
        const STORAGE_CONFIG& s = c.Storage;
        operatorWritten = WriteIni(OperatorFile(kConfigFile), {
            {QStringLiteral("Basic/StartRecordPlan"), c.StartRecordPlan},
            {QStringLiteral("Basic/RecoverPreview"), c.RecoverPreview},
            {QStringLiteral("Alarm/Sound"), c.Sound},
            {QStringLiteral("Alarm/SoundFile"), c.SoundFile},
            {QStringLiteral("Alarm/PopDialog"), c.PopDialog},
            {QStringLiteral("Alarm/PopEmap"), c.PopEmap},
            {QStringLiteral("Alarm/WindowsCount"), c.WindowsCount},
            {QStringLiteral("Alarm/AcceptAll"), c.AcceptAll},
            {QStringLiteral("Time/isCheck"), static_cast<uint>(c.isCheck)},
            // Text, not a QVariant blob, so the file stays readable and editable.
            {QStringLiteral("Time/CheckTime"), c.CheckTime.toString(QStringLiteral("hh:mm:ss"))},
            {QStringLiteral("Storage/PicturePath"), s.PicturePath},
            {QStringLiteral("Storage/HandleRecordPath"), s.HandleRecordPath},
            {QStringLiteral("Storage/RemoteRecordPath"), s.RemoteRecordPath},
            {QStringLiteral("Storage/BackupRecordPath"), s.BackupRecordPath},
            {QStringLiteral("Storage/MiniLimitSpace"), s.MiniLimitSpace},
            {QStringLiteral("Storage/HandlePackInterval"), s.HandlePackInterval},
            {QStringLiteral("Storage/isCover"), s.isCover},
            {QStringLiteral("Storage/TimePackInterval"), s.TimePackInterval},
            {QStringLiteral("Storage/isTimeCover"), s.isTimeCover},
            {QStringLiteral("Others/AlarmLogSaveTime"), c.AlarmLogSaveTime},
            {QStringLiteral("Others/SystemLogSaveTime"), c.SystemLogSaveTime},
        });
    }

    // The program acts on what the files hold: a part whose file refused it keeps its values.
    const SYSTEM_CONFIG held = GetSysConfig();
    // If only the program's file refuses, next is c with Language, AutoStart and AutoLogin put
    // back from held. If only the operator's file refuses, next is held with those three taken
    // from c.
    SYSTEM_CONFIG next = operatorWritten ? c : held;
    const SYSTEM_CONFIG& program = programWritten ? c : held;
    next.Language = program.Language;
    next.AutoStart = program.AutoStart;
    next.AutoLogin = program.AutoLogin;
    SetSysConfig(next);
    return programWritten && operatorWritten;
}

int CDataManager::GetStorageConfig(STORAGE_CONFIG* out) const
{
    if (out == nullptr)
        return -1;
    // Saved first because the assignment below overwrites the whole struct. The caller gets its
    // own value back, so it has to set CaptureFormat before the call.
    const int captureFormat = out->CaptureFormat;
    std::lock_guard lock(m_configMutex);
    *out = m_sysConfig.Storage;
    out->CaptureFormat = captureFormat; // the one field not handed out
    return 0;
}

// Returns a copy, so the caller can go on using it without the mutex while another thread stores
// new settings.
SYSTEM_CONFIG CDataManager::GetSysConfig() const
{
    std::lock_guard lock(m_configMutex);
    return m_sysConfig;
}

// Replaces the whole block in memory, so a caller that changes one field starts from GetSysConfig.
// Nothing reaches the files until WriteConfig.
void CDataManager::SetSysConfig(const SYSTEM_CONFIG& config)
{
    std::lock_guard lock(m_configMutex);
    m_sysConfig = config;
}
