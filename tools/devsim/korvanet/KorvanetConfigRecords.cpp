/*
 * Writes a simulated device's starting network and stream settings into its configuration blocks.
 * FillKorvanetConfigRecords asks the device for each block by record number and size, then fills
 * it in place inside a callback, first the network record and then the two stream layouts. The Put
 * helpers write at byte offsets without checking bounds, so the size requested for a block must
 * cover every offset used in it.
 */
#include "tools/devsim/korvanet/KorvanetConfigRecords.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/framing/frame_header.h"
#include "platform/korvanet/wire/KorvanetConfig.h"
#include "platform/korvanet/wire/KorvanetSocket.h"
#include "tools/devsim/core/CSimDevice.h"
#include "tools/devsim/core/StreamCoding.h"

namespace devsim {

namespace kw = korvanet::wire;

namespace {

// Loopback addresses sit in 127.0.0.0/8, whose router is the machine itself.
constexpr const char* kNetMask = "255.0.0.0";
constexpr const char* kGateway = "127.0.0.1";
constexpr int32_t kMtu = 1500;

constexpr int32_t kNetworkRecord = 20;
constexpr int32_t kOldStreamRecord = 19;
constexpr int32_t kNewStreamRecord = 68;

// Copied bytewise in host order, since an offset into the record need not be aligned for an
// int32_t.
void PutInt(std::vector<uint8_t>& record, size_t offset, int32_t value)
{
    std::memcpy(record.data() + offset, &value, sizeof value);
}

void PutAddress(std::vector<uint8_t>& record, size_t offset, const std::string& text)
{
    in_addr address{};
    inet_pton(AF_INET, text.c_str(), &address);
    std::memcpy(record.data() + offset, &address.s_addr, sizeof address.s_addr);
}

// Field offsets count from the start of the part, so the same code serves main and sub streams in
// both layouts. Any codec other than H265 is written as H264.
void PutStreamPart(std::vector<uint8_t>& record, size_t offset, const SimStreamCoding& coding)
{
    PutInt(record, offset + kw::kStreamCompression,
           coding.codec == SimCodec::H265 ? framing::kVideoCodecH265 : framing::kVideoCodecH264);
    PutInt(record, offset + kw::kStreamResolution, kw::ResolutionCode(coding.width, coding.height));
    PutInt(record, offset + kw::kStreamRateControl, 0);  // a constant bit rate: no quality step
    PutInt(record, offset + kw::kStreamQuality, 0);
    PutInt(record, offset + kw::kStreamFrameRate, coding.fps);
    PutInt(record, offset + kw::kStreamKeyInterval, coding.keyFrameInterval);
    PutInt(record, offset + kw::kStreamBitRate, coding.bitrateKbps);
    record[offset + kw::kStreamVideo] = 1;
    record[offset + kw::kStreamAudio] = 0;  // the device's streams carry video only
}

// The stream record of one layout: each channel's main part, then its sub part at subPart.
void FillStreams(CSimDevice& device, int32_t command, size_t subPart)
{
    const DeviceSpec& spec = device.Spec();
    // The size of one channel's part, so channel 2 starts at 2 * partSize.
    const auto partSize = static_cast<size_t>(kw::ConfigRequestSize(command, 0));
    device.WithConfigBlock(command, partSize * kw::kConfigChannels, [&](std::vector<uint8_t>& record) {
        // The block has room for kConfigChannels parts whatever the device has: parts beyond its
        // channels are left untouched, and channels beyond the limit get no part.
        for (int channel = 0; channel < std::min(spec.channels, kw::kConfigChannels); ++channel) {
            const size_t part = static_cast<size_t>(channel) * partSize;
            PutStreamPart(record, part, StreamCodingOf({channel, spec.mainWidth, spec.mainHeight, spec.fps}));
            PutStreamPart(record, part + subPart, StreamCodingOf({channel, spec.subWidth, spec.subHeight, spec.fps}));
        }
    });
}

}  // namespace

void FillKorvanetConfigRecords(CSimDevice& device, uint16_t port)
{
    const DeviceSpec& spec = device.Spec();
    const auto size = static_cast<size_t>(kw::ConfigRequestSize(kNetworkRecord, -1));
    device.WithConfigBlock(kNetworkRecord, size, [&](std::vector<uint8_t>& record) {
        PutAddress(record, kw::kNetAddress, spec.host);
        PutAddress(record, kw::kNetMask, kNetMask);
        PutAddress(record, kw::kNetGateway, kGateway);
        PutInt(record, kw::kNetPort, port);
        PutInt(record, kw::kNetMtu, kMtu);
        kw::CopyText(reinterpret_cast<char*>(record.data() + kw::kNetHostName), kw::kNetHostNameSize,
                     spec.name.c_str());
    });
    // Both records receive the same coding values; only the part size and the place of the sub
    // stream differ.
    FillStreams(device, kOldStreamRecord, kw::kStreamOldPart);
    FillStreams(device, kNewStreamRecord, kw::kStreamNewPart);
}

}  // namespace devsim
