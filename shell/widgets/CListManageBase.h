#pragma once

#include "shell/widgets/CMyCtrlList.h"

class CPushButton;

// A list with an add button that sits just below the last row (or at the bottom once the rows
// fill the view) and creates a new row titled "List.new Item".
class CListManageBase : public CMyCtrlList {
    Q_OBJECT
public:
    // Rows are 26 pixels high with 1 pixel between them.
    static constexpr int kRowStep = 27;
    static constexpr int kAddButtonHeight = 30;

    explicit CListManageBase(QWidget* parent = nullptr);
    ~CListManageBase() override;

    virtual CMyListItem* AddItem(const QString& text);
    using CMyCtrlList::AddItem;
    void Clear();
    void SetAddButtonText(const QString& text);
    CPushButton* AddButton() const { return m_addButton; }
    int Capacity() const { return m_capacity; }

public slots:
    virtual void newItem();
    void listItemRemoved(int index);

signals:
    void itemCreated();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    CPushButton* m_addButton = nullptr;
    int m_capacity = 0;
};
