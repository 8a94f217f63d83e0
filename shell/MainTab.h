#pragma once

// The main window's tabs, in the order of their buttons (slot_ChangePage numbers them so).
enum MAIN_TAB : int {
    MAIN_TAB_MONITOR = 0,
    MAIN_TAB_PLAYBACK = 1,
    MAIN_TAB_PERSONNEL = 2,
    MAIN_TAB_DEVICE = 3,
    MAIN_TAB_BUSINESS = 4,
    MAIN_TAB_SYSTEM = 5,
    MAIN_TAB_COUNT = 6,
};
