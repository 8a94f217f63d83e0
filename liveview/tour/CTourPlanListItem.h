#pragma once

#include "shell/widgets/CMyListItem.h"

class QToolButton;

// One tour of the plan panel: the task's name and an on/off button. The row itself is not
// selectable and has no close cross: only the button acts.
class CTourPlanListItem : public CMyListItem {
    Q_OBJECT
public:
    // Role of the row data that holds the task's position in the scheme.
    static constexpr int kPositionRole = 32;

    CTourPlanListItem(const QString& text, QWidget* list);
    ~CTourPlanListItem() override;

    QToolButton* ExecuteButton() const { return m_BtnExecute; }
    bool IsOn() const;
    // Sets the button without reporting it.
    void SetOn(bool on);

public slots:
    void slot_executeTourChanged(bool on);

signals:
    void sig_TourChanged(int data, bool bexecute);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QToolButton* m_BtnExecute = nullptr;
};
