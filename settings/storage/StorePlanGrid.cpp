#include "settings/storage/StorePlanRecords.h"

namespace StorePlanGrid {

std::vector<Period> PeriodsOfDay(const Day& cells)
{
    std::vector<Period> periods;
    int start = -1;
    // One step past the last cell stands for the clear flag that ends a run at midnight.
    for (int c = 0; c <= kCells; ++c) {
        const bool set = c < kCells && cells[static_cast<std::size_t>(c)];
        if (set && start < 0)
            start = c;
        else if (!set && start >= 0) {
            periods.push_back({start * kCellSeconds, c * kCellSeconds});
            start = -1;
        }
    }
    return periods;
}

bool CellsOfPeriod(int32_t startTime, int32_t endTime, int* firstColumn, int* lastColumn)
{
    if (startTime == endTime)
        return false;
    const int first = startTime / kCellSeconds;
    const int last = endTime / kCellSeconds - 1;
    if (first < 0 || first >= kCells || last < 0 || last >= kCells || first > last)
        return false;
    *firstColumn = first;
    *lastColumn = last;
    return true;
}

}  // namespace StorePlanGrid
