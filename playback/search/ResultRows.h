#pragma once

#include "adapters/contract/QarnRecords.h"

#include <optional>
#include <vector>

class COpratingCell;
class QTableWidget;

// The rows of the result table that both record searches fill. Each row's number item keeps
// its own copy of the record entry and the tab that made it, so a row stays valid whatever
// happens to the stored search results, and a tab never acts on the other tab's rows.
namespace ResultRows {

enum Owner { OWNER_DEVICE = 1, OWNER_LOCAL = 2 };

// Removes every row (and with them the operation cells).
void Clear(QTableWidget* table);
// Appends row `row` for the entry: number with check box, "start---end(size)", operation cell.
COpratingCell* Add(QTableWidget* table, const RECORD_FILE_INFO& entry, Owner owner, bool withDownload);
// The entry of a row the owner made; nothing for another tab's row or a row without one.
std::optional<RECORD_FILE_INFO> Entry(const QTableWidget* table, int row, Owner owner);
// Rows whose number item is checked, in table order.
std::vector<int> CheckedRows(const QTableWidget* table);
// Row r (r >= 0), or the checked rows (r = -1); firstOnly keeps only the first of them.
std::vector<int> Chosen(const QTableWidget* table, int row, bool firstOnly);

}  // namespace ResultRows
