#pragma once

#include "settings/storage/StorePlanRecords.h"

#include <QByteArray>
#include <QModelIndex>
#include <QWidget>

#include <map>
#include <optional>
#include <vector>

class CCameraItem;
class CMyFilterTreeView;
class CStorePlanTable;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QToolButton;

// The operator's backup storage plan: which channels the backup program records and in which
// half hours of each week day. It edits the store's two plan models (backup.xml and
// backupPeriod.xml) and writes both files only on Save; then, when the backup program runs, it
// offers to restart it so that the program reads the new plan.
//
// The main window connects sig_SendBackUpProgressInfo to its backup-program control (4 restarts
// the program).
//
// Threads: GUI thread; device changes arrive queued from CDeviceEvents.
class CStorePlanPage : public QWidget {
    Q_OBJECT
public:
    explicit CStorePlanPage(QWidget* parent = nullptr);
    ~CStorePlanPage() override;

    // Reloads the page from the models (also what Cancel does).
    void LoadPlan();
    void Retranslate();
    // A planned entry with this device and channel exists, whatever its type.
    bool ContainsChannel(int deviceId, int channel) const;

    // For tests and the business page.
    const std::vector<STORE_PLAN_CHANNEL>& Channels() const { return m_channels; }
    CMyFilterTreeView* DeviceTree() const { return m_TreeDevice; }
    QListWidget* CameraList() const { return m_CameraList; }
    CCameraItem* RowAt(int row) const;
    CStorePlanTable* PlanTable() const { return m_table; }
    QPushButton* AddCameraButton() const { return m_addCamera; }
    QToolButton* SaveButton() const { return m_btnSavePlan; }
    QToolButton* CancelButton() const { return m_btnCancel; }

signals:
    void sig_SendBackUpProgressInfo(int nType);

public slots:
    void on_addCamera_clicked();
    void slot_DbClickDeviceTree(const QModelIndex& index);
    void slot_ClickDeviceTree(const QModelIndex& index);
    // True when both files were written.
    bool slot_SaveStoragePlan();
    void slot_CancelStoragePlan();
    void slot_deleteChannel(QListWidgetItem* item);
    void slot_UpdateDevice(long lDevID);

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Makes the device column as wide as its widest device or channel name needs, within
    // bounds that keep the plan beside it usable.
    void FitDeviceColumn();
    // FitDeviceColumn once the current change of the device tree is through.
    void ScheduleFit();

    // A channel kept from the file whose type the page does not make: written back as read.
    struct KeptName {
        STORE_PLAN_CHANNEL channel;
        QByteArray name;
    };
    // The tree entry clicked last, kept by ids: it stays meaningful when the tree is rebuilt.
    struct TreeEntry {
        int type;
        int deviceId;
        int channel;
    };

    void BuildForm();
    void AddRow(const STORE_PLAN_CHANNEL& entry, const QString& deviceName);
    void RememberEntry(const QModelIndex& index);
    static QString RowName(const QString& deviceName, int channel);

    // Form.
    QWidget* m_search = nullptr;
    CMyFilterTreeView* m_TreeDevice = nullptr;
    QPushButton* m_addCamera = nullptr;
    QLabel* m_lbPlanName = nullptr;
    QLineEdit* m_taskName = nullptr;
    QLabel* m_lbPackInterval = nullptr;
    QComboBox* m_cmbPlanPackettime = nullptr;
    QLabel* m_lbAlarmRdTime = nullptr;
    QLineEdit* m_EditAlarmPacketTime = nullptr;
    QCheckBox* m_ckbOverWrite = nullptr;
    QLabel* m_lbRecordPlanTime = nullptr;
    QLabel* m_lbCamersApply = nullptr;
    QListWidget* m_CameraList = nullptr;
    QToolButton* m_btnSavePlan = nullptr;
    QToolButton* m_btnCancel = nullptr;
    CStorePlanTable* m_table = nullptr;

    bool m_fitPending = false;
    std::optional<TreeEntry> m_treeEntry;
    std::vector<STORE_PLAN_CHANNEL> m_channels;
    std::vector<KeptName> m_keptNames;
    std::multimap<int, CCameraItem*> m_deviceRows;
    // The plan values as loaded and as the hidden widgets showed them: widgets nobody touched
    // give the loaded values back unchanged.
    QByteArray m_loadedName;
    int m_loadedPacketTime = 0;
    int m_loadedPacketIndex = -1;
    int m_loadedLinkPacketTime = 0;
    QString m_loadedLinkText;
};
