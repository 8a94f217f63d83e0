#pragma once

#include <QWidget>

class CTourPlanList;
class QHBoxLayout;

// The tour plan tab of the live page's tool panel: the tours of the monitor scheme, each with
// an on/off button. The list is rebuilt every time the panel is shown.
class CPlanTaskContralWidget : public QWidget {
    Q_OBJECT
public:
    explicit CPlanTaskContralWidget(QWidget* parent = nullptr);
    ~CPlanTaskContralWidget() override;

    CTourPlanList* List() const { return m_list; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QHBoxLayout* m_hLayout = nullptr;
    CTourPlanList* m_list = nullptr;
};
