// Serves one simulated device in the Dravonet protocol (platform/dravonet/PROTOCOL.md), with its
// streams in the Dravonet block format (platform/dravonet/BLOCKS.md).
#pragma once

#include <ctime>
#include <memory>
#include <string>

#include "tools/devsim/core/IDeviceFrontEnd.h"

namespace devsim {

class CTcpServer;
struct DeviceSpec;

class CDravonetFrontEnd final : public IDeviceFrontEnd {
public:
    CDravonetFrontEnd(CSimDevice& device, IMediaSource& media);
    ~CDravonetFrontEnd() override;

    bool Start(uint16_t port, std::string& error) override;
    void Stop() override;
    uint16_t Port() const override;
    std::vector<uint8_t> AnswerDiscovery(const std::vector<uint8_t>& probe) override;

    // The model text the device reports: the one its --device line gives, or the family's text for its kind.
    static std::string ModelText(const DeviceSpec& spec);
    // Size in KB of a record file of this family (small, so that downloads stay quick).
    static int RecordSizeKb(std::time_t begin);

    // One accepted connection; public so that the stream helpers of the source file can use it.
    struct Connection;

private:

    void Serve(int fd);
    void ServeControl(const std::shared_ptr<Connection>& connection, uint32_t sequence,
                      const std::vector<uint8_t>& request);
    void ServeReal(const std::shared_ptr<Connection>& connection, uint32_t sequence,
                   const std::vector<uint8_t>& request);
    void ServeTalk(const std::shared_ptr<Connection>& connection, uint32_t sequence,
                   const std::vector<uint8_t>& request);
    void ServePlayback(const std::shared_ptr<Connection>& connection, uint16_t type,
                       uint32_t sequence, const std::vector<uint8_t>& request);
    void ServePicture(const std::shared_ptr<Connection>& connection, uint32_t sequence,
                      const std::vector<uint8_t>& request);

    CSimDevice& m_device;
    IMediaSource& m_media;
    std::unique_ptr<CTcpServer> m_server;
};

class CDeviceSimulator;
void RegisterDravonetFamily(CDeviceSimulator& simulator);

}  // namespace devsim
