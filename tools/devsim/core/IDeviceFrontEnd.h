// A protocol front end: serves one simulated device in one device family's protocol.
//
// Families plug in by registering a factory with CDeviceSimulator (see BuiltinFamilies.cpp).
// A front end owns its sockets and threads; it reads and changes the device only through
// CSimDevice and streams media from the IMediaSource it was given.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace devsim {

class CSimDevice;
class IMediaSource;

class IDeviceFrontEnd {
public:
    virtual ~IDeviceFrontEnd() = default;
    // Starts serving on the device's host (its spec) and port (0 = a free port).
    virtual bool Start(uint16_t port, std::string& error) = 0;
    // Stops serving: every connection is closed and every thread joined before it returns.
    virtual void Stop() = 0;
    virtual uint16_t Port() const = 0;
    // Answers a discovery probe of this family with this device's entry; empty = not ours.
    virtual std::vector<uint8_t> AnswerDiscovery(const std::vector<uint8_t>& probe)
    {
        (void)probe;
        return {};
    }
};

using FrontEndFactory =
    std::function<std::unique_ptr<IDeviceFrontEnd>(CSimDevice& device, IMediaSource& media)>;

}  // namespace devsim
