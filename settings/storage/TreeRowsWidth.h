#pragma once

class QAbstractItemModel;
class QTreeView;

// The width of the widest row of `model` as `view` draws it: indentation, branch, icon and the
// whole text. Every row counts, also those below a collapsed or filtered-out parent, so the
// width does not move when the operator opens a device or types in the search line. `model`
// is the view's model or the source model behind the view's proxy.
int TreeRowsWidth(const QTreeView* view, const QAbstractItemModel* model);
