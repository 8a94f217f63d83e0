#pragma once

#include "adapters/contract/QarnRecords.h"
#include "core/db/CLogDatabase.h"
#include "core/formats/alarmlink/CAlarmLinkConfig.h"
#include "core/formats/backup/CXmlBackUpManager.h"
#include "core/formats/backup/CXmlBackupPeriodTimeManager.h"
#include "core/formats/monitorscheme/XMLMonitorScheme.h"
#include "core/formats/users/CUserInfoXml.h"
#include "core/formats/users/CUserListXml.h"
#include "core/store/DeviceChange.h"
#include "core/store/DeviceInfo.h"
#include "core/store/DeviceSideRecords.h"
#include "core/store/PtzRecords.h"
#include "core/store/SystemConfig.h"
#include "core/store/XMLDeviceInfo.h"
#include "core/util/CFileProblems.h"

#include <QByteArray>
#include <QString>

#include <atomic>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class CGridPanelItem;

// The one process-wide data store: the operator's devices (backed by data.xml), their login
// states and channel statuses, what the engine learns from devices (talk formats, channel
// names, PTZ presets and cruises, searched devices, SVAC and factory records), the operator,
// the rights test, the settings and the models of the operator's other files.
//
// Threads: the GUI thread, the reply pump, the engine's module threads and adapter callback
// threads all use the store. Each container has a mutex of its own and no operation holds two
// of them, so there is no lock order. Nothing hands out a pointer into a container: devices
// come as shared immutable snapshots (change one with ModifyDevice), everything else is
// copied out. The public members (operator, settings, decoder tables) are written only by
// the GUI thread and read in place.
//
// Channel keys are "<device id>:<channel>" (MakeChannelKey).
class CDataManager
{
public:
    using DevicePtr = std::shared_ptr<const DEVICE_INFO>;

    // Created on the first call (the login, on the GUI thread); safe from any thread.
    static CDataManager* Instance();
    // Stops the device file's save thread (which writes a pending change), then frees the
    // store. Called once at shutdown, after every thread that uses the store has stopped.
    static void Release();

    CDataManager(const CDataManager&) = delete;
    CDataManager& operator=(const CDataManager&) = delete;

    // ---- Devices (device lock) -------------------------------------------------------------
    // The stored device, or null. The snapshot stays valid however long it is kept, even
    // when the device is deleted meanwhile; it never changes.
    DevicePtr GetDevice(int id) const;
    // The first device in ascending id order whose DevName / Adress (exact bytes) or
    // LoginHandle equals the argument; null when none.
    DevicePtr GetDeviceByName(const char* name) const;
    DevicePtr GetDeviceByAddress(const char* address) const;
    DevicePtr GetDeviceByLoginHandle(int loginHandle) const;
    // Every device in ascending id order.
    std::vector<DevicePtr> GetDevices() const;
    // One shared walk in ascending id order; a device deleted during the walk is skipped.
    DevicePtr FirstDevice();
    DevicePtr NextDevice();
    // Changes the stored record under the device lock (the login writes its results this
    // way); the file is not touched (SaveDevice does that). False when the id is not stored.
    bool ModifyDevice(int id, const std::function<void(DEVICE_INFO&)>& edit);

    // Device changes are written into the device file before they are made in the store, so a
    // list never shows a change the file does not hold: a change that cannot be written is not
    // made at all, and *outcome (when given) says why.
    //
    // Adds a device unless the device file already has its name, its address or (login type
    // 2) its serial: the new id (also written into the record), or 0 when refused.
    int AddDevice(DEVICE_INFO* device, DeviceChange* outcome = nullptr);
    // -1 when refused (another device has the record's name, the device is not stored, or the
    // file cannot hold the change); else the stored record and its element in the device file
    // are rewritten from it: 0.
    int UpdateDevice(int id, const DEVICE_INFO* device, DeviceChange* outcome = nullptr);
    // Writes the stored record into the device file model (saved with the next save).
    void SaveDevice(int id);
    // Removes the device with its login state, talk formats, channel names and channel
    // statuses. Presets, cruises, run states, record flags and SVAC settings stay. Done, or why
    // the device is still there (NotWritten), or NotStored when there was no such device.
    DeviceChange DeleteDevice(int id);
    // The first step of DeleteDevice alone: the record and its element in the device file.
    DeviceChange RemoveDeviceRecord(int id);
    // Writes the device file now; its result.
    int SaveDeviceFile();
    // Reads data.xml of the configuration folder into the store.
    void LoadDevices();
    XMLDeviceInfo& DeviceFile() { return m_deviceFile; }

