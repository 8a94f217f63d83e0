/*
 * Finds the width a tree needs for its widest row by walking the whole model with an explicit
 * stack of parent indexes, asking the view's delegate for each row's size hint and adding the
 * indentation of its depth.
 */
#include "settings/storage/TreeRowsWidth.h"

#include <QAbstractItemDelegate>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTreeView>

#include <algorithm>
#include <utility>
#include <vector>

int TreeRowsWidth(const QTreeView* view, const QAbstractItemModel* model)
{
    const QAbstractItemDelegate* delegate = view->itemDelegateForColumn(0);
    // A column delegate exists only when one was set for column 0; otherwise the view's general
    // delegate draws the row.
    if (!delegate)
        delegate = view->itemDelegate();
    if (!model || !delegate)
        return 0;
    // The options the view paints its rows with.
    QStyleOptionViewItem option;
    option.initFrom(view);
    option.font = view->font();
    option.fontMetrics = QFontMetrics(option.font);
    const int icon = view->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, view);
    option.decorationSize = view->iconSize().isValid() ? view->iconSize() : QSize(icon, icon);
    option.decorationPosition = QStyleOptionViewItem::Left;
    option.decorationAlignment = Qt::AlignCenter;
    option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    option.textElideMode = view->textElideMode();
    option.locale = view->locale();
    option.widget = view;

    const int rootLevel = view->rootIsDecorated() ? 1 : 0;
    int widest = 0;
    std::vector<std::pair<QModelIndex, int>> parents{{QModelIndex(), 0}};
    while (!parents.empty()) {
        // Taken as a copy: pop_back and the emplace_back calls below would leave a reference into
        // the vector dangling.
        const auto [parent, depth] = parents.back();
        parents.pop_back();
        for (int row = 0; row < model->rowCount(parent); ++row) {
            const QModelIndex index = model->index(row, 0, parent);
            // With an indentation of 20 and a decorated root, a top-level row starts at 20 and its
            // child at 20 * (1 + 1) = 40.
            const int indent = view->indentation() * (depth + rootLevel);
            widest = std::max(widest, indent + delegate->sizeHint(option, index).width());
            parents.emplace_back(index, depth + 1);
        }
    }
    return widest;
}
