#pragma once

#include "shell/widgets/TreeEntry.h"

#include <QPoint>
#include <QTreeWidget>

#include <optional>

class QDrag;

// A tree that drags its current entry by ids (device id and channel) and takes drops only from
// another tree of this kind in this program; it reports right presses on an entry.
class QMyTreeWidget : public QTreeWidget {
    Q_OBJECT
public:
    explicit QMyTreeWidget(QWidget* parent = nullptr);

    // The entry an item stands for: its node record (role 33), else the plain id roles.
    static std::optional<TreeEntry> EntryOf(const QTreeWidgetItem* item);
    // Whether a drag from that source carrying that data may land here.
    bool AcceptsDrag(const QObject* source, const QMimeData* data) const;

signals:
    void RclickDeviceTree(QTreeWidgetItem* item, int column);
    // An accepted drop from another of our trees.
    void entryDropped(const TreeEntry& entry);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    // Runs the drag (a nested loop until the drop) and disposes of it; tests replace it.
    virtual void RunDrag(QDrag* drag);

private:
    bool Judge(QDropEvent* event);

    QPoint m_dragStart;
};
