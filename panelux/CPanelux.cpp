/*
 * Creates a fixed set of video cells once, then only arranges, shows and hides them, so a cell
 * keeps its number and picture area when the split changes. Requests come in by window number,
 * find their cell through GetVideoWidget and reach it as a direct call or as a signal emitted on
 * it. Events from the cells and the tool bar pass through the slots and leave as the grid's own
 * signals. The slots share m_shownCount, m_viewState and m_activeWnd, which together decide what
 * is laid out, what a double click does and which window a tool bar click means.
 */
#include "CPanelux.h"

#include "CAlarmWidget.h"
#include "CMonitorToolBar.h"
#include "CMonitorWidget.h"
#include "CPictureArea.h"
#include "CPlaybackWidget.h"
#include "PaneluxLanguage.h"
#include "QSubWidget.h"

#include <QGridLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

CPanelux::CPanelux(QWidget* parent, _WND_TYPE type, int count)
    : QWidget(parent)
    , m_cellCount(count)
    , m_wndType(type)
{
    m_mainLayout = new QVBoxLayout(this);
    m_mainLayout->setContentsMargins(0, 0, 0, 0);
    m_mainLayout->setSpacing(0);
    m_mainLayout->setSizeConstraint(QLayout::SetMaximumSize);
    m_activeWnd = -1;

    // The index is both the cell's window number and its place in m_cells; updatePages places
    // cells by that position, so the list must stay in creation order.
    for (int i = 0; i < count; ++i) {
        CVideoWidget* cell = nullptr;
        if (type == WND_TYPE_LIVE)
            cell = new CMonitorWidget(this, i);
        else if (type == WND_TYPE_ALARM)
            cell = new CAlarmWidget(this, i);
        else
            cell = new CPlaybackWidget(this, i);
        // Nothing is laid out before the first choice of a shown count.
        cell->hide();

        QSubWidget* surface = cell->Surface();
        connect(surface, &QSubWidget::sig_RectanglePoint, this, &CPanelux::sig_RectanglePoint);
        connect(surface, &QSubWidget::sig_selectRegion, this, &CPanelux::sig_SelectRegion);
        connect(cell, &CVideoWidget::sig_activWnd, this, &CPanelux::slot_setActiveWnd);
        connect(cell, &CVideoWidget::sig_OnBtnClick, this,
                qOverload<int, Btn_type_EX>(&CPanelux::slot_OnWndBtnClicked));
        connect(cell, &CVideoWidget::sig_dbWndclick, this, &CPanelux::slot_dbWndClick);
        connect(cell, &CVideoWidget::sig_sendPtzCommand, this, &CPanelux::sig_SendPtzCommand);
        connect(cell, &CVideoWidget::sig_OnMouseRightBtnClick, this, &CPanelux::slot_OnRightMouseClick);
        if (auto* playback = qobject_cast<CPlaybackWidget*>(cell))
            connect(playback, &CPlaybackWidget::sig_sliderMoved, this, &CPanelux::slot_SliderMoved);
        m_cells.append(cell);
    }

    if (type == WND_TYPE_LIVE) {
        m_toolBar = new CMonitorToolBar(this);
        m_mainLayout->addWidget(m_toolBar);
        connect(m_toolBar, &CMonitorToolBar::changePageNum, this, &CPanelux::slot_changePageNo);
        // Connected after slot_changePageNo because Qt runs direct connections in the order they
        // were made: receivers of sig_wndNumberChanged find the new layout already in place.
        connect(m_toolBar, &CMonitorToolBar::changePageNum, this, &CPanelux::sig_wndNumberChanged);
        connect(m_toolBar, &CMonitorToolBar::wndBtnClicked, this,
                qOverload<Btn_type_EX>(&CPanelux::slot_OnWndBtnClicked));
        connect(m_toolBar, &CMonitorToolBar::voiceChanged, this, &CPanelux::slot_SliderMoved);
    }
}

CPanelux::~CPanelux()
{
    // The cells and the tool bar go with the widget's children.
    m_cells.clear();
}

