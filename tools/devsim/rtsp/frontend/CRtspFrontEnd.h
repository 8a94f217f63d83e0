// The "rtsp" family of the device simulator: an IP camera served over RTSP (CRtspServer) with
// the device's accounts, channels, PTZ memory and drop command, and an answer to the IP-camera
// discovery probe.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tools/devsim/core/CSimDevice.h"
#include "tools/devsim/core/IDeviceFrontEnd.h"
#include "tools/devsim/core/IMediaSource.h"
#include "tools/devsim/rtsp/CRtspServer.h"

namespace devsim {

class CDeviceSimulator;

class CRtspFrontEnd final : public IDeviceFrontEnd {
public:
    CRtspFrontEnd(CSimDevice& device, IMediaSource& media);
    ~CRtspFrontEnd() override;

    bool Start(uint16_t port, std::string& error) override;
    void Stop() override;
    uint16_t Port() const override;
    std::vector<uint8_t> AnswerDiscovery(const std::vector<uint8_t>& probe) override;

    CRtspServer* Server() { return m_server.get(); }

private:
    std::shared_ptr<const RtspVideoLoop> Loop(int channel, bool sub);
    bool Ptz(const RtspPtzRequest& request);

    CSimDevice& m_device;
    IMediaSource& m_media;
    std::unique_ptr<CRtspServer> m_server;
    CSimDevice::ListenerId m_listener = 0;
    std::mutex m_mutex;  // guards m_loops
    std::map<std::pair<int, bool>, std::shared_ptr<const RtspVideoLoop>> m_loops;
};

void RegisterRtspFamily(CDeviceSimulator& simulator);

}  // namespace devsim
