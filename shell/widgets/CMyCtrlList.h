#pragma once

#include <QList>
#include <QScrollArea>

class CMyListItem;
class QButtonGroup;
class QVBoxLayout;

// A scrolling column of selectable rows (CMyListItem), one of them current. Reports clicks,
// current-row changes and removals; the close cross of a row removes it.
class CMyCtrlList : public QScrollArea {
    Q_OBJECT
public:
    explicit CMyCtrlList(QWidget* parent = nullptr);
    ~CMyCtrlList() override;

    // A new row with the text; the list is its associated widget.
    CMyListItem* AddItem(const QString& text);
    // Appends a row made elsewhere; its index.
    int AddItem(CMyListItem* row);
    virtual void RemoveAt(int row);
    // Takes the row out without deleting it; the iterator that follows.
    QList<CMyListItem*>::iterator TakeItem(QList<CMyListItem*>::iterator it);
    // Hands the row back undeleted; no signal, the current index is left alone.
    CMyListItem* TakeAt(int row);
    void Clear();

    void SetCurrentIndex(int index);
    void SetCurrentItem(CMyListItem* row, bool notify);
    CMyListItem* CurrentItem() const;
    int CurrentIndex() const;
    // The index the list last made current (-1 when none).
    int StoredCurrentIndex() const { return m_currentIndex; }
    CMyListItem* Item(int index) const;
    int IndexOf(CMyListItem* row) const;
    int Count() const { return static_cast<int>(m_rows.size()); }
    QList<CMyListItem*>& Rows() { return m_rows; }

public slots:
    void removeItem(CMyListItem* row);
    void buttonClicked(int id);

signals:
    void itemClicked(int index);
    void itemClicked(CMyListItem* row);
    void currentItemChanged(int index);
    void currentItemChanged(CMyListItem* row);
    void itemRemoved(int index);
    void currentItemRemoved(int index);

protected:
    QVBoxLayout* RowsLayout() const { return m_rowsLayout; }

private:
    void Detach(CMyListItem* row);
    void CheckRow(CMyListItem* row, bool checked);

    QVBoxLayout* m_rowsLayout = nullptr;
    QList<CMyListItem*> m_rows;
    QButtonGroup* m_group = nullptr;
    int m_currentIndex = -1;
};
