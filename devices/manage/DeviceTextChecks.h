#pragma once

#include "core/store/DeviceInfo.h"

#include <QString>

// Checks of device texts typed by the operator or reported by devices on the network, before
// they are stored.

// An IPv4 or IPv6 address or a host name: letters, digits and . - _ : [ ] only, no spaces.
bool IsValidDeviceAddress(const QString& address);
// A dynamic-DNS serial number: letters, digits, - and _, at most 39 characters.
bool IsValidSerial(const QString& serial);
// A found device's record: name and address that are valid addresses, a MAC of hex digits and
// : or - (or empty), a port 1-65535, each text terminated within its field.
bool IsValidFoundDevice(const DEVICE_INFO& device);
