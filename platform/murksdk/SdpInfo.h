// What the client reads from a camera's session description (RFC 4566): the control URL of
// the first video medium and the device facts a camera may announce in session attributes
// (a=x-channels, a=x-alarm-inputs, a=x-alarm-outputs; see URL_LAYOUT.md).
#pragma once

#include <string>

namespace murk {

struct SdpInfo {
    std::string videoControlUrl;  // absolute; empty when the description has no video
    int payloadType = -1;
    std::string encoding;         // e.g. "H264"
    int channels = -1;            // -1: not announced
    int alarmInputs = -1;
    int alarmOutputs = -1;
};

// base: the Content-Base of the answer, or the URL that was described.
SdpInfo ParseSdp(const std::string& sdp, const std::string& base);

}  // namespace murk
