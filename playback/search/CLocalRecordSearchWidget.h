#pragma once

#include "adapters/contract/QarnRecords.h"

#include <QDateTime>
#include <QPointer>
#include <QTableWidget>
#include <QWidget>

class CPlayBackDlg;
class QButtonGroup;
class QDateEdit;
class QGroupBox;
class QLabel;
class QRadioButton;
class QTableWidget;
class QTimeEdit;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

// The "Local record" page of the playback window: searches the local recording index (manual
// recordings, snapshots and time records made by this client) for one channel on one day and
// lists the hits in its own result table; a recording plays in the active playback window
// through its decode channel, a picture opens in the program's picture view. While a local file
// plays in the active window its position is reported once a second.
//
// Only files that exist and lie inside the configured storage folders are opened: the index is
// a database anybody with the disk could have written.
//
// Threads: the GUI thread only.
class CLocalRecordSearchWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLimit = 100;
    static constexpr int kPositionMs = 1000;

    explicit CLocalRecordSearchWidget(QWidget* parent = nullptr);
    ~CLocalRecordSearchWidget() override;

    void SetPlaybackDlg(CPlayBackDlg* dlg);
    void SetResultTable(QTableWidget* table) { m_resultTable = table; }
    void SetActiveWindow(int window) { m_activeWnd = window; }
    void AddDevice(long deviceId);
    void RemoveDevice(long deviceId);
    void UpdateDevice(long deviceId);

    // One step of the position timer (tests call it directly).
    void ReportPosition();
    // Whether the program may open this file: it exists and lies inside a storage folder.
    static bool IsOpenable(const QString& path);

    QTreeWidget* DeviceTree() const { return m_deviceTree; }
    QToolButton* SearchButton() const { return m_btnSearch; }
    QDateEdit* DateEdit() const { return m_date; }
    QTimeEdit* TimeBegin() const { return m_timeBeg; }
    QTimeEdit* TimeEnd() const { return m_timeEnd; }
    QRadioButton* RecordButton() const { return m_radioRecord; }
    QRadioButton* PictureButton() const { return m_radioPicture; }
    QRadioButton* NormalButton() const { return m_rbRecord; }
    QRadioButton* AlarmButton() const { return m_rbAlarm; }
    QRadioButton* MotionButton() const { return m_rbMotion; }
    QRadioButton* ManualButton() const { return m_rbHandRecord; }
    int RecordType() const { return m_recordType; }
    int PictureMode() const { return m_pictureMode; }
    QTreeWidgetItem* SelectedChannel() const { return m_selected; }

signals:
    void sig_setWndPose(int window, int pose);
    void sig_PlayeMode(int index = 0);
    void sig_Searched(long lID, int nChannel, QString text);

public slots:
    void slot_toggledTime(bool checked);
    void slot_toggledAlarm(bool checked);
    void slot_toggledMotion(bool checked);
    void slot_toggledHandle(bool checked);
    void slot_btnRecordOrPic(int nType);
    void slot_btnSearch();
    void slot_OnClickTree(QTreeWidgetItem* item, int column);
    void slot_refreshChannel(QTreeWidgetItem* item);
    void slot_btnPlay(int row = -1);

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    void BuildForm();
    void FillTree();
    bool BuildCondition(RECORD_QUERY_PARAM* condition);
    void OpenPictures(int row);
    // True when a file went to the window (the handle says so itself when it cannot open it).
    bool PlayRecordings(int row);
    void ForgetIfSelected(QTreeWidgetItem* item);

    QPointer<QTableWidget> m_resultTable;
    CPlayBackDlg* m_playbackDlg = nullptr;
    QTreeWidgetItem* m_selected = nullptr;
    QDateTime m_begin;
    QDateTime m_end;
    int m_recordType = 3;
    int m_pictureMode = 0;
    int m_activeWnd = 0;
    int m_timerId = 0;
    QButtonGroup* m_modeGroup = nullptr;

    QGroupBox* m_gbDevice = nullptr;
    QTreeWidget* m_deviceTree = nullptr;
    QGroupBox* m_gbParam = nullptr;
    QLabel* m_lbDate = nullptr;
    QLabel* m_lbStartTime = nullptr;
    QLabel* m_lbEndTime = nullptr;
    QDateEdit* m_date = nullptr;
    QTimeEdit* m_timeBeg = nullptr;
    QTimeEdit* m_timeEnd = nullptr;
    QGroupBox* m_groupType = nullptr;
    QRadioButton* m_radioRecord = nullptr;
    QRadioButton* m_radioPicture = nullptr;
    QRadioButton* m_rbRecord = nullptr;
    QRadioButton* m_rbAlarm = nullptr;
    QRadioButton* m_rbMotion = nullptr;
    QRadioButton* m_rbHandRecord = nullptr;
    QToolButton* m_btnSearch = nullptr;
};
