#pragma once

#include <QFrame>
#include <QList>

class CMyToolButton;
class CToolBoxItem;
class QVBoxLayout;

// Drawers stacked in one column: pressing a header closes the open page and opens its own, so
// exactly one page is open once the owner opened one.
class CMyToolBox : public QFrame {
    Q_OBJECT
public:
    explicit CMyToolBox(QWidget* parent = nullptr);
    ~CMyToolBox() override;

    void AddItem(const QString& title, QWidget* page);
    int CurrentIndex() const;
    int Count() const { return static_cast<int>(m_headers.size()); }
    CToolBoxItem* Header(int index) const { return m_headers.value(index); }
    QWidget* Page(int index) const { return m_pages.value(index); }

public slots:
    void setCurrentItem(QWidget* header);
    // A negative index only closes the open page; the current section stays recorded.
    void setCurrentItem(int index);

signals:
    void currentItemChanging(QWidget* page);
    void currentItemChanging(int index);
    void currentItemChanged(QWidget* page);
    void currentItemChanged(int index);

private:
    QVBoxLayout* m_layout = nullptr;
    QList<CToolBoxItem*> m_headers;
    QList<QWidget*> m_pages;
    CMyToolButton* m_currentHeader = nullptr;
    QWidget* m_currentPage = nullptr;
};
