// What one simulated device is: its family, kind, accounts, counts and texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace devsim {

enum class DeviceKind { Dvr, Nvr, Hvr, Ipc, Decoder };

struct SimAccount {
    std::string user;
    std::string password;
};

struct DeviceSpec {
    std::string name = "dvr1";
    std::string family = "korvanet";       // protocol front end that serves the device
    DeviceKind kind = DeviceKind::Dvr;
    std::string host = "127.0.0.1";        // the address served on, inside 127.0.0.0/8
    uint16_t port = 0;                     // 0 = any free port
    std::vector<SimAccount> accounts;      // empty = the single account admin/admin
    int channels = 4;                      // video channels (digital ones for an NVR)
    int alarmInputs = 4;
    int alarmOutputs = 1;
    std::string model = "SIM-DVR";
    std::string firmware = "V2.62.R07 build 260101";
    std::string serial = "SIM000001";
    int mainWidth = 704;
    int mainHeight = 576;
    int subWidth = 352;
    int subHeight = 288;
    int fps = 25;
    int recordDays = 3;                    // record lists cover this many past days
    int presets = 255;                     // a PTZ camera keeps presets 1 to this number
};

// Largest channel count a device may have: the client's records hold 32 channels per family
// record and NVRs go up to 64.
inline constexpr int kMaxSimChannels = 64;

// Parses "key=value" words separated by spaces, e.g.
//   name=nvr1 family=korvanet kind=nvr host=127.0.0.5 port=37777 channels=16 user=admin:secret
// Unknown keys and out-of-range values are errors (error names the word).
bool ParseDeviceSpec(std::string_view line, DeviceSpec& spec, std::string& error);

const char* DeviceKindName(DeviceKind kind);

// Help text listing the keys ParseDeviceSpec accepts.
const char* DeviceSpecHelp();

}  // namespace devsim
