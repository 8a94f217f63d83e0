#pragma once

#include "liveview/svac/SvacForm.h"
#include "shell/widgets/CTitleDialog.h"

#include <QList>

class QGroupBox;
class QToolButton;

// The SVAC display settings of several channels of one device at once: one checkable button
// per channel, all pressed at start. OK stores one record for every pressed channel; the
// channel then counts as not streaming SVAC until the engine's next SVAC check.
class CSVACRealSet : public CTitleDialog {
    Q_OBJECT
public:
    CSVACRealSet(int deviceId, int channelCount, QWidget* parent = nullptr);
    ~CSVACRealSet() override;

    SvacForm& Form() { return m_form; }
    const QList<QToolButton*>& ChannelButtons() const { return m_channels; }

public slots:
    void on_m_btnOK_clicked();
    void slot_cmbShowTypeChanged(int index);

private:
    SvacForm m_form;
    int m_deviceId;
    QGroupBox* m_groupBox = nullptr;
    QList<QToolButton*> m_channels;
};
