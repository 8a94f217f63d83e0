/*
 * Builds an accordion in which header i and page i share a position in two parallel lists. A
 * header's pressed signal leads to setCurrentItem, which moves the open state from the recorded
 * header to the new one. The changing signals go out while the old section is still recorded, the
 * changed signals after the switch. Showing and hiding pages is left to the header's setChecked.
 */
#include "shell/widgets/CMyToolBox.h"

#include "shell/widgets/CToolBoxItem.h"

#include <QVBoxLayout>

CMyToolBox::CMyToolBox(QWidget* parent) : QFrame(parent)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setAlignment(Qt::AlignTop);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
}

CMyToolBox::~CMyToolBox() = default;

void CMyToolBox::AddItem(const QString& title, QWidget* page)
{
    auto* header = new CToolBoxItem(title, page);
    // Hides the page, so a new section starts closed until setCurrentItem opens it.
    header->setWidget(page);
    m_layout->addWidget(header);
    if (page)
        m_layout->addWidget(page);
    m_headers.append(header);
    m_pages.append(page);
    connect(header, &CMyToolButton::pressed, this,
            qOverload<QWidget*>(&CMyToolBox::setCurrentItem));
}

int CMyToolBox::CurrentIndex() const
{
    for (int i = 0; i < m_headers.size(); ++i) {
        if (m_headers[i] == m_currentHeader)
            return i;
    }
    return -1;
}

void CMyToolBox::setCurrentItem(QWidget* header)
{
    int index = -1;
    for (int i = 0; i < m_headers.size(); ++i) {
        if (m_headers[i] == header)
            index = i;
    }
    if (index < 0)
        return; // not one of ours
    emit currentItemChanging(m_currentPage);
    emit currentItemChanging(CurrentIndex());
    // Closing comes before opening, so pressing the header of the open section closes it and opens
    // it again, and it ends up open.
    if (m_currentHeader)
        m_currentHeader->setChecked(false);
    m_currentHeader = m_headers[index];
    m_currentPage = m_pages[index];
    m_currentHeader->setChecked(true);
    emit currentItemChanged(m_currentPage);
    emit currentItemChanged(index);
}

void CMyToolBox::setCurrentItem(int index)
{
    if (index >= 0) {
        if (index < m_headers.size())
            setCurrentItem(static_cast<QWidget*>(m_headers[index]));
        return;
    }
    if (m_currentHeader)
        m_currentHeader->setChecked(false);
}
