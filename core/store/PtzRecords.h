#pragma once

#include <cstddef>
#include <cstdint>

// PTZ records as the adapters' preset and cruise answers carry them (answer buffers of 9480
// and 75912 bytes). Byte layouts are fixed; no field widens on 64-bit.

// One preset (also one point of a cruise). Byte 2 is the preset number, the key of a preset
// within a channel; the store reads nothing else but replaces bytes 3 and 4 on an update.
struct PTZ_PRESET {
    uint8_t head[2];
    uint8_t number;
    uint8_t setting1;
    uint8_t setting2;
    uint8_t data[32];
};
static_assert(sizeof(PTZ_PRESET) == 37);
static_assert(offsetof(PTZ_PRESET, number) == 2);
static_assert(offsetof(PTZ_PRESET, setting1) == 3);
static_assert(offsetof(PTZ_PRESET, setting2) == 4);

inline constexpr int PTZ_PRESET_MAX = 256;
inline constexpr int PTZ_CRUISE_MAX = 32;
inline constexpr int PTZ_CRUISE_POINT_MAX = 64;

// Answer of the preset query: the first `count` presets are valid.
struct PTZ_PRESET_LIST {
    int32_t reserved;
    int32_t count;
    PTZ_PRESET presets[PTZ_PRESET_MAX];
};
static_assert(sizeof(PTZ_PRESET_LIST) == 9480);
static_assert(offsetof(PTZ_PRESET_LIST, count) == 4);
static_assert(offsetof(PTZ_PRESET_LIST, presets) == 8);

// One cruise: its number and its first `pointCount` points.
struct PTZ_CRUISE {
    uint8_t number;
    uint8_t reserved1;
    uint8_t pointCount;
    uint8_t reserved2;
    PTZ_PRESET points[PTZ_CRUISE_POINT_MAX];
};
static_assert(sizeof(PTZ_CRUISE) == 2372);
static_assert(offsetof(PTZ_CRUISE, pointCount) == 2);
static_assert(offsetof(PTZ_CRUISE, points) == 4);

// Answer of the cruise query: the first `count` cruises are valid.
struct PTZ_CRUISE_LIST {
    int32_t reserved;
    int32_t count;
    PTZ_CRUISE cruises[PTZ_CRUISE_MAX];
};
static_assert(sizeof(PTZ_CRUISE_LIST) == 75912);
static_assert(offsetof(PTZ_CRUISE_LIST, count) == 4);
static_assert(offsetof(PTZ_CRUISE_LIST, cruises) == 8);

// Argument of the cruise point operations.
struct CRUISE_POINT_ARG {
    uint16_t reserved;
    uint16_t cruise;
    PTZ_PRESET point;
};
static_assert(offsetof(CRUISE_POINT_ARG, cruise) == 2);
static_assert(offsetof(CRUISE_POINT_ARG, point) == 4);

// What a channel's camera is running, as the configuration module last set it.
enum PTZ_RUN_KIND : int32_t {
    PTZ_RUN_NONE = 0,
    PTZ_RUN_LINE_SCAN = 1,
    PTZ_RUN_PATTERN = 2,
    PTZ_RUN_CRUISE = 3,
    PTZ_RUN_PAN_CRUISE = 4,
};

struct PTZ_RUN_STATE {
    int32_t state; // PTZ_RUN_KIND
    int32_t value1;
    int32_t value2;
    int32_t value3;
};
static_assert(sizeof(PTZ_RUN_STATE) == 16);
