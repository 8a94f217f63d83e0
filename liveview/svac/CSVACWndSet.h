#pragma once

#include "liveview/svac/SvacForm.h"
#include "shell/widgets/CTitleDialog.h"

// The SVAC display settings of the active live window or the active playback window: display
// mode, decode password (letters and digits, at most 16) and ROI frame. OK stores them and
// applies them at once through the live or playback handle; the SVAC-stream flag of a live
// channel stays as stored. Run it through the prompt service's ExecDialog.
class CSVACWndSet : public CTitleDialog {
    Q_OBJECT
public:
    CSVACWndSet(bool playback, QWidget* parent = nullptr);
    ~CSVACWndSet() override;

    SvacForm& Form() { return m_form; }

public slots:
    void on_m_btnOK_clicked();
    void On_m_btnCancel_clicked();

private:
    SvacForm m_form;
    bool m_playback;
};
