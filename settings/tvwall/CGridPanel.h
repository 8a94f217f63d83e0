#pragma once

#include <QFrame>
#include <QMap>
#include <QRect>
#include <QRegion>

class CGridPanelItem;
class CTVWall;

// The TV-wall canvas: a grey area with a 20-pixel grid on which each monitor is a rectangle.
// In edit mode a rubber band drawn over free cells (at least 4 x 4 cells, to the right and
// downwards) makes a monitor; monitors never overlap (sharing an edge line is allowed) and snap
// to the grid when moved or resized. In locked mode nothing is drawn, moved or resized.
class CGridPanel : public QFrame {
    Q_OBJECT
public:
    static constexpr int kGrid = 20;

    // `owner` keeps the decoder index and receives the monitors' decoder and division signals.
    explicit CGridPanel(CTVWall* owner);

    // Makes a monitor on the pixel selection; null when it is too small (checkSize) or overlaps.
    CGridPanelItem* addItem(bool checkSize);
    void setEditable(bool editable);
    bool isEditable() const { return m_editable; }
    const QMap<CGridPanelItem*, QRegion>& items() const { return m_items; }
    CTVWall* owner() const { return m_owner; }
    // The owner goes first: monitors destroyed later no longer reach its index.
    void forgetOwner() { m_owner = nullptr; }
    // The file reader sets the rectangle of the next monitor here.
    void setPixelSelection(const QRect& rect) { m_pixelSelection = rect; }
    void clearSelection();
    QRect pixelSelection() const { return m_pixelSelection; }

    // True when `rect` overlaps a monitor other than `except` by more than an edge line.
    bool overlaps(const QRect& rect, const CGridPanelItem* except) const;

signals:
    void channelFocused(int decoderId, int screen);

public slots:
    void itemChangeGeometry(QWidget* item, QRect& rect);
    void itemChangeGeometry(QWidget* item, QRect oldGeo, QRect newGeo);
    void removeItem(CGridPanelItem* item);
    void setShowMessage(const QString& text, int decoderId, int screen);
    void changeScreenNum(ulong decoderId, int count);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QRect m_pixelSelection;
    QRect m_cellSelection;
    QMap<CGridPanelItem*, QRegion> m_items;
    bool m_editable = true;
    CTVWall* m_owner;
};
