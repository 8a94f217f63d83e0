#pragma once

#include <cstdint>

// What a playback session does (word +20 of the playback commands and of NOTICE_PLAYBACK_EVENT).
enum PLAYBACK_KIND : int32_t {
    PLAYBACK_BY_FILE = 0,      // play a record file
    PLAYBACK_BY_TIME = 1,      // play a time range
    DOWNLOAD_BY_FILE = 2,      // download a record file
    DOWNLOAD_BY_TIME = 3,      // download a time range
};

// Events of NOTICE_PLAYBACK_EVENT (word +16).
enum PLAYBACK_EVENT : int32_t {
    PLAYBACK_EVENT_POSITION = 3,  // +44 position per mille, 10000 finished
    PLAYBACK_EVENT_PROGRESS = 4,  // +44 done, +48 total (no session raises it)
    PLAYBACK_EVENT_FAILED = 7,    // a download stalled or could not be written
};

// Position value that means "finished".
inline constexpr int32_t kPlaybackFinished = 10000;

// Playback window n decodes on port kPlaybackPortBase + n.
inline constexpr int kPlaybackPortBase = 64;
