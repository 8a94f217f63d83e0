/*
 * Turns a line of key=value words into a DeviceSpec, and supplies the kind names and the help text
 * that go with it. ParseDeviceSpec splits the line at white space, cuts each word at its first
 * equals sign and lets the key choose a check, using the small parsers for numbers, kinds and
 * sizes. Words are applied to the caller's spec as they are read, so absent keys keep what it
 * held, and parsing ends at the first bad word.
 */
#include "tools/devsim/core/DeviceSpec.h"

#include "tools/devsim/net/LoopbackHost.h"

#include <charconv>
#include <sstream>

namespace devsim {

namespace {

// Succeeds only when the whole text is a number within low to high, both included. Empty text,
// "25x", "+5" and values too large for an int fail, and out is then left as it was.
bool ParseInt(std::string_view text, int low, int high, int& out)
{
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < low || value > high) {
        return false;
    }
    out = value;
    return true;
}

bool ParseKind(std::string_view text, DeviceKind& kind)
{
    if (text == "dvr") kind = DeviceKind::Dvr;
    else if (text == "nvr") kind = DeviceKind::Nvr;
    else if (text == "hvr") kind = DeviceKind::Hvr;
    else if (text == "ipc") kind = DeviceKind::Ipc;
    else if (text == "decoder") kind = DeviceKind::Decoder;
    else return false;
    return true;
}

// Takes "704x576": both sides must be even and within 16 to 4096. The sides are stored as they are
// parsed, so a bad height can leave the new width behind.
bool ParseSize(std::string_view text, int& width, int& height)
{
    auto x = text.find('x');
    return x != std::string_view::npos && ParseInt(text.substr(0, x), 16, 4096, width)
           && ParseInt(text.substr(x + 1), 16, 4096, height) && width % 2 == 0 && height % 2 == 0;
}

}  // namespace

const char* DeviceKindName(DeviceKind kind)
{
    switch (kind) {
    case DeviceKind::Dvr: return "dvr";
    case DeviceKind::Nvr: return "nvr";
    case DeviceKind::Hvr: return "hvr";
    case DeviceKind::Ipc: return "ipc";
    case DeviceKind::Decoder: return "decoder";
    }
    // Reached only by a value outside the enumerators.
    return "dvr";
}

// The ranges and defaults here are written by hand; keep them in step with ParseDeviceSpec and the
// DeviceSpec initializers.
const char* DeviceSpecHelp()
{
    return "  name=TEXT            device name used by control commands (default dvr1)\n"
           "  family=NAME          protocol front end (korvanet, dravonet; rtsp for IP cameras)\n"
           "  kind=dvr|nvr|hvr|ipc|decoder\n"
           "  host=127.X.Y.Z       the device's own address, any of 127.0.0.0/8 (default 127.0.0.1)\n"
           "  port=N               TCP port, 0 = any free port (default 0)\n"
           "  user=NAME:PASSWORD   an account; repeat for more (default admin:admin)\n"
           "  channels=N           video channels, 1-64 (default 4)\n"
           "  alarms=N             alarm inputs, 0-32 (default 4)\n"
           "  outputs=N            alarm outputs, 0-32 (default 1)\n"
           "  model=TEXT firmware=TEXT serial=TEXT\n"
           "  main=WxH sub=WxH     stream sizes (default 704x576 and 352x288)\n"
           "  fps=N                frame rate, 1-60 (default 25)\n"
           "  days=N               days of records to list, 0-31 (default 3)\n"
           "  presets=N            a PTZ camera keeps presets 1-N and refuses others, 1-255 (default 255)\n";
}

bool ParseDeviceSpec(std::string_view line, DeviceSpec& spec, std::string& error)
{
    // Splitting at white space means that no value can contain a space.
    std::istringstream words{std::string(line)};
    std::string word;
    while (words >> word) {
        // The first equals sign splits the word, so a value may hold more: user=admin:a=b has the
        // value admin:a=b.
        auto eq = word.find('=');
        if (eq == std::string::npos) {
            error = "expected key=value: " + word;
            return false;
        }
        std::string key = word.substr(0, eq);
        std::string value = word.substr(eq + 1);
        int number = 0;
        bool ok = true;
        if (key == "name") {
            ok = !value.empty() && value.size() < 64;
            spec.name = value;
        } else if (key == "family") {
            ok = !value.empty();
            spec.family = value;
        } else if (key == "kind") {
            ok = ParseKind(value, spec.kind);
        } else if (key == "host") {
            // Needed only for the check; the spec keeps the address as text.
            in_addr address{};
            if (!ParseLoopbackHost(value, address)) {
                error = "bad value: " + word + " (a device's address is a dotted quad of 127.0.0.0/8)";
                return false;
            }
            spec.host = value;
        } else if (key == "port") {
            // number stays 0 when parsing fails, so the cast below always gets a value that fits
            // 16 bits.
            ok = ParseInt(value, 0, 65535, number);
            spec.port = static_cast<uint16_t>(number);
        } else if (key == "user") {
            auto colon = value.find(':');
            // The name has 1 to 31 characters, the password 0 to 31. The first colon separates
            // them, so a password may contain colons but a name can't.
            ok = colon != std::string::npos && colon > 0 && colon < 32 && value.size() - colon - 1 < 32;
            if (ok) {
                // Accounts accumulate, whereas repeating another key overwrites the earlier value.
                spec.accounts.push_back({value.substr(0, colon), value.substr(colon + 1)});
            }
        } else if (key == "channels") {
            ok = ParseInt(value, 1, kMaxSimChannels, spec.channels);
        } else if (key == "alarms") {
            ok = ParseInt(value, 0, 32, spec.alarmInputs);
        } else if (key == "outputs") {
            ok = ParseInt(value, 0, 32, spec.alarmOutputs);
        } else if (key == "model") {
            ok = value.size() < 64;
            spec.model = value;
        } else if (key == "firmware") {
            ok = value.size() < 64;
            spec.firmware = value;
        } else if (key == "serial") {
            ok = value.size() < 48;
            spec.serial = value;
        } else if (key == "main") {
            ok = ParseSize(value, spec.mainWidth, spec.mainHeight);
        } else if (key == "sub") {
            ok = ParseSize(value, spec.subWidth, spec.subHeight);
        } else if (key == "fps") {
            ok = ParseInt(value, 1, 60, spec.fps);
        } else if (key == "days") {
            ok = ParseInt(value, 0, 31, spec.recordDays);
        } else if (key == "presets") {
            ok = ParseInt(value, 1, 255, spec.presets);
        } else {
            error = "unknown key: " + key;
            return false;
        }
        // Shared by the keys that only set ok; host and unknown keys return earlier with their own
        // messages.
        if (!ok) {
            error = "bad value: " + word;
            return false;
        }
    }
    return true;
}

}  // namespace devsim
