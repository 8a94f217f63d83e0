#pragma once

#include "core/formats/alarmlink/AlarmLinkTarget.h"

#include <QPersistentModelIndex>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

class CAlarmLinkPolicy;
class CAlarmLinkSource;
class CAlarmSourceList;
class CMyListItem;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTreeView;
class QWidget;

// The editor of one alarm source's linkage: per alarm kind the linked cameras (window, stay
// time, preset, TV-wall decoder output) and the record, snapshot, sound and map flags. It edits
// a private copy of the source the list shows; Save hands the copy back to the list, which
// publishes it (and writes alarmlink.xml) before the backup program is asked to restart.
//
// The page keeps the shown source's key, never a pointer into the list's working copy (a
// refresh replaces it): Save finds the source again by its key. Rows carry the target's
// device and channel; every edit reads the target by that pair, and the decoder values come
// from item data, never from shown text. Stay times are 10 to 43200 s, on edit as on add; a
// refused window or decoder change puts the combo back.
//
// Wiring (business page): ConnectAlarmLinkPages(list, page) makes every connection of the pair;
// connect the TV wall's updateDecorderSetting to slot_updateDecoder and sig_sendBackProgressInfo
// to the main window's slot_SendBackUpProgress. GUI thread only.
class CAlarmLinkagePage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinStay = 10;
    static constexpr int kMaxStay = 43200;
    static constexpr int kMaxTargets = 9;
    // Role of the device id (column 0) and channel (column 1) cells.
    static constexpr int kTargetRole = Qt::WhatsThisRole;

    explicit CAlarmLinkagePage(QWidget* parent = nullptr);
    ~CAlarmLinkagePage() override;

    void SetSourceList(CAlarmSourceList* list);
    // The copy being edited and the policy of the shown kind (null when none).
    CAlarmLinkSource* WorkingCopy() const { return m_working.get(); }
    CAlarmLinkPolicy* CurrentPolicy() const { return m_policy; }
    int CurrentRow() const { return m_currentRow; }

    QComboBox* m_cmbAlarmType = nullptr;
    QTableWidget* m_tableAlarm = nullptr;
    QComboBox* m_cmbWndNo = nullptr;
    QLineEdit* m_editStayTime = nullptr;
    QComboBox* m_spPreset = nullptr;
    QComboBox* m_cmbDecoder = nullptr;
    QComboBox* m_cmbDecoderChannel = nullptr;
    QCheckBox* m_ckLinkSave = nullptr;
    QComboBox* m_cmbTimeBefore = nullptr;
    QComboBox* m_cmbTimeAfter = nullptr;
    QPushButton* m_btnEmap = nullptr;
    QPushButton* m_btnAlarmCap = nullptr;
    QPushButton* m_btnSound = nullptr;
    QWidget* m_widgetLinkSave = nullptr;
    QTreeView* m_treeDevice = nullptr;
    QPushButton* m_btnSave = nullptr;
    QPushButton* m_btnCancel = nullptr;

signals:
    void sig_saveAlarmSource();
    void sig_sendBackProgressInfo(int type);

public slots:
    void slot_ShowCurrentAlarmLinkInfo(int nOperate, CMyListItem* pList);
    void slot_ShowAlarmPage(bool bshow);
    void slot_updateDecoder();
    void slot_AlarmTypeChanged(int nIndex);
    void slot_selectAlarmTypeChanged(int nIndex);
    void slot_CellClicked(int nRow, int nColumn);
    void slot_ClickDeviceTree(const QModelIndex& index);
    void slot_DbClickDeviceTree(const QModelIndex& index);
    void slot_btnAdd();
    void slot_wndnoChanged(int nIndex);
    void slot_stayTimeChanged(const QString& text);
    void slot_presetChanged(int nIndex);
    void slot_decoderChanged(int nIndex);
    void slot_decoderActived(int nIndex);
    void slot_decoderChannelChanged(int nIndex);
    void slot_DelbtnClicked();
    void slot_stateChanged();
    void slot_btnSave();
    void slot_btnCancel();

private:
    void BuildForm();
    void Warn(const char* key);
    void ClearTable();
    void AddRow(const ALARM_LINK_TARGET& target);
    void ShowTarget(int row, const ALARM_LINK_TARGET& target);
    // The target of a table row, read by the device and channel the row carries.
    bool RowTarget(int row, ALARM_LINK_TARGET* out) const;
    void UpdateRowTarget(int row, const std::function<void(ALARM_LINK_TARGET&)>& edit);
    void LoadKind();
    CAlarmLinkSource* ListSource() const;

    QPointer<CAlarmSourceList> m_list;
    std::unique_ptr<CAlarmLinkSource> m_working;
    CAlarmLinkPolicy* m_policy = nullptr;  // inside m_working
    bool m_hasSource = false;
    uint32_t m_devId = 0;
    int m_channel = 0;
    int m_channelType = 0;
    QPersistentModelIndex m_treeItem;
    int m_currentRow = -1;
    int m_mode = 0;
};

// Connects the source list and the editor both ways.
void ConnectAlarmLinkPages(CAlarmSourceList* list, CAlarmLinkagePage* page);
