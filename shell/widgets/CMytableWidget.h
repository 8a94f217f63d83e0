#pragma once

#include <QTableWidget>

class XMLTask;

// The channels of a tour task as a table: for every window (multi-window mode) or for the
// selected window only, one row per channel whose device the data store holds.
class CMytableWidget : public QTableWidget {
    Q_OBJECT
public:
    explicit CMytableWidget(QWidget* parent = nullptr);

    void SetMultiWindow(bool multi) { m_multiWindow = multi; }
    void SetSelectedWindow(int window) { m_selectedWindow = window; }
    // Clears the table and fills it from the task; in multi-window mode with at most
    // maxWindows windows.
    void SetTask(const XMLTask* task, int maxWindows);
    // The first row of that window (0-based), -1 when none.
    int FirstRowOfWindow(int window) const;
    // The row of the n-th channel (0-based) of that window, -1 when none.
    int RowOfChannel(int window, int n) const;

public slots:
    void slot_ItemChange(QTableWidgetItem* item);

signals:
    void sig_rbtnPressed();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    int WindowOfRow(int row) const;

    bool m_multiWindow = true;
    int m_selectedWindow = 0;
};
