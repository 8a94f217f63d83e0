#pragma once

#include <QStringList>
#include <QToolButton>

// A tool button painted with one of four pictures by state: 0 normal, 1 hovered, 2 pressed,
// 3 disabled. With fewer than four pictures it shows none.
class CPictureButton : public QToolButton {
public:
    enum Picture { Normal = 0, Hover = 1, Pressed = 2, Disabled = 3 };

    explicit CPictureButton(QWidget* parent = nullptr);

    void SetPictures(const QStringList& paths);
    void SetDisabledLook(bool disabled);
    // The picture shown last, -1 before any.
    int Shown() const { return m_shown; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Show(int picture);

    QStringList m_paths;
    bool m_hover = false;
    bool m_pressed = false;
    bool m_disabledLook = false;
    int m_shown = -1;
};
