#pragma once

#include <QWidget>

class QLabel;
class QPropertyAnimation;

// A one-line ticker: its label runs from the right edge out past the left one in
// (width + label width) x 10 ms, and a new pass starts every (width + label width) x 12 ms.
class CRollingSubtitles : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPassMsPerPixel = 10;
    static constexpr int kRepeatMsPerPixel = 12;

    explicit CRollingSubtitles(QWidget* parent = nullptr);
    ~CRollingSubtitles() override;

    void Start();
    void Stop();
    void Relayout();

    // The owner sets the label's text and calls adjustSize() on it, then Relayout().
    QLabel* TextLabel() const { return m_label; }
    QPropertyAnimation* Animation() const { return m_animation; }
    int Travel() const { return m_travel; }
    bool IsRunning() const { return m_timerId != 0; }
    int RepeatInterval() const { return m_interval; }

public slots:
    virtual void slot_nextItem() {}

signals:
    void sig_nextItem();
    void sig_mousePress();

protected:
    void timerEvent(QTimerEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QLabel* m_label = nullptr;
    QPropertyAnimation* m_animation = nullptr;
    int m_travel = 0;
    int m_timerId = 0;
    int m_interval = 0;
};