    // ---- Login states (state lock) ---------------------------------------------------------
    int GetDeviceState(int id) const; // DEVICE_LOGIN_STATE, 0 without a state
    void SetDeviceState(int id, int state);
    void RemoveDeviceState(int id);

    // ---- Channel statuses (status lock) ----------------------------------------------------
    bool GetChannelStatus(const QByteArray& key, CHANNEL_STATUS* out) const;
    void SetChannelStatus(const QByteArray& key, CHANNEL_STATUS status);
    // Overwrites the statuses the device's channels have; creates none.
    void SetDeviceChannelsStatus(int id, CHANNEL_STATUS status);

    // ---- Talk formats and channel names ----------------------------------------------------
    // A count beyond the array (68) is stored as 68, below 0 as 0.
    int SetTalkFormats(int id, const TALK_FORMAT_LIST* list);
    int GetTalkFormats(int id, TALK_FORMAT_LIST* out) const;
    int GetFirstTalkFormat(int id, TALK_FORMAT_INFO* out) const;
    int SetChannelNames(int id, const CHANNEL_NAME_LIST* list);
    int GetChannelNames(int id, CHANNEL_NAME_LIST* out) const;

    // ---- Manual-record flags (record-flag lock) --------------------------------------------
    uint8_t GetManualRecordFlag(const QByteArray& key) const;
    int SetManualRecordFlag(const QByteArray& key, uint8_t flag);
    // Walk in key order: 0 and a copy; -1 when empty or at the end.
    int FirstManualRecord(uint8_t* flag, QByteArray* key);
    int NextManualRecord(uint8_t* flag, QByteArray* key);

    // ---- PTZ presets (preset lock) ---------------------------------------------------------
    // A copy of the channel's first preset with that number: true; false when none.
    bool GetPreset(const QByteArray& key, int number, PTZ_PRESET* out) const;
    bool GetPresetList(const QByteArray& key, PTZ_PRESET_LIST* out) const;
    // SetPreset for each of the first count presets (count clamped to 0..256); count 0
    // leaves the channel with an empty list.
    void SetPresetList(const QByteArray& key, const PTZ_PRESET_LIST& list);
    void SetPreset(const QByteArray& key, const PTZ_PRESET* preset);
    void DelPreset(const QByteArray& key, const PTZ_PRESET* preset);
    void UpdatePreset(const QByteArray& key, const PTZ_PRESET* preset);
    bool HasPresets(const QByteArray& key) const;

    // ---- PTZ cruises (cruise lock) ---------------------------------------------------------
    void AddCruisePoint(const QByteArray& key, const CRUISE_POINT_ARG* arg);
    // position -1: the first point with the argument's preset number; else that position.
    void DelCruisePoint(const QByteArray& key, const CRUISE_POINT_ARG* arg, int position);
    void DelPresetFromCruises(const QByteArray& key, const PTZ_PRESET* preset);
    // Replaces every cruise of the channel (counts clamped to 32 cruises of 64 points).
    void SetCruiseList(const QByteArray& key, const PTZ_CRUISE_LIST* list);
    // Appends the cruise's points to out->points from the first slot on, adding 1 to
    // out->pointCount per point, never beyond the record's 64 points.
    void GetCruisePoints(const QByteArray& key, int cruise, PTZ_CRUISE* out) const;
    // Copies of the cruise's points; their number (0 when the channel or cruise is missing).
    int GetCruisePointVector(const QByteArray& key, int cruise, std::vector<PTZ_PRESET>* out) const;
    void DelCruise(const QByteArray& key, int cruise);
    void ClearCruises(const QByteArray& key);
    bool HasCruises(const QByteArray& key) const;

    // ---- PTZ run states (run-state lock) ---------------------------------------------------
    int GetPtzRunState(const QByteArray& key, PTZ_RUN_STATE* out) const;
    int SetPtzRunState(const QByteArray& key, PTZ_RUN_STATE state);

    // ---- Searched devices (search lock) ----------------------------------------------------
    void ClearSearchedDevices();
    void AddSearchedDevice(const DEVICE_INFO& device);
    int FirstSearchedDevice(DEVICE_INFO* out, int factory);
    int NextSearchedDevice(DEVICE_INFO* out, int factory);
    // The first device, in ascending factory order, whose Adress equals the argument's;
    // copied over the argument: 0; -1 when none.
    int FindSearchedDevice(DEVICE_INFO* inOut) const;

