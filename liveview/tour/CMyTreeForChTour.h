#pragma once

#include "devices/tree/Tree_Item_Node.h"

#include <QTreeWidget>

// The channel tree of a decoder tour on the TV-wall page: channels dragged from a device tree
// are reported one by one. Its owner turns drops on once the tour settings of the chosen
// decoder channel were read; before that a drop is refused with a prompt.
class CMyTreeForChTour : public QTreeWidget {
    Q_OBJECT
public:
    explicit CMyTreeForChTour(QWidget* parent = nullptr);
    ~CMyTreeForChTour() override;

    bool m_acceptDrops = false;

signals:
    void itemDroped(const Tree_Item_Node& node);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};
