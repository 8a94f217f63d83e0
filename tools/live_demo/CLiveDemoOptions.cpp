/*
 * Turns the program's arguments into one LiveDemoOptions, or into nothing and one error line for
 * the user. Parse walks the list once, using two local helpers that fetch an option's value and
 * step past it, and hands each --devsim value to ParseDevice. A bad value ends the walk at once,
 * while rules that span several options wait until the walk is done, so their order on the command
 * line does not matter. Nothing here opens a connection or resolves a name.
 */
#include "tools/live_demo/CLiveDemoOptions.h"

#include <QHostAddress>

namespace {

// Takes the whole text as a decimal number from low to high, both included; empty text, trailing
// letters and values too large for an int fail in toInt. `out` is written only on success, so a
// default already there survives a refusal.
bool ReadInt(const QString& text, int low, int high, int* out)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < low || value > high)
        return false;
    *out = value;
    return true;
}

}  // namespace

// Square grids from 1x1 to 6x6. Parse calls this after its range check of 1 to 36, which alone
// would let 10 through.
bool CLiveDemoOptions::IsCellCount(int n)
{
    return n == 1 || n == 4 || n == 9 || n == 16 || n == 25 || n == 36;
}

QString CLiveDemoOptions::Usage()
{
    // The limits and defaults are typed out here, so a change to kMaxDevices, kMaxChannels,
    // IsCellCount or a default in LiveDemoOptions needs the same change in this text.
    return QStringLiteral(
        "Usage: orvane_live_demo [options]\n"
        "Shows live video of simulated devices in a grid of video windows.\n"
        "\n"
        "  --devices N          simulated DVRs (1-36, default 1), each on its own address:\n"
        "                       127.0.0.1, 127.0.0.2 and so on\n"
        "  --channels N         channels per device (1-64, default 16)\n"
        "  --cells N            windows shown: 1, 4, 9, 16, 25 or 36 (default 16)\n"
        "  --sub                sub streams instead of main streams\n"
        "  --devsim HOST:PORT   a device of a devsim already running on this machine instead of\n"
        "                       the embedded one (repeatable; HOST must be a loopback address,\n"
        "                       one device per address: give devsim's devices host=127.0.0.N)\n"
        "  --account USER:PASSWORD\n"
        "                       the account the devices are logged in with; the embedded\n"
        "                       simulator's devices get it too (default admin:admin, devsim's own)\n"
        "  --screenshot FILE    once every window shows video, save a PNG of the window and quit\n"
        "  --after-ms N         with --screenshot: wait N ms more before the grab (default 300)\n"
        "  --wait-ms N          with --screenshot: give up waiting for video after N ms (default 60000)\n"
        "  --verbose            say on standard output which devices logged in and how many\n"
        "                       windows show video (otherwise only the log in run/log has it)\n"
        "  -h, --help           this text\n");
}

std::optional<LiveDemoDevice> CLiveDemoOptions::ParseDevice(const QString& text, QString* error)
{
    const int colon = text.lastIndexOf(QLatin1Char(':'));
    const QString host = colon > 0 ? text.left(colon) : QString();
    int port = 0;
    // Port 0 is refused because in LiveDemoDevice it marks a device of the embedded simulator.
    if (host.isEmpty() || !ReadInt(text.mid(colon + 1), 1, 65535, &port)) {
        *error = QStringLiteral("--devsim wants HOST:PORT, not \"%1\"").arg(text);
        return std::nullopt;
    }
    QHostAddress address;
    // localhost is matched as text, not looked up. Other hosts must parse as an IPv4 literal, so
    // "::1:9000", which splits into "::1" and 9000, is refused although ::1 is a loopback address.
    const bool loopback = host == QLatin1String("localhost") ||
                          (address.setAddress(host) && address.protocol() == QAbstractSocket::IPv4Protocol &&
                           address.isLoopback());
    if (!loopback) {
        *error = QStringLiteral("--devsim: \"%1\" is not a loopback address (127.x.x.x or localhost)").arg(host);
        return std::nullopt;
    }
    const QString quad = host == QLatin1String("localhost") ? QStringLiteral("127.0.0.1") : address.toString();
    return LiveDemoDevice{host, quad, static_cast<uint16_t>(port)};
}

