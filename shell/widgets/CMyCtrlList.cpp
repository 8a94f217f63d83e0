/*
 * Keeps a column of row buttons in three places that must agree: the layout that shows them, the
 * m_rows list that gives them their index, and an exclusive button group that knows the checked
 * one. A click goes from the group to buttonClicked and on to SetCurrentIndex; a row's close
 * signal goes through removeItem to RemoveAt. CurrentIndex asks the group, while m_currentIndex is
 * the last stored position and can lag behind after TakeAt.
 */
#include "shell/widgets/CMyCtrlList.h"

#include "shell/widgets/CMyListItem.h"

#include <QButtonGroup>
#include <QVBoxLayout>

CMyCtrlList::CMyCtrlList(QWidget* parent) : QScrollArea(parent)
{
    auto* inner = new QWidget;
    inner->setObjectName(QStringLiteral("widget"));
    inner->setStyleSheet(QStringLiteral("QWidget#widget{background:rgba(255,255,255,0);}"));
    m_rowsLayout = new QVBoxLayout(inner);
    m_rowsLayout->setAlignment(Qt::AlignTop);
    m_rowsLayout->setSizeConstraint(QLayout::SetMinimumSize);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    // With the 26-pixel rows this gives the 27-pixel step that CListManageBase::kRowStep states;
    // change them together.
    m_rowsLayout->setSpacing(1);
    setWidget(inner);
    setWidgetResizable(true);
    m_group = new QButtonGroup(this);
    m_group->setExclusive(true);
    connect(m_group, &QButtonGroup::idClicked, this, &CMyCtrlList::buttonClicked);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setStyleSheet(QStringLiteral("QScrollArea{border:1px solid #cccccc;}"));
}

CMyCtrlList::~CMyCtrlList() = default;

CMyListItem* CMyCtrlList::AddItem(const QString& text)
{
    auto* row = new CMyListItem(text, this);
    AddItem(row);
    return row;
}

int CMyCtrlList::AddItem(CMyListItem* row)
{
    m_rowsLayout->addWidget(row);
    m_rows.append(row);
    m_group->addButton(row);
    connect(row, &CMyListItem::close, this, &CMyCtrlList::removeItem);
    return Count() - 1;
}

// Undoes the layout, group and signal links of AddItem but leaves m_rows to the caller. Cutting
// the close link matters because a row waiting for deleteLater still exists.
void CMyCtrlList::Detach(CMyListItem* row)
{
    m_rowsLayout->removeWidget(row);
    m_group->removeButton(row);
    disconnect(row, &CMyListItem::close, this, &CMyCtrlList::removeItem);
}

void CMyCtrlList::CheckRow(CMyListItem* row, bool checked)
{
    row->setChecked(checked);
}

void CMyCtrlList::RemoveAt(int row)
{
    if (row < 0 || row >= Count())
        return;
    // Whether the removed row was the checked one is known only before it goes.
    const bool wasCurrent = CurrentIndex() == row;
    CMyListItem* item = m_rows.takeAt(row);
    Detach(item);
    item->hide();
    // The row may be removing itself from its own mouse handler (its close cross).
    item->deleteLater();
    if (wasCurrent)
        emit currentItemRemoved(row);
    emit itemRemoved(row);
    // The row that slid into the gap becomes current, or else the new last one: of rows 0 to 2,
    // removing 1 selects the old row 2, now at 1, and removing 2 selects 1. Removing the sole row
    // passes -1 and ends in the empty-list branch.
    SetCurrentIndex(row < Count() ? row : row - 1);
}

void CMyCtrlList::removeItem(CMyListItem* row)
{
    RemoveAt(IndexOf(row));
}

// The iterator must point at a row of Rows(), not at its end. The returned one holds only while
// slots of the signals sent here leave the list unchanged.
QList<CMyListItem*>::iterator CMyCtrlList::TakeItem(QList<CMyListItem*>::iterator it)
{
    const int index = static_cast<int>(it - m_rows.begin());
    const bool wasCurrent = CurrentIndex() == index;
    Detach(*it);
    (*it)->setParent(nullptr);
    auto next = m_rows.erase(it);
    if (wasCurrent)
        emit currentItemRemoved(index);
    SetCurrentIndex(index < Count() ? index : index - 1);
    return next;
}

CMyListItem* CMyCtrlList::TakeAt(int row)
{
    if (row < 0 || row >= Count())
        return nullptr;
    CMyListItem* item = m_rows.takeAt(row);
    Detach(item);
    item->setParent(nullptr);
    return item;
}

void CMyCtrlList::Clear()
{
    for (CMyListItem* row : std::as_const(m_rows)) {
        Detach(row);
        row->hide();
        row->deleteLater();
    }
    m_rows.clear();
    m_currentIndex = -1;
}

void CMyCtrlList::SetCurrentIndex(int index)
{
    if (m_rows.isEmpty()) {
        // Nothing can be current in an empty list.
        m_currentIndex = -1;
        emit currentItemChanged(static_cast<CMyListItem*>(nullptr));
        emit currentItemChanged(-1);
        return;
    }
    // An index out of range picks the nearest row: with 3 rows, 5 becomes 2 and -1 becomes 0.
    index = std::clamp(index, 0, Count() - 1);
    // The stored index can point past the end after TakeAt, hence the bounds check.
    if (m_currentIndex >= 0 && m_currentIndex < Count())
        CheckRow(m_rows[m_currentIndex], false);
    CMyListItem* row = m_rows[index];
    CheckRow(row, true);
    m_currentIndex = index;
    emit currentItemChanged(row);
    emit currentItemChanged(index);
}

// A null row changes no selection, but with notify set it is still reported, together with the
// stored index.
void CMyCtrlList::SetCurrentItem(CMyListItem* row, bool notify)
{
    if (row) {
        if (m_currentIndex >= 0 && m_currentIndex < Count())
            CheckRow(m_rows[m_currentIndex], false);
        CheckRow(row, true);
        m_currentIndex = CurrentIndex();
    }
    if (notify) {
        emit currentItemChanged(row);
        emit currentItemChanged(m_currentIndex);
    }
}

CMyListItem* CMyCtrlList::CurrentItem() const
{
    return qobject_cast<CMyListItem*>(m_group->checkedButton());
}

int CMyCtrlList::CurrentIndex() const
{
    return IndexOf(CurrentItem());
}

CMyListItem* CMyCtrlList::Item(int index) const
{
    return index >= 0 && index < Count() ? m_rows[index] : nullptr;
}

int CMyCtrlList::IndexOf(CMyListItem* row) const
{
    return row ? static_cast<int>(m_rows.indexOf(row)) : -1;
}

void CMyCtrlList::buttonClicked(int id)
{
    // The group numbers its buttons itself, since AddItem gives no id, so the id has to be turned
    // into a row before its index can be found.
    auto* row = qobject_cast<CMyListItem*>(m_group->button(id));
    const int index = IndexOf(row);
    if (index < 0 || index == m_currentIndex)
        return;
    emit itemClicked(row);
    emit itemClicked(index);
    SetCurrentIndex(index);
}
