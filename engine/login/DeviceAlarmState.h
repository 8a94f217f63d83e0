#pragma once

#include <cstdint>

// What the login module knows about the running alarms of one logged-in device: for the
// per-channel kinds a flag and a start time (seconds since 1970) per channel, for the disk-full
// alarm one flag and time for the whole device. In memory only.
struct DEVICE_ALARM_STATE {
    static constexpr int kChannels = 32;
    struct Block {
        uint8_t flags[kChannels];
        uint32_t starts[kChannels];
    };
    Block input;      // kind 0
    Block motion;     // kind 1
    Block loss;       // kind 3
    Block blind;      // kind 2
    Block diskError;  // kind 5
    uint8_t diskFullFlag;
    uint32_t diskFullStart;
    int32_t deviceId;
};
