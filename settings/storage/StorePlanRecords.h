#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// `channeltype` of a planned channel in backup.xml.
enum BACKUP_CHANNEL_TYPE : int32_t {
    BACKUP_CHANNEL_VIDEO = 2,     // video channel of an encoder, Name "Channel%d"
    BACKUP_CHANNEL_ALARM_IN = 3,  // alarm input, Name "Port%d"
};

// The storage plan page's entry for one planned channel.
struct STORE_PLAN_CHANNEL {
    int32_t deviceId;
    int32_t channel;      // from 0
    int32_t channelType;  // BACKUP_CHANNEL_TYPE, or another type read from the file
};

// The week grid: 7 day rows (0 Monday) by 48 half hours.
namespace StorePlanGrid {
inline constexpr int kDays = 7;
inline constexpr int kCells = 48;
inline constexpr int kCellSeconds = 1800;
inline constexpr int kPlannedStatus = 2;  // Status of every period the page writes

struct Period {
    int32_t startTime;  // seconds after midnight
    int32_t endTime;    // exclusive
    bool operator==(const Period&) const = default;
};

using Day = std::array<bool, kCells>;

// The runs of selected half hours of a day, in time order: adjacent cells merge into one
// period, a gap of one cell splits them, a run that reaches midnight ends at 86400.
std::vector<Period> PeriodsOfDay(const Day& cells);
// The cells a stored period covers: columns start / 1800 to end / 1800 - 1. False (nothing to
// select) when start equals end or a first or last cell lies outside the grid.
bool CellsOfPeriod(int32_t startTime, int32_t endTime, int* firstColumn, int* lastColumn);
}  // namespace StorePlanGrid
