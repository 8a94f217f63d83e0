#pragma once

#include <cstddef>
#include <cstdint>

// What the remote-configuration pages learn of a device without asking it (configuration
// command 0): the layout of the adapters' login result with the device type left 0.
// Little-endian, 24 bytes.
struct REMOTE_DEVICE_SUMMARY {
    int32_t videoChannels;  // TotalChannel
    int32_t alarmInputs;    // AlarmChannel
    int32_t alarmOutputs;   // AlarmOutChannel
    int32_t digitChannels;  // DigitChannel
    int32_t deviceType;     // always 0
    uint8_t capabilityByte; // the byte after the SVAC flag, as the last login wrote it
    uint8_t svacCapable;    // 1: the device supports SVAC
    uint8_t reserved[2];
};
static_assert(sizeof(REMOTE_DEVICE_SUMMARY) == 24);
static_assert(offsetof(REMOTE_DEVICE_SUMMARY, capabilityByte) == 20);
static_assert(offsetof(REMOTE_DEVICE_SUMMARY, svacCapable) == 21);
