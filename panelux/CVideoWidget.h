#pragma once

#include "PaneluxTypes.h"

#include <QFrame>
#include <QString>

class QAbstractButton;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class CPictureArea;
class QSubWidget;
class QToolButton;

// One video window of a grid: a rounded frame with a title bar over the video surface. It turns
// the surface's presses, double clicks and PTZ zones, and its own buttons, into window-numbered
// signals for the grid, and shows what the grid tells it. The grid drives it through the
// sig_setBtnCheck, sig_resetWnd and sig_wndMesInfo signals, each connected directly to the
// kind's own slot. GUI thread only.
class CVideoWidget : public QFrame
{
    Q_OBJECT

public:
    CVideoWidget(QWidget* parent, int index);

    int WindowNumber() const { return m_wndIndex; }
    bool IsActive() const { return m_active; }
    QSubWidget* Surface() const { return m_surface; }
    CPictureArea* PictureArea() const;
    QString TitleText() const;

    virtual void SetActive(bool on);

public slots:
    virtual void slot_setBtnCheck(Btn_type_EX btnType, bool bCheck);
    virtual void slot_resetWnd();
    virtual void slot_wndMesInfo(WndMessage_type type, int nParam1, QString strParam2);

    void slot_onMousePress(QSubWidget* pWidget);
    void slot_OnMouseRightClick();
    void slot_dbVideoWidget(int, int nParam);
    void slot_sendPtzCommand(int nCommand, int nType);

signals:
    void sig_activWnd(int nWndIndex);
    void sig_OnMouseRightBtnClick(int nWndIndex);
    void sig_OnBtnClick(int nWndIndex, Btn_type_EX btnType);
    void sig_dbWndclick(int nWndIndex, int nParam);
    void sig_setBtnCheck(Btn_type_EX btnType, bool bCheck);
    void sig_resetWnd();
    void sig_wndMesInfo(WndMessage_type type, int nParam1, QString strParam2);
    void sig_sendPtzCommand(int, int, int);

protected:
    // A small icon button of the title bar, at most 18 x 18.
    QToolButton* makeTitleButton(const QString& objectName, const QString& icon,
                                       const QString& checkedIcon = QString());
    // Makes a click first activate the cell (when asked) and then report the button.
    void reportClicks(QAbstractButton* button, Btn_type_EX type, bool activateFirst);

    QVBoxLayout* m_mainLayout = nullptr;
    QHBoxLayout* m_titleLayout = nullptr;
    QWidget* m_titleBar = nullptr;
    QLabel* m_titleLabel = nullptr;
    QSubWidget* m_surface = nullptr;
    int m_wndIndex = -1;
    bool m_active = false;
};
