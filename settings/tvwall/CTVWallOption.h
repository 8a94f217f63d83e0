#pragma once

#include "settings/tvwall/CTVWall.h"

#include <QWidget>

class CMyDeviceListModeModel;
class QToolButton;
class QTreeView;

// The panel beside the TV-wall page: two mode buttons (TV-wall layout, decoder outputs) over a
// device tree that offers decoders to drop on monitors in the first mode and encoder channels
// to drop on an output's tour list in the second.
class CTVWallOption : public QWidget {
    Q_OBJECT
public:
    explicit CTVWallOption(QWidget* parent = nullptr);

    QToolButton* m_TVWallEditModeBtn = nullptr;
    QToolButton* m_MonitorPlanModeBtn = nullptr;
    QTreeView* m_deviceTree = nullptr;

    CMyDeviceListModeModel* decoderModel() const { return m_decoders; }
    CMyDeviceListModeModel* encoderModel() const { return m_encoders; }

signals:
    void editModeChanged(EDITMODE mode);

public slots:
    void on_m_TVWallEditModeBtn_clicked();
    void on_m_MonitorPlanModeBtn_clicked();

protected:
    void showEvent(QShowEvent* event) override;

private:
    CMyDeviceListModeModel* m_decoders = nullptr;
    CMyDeviceListModeModel* m_encoders = nullptr;
};
