#pragma once

#include <QList>
#include <QRect>
#include <QWidget>

class QFrame;
class SizeHandleRect;

// A frame holding one widget (its form window) with eight handles around it; the right and
// bottom handles resize the frame. Serves as the base of every TV-wall monitor and as the frame
// of the whole wall.
class FormResizer : public QWidget {
    Q_OBJECT
public:
    explicit FormResizer(QWidget* parent = nullptr);

    void setFormWindow(QWidget* window);
    QWidget* formWindow() const { return m_formWindow; }
    // 0 hides the handles, 2 shows them.
    void setState(int state);
    // Places the handles on the inner frame's corners and edge middles.
    void updateGeometry();
    const QList<SizeHandleRect*>& handles() const { return m_handles; }

signals:
    void formWindowSizeChanged(QRect oldGeo, QRect newGeo);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QFrame* m_frame;
    QList<SizeHandleRect*> m_handles;
    QWidget* m_formWindow = nullptr;
};