    // ---- SVAC settings, factory descriptions, decoders -------------------------------------
    void SetSvacInfo(int id, int channel, const SVAC_INFO& info);
    int GetSvacInfo(int id, int channel, SVAC_INFO* out) const;
    void SetDevFacInfo(int factory, const DEVFAC_INFO& info);
    int GetDevFacInfo(int factory, DEVFAC_INFO* out) const;
    int FirstDevFacInfo(DEVFAC_INFO* out);
    int NextDevFacInfo(DEVFAC_INFO* out);
    // The decoder's screen count (1 or 4) while it is logged in; 0 otherwise.
    int GetDecoderScreenNum(int id) const;
    // True when a screen count is recorded for the decoder, logged in or not.
    bool HasDecoderScreenNum(int id) const;
    // Records a decoder's screen count (the configuration handle, on the reply pump).
    void SetDecoderScreenNum(int id, int screens);

    // ---- Operator, rights, settings --------------------------------------------------------
    // Sets m_userName to the typed name in lower case and m_configDir to userRoot/<name>.
    // False, nothing changed, for a name that could leave userRoot (empty, "." or "..",
    // path separators, control characters).
    bool SetOperator(const QString& typedName, const QString& userRoot);
    static bool IsValidOperatorName(const QString& name);

    // The program's folder (../User is taken from it). Defaults to the application's folder.
    void SetProgramDir(const QString& dir);
    QString ProgramDir() const;
    // ../User/Config.ini of the program, or empty when ../User does not exist.
    QString ProgramConfigPath() const;

    // Fills the store after login (m_userName and m_configDir are set): devices, alarm
    // linkage, the save thread, operator accounts and settings.
    void LoadAll();
    bool ReadConfig();
    // Writes m_sysConfig into both files; false when a file could not be written.
    bool WriteConfig();
    // Writes `config` into both files and makes it the settings, each file's part only when that
    // file took it (a part it refused keeps the values before); false when a file refused.
    bool WriteConfig(const SYSTEM_CONFIG& config);
    int GetStorageConfig(STORAGE_CONFIG* out) const;
    // The settings as one consistent copy, and their replacement as a whole, under the settings
    // lock: threads other than the GUI thread read the settings through these (or through
    // GetStorageConfig), never through m_sysConfig.
    SYSTEM_CONFIG GetSysConfig() const;
    void SetSysConfig(const SYSTEM_CONFIG& config);
    // The snapshot file type of the running program (0 JPEG, nonzero BMP); never stored.
    int GetCaptureFormat() const { return m_captureFormat.load(); }
    void SetCaptureFormat(int format) { m_captureFormat.store(format); }

    bool IsAdmin() const;
    bool HasRight(int bit) const;
    // The rights table: the administrator holds every right but decoder management, which
    // follows the rights word like any operator's.
    static bool HasRightFor(bool admin, int userPower, int bit);

    // Administrator only (-1 otherwise): drops the operator's log tables and removes the list
    // entry; 0, or -1 when the list does not hold the id. The list file is not written.
    int DeleteUser(int userId);
    int LoadUserList();
    // Administrator only (-1 otherwise). The list model's result: 0, or -102 when not written.
    int SaveUserList();
    int LoadUserInfo();
    CUserListXml* GetUserList() { return &m_userList; }
    CUserInfoXml* GetUserInfo() { return &m_userInfo; }
    QString GetCurrentUserName() const { return m_userName; }

    // ---- Alarm linkage (alarm-link lock) ---------------------------------------------------
    // The lock is recursive: the editor saves (SaveAlarmLinks) and the alarm path asks
    // HasAlarmLink while it already holds it.
    void Lock() { m_alarmLinkMutex.lock(); }
    void Unlock() { m_alarmLinkMutex.unlock(); }
    // Use between Lock and Unlock.
    CAlarmLinkConfig* GetAlarmLinkConfig() { return &m_alarmLinks; }
    // Reads under the alarm-link lock like every other reader.
    bool HasAlarmLink(int deviceId, int channel, int channelType) const;
    int LoadAlarmLinks();
    int SaveAlarmLinks();  // writes alarmlink.xml atomically: 0, or the write's error

