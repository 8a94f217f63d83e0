/*
 * Turns typed text into a case-insensitive expression and lets rows known to be something other
 * than a device pass untested. Setting the expression makes the base class filter the rows again.
 */
#include "shell/widgets/CMyFilterProxyModel.h"

#include "shell/widgets/TreeEntry.h"

#include <QRegularExpression>

CMyFilterProxyModel::CMyFilterProxyModel(QObject* parent) : QSortFilterProxyModel(parent) {}

void CMyFilterProxyModel::SetPattern(const QString& pattern)
{
    QString escaped = pattern;
    // So 10.0 becomes 10\.0 and does not match 10x0.
    escaped.replace(QLatin1String("."), QLatin1String("\\."));
    QRegularExpression expression(escaped, QRegularExpression::CaseInsensitiveOption);
    // An unclosed bracket such as cam[1 lands here and is searched for as typed.
    if (!expression.isValid())
        expression = QRegularExpression(QRegularExpression::escape(pattern),
                                        QRegularExpression::CaseInsensitiveOption);
    setFilterRegularExpression(expression);
}

bool CMyFilterProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    const QModelIndex index = sourceModel()->index(sourceRow, 0, sourceParent);
    const std::optional<TreeEntry> entry = TreeEntryOf(index.data(kTreeNodeRole));
    // A row without a tree entry is tested against the pattern like a device.
    if (entry && entry->type != TreeEntryDevice)
        return true;
    return QSortFilterProxyModel::filterAcceptsRow(sourceRow, sourceParent);
}
