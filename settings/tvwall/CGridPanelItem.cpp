/*
 * Shows one monitor and turns mouse, key and drop input into signals; for a move or its removal it
 * asks the canvas, which decides. A dropped decoder is checked in dragEnterEvent, bound in
 * bindDropped, reported with decoderSeted, and its screen count then sets the split button through
 * setScreenNum. m_decoderId ties the monitor to the owner's decoder index: 0 means unbound, and
 * leaveIndex uses it to find the entry to erase. Canvas and owner can be null and are tested
 * before the index is used.
 */
#include "settings/tvwall/CGridPanelItem.h"

#include "core/lang/CInitLanguage.h"
#include "core/store/CDataManager.h"
#include "devices/tree/Tree_Item_Node.h"
#include "settings/tvwall/CGridPanel.h"
#include "settings/tvwall/CMyLabel.h"
#include "settings/tvwall/CTVWall.h"
#include "settings/tvwall/TVWallIcons.h"
#include "shell/widgets/CPromptService.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QString Tr(const char* key) { return CInitLanguage::Instance()->Translate(QString::fromUtf8(key)); }

const char* const kCellStyle = "QLabel{border:1px solid gray;}";

// A move when the drag allows it (the device trees offer a copy only).
void AcceptDrop(QDropEvent* event)
{
    if (event->possibleActions() & Qt::MoveAction)
        event->setDropAction(Qt::MoveAction);
    else
        event->setDropAction(event->proposedAction());
    // Not acceptProposedAction(), which would put the proposed action back over the one chosen
    // above.
    event->accept();
}

// The device of a dragged node when it is a decoder the data store holds.
CDataManager::DevicePtr DecoderOf(const Tree_Item_Node& node)
{
    // The id is looked up in the store; an unknown id and a device of another type both give null,
    // so callers need one test.
    CDataManager::DevicePtr device = CDataManager::Instance()->GetDevice(node.lDevID);
    return device && device->DevType == DEVICE_TYPE_DECODER ? device : nullptr;
}

}  // namespace

CGridPanelItem::CGridPanelItem(CGridPanel* canvas) : FormResizer(canvas)
{
    // Click focus brings the Delete key to keyReleaseEvent and lets focusOutEvent reset the state
    // when the focus goes elsewhere.
    setFocusPolicy(Qt::ClickFocus);
    setState(0);
    setAcceptDrops(true);
    BuildForm();
    // This signal does not say which monitor changed; the two-argument slot adds `this` before the
    // canvas hears of it.
    connect(this, &FormResizer::formWindowSizeChanged, this,
            qOverload<QRect, QRect>(&CGridPanelItem::itemSizeChanged));
}

CGridPanelItem::~CGridPanelItem() { leaveIndex(); }

// While the canvas is being destroyed, its children are deleted by the QWidget base: the parent is
// then no CGridPanel for qobject_cast, the result is null and leaveIndex does nothing.
CGridPanel* CGridPanelItem::Canvas() const { return qobject_cast<CGridPanel*>(parentWidget()); }

void CGridPanelItem::leaveIndex()
{
    CGridPanel* canvas = Canvas();
    CTVWall* owner = canvas ? canvas->owner() : nullptr;
    if (!owner)
        return;
    // Only the entry that points at this monitor: a decoder taken over by another monitor
    // stays indexed there.
    auto& index = owner->decoderIndex();
    // A repeated call finds no entry of this monitor, so removeItem and later the destructor can
    // both make it.
    auto it = index.find(static_cast<quint32>(m_decoderId));
    if (it != index.end() && it.value() == this)
        index.erase(it);
}

