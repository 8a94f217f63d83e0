#pragma once

#include "PaneluxGlobal.h"
#include "PaneluxTypes.h"

#include <QList>
#include <QPoint>
#include <QString>
#include <QWidget>

class QGridLayout;
class QVBoxLayout;
class CVideoWidget;
class CMonitorToolBar;

// A grid of video windows ("cells") of one kind: live, alarm or playback.
//
// Threading: every operation runs on the GUI thread, and every connection inside the library is
// direct, so each signal is emitted within the call or event that caused it. Receivers that must
// run elsewhere pick their own connection type.
//
// Window numbers are the cells' fixed indexes 0 .. count - 1; -1 means no window. A number outside
// that range finds no cell, and an operation that needs a cell then does nothing; nothing is
// reported as an error (SetActiveWnd alone stores any number).
//
// Ownership: the page that shows a grid creates it as its child and deletes it with itself. The
// cells and the tool bar are children of the grid.
class PANELUX_EXPORT CPanelux : public QWidget
{
    Q_OBJECT

public:
    explicit CPanelux(QWidget* parent = nullptr, _WND_TYPE type = WND_TYPE_LIVE, int count = 64);
    ~CPanelux() override;

    int GetCurrentWnd();

    // The picture area of cell wnd, the render target and window identity the engine works
    // with; callers treat it as a QWidget*. It stays valid for the grid's life, whether the cell
    // is shown or hidden. Null when wnd is out of range.
    void* GetHWND(int wnd);

    void ResetWnd(int wnd);
    void SetActiveWnd(int wnd);
    void SetFunctionParam(int wnd, int mode);
    // Loads the library's text table once, from the first non-empty path; later calls are
    // ignored. Call it before creating a grid: the tool bar translates its texts when built.
    static void SetLanguageFile(QString path);
    void SetMessage(int wnd, QString text);
    // A short flash over cell wnd's picture: a picture of it was just taken.
    void ShowCaptureSign(int wnd);
    void SetProgressValue(int wnd, int value);
    void SetShowWndNo(int n);
    void SetSpeedInfo(int wnd, int speed);
    void SetToolBtnEnable(bool enable);
    void SetWndBtnState(int wnd, Btn_type_EX type, int state);
    // The number of the shown cell at a point of the grid (its own coordinates); -1 over the
    // tool bar, a gap or a hidden cell. Drops on the grid land on this cell.
    int WndAt(const QPoint& pos) const;

public slots:
    void slot_changePageNo(int n);

signals:
    void sig_wndNumberChanged(int nNum);
    void sig_activeWnd(int);
    void sig_OnRightMouseClick(int nWndIndex);
    void sig_OnWndBtnClick(int nWndIndex, Btn_type_EX btnType);
    void sig_OnDbWndClick(int nWndIndex);
    void sig_SliderMoved(int nWndIndex, int nValue);
    void sig_SendPtzCommand(int nWndIndex, int nCommand, int nType);
    void sig_RectanglePoint(int nWndIndex, QPoint, QPoint);
    void sig_SelectRegion(int nWndIndex, QPoint, QPoint);
    void sig_DbClickWnd(int nWndIndex);

private slots:
    void slot_setActiveWnd(int nWndIndex);
    void slot_OnRightMouseClick(int nWndIndex);
    void slot_OnWndBtnClicked(int nWndIndex, Btn_type_EX btnType);
    void slot_OnWndBtnClicked(Btn_type_EX btnType);
    void slot_dbWndClick(int nWndIndex, int nParam);
    void slot_SliderMoved(int nValue);

private:
    void SetWndAudio(int wnd, bool on);
    void SetWndRecord(int wnd, bool on);
    void SetWndPlay(int wnd, bool on);
    CVideoWidget* GetVideoWidget(int wnd);
    void updatePages();

    // View states.
    static constexpr int kViewNormal = 0;
    static constexpr int kViewSingle = 1;     // the shown count is 1
    static constexpr int kViewMaximised = 2;  // one cell fills the grid after a double click

    QGridLayout* m_gridLayout = nullptr;   // owned by m_mainLayout while inserted in it
    QVBoxLayout* m_mainLayout = nullptr;
    int m_cellCount = 0;
    int m_shownCount = 0;
    QList<CVideoWidget*> m_cells;          // children of this widget; the list does not own them
    int m_viewState = kViewNormal;
    int m_activeWnd = -1;
    _WND_TYPE m_wndType = WND_TYPE_LIVE;
    CMonitorToolBar* m_toolBar = nullptr;  // live kind only; a child widget
};
