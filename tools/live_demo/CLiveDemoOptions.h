// What the live-video demo was asked to show, read from its command line.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

struct LiveDemoDevice {
    QString host;       // a loopback address as typed (127.x.x.x or localhost)
    QString address;    // the dotted quad it stands for: what the device list stores
    uint16_t port = 0;  // 0: a device of the embedded simulator
};

struct LiveDemoOptions {
    int devices = 1;        // embedded simulator only
    int channels = 16;      // per device
    int cells = 16;         // shown cells of the grid
    bool subStream = false;
    bool verbose = false;   // progress lines (logins, windows showing video) on standard output
    std::vector<LiveDemoDevice> external;  // --devsim: devices of a simulator already running
    QString user = QStringLiteral("admin");      // the account every device is logged in with;
    QString password = QStringLiteral("admin");  // devsim's default one unless --account names another
    QString screenshot;     // empty: run until closed
    int afterMs = 300;      // how long the grab waits once every cell shows video
    int waitMs = 60000;     // how long the grab waits at most for the cells
};

class CLiveDemoOptions {
public:
    // As many devices as the grid has cells; embedded device i (from 0) is served on
    // 127.0.0.(i+1).
    static constexpr int kMaxDevices = 36;
    static constexpr int kMaxChannels = 64;

    // Parses the arguments after the program name. On failure returns nothing and sets `error`
    // to a line for the user.
    static std::optional<LiveDemoOptions> Parse(const QStringList& arguments, QString* error);
    static QString Usage();

    // "HOST:PORT" of a device on this machine. Anything that is not a loopback address is
    // refused: the demo never reaches out to the network.
    static std::optional<LiveDemoDevice> ParseDevice(const QString& text, QString* error);
    // The cell counts the grid offers.
    static bool IsCellCount(int n);
};