void CGridPanelItem::BuildForm()
{
    auto* form = new QFrame(this);
    form->setObjectName(QStringLiteral("CWallMonitorItem"));
    form->setStyleSheet(QStringLiteral(
        "QFrame#CWallMonitorItem{border: 1px solid #cccccc;border-radius:6px;background:rgba(241, 242, 243, 255);}"));
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->setAlignment(Qt::AlignTop);

    m_titleBar = new QFrame(form);
    m_titleBar->setObjectName(QStringLiteral("titlebar"));
    m_titleBar->setFixedHeight(23);
    m_titleBar->setStyleSheet(QStringLiteral(
        "QFrame#titlebar{background:qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 rgba(249, 249, 249, 255), "
        "stop:1 rgba(221, 218, 217, 255));border-bottom:1px solid #cccccc;border-top-left-radius:6px;"
        "border-top-right-radius:6px;}"
        "QToolButton{border:none;border-radius:3px;}QToolButton:hover{border:1px solid #cccccc;}"));
    auto* bar = new QHBoxLayout(m_titleBar);
    bar->setSpacing(0);
    bar->setAlignment(Qt::AlignLeft);
    bar->setContentsMargins(6, 1, 1, 2);
    m_title = new CMyLabel(m_titleBar);
    m_title->setText(Tr("TVWall.Monitor"));
    m_title->setStyleSheet(QStringLiteral("QLabel{color:#333333}"));
    bar->addWidget(m_title, 1);
    m_splitBtn = new QToolButton(m_titleBar);
    m_splitBtn->setObjectName(QStringLiteral("splitBtn"));
    m_splitBtn->setFixedSize(21, 21);
    m_splitBtn->setCheckable(true);
    m_splitBtn->setAutoRaise(true);
    m_splitBtn->setIcon(TVWallIcons::Division(false));
    m_splitBtn->setToolTip(CInitLanguage::Instance()->Translate(QStringLiteral("Tip.One output or all")));
    bar->addWidget(m_splitBtn);
    m_closeBtn = new QToolButton(m_titleBar);
    m_closeBtn->setObjectName(QStringLiteral("closeBtn"));
    m_closeBtn->setFixedSize(21, 21);
    m_closeBtn->setAutoRaise(true);
    m_closeBtn->setIcon(TVWallIcons::Close());
    m_closeBtn->setToolTip(CInitLanguage::Instance()->Translate(QStringLiteral("Tip.Remove")));
    bar->addWidget(m_closeBtn);
    column->addWidget(m_titleBar);

    m_screenGrid = new QGridLayout;
    m_screenGrid->setContentsMargins(1, 1, 1, 1);
    m_screenGrid->setSpacing(1);
    for (int i = 0; i < 4; ++i) {
        auto* cell = new CMyLabel(form);
        cell->setObjectName(QStringLiteral("screen%1").arg(i));
        cell->setAlignment(Qt::AlignCenter);
        cell->setStyleSheet(QString::fromLatin1(kCellStyle));
        cell->setText(Tr("TVWall.NO Message"));
        cell->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
        cell->setIndex(i);
        cell->setFocusPolicy(Qt::NoFocus);
        // Cells 0 and 1 form the top row, 2 and 3 the bottom one.
        m_screenGrid->addWidget(cell, i / 2, i % 2);
        m_screens[i] = cell;
        cell->installEventFilter(this);
    }
    column->addLayout(m_screenGrid);
    setFormWindow(form);

    m_closeBtn->installEventFilter(this);
    // clicked comes from the operator's click and not from setChecked, so setScreenNum can set the
    // button without announcing a division.
    connect(m_splitBtn, &QToolButton::clicked, this, [this](bool checked) { changeScreenNum(checked); });
    // Comes last because it uses the button and the cells: one visible cell, and the split button
    // disabled until a count of 1 or 4 arrives.
    setScreenNum(0);
}

CMyLabel* CGridPanelItem::screen(int index) const { return index >= 0 && index < 4 ? m_screens[index] : nullptr; }

void CGridPanelItem::setDecoder(ulong id)
{
    // Only a decoder can drive a monitor (a hand-edited file may name any device).
    CDataManager::DevicePtr device = id != 0 ? CDataManager::Instance()->GetDevice(static_cast<int>(id)) : nullptr;
    if (device && device->DevType == DEVICE_TYPE_DECODER) {
        // A name that fills the whole array has no closing zero; qstrnlen stops at the array's
        // size. Unlike bindDropped, this method neither asks about another monitor nor emits
        // decoderSeted.
        m_title->setText(QString::fromUtf8(device->DevName, static_cast<int>(qstrnlen(device->DevName, sizeof device->DevName))));
        m_decoderId = id;
    } else {
        m_title->setText(Tr("TVWall.No Device"));
        m_decoderId = 0;
    }
}

