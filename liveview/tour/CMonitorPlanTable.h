#pragma once

#include "shell/widgets/CMyCtrlTable.h"

class CMonitorPlanWidget;
class XMLTask;
class XMLWindow;

// The channel table of one window of the tour editor: one row per channel (ID, device name,
// channel number, stay time, stream type; details: model, address, port). Channels are
// dropped on it from the editor's device tree. Each row keeps the device id and channel it
// stands for, so a device renamed meanwhile keeps its tour channels.
class CMonitorPlanTable : public CMyCtrlTable {
    Q_OBJECT
public:
    explicit CMonitorPlanTable(CMonitorPlanWidget* editor);
    ~CMonitorPlanTable() override;

    int WindowNumber() const { return m_window; }  // 1-based; 0 none
    void SetWindowNumber(int window) { m_window = window; }
    bool IsEditable() const { return m_editable; }
    void SetEditable(bool editable) { m_editable = editable; }

    // Rebuilds the rows from the task's window (window number - 1); empty without a task.
    void LoadFromTask(XMLTask* task);
    void AddWindowRows(XMLWindow* window);
    // A dropped channel: a row with the editor's stay time and stream type; false when the
    // store has no such device.
    bool AddChannel(int deviceId, int channel);
    // The channels of the rows, in row order, into the window (cleared first).
    void WriteToWindow(XMLWindow* window) const;

public slots:
    virtual bool remove(int id, bool& ok);

signals:
    void sig_show(CMonitorPlanTable* table);
    void sig_itemChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool AddRowFor(int deviceId, int channel, int seconds, int stream, int idText);

    CMonitorPlanWidget* const m_editor;
    int m_window = 0;
    bool m_editable = true;
};
