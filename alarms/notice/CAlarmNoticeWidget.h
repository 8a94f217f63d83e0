#pragma once

#include "alarms/notice/CAlarmLogWriter.h"
#include "core/db/LogRecords.h"
#include "core/thread/CMyThread.h"
#include "shell/widgets/CTitleDialog.h"

#include <QMutex>
#include <QString>

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

class QButtonGroup;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QRadioButton;
class QTableWidget;
class QToolButton;
class QWidget;

// ALARM_NOTICE_PAGE: the pages of the notice dialog, the ids of its page buttons.
enum ALARM_NOTICE_PAGE {
    NOTICE_PAGE_DYNAMIC_DETECT = 0,
    NOTICE_PAGE_OUT_ALARM = 1,
    NOTICE_PAGE_VIDEO_LOSE = 2,
    NOTICE_PAGE_OTHER_ALARM = 3,
    NOTICE_PAGE_SYS_INFO = 4,
    NOTICE_PAGE_INFO_SEARCH = 5,
};

// The operator's alarm and system-information notice dialog. Every alarm record and system line
// the main window announces is written to the log database, kept in one of two bounded lists
// and shown on its page, newest on top.
//
// Wiring (main window): create once with the main window as parent and hide it; connect
//   sig_InsertAlarmInfo(long)          -> slot_InsertOneAlarmToTalbe(long)
//   sig_InsertOperateInfo(long,QString) -> slot_InsertOneSysInfo(long,QString)
// before the ticker's connections (queued: the signals come from the reply pump); show it from
// the ticker's sig_mousePress. Needs no main window of its own.
//
// Records: each list entry is this dialog's claim on a record of the hub's alarm-info pool; only
// the trim thread gives records back. Table rows carry the record id (role 33), never a pointer,
// and the pool never hands an id out twice, so a click on an old row cannot touch a newer alarm.
//
// The search page searches the operator's alarm log (by kind, device, channel and time) or
// operation log (by time), at most kSearchLimit rows. Only the operator "admin" may pick another
// operator's logs; everyone else always searches their own. Result rows carry no pool id (role 33
// is 0, which the pool never hands out), so a click on one marks nothing. Deleting a device
// keeps its alarm history in the log. Connect the main window's sig_AddDevice, sig_DelDevice and
// sig_UpdateDevice to slot_addDevice, slot_delDevice and slot_UpDateDevice.
//
// Threads: slots and the page rebuild on the GUI thread; the trim pass on its own thread; each
// list under its own mutex, never both at once.
class CAlarmNoticeWidget : public CTitleDialog {
    Q_OBJECT
public:
    // A list reaching this size starts a trim pass that gives back kTrimCount records.
    static constexpr int kTrimAt = 500;
    static constexpr int kTrimCount = 250;
    // The live table keeps at most this many rows; the oldest row goes first.
    static constexpr int kMaxTableRows = 500;
    static constexpr int kIdRole = Qt::UserRole + 1;

    explicit CAlarmNoticeWidget(QWidget* parent = nullptr);
    ~CAlarmNoticeWidget() override;

    QTableWidget* Table() const { return m_tableAlarm; }
    QToolButton* PageButton(int page) const;
    QWidget* SearchPanel() const { return m_searchPanel; }
    int CurrentPage() const { return m_nCurPage; }
    // Ids in the two lists, oldest first (for checks).
    std::vector<uint32_t> AlarmListIds();
    std::vector<uint32_t> SysInfoListIds();
    // The stored text of a system line (empty when not listed).
    QString StoredSysInfoText(uint32_t id);
    // Waits for a running trim pass to end.
    void WaitForTrim();
    // Waits until every line handed to the log so far is written.
    void FlushLog();
    // Writes what is queued and writes later lines at once (shutdown: before the store goes).
    void StopLogging();

    static constexpr int kSearchLimit = 200;
    // The search panel's controls (for checks and for driving it).
    QRadioButton* AlarmRadio() const { return m_radioAlarm; }
    QRadioButton* OperateRadio() const { return m_radioOperate; }
    QToolButton* SearchButton() const { return m_btSearch; }
    QComboBox* UserCombo() const { return m_cmbUser; }
    QComboBox* KindCombo() const { return m_cmbAlarmType; }
    QComboBox* DeviceCombo() const { return m_cmbDevice; }
    QComboBox* ChannelCombo() const { return m_cmbChannel; }
    QDateTimeEdit* BeginEdit() const { return m_timeBeg; }
    QDateTimeEdit* EndEdit() const { return m_timeEnd; }
    QWidget* AlarmStrip() const { return m_strip; }
    int SearchType() const { return m_nSearchType; }

public slots:
    void slot_InsertOneAlarmToTalbe(long lInfoID);
    void slot_CellClicked(int nRow, int nColu);
    void slot_ChangeBtnSelect(int index);
    void slot_InsertOneSysInfo(long lInfoID, QString strInfo);
    void slot_btnSearchClicked();
    void slot_btnSearchInfo(int ntype);
    void slot_addDevice(long lDevID);
    void slot_delDevice(long lDevID, int nType);
    void slot_UpDateDevice(long lDevID);
    void slot_cmbDevChange(int index);
    void slot_cmgTypeChange(int index);

protected:
    void showEvent(QShowEvent* event) override;

private:
    static bool PageShowsKind(int page, int kind);
    // The search panel (CAlarmNoticeSearch.cpp).
    void BuildSearchPanel();
    void FillUserList();
    int FindDeviceIndex(long deviceId) const;
    void FillChannels(long deviceId, int kind);
    bool SearchTimes(int64_t* begin, int64_t* end) const;
    QString SearchUser() const;
    void Warn(const char* key);
    int SearchAlarmLog();
    int SearchOperationLog();
    void BuildAlarmRow(const ALARM_INFO& info);
    void InsertRow(uint32_t id, int64_t time, const QString& text, bool handled);
    void RefreshPage(int page);
    void StartTrimIfNeeded(size_t listSize);
    static int TrimLists(void* self);
    template <class List, class IdOf>
    static void TrimReleased(QMutex& mutex, List& list, IdOf idOf);

    QTableWidget* m_tableAlarm = nullptr;
    QWidget* m_searchPanel = nullptr;
    QButtonGroup* m_pageGroup = nullptr;
    CMyThread m_trimThread;
    // The log is written off the GUI thread, so an alarm storm never waits for the disk here.
    std::unique_ptr<CAlarmLogWriter> m_logWriter;
    QMutex m_alarmListMutex;
    std::list<ALARM_INFO*> m_alarmList;          // guarded by m_alarmListMutex
    QMutex m_sysInfoListMutex;
    std::list<OPERATE_LOG_INFO> m_sysInfoList;   // guarded by m_sysInfoListMutex
    int m_nCurPage = NOTICE_PAGE_DYNAMIC_DETECT;

    // Search panel.
    QRadioButton* m_radioAlarm = nullptr;
    QRadioButton* m_radioOperate = nullptr;
    QButtonGroup* m_searchGroup = nullptr;
    QToolButton* m_btSearch = nullptr;
    QLabel* m_lbUser = nullptr;
    QComboBox* m_cmbUser = nullptr;
    QComboBox* m_cmbAlarmType = nullptr;
    QComboBox* m_cmbDevice = nullptr;
    QComboBox* m_cmbChannel = nullptr;
    QDateTimeEdit* m_timeBeg = nullptr;
    QDateTimeEdit* m_timeEnd = nullptr;
    QWidget* m_strip = nullptr;
    bool m_isAdmin = false;
    int m_nSearchType = 0;
    int m_nChannelListType = 0;
};