    // ---- Tours, backup plans, log database (CDataManagerOperatorFiles.cpp) ------------------
    // The tour editor and the scheme runner's lookups use it from the GUI thread.
    XMLMonitorScheme* GetMonitorScheme() { return &m_monitorScheme; }
    int LoadMonitorScheme();
    // Loads backup.xml and backupPeriod.xml; the storage-plan page saves them. 0.
    int LoadBackupPlans();
    CXmlBackUpManager* GetBackupManager() { return &m_backupPlan; }
    CXmlBackupPeriodTimeManager* GetBackupPeriodManager() { return &m_backupPeriods; }
    // The alarm and operation log (ProcessInfo.db in ../User). LoadAll opens it and creates the
    // operator's tables; after LoadAll, IsOpen() false means the log did not open and the
    // caller shows "System.Database Error".
    CLogDatabase* GetLogDatabase() { return &m_logDb; }
    bool OpenLogDatabase();
    // <program dir>/../User/<name>, or an empty text when ../User does not exist.
    QString UserRootFile(const char* name) const;

    // Public members read and written in place (GUI thread writes).
    QString m_userName;
    QString m_configDir;
    // Read in place on the GUI thread only; changed only through ReadConfig, WriteConfig and
    // SetSysConfig, which take the settings lock.
    SYSTEM_CONFIG m_sysConfig;
    // Set by the settings page, read by the live-video module's thread.
    std::atomic<int> m_captureFormat{0};
    std::map<int, int> m_decoderScreens; // under m_decoderMutex (Get/SetDecoderScreenNum)
    std::map<int, CGridPanelItem*> m_tvWallDecoders; // items owned by the TV-wall page

private:
    CDataManager();
    ~CDataManager();

    QString OperatorFile(const char* name) const;
    // An operator file that is there but could not be used (by the check, or by its model's
    // load result when the check found it sound) is kept aside when it can be read and reported.
    // True when it was.
    static bool ReportUnusableFile(FILE_KIND kind, const QString& path, FILE_CHECK check, int modelResult,
                                   FILE_OUTCOME outcome);
    void EnsureCipherKey();
    // Erases the element in the device file, written at once, then the record: the record, or
    // none when unknown or when the file could not be written (*outcome says which).
    DevicePtr TakeDeviceRecord(int id, DeviceChange* outcome);

    XMLDeviceInfo m_deviceFile;

    mutable std::mutex m_deviceMutex;
    std::map<int, DevicePtr> m_devices;
    int m_deviceCursor = 0; // id last handed out by the walk

    mutable std::mutex m_stateMutex;
    std::map<int, int> m_states;

    mutable std::mutex m_statusMutex;
    std::map<QByteArray, CHANNEL_STATUS> m_channelStatus;

    mutable std::mutex m_talkMutex;
    std::map<int, TALK_FORMAT_LIST> m_talkFormats;

    mutable std::mutex m_nameMutex;
    std::map<int, CHANNEL_NAME_LIST> m_channelNames;

    mutable std::mutex m_recordFlagMutex;
    std::map<QByteArray, uint8_t> m_recordFlags;
    QByteArray m_recordFlagCursor;

    mutable std::mutex m_presetMutex;
    std::map<QByteArray, std::vector<PTZ_PRESET>> m_presets;

    mutable std::mutex m_cruiseMutex;
    std::map<QByteArray, std::map<int, std::vector<PTZ_PRESET>>> m_cruises;

    mutable std::mutex m_runStateMutex;
    std::map<QByteArray, PTZ_RUN_STATE> m_runStates;

    mutable std::mutex m_searchMutex;
    std::map<int, std::vector<DEVICE_INFO>> m_searched;
    size_t m_searchCursor = 0;

    // The SVAC and factory tables are written by pages, reply handlers and the configuration
    // module; a mutex each keeps those writers apart.
    mutable std::mutex m_svacMutex;
    std::map<QByteArray, SVAC_INFO> m_svac;
    mutable std::mutex m_decoderMutex;
    mutable std::mutex m_facMutex;
    std::map<int, DEVFAC_INFO> m_factories;
    int m_facCursor = 0;
    bool m_facCursorValid = false;

    mutable std::mutex m_configMutex; // m_sysConfig against readers of other threads

    mutable std::recursive_mutex m_alarmLinkMutex;
    CAlarmLinkConfig m_alarmLinks;

    XMLMonitorScheme m_monitorScheme;
    CXmlBackUpManager m_backupPlan;
    CXmlBackupPeriodTimeManager m_backupPeriods;
    CLogDatabase m_logDb;

    CUserListXml m_userList;
    CUserInfoXml m_userInfo;

    QString m_programDir;
};
