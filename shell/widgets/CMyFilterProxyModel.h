#pragma once

#include <QSortFilterProxyModel>

// Filters a device tree by name: device rows must match the pattern, group and channel rows
// always stay (a channel still goes when its device is filtered out).
class CMyFilterProxyModel : public QSortFilterProxyModel {
public:
    explicit CMyFilterProxyModel(QObject* parent = nullptr);

    // What the operator types: dots are literal, the rest keeps its regular-expression meaning,
    // letters match either case. A pattern that is no valid expression is matched as plain text.
    void SetPattern(const QString& pattern);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
};
