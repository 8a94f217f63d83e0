// The vendor functions the adapter calls (MurkSDK and libdads), as a table so the adapter can
// be tested against fakes. The library uses Linked(), the functions of the stand-ins it links.
#pragma once

#include <cstdint>

#include "platform/dads/Dads.h"
#include "platform/murksdk/MurkSdk.h"

struct YuttoVendorApi {
    int32_t (*init)();
    int32_t (*setConnectTime)(uint32_t waitMs, uint32_t tryTimes);
    int32_t (*setReconnect)(uint32_t intervalMs, int32_t enable);
    int32_t (*cleanup)();
    int32_t (*login)(const char* address, uint16_t port, const char* user, const char* password, MURK_DEVICE_INFO* info);
    int32_t (*logout)(int32_t loginId);
    int32_t (*realPlay)(int32_t loginId, const MURK_CLIENT_INFO* client, void* reserved1, void* reserved2, int32_t reserved3);
    int32_t (*setStandardDataCallBack)(int32_t realHandle, MurkStandardDataCallback fn, void* user);
    int32_t (*stopRealPlay)(int32_t realHandle);
    int32_t (*ptzControlWithSpeed)(int32_t loginId, int32_t channel, uint32_t command, uint8_t stop, int32_t speed);
    int32_t (*ptzTrack)(int32_t loginId, int32_t channel, uint32_t command);
    int32_t (*ptzPreset)(int32_t loginId, int32_t channel, uint32_t command, uint32_t preset);
    int32_t (*ptzCruise)(int32_t loginId, int32_t channel, uint32_t command, uint8_t cruise, uint8_t point, uint16_t value);
    int32_t (*dadStartService)(DadDiscoveryHandler handler);
    int32_t (*dadStopService)();

    static YuttoVendorApi Linked();
};
