/*
 * Keeps an add button just below the last row of a list, or at the bottom edge once the rows fill
 * the view. A click runs newItem, which announces the creation, appends a row and selects it.
 * Adding, removing, clearing and resizing each reposition the button; removal relies on the
 * capacity that resizeEvent last computed.
 */
#include "shell/widgets/CListManageBase.h"

#include "core/lang/CInitLanguage.h"
#include "shell/widgets/CMyListItem.h"
#include "shell/widgets/CPushButton.h"

#include <QScrollBar>

CListManageBase::CListManageBase(QWidget* parent) : CMyCtrlList(parent)
{
    setObjectName(QStringLiteral("listmanage"));
    setStyleSheet(QStringLiteral(
        "QWidget#listmanage{border:1px solid #cccccc;background:qlineargradient(spread:pad, x1:0, "
        "y1:0, x2:0, y2:1, stop:0 rgba(255, 255, 255, 255), stop:0.6 rgba(247, 247, 247, 255),"
        "stop:1 rgba(237, 237, 237, 255));}"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    // A child of the scroll area itself rather than of its viewport, so scrolling does not carry
    // the button along.
    m_addButton = new CPushButton(this);
    m_addButton->setFixedSize(185, kAddButtonHeight);
    m_addButton->setFocusPolicy(Qt::NoFocus);
    m_addButton->setStyleSheet(QStringLiteral(
        "QToolButton{margin-left:20px;border:0px;background-image:url(:/resources/buttons/Button_Add.png);}"));
    // The button is a picture only: the tip says what it does.
    m_addButton->setToolTip(CInitLanguage::Instance()->Translate(QStringLiteral("List.Add")));
    connect(m_addButton, &CPushButton::clicked, this, &CListManageBase::newItem);
    connect(this, &CMyCtrlList::itemRemoved, this, &CListManageBase::listItemRemoved);
}

CListManageBase::~CListManageBase() = default;

CMyListItem* CListManageBase::AddItem(const QString& text)
{
    CMyListItem* row = CMyCtrlList::AddItem(text);
    // One row step down per added row, until the bottom edge stops it.
    const int y = std::min(m_addButton->y() + kRowStep, height() - kAddButtonHeight);
    m_addButton->move(m_addButton->x(), y);
    return row;
}

void CListManageBase::Clear()
{
    CMyCtrlList::Clear();
    m_addButton->move(0, 0);
}

void CListManageBase::SetAddButtonText(const QString& text)
{
    m_addButton->setText(text);
}

void CListManageBase::newItem()
{
    // Emitted before the row exists, so a directly connected slot still sees the old list.
    emit itemCreated();
    CMyListItem* row = AddItem(CInitLanguage::Instance()->Translate(QStringLiteral("List.new Item")));
    SetCurrentItem(row, true);
}

void CListManageBase::listItemRemoved(int)
{
    // At or above capacity the button stays where it is; below it, the button moves up to follow
    // the remaining rows.
    if (Count() < m_capacity)
        m_addButton->move(m_addButton->x(), Count() * kRowStep);
}

void CListManageBase::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    // maximumViewportSize leaves scroll bars out of account, so their appearing does not change
    // the capacity. A height of 300 gives 300 / 26 = 11, less 1 is 10: from ten rows on, the
    // button sits at the bottom.
    m_capacity = maximumViewportSize().height() / 26 - 1;
    int y = 0;
    if (Count() >= m_capacity)
        y = height() - kAddButtonHeight;
    else if (Count() > 0)
        y = std::max(0, Item(Count() - 1)->y() + kRowStep);
    m_addButton->move(0, y);
}
