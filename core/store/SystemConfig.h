#pragma once

#include <QString>
#include <QTime>

// The recording file lengths (minutes) the settings page offers: timed recordings, and local
// recordings made by hand. The store reads a stored length into its range (a missing or 0 length
// is the least), so the page, the file after its OK and the recorder all have one length.
constexpr int kTimePackMin = 5;
constexpr int kTimePackMax = 60;
constexpr int kHandlePackMin = 5;
constexpr int kHandlePackMax = 99;

// The storage part of the settings (operator's Config.ini, section Storage). Copied out
// whole by CDataManager::GetStorageConfig for callers that keep it.
struct STORAGE_CONFIG {
    QString PicturePath;        // snapshots
    QString HandleRecordPath;   // local recordings made by hand
    QString RemoteRecordPath;   // downloaded recordings
    QString BackupRecordPath;   // the backup program's recordings
    int MiniLimitSpace = 1;     // MB of free space below which a disk counts as full
    int HandlePackInterval = 0; // minutes per local recording file (kHandlePackMin to kHandlePackMax)
    int CaptureFormat = 0;      // 0 JPEG, 1 BMP; for the running program only, never stored
    bool isCover = false;       // local recording overwrites the oldest files
    int TimePackInterval = 15;  // minutes per timed recording file (kTimePackMin to kTimePackMax)
    bool isTimeCover = false;   // timed recording overwrites the oldest files
};

// The settings record of the data store (CDataManager::m_sysConfig). Language, AutoStart and
// AutoLogin live in the program's ../User/Config.ini, everything else in the operator's
// Config.ini. Written only by the GUI thread (login, settings page) under the store's settings
// lock; other threads read a copy (CDataManager::GetSysConfig, GetStorageConfig).
struct SYSTEM_CONFIG {
    QString Language = QStringLiteral("English");
    bool AutoStart = false;
    bool AutoLogin = false;
    bool StartRecordPlan = false; // start the backup program with timed recording
    bool RecoverPreview = false;  // save and restore the window layout
    bool Sound = false;           // alarm sound
    QString SoundFile;
    bool PopDialog = false;       // an alarm pops up the alarm video window
    bool PopEmap = false;         // an alarm pops up the electronic map
    int WindowsCount = 0;
    bool AcceptAll = false;       // every starting alarm is recorded, linkage or not
    int isCheck = 0;              // bit 0 daily time sync on; bit n (1-7) on weekday n (1 Monday)
    QTime CheckTime = QTime(0, 0, 0, 0);
    STORAGE_CONFIG Storage;
    int AlarmLogSaveTime = 0;     // days that alarm log rows are kept
    int SystemLogSaveTime = 0;    // days that operation log rows are kept
};

// Bit numbers of an operator's rights word (UserPower).
enum USER_RIGHT : int {
    RIGHT_REAL_MONITOR = 0,
    RIGHT_PLAYBACK = 1,
    RIGHT_PTZ = 2,
    RIGHT_BACKUP = 3,
    RIGHT_DEVICE_MANAGE = 4,
    RIGHT_DECODE_MANAGE = 5,
    RIGHT_ALARM_LINK = 6,
    RIGHT_EMAP = 7,
};
