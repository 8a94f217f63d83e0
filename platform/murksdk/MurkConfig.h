// Settings of the MurkSDK stand-in: the RTSP path layout of the main and sub stream and the
// keep-alive period. Read at Murk_Init from the file named by the environment variable
// MURKSDK_CONFIG, else from MurkSDK.ini beside the library (URL_LAYOUT.md describes both).
#pragma once

#include <string>

namespace murk {

struct MurkConfig {
    static constexpr const char* kDefaultMainLayout = "/ch{channel}/main";
    static constexpr const char* kDefaultSubLayout = "/ch{channel}/sub";

    std::string mainLayout = kDefaultMainLayout;
    std::string subLayout = kDefaultSubLayout;
    int keepAliveMs = 0;  // 0: half the session timeout the camera announces
    // A live stream without video for this long is taken as lost: the camera hangs while its
    // connection stays open.
    static constexpr int kDefaultSilenceMs = 10000;
    int silenceMs = kDefaultSilenceMs;
    // Cameras outside 127.0.0.0/8 are reached only when this is set ([Network] AllowRemote=1
    // or MURKSDK_ALLOW_REMOTE=1), so tests and simulator set-ups never leave the machine.
    bool allowRemote = false;

    // Defaults, overridden by whatever the file sets; a missing file keeps the defaults.
    // libraryFolder: where MurkSDK.ini is looked for when MURKSDK_CONFIG is not set.
    static MurkConfig Load(const std::string& libraryFolder);
    static MurkConfig LoadFile(const std::string& path);

    // The path of a stream: {channel} becomes the 1-based channel, {channel0} the 0-based one.
    // A layout without a leading '/' gets one.
    std::string PathFor(int channel, bool sub) const;
};

}  // namespace murk
