#pragma once

#include <QWidget>

class QHBoxLayout;
class QSlider;
class QToolButton;

// A horizontal slider between a minus and a plus button. It reports what the operator does:
// dragging the handle, the two buttons and clicks on the groove emit valueChanged; setValue
// does not.
class CMySlider : public QWidget {
    Q_OBJECT
public:
    explicit CMySlider(QWidget* parent = nullptr);
    ~CMySlider() override;

    int Value() const;
    void SetRange(int min, int max);
    QSlider* Slider() const { return m_hSlider; }
    QToolButton* PlusButton() const { return m_btnPlus; }
    QToolButton* SubButton() const { return m_btnSub; }

public slots:
    void setValue(int value);
    void slot_actionTriggered(int action);

signals:
    void valueChanged(int value);

private slots:
    void on_m_btnPlus_clicked();
    void on_m_btnSub_clicked();

private:
    void Step(int delta);

    QHBoxLayout* m_layout = nullptr;
    QToolButton* m_btnSub = nullptr;
    QSlider* m_hSlider = nullptr;
    QToolButton* m_btnPlus = nullptr;
};
