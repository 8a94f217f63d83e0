#pragma once

#include <QPixmap>
#include <QWidget>

class QTableWidget;

// The week grid of the storage plan: 7 day rows by 48 half-hour cells over a background that
// shows the hour marks 00 to 24 above and below the cells and the day names at the left. A click
// toggles a cell, a drag toggles the cells it passes.
class CStorePlanTable : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 638;
    static constexpr int kHeight = 265;
    static constexpr int kTableX = 36;
    static constexpr int kTableY = 28;
    static constexpr int kRowHeight = 33;  // 7 rows fill the table's 232 pixels (rounded down)

    explicit CStorePlanTable(QWidget* parent = nullptr);
    ~CStorePlanTable() override;

    QTableWidget* GetTable() const { return m_table; }
    // The left edge of a column inside the table (for tests that click a cell).
    static int ColumnX(int column);
    static int ColumnWidth(int column);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void DrawBackground();

    QPixmap m_background;
    QTableWidget* m_table = nullptr;
};