int CPanelux::GetCurrentWnd()
{
    return m_activeWnd;
}

void* CPanelux::GetHWND(int wnd)
{
    CVideoWidget* cell = GetVideoWidget(wnd);
    if (!cell)
        return nullptr;
    // Callers cast it back to QWidget*, so hand out exactly that pointer.
    return static_cast<void*>(static_cast<QWidget*>(cell->PictureArea()));
}

// The bar speaks for the active window only, so resetting another window leaves it enabled.
void CPanelux::ResetWnd(int wnd)
{
    if (wnd == m_activeWnd)
        SetToolBtnEnable(false);
    if (CVideoWidget* cell = GetVideoWidget(wnd))
        emit cell->sig_resetWnd();
}

void CPanelux::SetActiveWnd(int wnd)
{
    slot_setActiveWnd(wnd);
}

void CPanelux::SetFunctionParam(int wnd, int mode)
{
    if (CVideoWidget* cell = GetVideoWidget(wnd))
        cell->Surface()->SetMouseMode(mode);
}

void CPanelux::SetLanguageFile(QString path)
{
    PaneluxLoadLanguageFile(path);
}

void CPanelux::SetMessage(int wnd, QString text)
{
    if (CVideoWidget* cell = GetVideoWidget(wnd))
        emit cell->sig_wndMesInfo(WND_MSG_MESSAGE, 0, text);
}

void CPanelux::ShowCaptureSign(int wnd)
{
    if (CVideoWidget* cell = GetVideoWidget(wnd))
        cell->Surface()->PictureArea()->ShowCaptureSign();
}

void CPanelux::SetProgressValue(int wnd, int value)
{
    // The live grid has no progress; its volume follows the window's sound instead.
    if (m_toolBar) {
        // The window number is not used on this path. A changed value returns as voiceChanged and
        // leaves as sig_SliderMoved for the active window, so the caller sees an echo of its own
        // call.
        m_toolBar->setVoiceValue(value);
        return;
    }
    if (CVideoWidget* cell = GetVideoWidget(wnd))
        emit cell->sig_wndMesInfo(WND_MSG_PROGRESS, value, QString());
}

// The bar marks the split silently and the layout is changed directly, so sig_wndNumberChanged is
// not emitted; it reports only choices that come from the bar.
void CPanelux::SetShowWndNo(int n)
{
    if (m_toolBar)
        m_toolBar->SetShowWndNo(n);
    slot_changePageNo(n);
}

void CPanelux::SetSpeedInfo(int wnd, int speed)
{
    if (CVideoWidget* cell = GetVideoWidget(wnd))
        emit cell->sig_wndMesInfo(WND_MSG_SPEED, speed, QString());
}

void CPanelux::SetToolBtnEnable(bool enable)
{
    if (m_toolBar)
        m_toolBar->SetToolBtnEnable(enable);
}

// The state is kept twice: the cell holds its own, and the bar shows that of the active window.
// slot_setActiveWnd does not touch the bar, so after a change of window it shows the new one's
// state only once this is called again.
void CPanelux::SetWndBtnState(int wnd, Btn_type_EX type, int state)
{
    if (wnd == m_activeWnd && m_toolBar)
        m_toolBar->setWndBtnState(type, state);
    if (wnd == -1)
        return;
    switch (type) {
    case WND_BTN_RECORD:
        SetWndRecord(wnd, state != 0);
        break;
    case WND_BTN_AUDIO:
        SetWndAudio(wnd, state != 0);
        break;
    case WND_BTN_PLAY:
        SetWndPlay(wnd, state != 0);
        break;
    default:
        break;
    }
}

void CPanelux::SetWndAudio(int wnd, bool on)
{
    if (CVideoWidget* cell = GetVideoWidget(wnd))
        emit cell->sig_setBtnCheck(WND_BTN_AUDIO, on);
}

