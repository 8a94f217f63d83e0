#pragma once

#include "core/task/TaskRecords.h"

#include <QDateTime>
#include <QPointer>
#include <QTableWidget>
#include <QWidget>

#include <memory>
#include <vector>

class CPlayBackDlg;
class QButtonGroup;
class QCheckBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QRadioButton;
class QTableWidget;
class QTimeEdit;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

// One channel the operator chose in the device tree.
struct SEARCH_CHANNEL {
    int deviceId = 0;
    int channel = 0;  // 0-based
    QTreeWidgetItem* item = nullptr;  // not owned
};

// The "Device record" page of the playback window: channels of the logged-in devices, a time
// span, records or pictures and a record kind; Query sends one record query (402) per chosen
// channel, one after the other, and the answers fill its own result table. The rows are
// then played (by file in the active window, or by time on up to four channels), viewed
// (pictures) or put on the download list.
//
// Threads: the GUI thread only; the playback window hands the query replies over to it there.
class CDevRecordSearchWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLimit = 100;
    static constexpr int kMaxChannels = 4;

    explicit CDevRecordSearchWidget(QWidget* parent = nullptr);
    ~CDevRecordSearchWidget() override;

    void SetResultTable(QTableWidget* table) { m_resultTable = table; }
    void SetPlaybackDlg(CPlayBackDlg* dlg) { m_playbackDlg = dlg; }
    void SetActiveWindow(int window) { m_activeWnd = window; }
    void AddDevice(int deviceId);
    void RemoveDevice(int deviceId);
    bool HasDevice(int deviceId) const;

    // The query sequence (the reply handler of 402).
    void SearchNextChannel();
    int GetRequestId(int index, bool strict) const;
    void EnableSearch(bool enable);
    int RequestId() const { return m_requestId; }

    bool ViewPicture(int row);
    bool IsPictureRow(int row) const;

    // For the operator's view and tests.
    QTreeWidget* DeviceTree() const { return m_deviceTree; }
    QCheckBox* MultiCheck() const { return m_checkMulti; }
    QToolButton* SearchButton() const { return m_btnSearch; }
    QRadioButton* KindButton(int index) const;
    QRadioButton* RecordButton() const { return m_radioRecord; }
    QRadioButton* PictureButton() const { return m_radioPicture; }
    QDateEdit* DateBegin() const { return m_dateBeg; }
    QDateEdit* DateEnd() const { return m_dateEnd; }
    QTimeEdit* TimeBegin() const { return m_timeBeg; }
    QTimeEdit* TimeEnd() const { return m_timeEnd; }
    int RecordType() const { return m_recordType; }
    int PictureMode() const { return m_pictureMode; }
    const std::vector<RECORD_QUERY_PARAM>& Conditions() const { return m_conditions; }
    const RECORD_QUERY_PARAM& SingleCondition() const { return m_singleCondition; }
    int ChosenCount() const { return static_cast<int>(m_chosenChannels.size()); }

signals:
    void sig_EnableSearch(bool enable);
    void sig_PlayeMode(int index = 0);
    void sig_Searched(long lID, int nChannel, QString text);
    void sig_MultiChecked(bool checked);

public slots:
    void slot_btnSearch();
    void slot_refreshChannel(QTreeWidgetItem* item);
    void slot_toggled(bool checked);
    void slot_toggled1(bool checked);
    void slot_toggled2(bool checked);
    void slot_toggled3(bool checked);
    void slot_toggled4(bool checked);
    void slot_MultiChecked(bool checked);
    void slot_chanelListChange(QTreeWidgetItem* item);
    void slot_InsertRecords(VG_Record_Result_Info resultInfo);
    void slot_btnRecordOrPic(int nType);
    void slot_OnClickTree(QTreeWidgetItem* item, int column);
    void slot_btnPlay(int row = -1);
    void slot_btnDown(int row = -1);
    void slot_cellClicked(int nRow, int nCloumn);
    bool StartMultiPlay(int row = -1);
    bool StartSiglePlay(int row = -1);

private:
    void BuildForm();
    void InitTexts();
    void KindToggled(bool checked, int recordValue);
    void ClearSearch();
    bool ReadSpan();
    bool CheckSingleCondition();
    bool CheckMultiCondition();
    void FillCondition(RECORD_QUERY_PARAM& c, int deviceId, int channel, bool multi) const;
    void SearchChannel(int n);
    void PostQuery(int id);
    void FillResultTable(const VG_Record_Result_Info& result);
    QString SpanText() const;
    void DeleteChosen(std::vector<std::unique_ptr<SEARCH_CHANNEL>>::iterator it);

    QPointer<QTableWidget> m_resultTable;
    CPlayBackDlg* m_playbackDlg = nullptr;
    QDateTime m_startTime;
    QDateTime m_endTime;
    int m_activeWnd = 0;
    int m_recordType = 0;
    int m_pictureMode = 0;
    bool m_multi = false;
    int m_requestId = 0;
    RECORD_QUERY_PARAM m_singleCondition{};
    std::vector<RECORD_QUERY_PARAM> m_conditions;
    int m_curChannel = 0;
    std::vector<std::unique_ptr<SEARCH_CHANNEL>> m_chosenChannels;
    QButtonGroup* m_recordPicGroup = nullptr;

    QGroupBox* m_gpDevice = nullptr;
    QCheckBox* m_checkMulti = nullptr;
    QTreeWidget* m_deviceTree = nullptr;
    QGroupBox* m_group2 = nullptr;
    QLabel* m_lbDate = nullptr;
    QLabel* m_lbTime = nullptr;
    QDateEdit* m_dateBeg = nullptr;
    QDateEdit* m_dateEnd = nullptr;
    QTimeEdit* m_timeBeg = nullptr;
    QTimeEdit* m_timeEnd = nullptr;
    QGroupBox* m_groupType = nullptr;
    QRadioButton* m_radioRecord = nullptr;
    QRadioButton* m_radioPicture = nullptr;
    QRadioButton* m_radioBtn = nullptr;
    QRadioButton* m_radioBtn1 = nullptr;
    QRadioButton* m_radioBtn2 = nullptr;
    QRadioButton* m_radioBtn3 = nullptr;
    QRadioButton* m_radioBtn4 = nullptr;
    QToolButton* m_btnSearch = nullptr;
};
