#pragma once

#include "devices/tree/Tree_Item_Node.h"
#include "settings/tvwall/FormResizer.h"

#include <QPoint>
#include <QRect>

#include <vector>

class CGridPanel;
class CMyLabel;
class QFrame;
class QGridLayout;
class QToolButton;

// One monitor of the TV wall: a title (the bound decoder's name), a split button (one or four
// screens), a close button and four screen cells standing for the decoder's outputs 0-3.
//
// Edit mode: the monitor is moved with the mouse, resized with its handles and closed with its
// button. Locked mode: a press on a screen cell reports that decoder output (channelFocused).
// Decoders are bound by dropping them from a device tree of this program (both modes); the
// drag carries device ids only. Delete removes the monitor in both modes.
class CGridPanelItem : public FormResizer {
    Q_OBJECT
public:
    // `canvas` is the parent; its owner keeps the decoder index this monitor reads and updates.
    explicit CGridPanelItem(CGridPanel* canvas);
    ~CGridPanelItem() override;

    // Binds the decoder when the data store holds it as a decoder (title: its name), else
    // shows "No Device" and binds nothing (id 0). Screen count and split button stay as they are.
    void setDecoder(ulong id);
    ulong decoderId() const { return m_decoderId; }
    int screenNum() const { return m_screenNum; }
    // 1 or 4: split button enabled and on for 4; anything else (0: decoder not logged in):
    // disabled and off. Never announced.
    void setScreenNum(int n);
    void setMessage(const QString& text, int screen);
    void setEditable(bool editable);
    bool isEditable() const { return m_editable; }
    // Binds the decoders of a drop in turn (a device tree drags one): false, and the rest not
    // taken, at a node that is no decoder of the data store or when the operator keeps a
    // decoder on the monitor that shows it. The drop handler passes only nodes of drags that
    // started in this program.
    bool bindDropped(const std::vector<Tree_Item_Node>& nodes);
    // Drops this monitor from its owner's decoder index (when the index points at it).
    void leaveIndex();

    CMyLabel* title() const { return m_title; }
    CMyLabel* screen(int index) const;
    QToolButton* splitButton() const { return m_splitBtn; }
    QToolButton* closeButton() const { return m_closeBtn; }

signals:
    void needMoveTo(QWidget* item, QRect& rect);
    void itemSizeChanged(QWidget* item, QRect oldGeo, QRect newGeo);
    void itemRemoved(CGridPanelItem* item);
    void channelFocused(int decoderId, int screen);
    void decoderSeted(ulong newId, ulong oldId, CGridPanelItem* item);
    void screenNumChanged(ulong decoderId, int count);

public slots:
    void itemSizeChanged(QRect oldGeo, QRect newGeo);
    // Four screens (div) or one; with bSend and a bound decoder the new division is announced.
    void changeScreenNum(bool div, bool bSend = true);
    void deleteSelfClicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void BuildForm();
    CGridPanel* Canvas() const;

    QFrame* m_titleBar = nullptr;
    CMyLabel* m_title = nullptr;
    QToolButton* m_splitBtn = nullptr;
    QToolButton* m_closeBtn = nullptr;
    int m_screenNum = 1;
    ulong m_decoderId = 0;
    QGridLayout* m_screenGrid = nullptr;
    CMyLabel* m_screens[4] = {};
    QPoint m_pressPos;    // the monitor's position when a move began
    QPoint m_pressPoint;  // the mouse at that press, in canvas coordinates
    bool m_moving = false;
    bool m_editable = true;
};
