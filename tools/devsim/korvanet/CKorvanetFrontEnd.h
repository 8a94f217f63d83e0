// Serves one simulated device in the Korvanet protocol (platform/korvanet/PROTOCOL.md).
#pragma once

#include <memory>

#include "platform/korvanet/wire/KorvanetProtocol.h"
#include "tools/devsim/core/IDeviceFrontEnd.h"

namespace devsim {

class CTcpServer;

class CKorvanetFrontEnd final : public IDeviceFrontEnd {
public:
    CKorvanetFrontEnd(CSimDevice& device, IMediaSource& media);
    ~CKorvanetFrontEnd() override;

    bool Start(uint16_t port, std::string& error) override;
    void Stop() override;
    uint16_t Port() const override;
    std::vector<uint8_t> AnswerDiscovery(const std::vector<uint8_t>& probe) override;

    // The 396-byte device information record of the device.
    static std::vector<uint8_t> DeviceInfo(const CSimDevice& device);

    // Probe text a Korvanet client sends to the discovery port.
    static constexpr const char* kDiscoveryProbe = "KVN-DISCOVER";
    static constexpr int kDiscoveryEntrySize = 312;

private:
    struct Connection;

    void Serve(int fd);
    void ServeControl(const std::shared_ptr<Connection>& connection, const std::vector<uint8_t>& login);
    void ServeStream(const std::shared_ptr<Connection>& connection, const std::vector<uint8_t>& request);
    void ServeTalk(const std::shared_ptr<Connection>& connection, const std::vector<uint8_t>& request);
    void ServePlayback(const std::shared_ptr<Connection>& connection, const std::vector<uint8_t>& request);
    void ServeDownload(const std::shared_ptr<Connection>& connection, const std::vector<uint8_t>& request);
    void ServeRecordFind(const std::shared_ptr<Connection>& connection, uint32_t sequence,
                         const std::vector<uint8_t>& request);
    void ServeConfig(const std::shared_ptr<Connection>& connection, uint16_t type, uint32_t sequence,
                     const std::vector<uint8_t>& request);
    // Records 84 and 85 of a decoder, served from its decoder model.
    void ServeDecoderConfig(const std::shared_ptr<Connection>& connection, uint16_t type, uint32_t sequence,
                            const korvanet::wire::ConfigRequest& config, const uint8_t* data, size_t dataLength);
    void ServePtz(const std::shared_ptr<Connection>& connection, uint32_t sequence, const std::vector<uint8_t>& request);

    CSimDevice& m_device;
    IMediaSource& m_media;
    std::unique_ptr<CTcpServer> m_server;
};

// Registers the korvanet family with a simulator.
class CDeviceSimulator;
void RegisterKorvanetFamily(CDeviceSimulator& simulator);

}  // namespace devsim