void CPanelux::SetWndRecord(int wnd, bool on)
{
    if (CVideoWidget* cell = GetVideoWidget(wnd))
        emit cell->sig_setBtnCheck(WND_BTN_RECORD, on);
}

void CPanelux::SetWndPlay(int wnd, bool on)
{
    if (CVideoWidget* cell = GetVideoWidget(wnd))
        emit cell->sig_setBtnCheck(WND_BTN_PLAY, on);
}

// The cells are children of the grid, so their geometry is in the same coordinates as pos. The
// visibility test is needed because a hidden cell keeps its old geometry, which can lie under a
// maximised one.
int CPanelux::WndAt(const QPoint& pos) const
{
    for (const CVideoWidget* cell : m_cells) {
        if (cell->isVisible() && cell->geometry().contains(pos))
            return cell->WindowNumber();
    }
    return -1;
}

// The range test turns -1 into null, which lets callers pass m_activeWnd without checking it
// first.
CVideoWidget* CPanelux::GetVideoWidget(int wnd)
{
    if (wnd < 0 || wnd >= m_cellCount)
        return nullptr;
    for (CVideoWidget* cell : std::as_const(m_cells)) {
        if (cell->WindowNumber() == wnd)
            return cell;
    }
    return nullptr;
}

void CPanelux::slot_changePageNo(int n)
{
    // Asking for the count already shown rebuilds nothing, so a maximised cell stays maximised.
    if (n == m_shownCount || n > m_cellCount) {
        update();
        return;
    }
    m_shownCount = n;
    updatePages();
    // Going from 16 cells to 4 with window 9 active moves the choice to window 0, while window 2
    // would stay active. This follows updatePages so that receivers of sig_activeWnd meet the new
    // layout.
    if (m_activeWnd == -1 || m_activeWnd >= n)
        slot_setActiveWnd(0);
    // A maximised cell is given up with the old layout.
    m_viewState = n == 1 ? kViewSingle : kViewNormal;
    update();
}

void CPanelux::updatePages()
{
    // Deleting the layout takes it out of the vertical layout; the cells stay our children.
    delete m_gridLayout;
    m_gridLayout = new QGridLayout;
    m_gridLayout->setContentsMargins(2, 2, 2, 2);
    m_gridLayout->setSpacing(2);
    m_gridLayout->setSizeConstraint(QLayout::SetMaximumSize);
    // After the tool bar when there is one, so the bar sits above the cells.
    m_mainLayout->insertLayout(m_toolBar ? 1 : 0, m_gridLayout);

    const int n = std::min(m_shownCount, static_cast<int>(m_cells.size()));
    auto place = [this](int cell, int row, int column, int rows = 1, int columns = 1) {
        m_gridLayout->addWidget(m_cells.at(cell), row, column, rows, columns);
    };
    switch (n) {
    // Cells 1 to 4 share the top row and cell 0 spans all four columns below them.
    case 5:
        for (int i = 1; i <= 4; ++i)
            place(i, 0, i - 1);
        place(0, 1, 0, 1, 4);
        break;
    // A 3 by 3 grid: cell 0 takes 2 by 2, cells 1 and 2 stand to its right and cells 3 to 5 fill
    // the bottom row, 4 + 2 + 3 = 9 places.
    case 6:
        place(0, 0, 0, 2, 2);
        place(1, 0, 2);
        place(2, 1, 2);
        for (int i = 3; i <= 5; ++i)
            place(i, 2, i - 3);
        break;
    // A 4 by 4 grid: cell 0 takes 3 by 3, and the other seven cells fill the right column and the
    // bottom row.
    case 8:
        place(0, 0, 0, 3, 3);
        for (int i = 1; i <= 3; ++i)
            place(i, i - 1, 3);
        for (int i = 4; i <= 6; ++i)
            place(i, 3, i - 4);
        place(7, 3, 3);
        break;
    // A 4 by 4 grid with cell 0 on the middle 2 by 2 and the other twelve cells around it.
    case 13:
        place(0, 1, 1, 2, 2);
        for (int i = 1; i <= 4; ++i)
            place(i, 0, i - 1);
        place(5, 1, 0);
        place(6, 1, 3);
        place(7, 2, 0);
        place(8, 2, 3);
        for (int i = 9; i <= 12; ++i)
            place(i, 3, i - 9);
        break;
    // Two 3 by 3 cells side by side make six columns, and the other 18 fill three rows below. Cell
    // 2 lands at row 3, column 0, and cell 19 at row 3 + 17 / 6 = 5, column 17 % 6 = 5.
    case 20:
        place(0, 0, 0, 3, 3);
        place(1, 0, 3, 3, 3);
        for (int i = 2; i < 20; ++i)
            place(i, 3 + (i - 2) / 6, (i - 2) % 6);
        break;
    default:
        if (n > 0) {
            // Square counts fill a square: with n = 9 the side is 3 and cell 5 goes to row 1,
            // column 2. For other counts the side is rounded down and rows are added, so 7 cells
            // take two columns and four rows. With n above 0 the side is at least 1, so the
            // divisions hold.
            const int side = static_cast<int>(std::sqrt(static_cast<double>(n)));
            for (int i = 0; i < n; ++i)
                place(i, i / side, i % side);
        }
        break;
    }

    // Runs over every cell, not just the first n, to hide those the new split drops; it also
    // brings back cells that a maximised one had hidden.
    for (int i = 0; i < m_cells.size(); ++i)
        m_cells.at(i)->setVisible(i < n);
}

