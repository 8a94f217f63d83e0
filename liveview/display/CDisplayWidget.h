#pragma once

#include "panelux/PaneluxTypes.h"

#include <QDateTime>
#include <QPoint>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <array>

class CPanelux;
class QAction;
class QDragMoveEvent;
class QDropEvent;
class QGridLayout;

// The live display: the 36-cell live grid of the Monitor tab. It turns what the operator does on
// the cells (the four cell buttons and the grid tool bar's Stop, Capture, Record and Audio, the
// right-click mouse modes, PTZ steering by mouse zones, region enlargement) into live commands,
// and reopens the windows whose device was lost once it is logged in again. A channel (or an IP
// camera) dragged from a device tree of this program and dropped on a cell opens in that cell.
//
// Window state lives in the hub's live window records (CRuntimeState::GetLiveWnd), not here.
//
// Entry for the main window (the display needs none: a test or a tool may create it alone):
//   - signals sig_activeWnd(window) (a cell was made active; the display has already made it the
//     hub's active live window), sig_SliderMoved(window, volume) (the tool bar's volume slider) and
//     sig_refreshPanels(window) (a window's sound or record state changed: side panels follow);
//   - the public slots below, each taking window indexes and ids only, so they may be connected
//     queued from the reply pump.
//
// Threads: GUI thread only. Disk checks before a recording or a snapshot run on a pool thread
// and come back queued.
class CDisplayWidget : public QWidget {
    Q_OBJECT

public:
    explicit CDisplayWidget(QWidget* parent = nullptr);
    ~CDisplayWidget() override;

    CPanelux* Grid() const { return m_grid; }
    // The volume slider of the grid's tool bar (a volume answer arrived).
    void SetVoiceValue(int value);

    // A snapshot's file name: folder/<device>_<"Dev.Channel" n>-yyyyMMdd_hhmmss.jpg (or .bmp for a
    // picture type other than 0); channel is 0-based.
    static QString SnapshotFileName(const QString& folder, const QString& deviceName, int channel,
                                    const QDateTime& at, int pictureType);
    // The file name for a snapshot of `window` (its folder made when missing) and the picture
    // type; empty unless the window shows live video of a stored device.
    QString MakeSnapshotFileName(int window, int* pictureType);

signals:
    void sig_activeWnd(int window);
    void sig_SliderMoved(int window, int volume);
    void sig_refreshPanels(int window);

public slots:
    void setPageNum(int n);
    void onWndNumberChanged(int n);
    void slot_setActiveWnd(int n);
    void slot_OnWndBtnClicked(int window, Btn_type_EX button);
    // The window was closed: its cell is cleared and its mouse mode given up.
    void slot_refreshWnd(int window);
    void slot_TimerOut();
    void slot_startReconnectTimer();
    void slot_reconnectNow();
    void slot_SetWndBtnState(int window, Btn_type_EX button, int state);
    void slot_SetMessage(int window, const QString& text);
    void slot_OnRBtnWnd(int window);
    void slot_OnMenuTriggered(QAction* action);
    void slot_OnPTZSend(int window, int zone, int type);
    void slot_RectanglePoint(int window, QPoint start, QPoint end);
    void slot_RealRange(int window, QPoint start, QPoint end);
    void slot_DbClickWnd(int window);
    // Window -1: no window (the tool bar's buttons are disabled); else that window's sound and
    // record buttons follow its record.
    void refreshWndStatus(int window);

    bool IsReconnectTimerActive() const { return m_reconnectTimer.isActive(); }

    // Opens a channel in `window` as a drop on it does and makes the window active: the window's
    // tour or local recording is given up only after the operator agreed; the channel stays in
    // any other window that shows it.
    void OpenChannelIn(int window, int deviceId, int channel);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private slots:
    void slot_onActiveWnd(int window);

private:
    // The cell under a drag and the channel it carries; false when the drag does not carry a
    // channel of a known device or is not over a shown cell.
    bool DropTarget(const QDropEvent* event, int* window, int* deviceId, int* channel) const;
    void CloseWindow(int window);
    void ToggleRecord(int window);
    void Snapshot(int window);
    void ToggleSound(int window);
    void SetMouseMode(int window, int mode);
    void PostRectangle(int command, int window, QPoint start, QPoint end, int zoom);
    // The outcome of a disk check made off the GUI thread: 0 room, -1 unreadable, -2 full.
    void OnRecordSpaceChecked(int window, int deviceId, int channel, int result);
    void OnSnapshotSpaceChecked(int window, int deviceId, int channel, const QString& file, int type, int result);

    QGridLayout* m_layout = nullptr;
    CPanelux* m_grid = nullptr;
    QTimer m_reconnectTimer;
    // WND_MOUSE_MODE per live window; given up when the window closes.
    std::array<int, 36> m_mouseMode{};
};
