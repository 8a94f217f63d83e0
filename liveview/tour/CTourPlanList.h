#pragma once

#include "shell/widgets/CMyCtrlList.h"

class CTourPlanListItem;

// The tours of the monitor scheme with their on/off buttons. At most one runs: switching one
// on switches the others off. The one tour runner of the process plays the task switched on;
// the hub records whether a tour runs and its name.
class CTourPlanList : public CMyCtrlList {
    Q_OBJECT
public:
    explicit CTourPlanList(QWidget* parent = nullptr);
    ~CTourPlanList() override;

    CTourPlanListItem* Row(int index) const;

public slots:
    // Rebuilds the rows from the scheme (only for an operator with the live-view right).
    void slot_itemUpdate();
    // Starts the task at scheme position `data` (bexecute) or stops the tour.
    void slot_changeTourPlan(int data, bool bexecute);

private:
    void FillFromScheme();
    static void StopTour();
};
