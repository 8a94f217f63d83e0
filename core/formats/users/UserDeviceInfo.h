#pragma once

#include <cstdint>

// One device of an operator's account (a `UserDevice` element of userinfo.xml); the address is
// the key of the list. Copied by value; a cleared record has empty texts and port 0.
struct USER_DEVICE_INFO
{
    char DeviceName[256];
    char DeviceIP[256];
    int32_t DevicePort;
    int32_t DeviceType; // DEVICE_TYPE
};
