#pragma once

#include <QList>
#include <QPixmap>
#include <QPoint>
#include <QWidget>

#include "emap/scene/CMapScene.h"

class QToolButton;

// The overview of the shown map in the view's bottom-right corner: the picture scaled to a
// 200-wide area, the visible part outlined in green and every hot point marked in red. A press
// or drag in it centres the view on that point of the map. Folded to its 15 x 15 toggle
// button until the operator opens it.
class CThumbnail : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kAreaWidth = 200;
    static constexpr int kAreaHeight = 150;
    static constexpr int kButtonSize = 15;

    explicit CThumbnail(QWidget* parent);

    void SetPixmap(const QPixmap& picture);
    void Reset();
    // Area height = area width x ratio (the view's proportions).
    void SetAspect(double ratio);

    int AreaWidth() const { return m_width; }
    int AreaHeight() const { return m_height; }
    double ZoomRatio() const { return m_zoom; }
    double XScale() const { return m_xScale; }
    double YScale() const { return m_yScale; }
    QPoint Offset() const { return m_offset; }
    // The outline's far corner (its size).
    QPoint RectSize() const { return m_rect[2]; }
    const QList<QPoint>& Marks() const { return m_marks; }
    bool HasPicture() const { return !m_picture.isNull(); }
    QToolButton* ToggleButton() const { return m_toggle; }
    // The marks of a map's hot points, without repainting.
    void SetMarks(const HotPointMap& items);

signals:
    void translateto(QPoint pos);

public slots:
    void scaled(double zoom);
    void translate(int x, int y);
    void translate(QPoint pos);
    void showHide(bool show);
    void updateItems(HotPointMap& items);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void EmitPoint(const QPointF& at);

    int m_width = kAreaWidth;
    int m_height = kAreaHeight;
    QPixmap m_picture;
    double m_zoom = 1.0;
    double m_xScale = 1.0;
    double m_yScale = 1.0;
    QPoint m_offset;
    QPoint m_rect[4];
    QList<QPoint> m_marks;
    QToolButton* m_toggle = nullptr;
};
