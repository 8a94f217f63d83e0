#pragma once

#include <QToolButton>

// A tool button with a numeric identifier that reports a start when pressed and a stop when
// released (in toggle mode, on each click: a start when it switches on, a stop when it switches
// off), so one slot serves a whole panel of PTZ or lens buttons. A held button that is hidden,
// disabled or switched to toggle mode still reports its stop, so a device never keeps moving.
class CPushButton : public QToolButton {
    Q_OBJECT
public:
    enum Action { Started = 0, Stopped = 1 };

    explicit CPushButton(QWidget* parent = nullptr);
    CPushButton(const QString& unused, QWidget* parent);

    void SetId(int id);
    int Id() const { return m_id; }
    bool HasId() const { return m_idSet; }
    void SetToggleMode(bool toggle);
    bool ToggleMode() const { return m_toggleMode; }
    void EmitChecked(bool checked);
    // A start went out and its stop has not yet.
    bool IsHeld() const { return m_held; }

public slots:
    void setChecked(bool checked);

signals:
    void sig_btnClick(int id, int action);
    void sig_btnChecked(bool checked);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void SetBold(bool bold);
    void ReleaseHeld();

    bool m_hover = false;
    bool m_idSet = false;
    int m_id = 0;
    bool m_toggleMode = false;
    bool m_held = false;
};
