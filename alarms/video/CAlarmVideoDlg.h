#pragma once

#include "core/formats/alarmlink/AlarmLinkTarget.h"
#include "core/hub/AlarmRecords.h"
#include "panelux/PaneluxTypes.h"
#include "shell/widgets/CTitleDialog.h"

#include <QTimer>

#include <array>
#include <cstdint>
#include <functional>

class CPanelux;
class CRealPlayHandle;
class QGridLayout;

// The pop-up window of nine alarm cells that shows the cameras an alarm is linked to. A starting
// alarm with a linkage plays its kind's sound, opens (or keeps, renewing its stay) each target
// channel in its configured cell, calls the target's preset and points a TV-wall decoder output
// at it; a one-second timer closes cells whose stay has run out. Handling does not depend on the
// window being shown.
//
// Wiring (main window): create once with the main window as parent, hidden; AttachLiveHandle
// with the live handle (alarm events, close answers); show it on the handle's
// sig_ShowAlarmVideoDlg and the live page's request; StopTimer at shutdown, after the alarm
// handle and all playback have stopped.
//
// Threads: everything runs on the GUI thread. Alarm events arrive queued from the reply pump,
// so the handling, the timer and the cell buttons never race each other; the cell records are
// still changed only through their own locks, because the live handle updates them from the
// pump (open results).
//
// Cells carry a generation, counted up on every open and sent with every close: the answer to
// a close resets the cell's buttons only when no newer open has happened since. A cell whose
// open never reports a result is closed after kOpenTimeoutSec. Stays are measured on the
// monotonic alarm stay clock.
class CAlarmVideoDlg : public CTitleDialog {
    Q_OBJECT
public:
    static constexpr int kCells = 9;
    static constexpr int kOpenTimeoutSec = 30;

    // Requests a TV-wall decoder output to show a camera channel. The default asks the
    // configuration handle; the TV wall may put its own in place (SetDecoderLink).
    using DecoderLink = std::function<void(int deviceId, int channel, int decoderId, int decoderOutput)>;

    explicit CAlarmVideoDlg(QWidget* parent = nullptr);
    ~CAlarmVideoDlg() override;

    // 0, or -1 (and nothing done) when the event carries no policy or its device is unknown.
    int HandleAlarm(ALARM_LINK_EVENT event);
    // Closes one cell when it shows live video; always 0.
    int CloseAlarmWindow(int window);
    void OpenAlarmWindow(const ALARM_LINK_TARGET& target, int window, bool capture, ALARM_KIND kind);
    void StopTimer();

    // Receives the live handle's alarm events (queued) and its answers to cell closes.
    void AttachLiveHandle(CRealPlayHandle* handle);
    void SetDecoderLink(DecoderLink link);

    CPanelux* Grid() const { return m_grid; }
    bool IsTimerRunning() const { return m_timer.isActive(); }
    int Generation(int window) const;
    // The file a kind's sound plays (empty for kinds without one).
    static QString SoundFile(int kind);

signals:
    void sig_playSound(int kind);
    void sig_refreshWnd(int window, int generation);
    // A decoder output was asked to show a camera (the TV wall may follow it).
    void sig_DecoderLinked(int deviceId, int channel, int decoderId, int decoderOutput);

public slots:
    void slot_timerOut();
    void slot_refreshWnd(int window, int generation);
    void slot_playSound(int kind);
    void slot_OnWndBtnClicked(int window, Btn_type_EX type);
    // The live handle's sig_AlarmLinkEvent: a start takes the event and handles it.
    void slot_AlarmLinkEvent(int eventId, int deviceId, int channel, int kind, int state);

private:
    void SendPreset(const ALARM_LINK_TARGET& target);

    QGridLayout* m_layout = nullptr;
    CPanelux* m_grid = nullptr;
    QTimer m_timer;
    CRealPlayHandle* m_handle = nullptr;
    DecoderLink m_decoderLink;
    std::array<int, kCells> m_generation{};
    std::array<int64_t, kCells> m_openStartedMs{};  // monotonic ms of the last open
};