// main answers -h and --help before it calls this, so here they would count as unknown arguments.
std::optional<LiveDemoOptions> CLiveDemoOptions::Parse(const QStringList& arguments, QString* error)
{
    LiveDemoOptions o;
    // The defaults are valid values too, so these flags record that an option was typed: --devices
    // 1 leaves the same number as no --devices at all.
    bool devicesGiven = false;
    bool grabTimesGiven = false;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        // Moves i on to the value, so the loop's own increment then reaches the next option. When
        // the list ends first, `out` is left alone.
        const auto value = [&](QString* out) {
            if (i + 1 >= arguments.size()) {
                *error = QStringLiteral("%1 needs a value").arg(a);
                return false;
            }
            *out = arguments[++i];
            return true;
        };
        // Whichever step fails has already set the error, so the callers only return nothing.
        const auto number = [&](int low, int high, int* out) {
            QString text;
            if (!value(&text))
                return false;
            if (!ReadInt(text, low, high, out)) {
                *error = QStringLiteral("%1 wants a number from %2 to %3, not \"%4\"").arg(a).arg(low).arg(high).arg(text);
                return false;
            }
            return true;
        };
        if (a == QLatin1String("--devices")) {
            if (!number(1, kMaxDevices, &o.devices))
                return std::nullopt;
            devicesGiven = true;
        } else if (a == QLatin1String("--channels")) {
            if (!number(1, kMaxChannels, &o.channels))
                return std::nullopt;
        } else if (a == QLatin1String("--cells")) {
            if (!number(1, 36, &o.cells))
                return std::nullopt;
            if (!IsCellCount(o.cells)) {
                *error = QStringLiteral("--cells must be 1, 4, 9, 16, 25 or 36");
                return std::nullopt;
            }
        } else if (a == QLatin1String("--sub")) {
            o.subStream = true;
        } else if (a == QLatin1String("--verbose")) {
            o.verbose = true;
        } else if (a == QLatin1String("--devsim")) {
            QString text;
            if (!value(&text))
                return std::nullopt;
            auto device = ParseDevice(text, error);
            if (!device)
                return std::nullopt;
            // The device list keeps one device per address, as an installation has it.
            for (const LiveDemoDevice& other : o.external) {
                if (other.address == device->address) {
                    *error = QStringLiteral("--devsim: %1 and %2 are the same address; the demo keeps one device per "
                                            "address, so serve each device on its own (devsim's host=127.0.0.N)")
                                 .arg(other.host, device->host);
                    return std::nullopt;
                }
            }
            o.external.push_back(*device);
            // Counted after the push, so 36 devices pass and the 37th is refused.
            if (static_cast<int>(o.external.size()) > kMaxDevices) {
                *error = QStringLiteral("at most %1 devices").arg(kMaxDevices);
                return std::nullopt;
            }
        } else if (a == QLatin1String("--account")) {
            QString text;
            if (!value(&text))
                return std::nullopt;
            // Splits at the first colon, so a password may hold colons: "admin:a:b" gives "admin"
            // and "a:b". "admin:" gives an empty password, while an empty user name is refused.
            const int colon = text.indexOf(QLatin1Char(':'));
            if (colon <= 0) {
                *error = QStringLiteral("--account wants USER:PASSWORD");
                return std::nullopt;
            }
            o.user = text.left(colon);
            o.password = text.mid(colon + 1);
        } else if (a == QLatin1String("--screenshot")) {
            if (!value(&o.screenshot))
                return std::nullopt;
            // An empty name stands for "no screenshot" in the check after the loop and in main, so
            // it cannot be accepted as a file.
            if (o.screenshot.isEmpty()) {
                *error = QStringLiteral("--screenshot needs a file name");
                return std::nullopt;
            }
        } else if (a == QLatin1String("--after-ms")) {
            if (!number(0, 600000, &o.afterMs))
                return std::nullopt;
            grabTimesGiven = true;
        } else if (a == QLatin1String("--wait-ms")) {
            if (!number(1, 3600000, &o.waitMs))
                return std::nullopt;
            grabTimesGiven = true;
        } else {
            *error = QStringLiteral("unknown argument \"%1\"").arg(a);
            return std::nullopt;
        }
    }
    if (devicesGiven && !o.external.empty()) {
        *error = QStringLiteral("--devices counts embedded devices; with --devsim name each device instead");
        return std::nullopt;
    }
    if (grabTimesGiven && o.screenshot.isEmpty()) {
        *error = QStringLiteral("--after-ms and --wait-ms time the grab of --screenshot");
        return std::nullopt;
    }
    // From here on the count covers the devices in use, whichever kind they are: two --devsim
    // options turn the default 1 into 2.
    if (!o.external.empty())
        o.devices = static_cast<int>(o.external.size());
    return o;
}