void CGridPanelItem::setScreenNum(int n)
{
    const bool known = n == 1 || n == 4;
    m_splitBtn->setEnabled(known);
    m_splitBtn->setChecked(known && n == 4);
    // Not announced, so a count that comes from the wall is not sent back to it. With 0 the button
    // is off, one cell shows and screenNum() still gives 1.
    changeScreenNum(m_splitBtn->isChecked(), false);
}

void CGridPanelItem::setMessage(const QString& text, int screen)
{
    // A text for a hidden cell is kept and shows once the monitor is divided.
    if (screen >= 0 && screen < 4)
        m_screens[screen]->setText(text);
}

void CGridPanelItem::setEditable(bool editable)
{
    m_editable = editable;
    setState(0);
    for (CMyLabel* cell : m_screens) {
        // In edit mode the cells leave the focus to the monitor. In locked mode a clicked cell
        // takes it, and its Delete key then arrives through eventFilter.
        if (editable) {
            cell->setFocusPolicy(Qt::NoFocus);
            cell->setStyleSheet(QString::fromLatin1(kCellStyle));
        } else {
            cell->setFocusPolicy(Qt::ClickFocus);
        }
    }
}

void CGridPanelItem::changeScreenNum(bool div, bool bSend)
{
    // Cell 0 is left alone: it stays visible in both divisions and has the whole grid when the
    // others are hidden.
    for (int i = 1; i < 4; ++i)
        m_screens[i]->setVisible(div);
    m_screenNum = div ? 4 : 1;
    m_splitBtn->setIcon(TVWallIcons::Division(div));
    if (bSend && m_decoderId != 0)
        emit screenNumChanged(m_decoderId, m_screenNum);
}

void CGridPanelItem::deleteSelfClicked() { emit itemRemoved(this); }

void CGridPanelItem::itemSizeChanged(QRect oldGeo, QRect)
{
    // The three-argument form is the signal. It carries the monitor's own geometry in canvas
    // coordinates in place of the second rectangle received.
    emit itemSizeChanged(this, oldGeo, geometry());
}

bool CGridPanelItem::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_closeBtn) {
        // The button's clicked signal is not connected here, so in locked mode the release passes
        // through and closes nothing.
        if (event->type() == QEvent::MouseButtonRelease && m_editable) {
            deleteSelfClicked();
            return true;
        }
        return false;
    }
    for (CMyLabel* cell : m_screens) {
        if (watched != cell)
            continue;
        if (event->type() == QEvent::MouseButtonPress && !m_editable
            && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            // An unbound monitor reports decoder id 0. The press is not consumed, so the label
            // still gets it.
            emit channelFocused(static_cast<int>(m_decoderId), cell->index());
        } else if (event->type() == QEvent::KeyRelease && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete
                   && !static_cast<QKeyEvent*>(event)->isAutoRepeat()) {
            // Consumed, or the key could go on to keyReleaseEvent of the monitor and ask for the
            // removal twice.
            emit itemRemoved(this);
            return true;
        }
        return false;
    }
    return FormResizer::eventFilter(watched, event);
}

void CGridPanelItem::mousePressEvent(QMouseEvent* event)
{
    // Presses on a monitor never reach the canvas (they would start a rubber band there).
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    m_pressPos = pos();
    // Taken in canvas coordinates, because the monitor moves under the mouse and its own
    // coordinates would shift with it.
    m_pressPoint = parentWidget() ? parentWidget()->mapFromGlobal(event->globalPosition().toPoint())
                                  : event->globalPosition().toPoint();
    m_moving = m_editable;
    if (m_editable)
        setState(2);
}

