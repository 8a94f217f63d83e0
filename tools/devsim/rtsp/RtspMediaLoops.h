// Loops for the RTSP server from the simulator's media library: each channel's main and sub
// stream is an encoded loop of the moving test picture, encoded once per process and shared.
#pragma once

#include <memory>
#include <string>

#include "tools/devsim/rtsp/RtspServerConfig.h"

namespace devsim {

struct RtspLoopShape {
    int mainWidth = 704;
    int mainHeight = 576;
    int mainKbps = 1024;
    int subWidth = 352;
    int subHeight = 288;
    int subKbps = 256;
    int fps = 25;
};

// The loop of a channel's stream, or null with a reason in *error (no H.264 encoder).
std::shared_ptr<const RtspVideoLoop> MediaLoopFor(int channel, bool sub, const RtspLoopShape& shape = {},
                                                  std::string* error = nullptr);

}  // namespace devsim
