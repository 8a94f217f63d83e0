#pragma once

#include "shell/widgets/CTitleDialog.h"

#include <QRect>
#include <QTimer>

class QTextEdit;

// The tip pop-up: rises from the lower right corner of the desktop in 20 steps of a twentieth
// of its height, one every 100 ms, and stays until its close button closes and deletes it.
class CTipMessageWidget : public CTitleDialog {
    Q_OBJECT
public:
    static constexpr int kSteps = 20;
    static constexpr int kStepIntervalMs = 100;

    explicit CTipMessageWidget(QWidget* parent = nullptr);
    ~CTipMessageWidget() override;

    void SetText(const QString& text);
    QString Text() const;
    QRect AvailableArea() const { return m_available; }
    int Step() const { return m_step; }
    bool IsSliding() const { return m_timer.isActive(); }

public slots:
    void slot_Closewindow() override;
    void slot_TimerOut();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QTextEdit* m_textEdit = nullptr;
    QTimer m_timer;
    int m_step = 1;
    QRect m_available;
    QRect m_own;
};
