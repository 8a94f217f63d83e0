#pragma once

#include <QListWidget>
#include <QListWidgetItem>
#include <QPoint>

namespace tinyxml2 {
class XMLElement;
}

// An entry of the editor's picture strip: one IMG element of the editor's document (which the
// entry does not own).
class CMyListWidgetItem : public QListWidgetItem
{
public:
    CMyListWidgetItem(const QIcon& icon, const QString& text, QListWidget* view = nullptr);

    tinyxml2::XMLElement* Element() const { return m_element; }
    void SetElement(tinyxml2::XMLElement* element) { m_element = element; }

private:
    tinyxml2::XMLElement* m_element = nullptr;
};

// The picture strip: starts its own drags (a MyMimeData carrying the entry, dropped on the map
// view as a link to that picture's map) and reports right clicks.
class CListWidgetWithDrag : public QListWidget
{
    Q_OBJECT
public:
    explicit CListWidgetWithDrag(QWidget* parent = nullptr);

    void StartDrag();
    // The entry of this strip at that address, or null: a drop checks what it was given.
    CMyListWidgetItem* FindEntry(const void* item) const;

signals:
    void itemRclicked(CMyListWidgetItem* item);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QPoint m_startPos;
};
