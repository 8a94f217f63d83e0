// The device simulator: a set of simulated devices, each served by its family's front end on a
// loopback address and port (each device may have an address of its own in 127.0.0.0/8), plus the control socket (alarms, drops, status) and the discovery responder.
//
// Tests embed it in-process (ports 0 = free ports); the devsim program wraps it.
// All methods are thread-safe.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tools/devsim/core/CSimDevice.h"
#include "tools/devsim/core/IDeviceFrontEnd.h"
#include "tools/devsim/core/IMediaSource.h"

namespace devsim {

class CTcpServer;
class CUdpResponder;

class CDeviceSimulator {
public:
    // media null = the best source built in (encoded test pictures when available).
    explicit CDeviceSimulator(std::shared_ptr<IMediaSource> media = nullptr);
    ~CDeviceSimulator();
    CDeviceSimulator(const CDeviceSimulator&) = delete;
    CDeviceSimulator& operator=(const CDeviceSimulator&) = delete;

    // Families known from the start are registered by the constructor; more can be added.
    void RegisterFamily(const std::string& family, FrontEndFactory factory);
    std::vector<std::string> Families() const;

    // Creates the device and starts its front end. False (error set) for a duplicate name, an
    // unknown family, a host outside 127.0.0.0/8 or an address and port that cannot be bound.
    bool AddDevice(const DeviceSpec& spec, std::string& error);
    // Stops and forgets a device.
    bool RemoveDevice(const std::string& name);

    // Control socket: one text command per line, one answer line each (see Execute).
    bool StartControl(uint16_t port, std::string& error);
    uint16_t ControlPort() const;
    // Discovery: answers probes on 127.0.0.1:port (UDP) with every device of the probed family.
    // Each call adds a port (0 = a free one); every port answers every family's probe.
    bool StartDiscovery(uint16_t port, std::string& error);
    // Stops answering on that port; false when discovery did not run there.
    bool StopDiscovery(uint16_t port);
    // The first port discovery was started on (0 = none); all of them, in the order started.
    uint16_t DiscoveryPort() const;
    std::vector<uint16_t> DiscoveryPorts() const;

    void Stop();

    std::shared_ptr<CSimDevice> Device(const std::string& name) const;
    uint16_t Port(const std::string& name) const;
    // The address the device is served on; empty for an unknown device.
    std::string Host(const std::string& name) const;
    std::vector<std::string> DeviceNames() const;

    bool RaiseAlarm(const std::string& name, int kind, int channel, bool active);
    bool DropDevice(const std::string& name);

    // Runs one control command and returns its answer line ("OK ..." or "ERR ...").
    std::string Execute(const std::string& line);
    static const char* CommandHelp();

    IMediaSource& Media() { return *m_media; }

private:
    struct Entry {
        std::shared_ptr<CSimDevice> device;
        std::unique_ptr<IDeviceFrontEnd> frontEnd;
    };

    std::vector<std::vector<uint8_t>> AnswerDiscovery(const std::vector<uint8_t>& probe);

    std::shared_ptr<IMediaSource> m_media;
    mutable std::mutex m_mutex;
    std::map<std::string, FrontEndFactory> m_families;
    std::map<std::string, Entry> m_devices;
    std::unique_ptr<CTcpServer> m_control;
    mutable std::mutex m_discoveryMutex;
    std::vector<std::unique_ptr<CUdpResponder>> m_discovery;  // guarded by m_discoveryMutex
};

// Registers every family this build knows (korvanet, and those other front ends add).
void RegisterBuiltinFamilies(CDeviceSimulator& simulator);

// The media source the program uses by default.
std::shared_ptr<IMediaSource> MakeDefaultMediaSource();

}  // namespace devsim