// The number is stored before the signal goes out, so GetCurrentWnd called from a receiver already
// gives the new window. Choosing the active window again still emits sig_activeWnd.
void CPanelux::slot_setActiveWnd(int nWndIndex)
{
    if (nWndIndex != m_activeWnd) {
        if (CVideoWidget* cell = GetVideoWidget(nWndIndex))
            cell->SetActive(true);
        if (CVideoWidget* previous = GetVideoWidget(m_activeWnd))
            previous->SetActive(false);
        m_activeWnd = nWndIndex;
    }
    emit sig_activeWnd(nWndIndex);
}

void CPanelux::slot_OnRightMouseClick(int nWndIndex)
{
    emit sig_OnRightMouseClick(nWndIndex);
}

void CPanelux::slot_OnWndBtnClicked(int nWndIndex, Btn_type_EX btnType)
{
    emit sig_OnWndBtnClick(nWndIndex, btnType);
}

void CPanelux::slot_OnWndBtnClicked(Btn_type_EX btnType)
{
    // A bar click carries no window number, so the active one is filled in. The test drops the
    // click when no window is active or when SetActiveWnd stored a number outside the shown cells.
    if (m_activeWnd >= 0 && m_activeWnd < m_shownCount)
        emit sig_OnWndBtnClick(m_activeWnd, btnType);
}

// With nParam 1 the double click is only reported. Otherwise it switches between the split and one
// maximised cell; in the single view neither branch applies. The grid layout is not rebuilt, so
// the cells come back to their old places.
void CPanelux::slot_dbWndClick(int nWndIndex, int nParam)
{
    if (nParam == 1) {
        emit sig_DbClickWnd(nWndIndex);
        return;
    }
    CVideoWidget* clicked = GetVideoWidget(nWndIndex);
    if (!clicked)
        return;
    const int n = std::min(m_shownCount, static_cast<int>(m_cells.size()));
    if (m_viewState == kViewNormal) {
        // Hidden cells take no room, so the clicked one fills the grid.
        for (int i = 0; i < n; ++i)
            m_cells.at(i)->hide();
        clicked->show();
        m_viewState = kViewMaximised;
    } else if (m_viewState == kViewMaximised) {
        for (int i = 0; i < n; ++i)
            m_cells.at(i)->show();
        m_viewState = kViewNormal;
    }
}

// Serves both the playback position sliders and the live bar's volume. Neither passes a window
// number, so the value goes out under the active one.
void CPanelux::slot_SliderMoved(int nValue)
{
    emit sig_SliderMoved(m_activeWnd, nValue);
}