void CGridPanelItem::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    if (!m_moving || !parentWidget())
        return;
    const QPoint now = parentWidget()->mapFromGlobal(event->globalPosition().toPoint());
    // Measured from the press, not from the last place: the canvas rounds down to the grid, so
    // small steps added to the current position would be lost. A monitor at 40, pressed and
    // dragged 28 pixels to the right, asks for 68 and lands on 60; its position changes only if
    // the canvas accepts.
    QRect rect(m_pressPos + (now - m_pressPoint), size());
    emit needMoveTo(this, rect);
}

void CGridPanelItem::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() == Qt::LeftButton)
        m_moving = false;
}

// Keeps key presses from going on to the parent; Delete acts on release.
void CGridPanelItem::keyPressEvent(QKeyEvent* event) { event->accept(); }

void CGridPanelItem::keyReleaseEvent(QKeyEvent* event)
{
    event->accept();
    // A held key sends repeated releases; only the real one counts.
    if (event->key() == Qt::Key_Delete && !event->isAutoRepeat())
        emit itemRemoved(this);
}

void CGridPanelItem::focusInEvent(QFocusEvent* event) { FormResizer::focusInEvent(event); }

void CGridPanelItem::focusOutEvent(QFocusEvent* event)
{
    setState(0);
    FormResizer::focusOutEvent(event);
}

void CGridPanelItem::dragEnterEvent(QDragEnterEvent* event)
{
    // Only drags started in this program carry nodes (TreeNodesFromDrop), and only decoders.
    const std::vector<Tree_Item_Node> nodes = TreeNodesFromDrop(event->mimeData(), event->source());
    if (nodes.empty()) {
        event->ignore();
        return;
    }
    for (const Tree_Item_Node& node : nodes) {
        // One node that is no decoder refuses the whole drag. Whether another monitor shows the
        // decoder is asked only at the drop.
        if (!DecoderOf(node)) {
            event->ignore();
            return;
        }
    }
    AcceptDrop(event);
}

// Qt sends moves only after an accepted enter, so the nodes are not checked again here.
void CGridPanelItem::dragMoveEvent(QDragMoveEvent* event) { AcceptDrop(event); }

void CGridPanelItem::dropEvent(QDropEvent* event)
{
    if (!bindDropped(TreeNodesFromDrop(event->mimeData(), event->source()))) {
        event->ignore();
        return;
    }
    AcceptDrop(event);
}

bool CGridPanelItem::bindDropped(const std::vector<Tree_Item_Node>& nodes)
{
    if (nodes.empty())
        return false;
    CGridPanel* canvas = Canvas();
    CTVWall* owner = canvas ? canvas->owner() : nullptr;
    for (const Tree_Item_Node& node : nodes) {
        CDataManager::DevicePtr device = DecoderOf(node);
        if (!device)
            return false;
        const auto id = static_cast<ulong>(device->ID);
        if (owner) {
            const auto& index = owner->decoderIndex();
            auto it = index.find(static_cast<quint32>(id));
            // Dropping a decoder on the monitor that already shows it raises no question.
            if (it != index.end() && it.value() != this) {
                const QMessageBox::StandardButton answer = CPromptService::Instance().Message(
                    this, QMessageBox::Warning, Tr("Prompt"), Tr("TVWall.This device has been occupied by other window!"),
                    QMessageBox::Ok | QMessageBox::Cancel);
                if (answer != QMessageBox::Ok)
                    return false;
            }
        }
        m_title->setText(QString::fromUtf8(device->DevName, static_cast<int>(qstrnlen(device->DevName, sizeof device->DevName))));
        const int screens = CDataManager::Instance()->GetDecoderScreenNum(device->ID);
        const ulong previous = m_decoderId;
        // Sent before m_decoderId changes, so during the signal decoderId() still gives the old
        // id. Nodes 7 and 9 dropped on an unbound monitor send (7, 0) and then (9, 7), and the
        // monitor ends up bound to 9.
        emit decoderSeted(id, previous, this);
        m_decoderId = id;
        // Sets the division without announcing it; a count other than 1 or 4 disables the split
        // button.
        setScreenNum(screens);
    }
    return true;
}
