// devsim: serves simulated DVRs, NVRs and IP cameras on loopback ports for the client to use.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include <poll.h>
#include <unistd.h>

#include "tools/devsim/core/CDeviceSimulator.h"
#include "tools/devsim/core/CEncodedMediaSource.h"
#include "tools/devsim/core/DefaultPortsLock.h"
#include "tools/devsim/core/DiscoveryPorts.h"
#include "tools/devsim/ddns/CDdnsResponder.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;

void OnSignal(int)
{
    g_stop = 1;
}

std::string DefaultPortsText()
{
    std::string text;
    for (uint16_t port : devsim::DefaultDiscoveryPorts()) {
        text += (text.empty() ? "" : ", ") + std::to_string(port);
    }
    return text;
}

void PrintHelp()
{
    std::printf(
        "Usage: devsim [--device SPEC]... [--config FILE] [--control-port N] [--discovery-port N]\n"
        "              [--no-default-discovery] [--ddns-port N --ddns-account NAME:PASSWORD]\n"
        "              [--numbered SECONDS]\n"
        "\n"
        "Serves simulated devices on loopback addresses for the client: on 127.0.0.1, or each on\n"
        "an address of its own in 127.0.0.0/8 (host=). Each device is one SPEC of key=value words\n"
        "(quote it); with no device, one DVR named dvr1 is served.\n"
        "\n"
        "Device keys:\n%s"
        "\n"
        "Options:\n"
        "  --device SPEC          add a device, e.g. --device \"name=nvr1 kind=nvr channels=16 host=127.0.0.2\"\n"
        "  --config FILE          one SPEC per line; empty lines and lines starting with # are skipped\n"
        "  --control-port N       TCP control port on 127.0.0.1 (default 0 = any free port)\n"
        "  --discovery-port N     answer device searches on UDP 127.0.0.1:N as well; devsim also\n"
        "                         answers at each family's default port (%s), where the\n"
        "                         client's SDKs look unless KORVANET_DISCOVERY_PORT,\n"
        "                         DRAVONET_DISCOVERY_PORT or DADS_PROBE_PORT say otherwise, while\n"
        "                         no other program holds them; it lets them go for as long as a\n"
        "                         test that searches there wants them\n"
        "  --no-default-discovery leave the default ports to others\n"
        "  --ddns-port N          answer DDNS lookups of the devices' serial numbers on 127.0.0.1:N (tcp)\n"
        "  --ddns-account A:P     account the DDNS server accepts (with --ddns-port; default ddns:ddns)\n"
        "  --numbered SECONDS     number the pictures of every stream, live and played back: picture i\n"
        "                         of a stream carries i modulo the pictures of SECONDS (1-10) seconds,\n"
        "                         as a white block then 8 black or white ones (bit 7 first), 16 pixels\n"
        "                         each, two block rows above its bottom left corner\n"
        "  --help                 this text\n"
        "\n"
        "Once running, devsim prints each device's address and port, and the control port. Type\n"
        "a command on standard input, or send it as one line to the control port (e.g. with\n"
        "nc 127.0.0.1 PORT):\n%s"
        "\n"
        "Examples:\n"
        "  devsim --device \"name=dvr1 port=37777 channels=8\"\n"
        "  then:  alarm dvr1 motion 2 on     (motion alarm on channel 3)\n"
        "         alarm dvr1 motion 2 off\n"
        "         drop dvr1                  (the client sees the connection lost)\n"
        "Stop with Ctrl+C or the command quit on standard input.\n",
        devsim::DeviceSpecHelp(), DefaultPortsText().c_str(), devsim::CDeviceSimulator::CommandHelp());
}

// Longest numbered loop: a picture number has 8 bits, 256 pictures, which a second at 25 frames
// a second fits ten times.
constexpr int kMaxNumberedSeconds = 10;

// The media every device streams: plain test pictures, or numbered ones (each picture carries its
// place in a loop of `numberedSeconds`), so whoever watches from outside can tell every picture.
std::shared_ptr<devsim::IMediaSource> MediaSource(int numberedSeconds)
{
    if (numberedSeconds > 0) {
        return std::make_shared<devsim::CEncodedMediaSource>(numberedSeconds);
    }
    return nullptr;  // the simulator's own default
}

bool AddSpec(devsim::CDeviceSimulator& simulator, const std::string& text)
{
    devsim::DeviceSpec spec;
    std::string error;
    if (!devsim::ParseDeviceSpec(text, spec, error) || !simulator.AddDevice(spec, error)) {
        std::fprintf(stderr, "devsim: device \"%s\": %s\n", text.c_str(), error.c_str());
        return false;
    }
    std::printf("device %s %s %s %s:%u channels=%d\n", spec.name.c_str(),
                spec.family.c_str(), devsim::DeviceKindName(spec.kind), spec.host.c_str(),
                simulator.Port(spec.name), spec.channels);
    return true;
}

// Answers on the families' default discovery ports while this devsim may (see DefaultPortsLock.h):
// lets them go when a search wants them, takes them back afterwards, and takes a port another
// program held once it is free. One line is printed for each change, none for each look.
class CDefaultPortsFollower {
public:
    CDefaultPortsFollower(devsim::CDeviceSimulator& simulator, int explicitPort)
        : m_simulator(simulator), m_explicitPort(explicitPort)
    {
    }
    ~CDefaultPortsFollower() { LetGo(); }

    // Called at the start (which says on standard error what is not served) and then several
    // times a second; standard output gets one line per change.
    void Follow()
    {
        const bool first = !m_started;
        m_started = true;
        if (m_share.Held() && m_share.Wanted()) {
            LetGo();
            std::printf("default discovery ports let go: a search wants them\n");
            std::fflush(stdout);
            return;
        }
        const bool held = m_share.Held();
        if (!m_share.Take()) {
            if (first) {
                std::fprintf(stderr, "devsim: default discovery ports wanted by a search: served once it is done\n");
            }
            return;
        }
        // Ports another program holds are tried again now and then, quietly.
        const auto now = std::chrono::steady_clock::now();
        if (held && now < m_nextTry) {
            return;
        }
        m_nextTry = now + std::chrono::seconds(1);
        for (uint16_t port : devsim::DefaultDiscoveryPorts()) {
            if (port == m_explicitPort || m_served.count(port) != 0) {
                continue;
            }
            std::string error;
            if (m_simulator.StartDiscovery(port, error)) {
                m_served.insert(port);
                if (!first) {
                    std::printf("discovery 127.0.0.1:%u (udp)\n", port);
                }
            } else if (first) {
                std::fprintf(stderr, "devsim: discovery port %u not served (%s): searches sent there do not reach devsim\n",
                             port, error.c_str());
            }
        }
        std::fflush(stdout);
    }

private:
    void LetGo()
    {
        for (uint16_t port : m_served) {
            m_simulator.StopDiscovery(port);
        }
        m_served.clear();
        if (m_share.Held()) {
            m_share.Drop();
        }
    }

    devsim::CDeviceSimulator& m_simulator;
    const int m_explicitPort;
    devsim::CDefaultPortsShare m_share;
    std::set<uint16_t> m_served;
    std::chrono::steady_clock::time_point m_nextTry;
    bool m_started = false;
};

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> specs;
    uint16_t controlPort = 0;
    int discoveryPort = -1;  // -1: only the families' default ports
    int ddnsPort = -1;  // -1: no DDNS server
    int numberedSeconds = 0;
    bool defaultDiscovery = true;
    std::string ddnsAccount = "ddns:ddns";
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto next = [&](const char* what) -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "devsim: %s needs a value\n", what);
                std::exit(2);
            }
            return argv[++i];
        };
        if (arg == "--help" || arg == "-h") {
            PrintHelp();
            return 0;
        } else if (arg == "--no-default-discovery") {
            defaultDiscovery = false;
        } else if (arg == "--device") {
            specs.push_back(next("--device"));
        } else if (arg == "--config") {
            std::string path = next("--config");
            std::ifstream file(path);
            if (!file) {
                std::fprintf(stderr, "devsim: cannot read %s\n", path.c_str());
                return 2;
            }
            for (std::string line; std::getline(file, line);) {
                if (!line.empty() && line[0] != '#' && line.find_first_not_of(" \t") != std::string::npos) {
                    specs.push_back(line);
                }
            }
        } else if (arg == "--ddns-port") {
            ddnsPort = std::atoi(next("--ddns-port").c_str());
            if (ddnsPort < 0 || ddnsPort > 65535) {
                std::fprintf(stderr, "devsim: bad port\n");
                return 2;
            }
        } else if (arg == "--numbered") {
            const std::string text = next("--numbered");
            numberedSeconds = std::atoi(text.c_str());
            if (numberedSeconds < 1 || numberedSeconds > kMaxNumberedSeconds
                || text.find_first_not_of("0123456789") != std::string::npos) {
                std::fprintf(stderr, "devsim: --numbered needs seconds from 1 to %d\n", kMaxNumberedSeconds);
                return 2;
            }
        } else if (arg == "--ddns-account") {
            ddnsAccount = next("--ddns-account");
            if (ddnsAccount.find(':') == std::string::npos) {
                std::fprintf(stderr, "devsim: --ddns-account needs NAME:PASSWORD\n");
                return 2;
            }
        } else if (arg == "--control-port" || arg == "--discovery-port") {
            int port = std::atoi(next(arg.c_str()).c_str());
            if (port < 0 || port > 65535) {
                std::fprintf(stderr, "devsim: bad port\n");
                return 2;
            }
            if (arg == "--control-port") {
                controlPort = static_cast<uint16_t>(port);
            } else {
                discoveryPort = port;
            }
        } else {
            std::fprintf(stderr, "devsim: unknown option %s (try --help)\n", arg.c_str());
            return 2;
        }
    }
    if (specs.empty()) {
        specs.emplace_back("name=dvr1");
    }

    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGPIPE, SIG_IGN);

    devsim::CDeviceSimulator simulator(MediaSource(numberedSeconds));
    for (const auto& spec : specs) {
        if (!AddSpec(simulator, spec)) {
            return 1;
        }
    }
    std::string error;
    if (!simulator.StartControl(controlPort, error)) {
        std::fprintf(stderr, "devsim: control: %s\n", error.c_str());
        return 1;
    }
    // The port given must be served; a default port another program holds only costs that
    // family's search, so devsim goes on without it (and says so).
    if (discoveryPort >= 0 && !simulator.StartDiscovery(static_cast<uint16_t>(discoveryPort), error)) {
        std::fprintf(stderr, "devsim: discovery: %s\n", error.c_str());
        return 1;
    }
    std::optional<CDefaultPortsFollower> defaultPorts;
    if (defaultDiscovery) {
        defaultPorts.emplace(simulator, discoveryPort);
        defaultPorts->Follow();
    }
    if (simulator.DiscoveryPorts().empty() && !simulator.StartDiscovery(0, error)) {
        std::fprintf(stderr, "devsim: discovery: %s\n", error.c_str());
        return 1;
    }
    std::printf("control 127.0.0.1:%u (tcp)\n", simulator.ControlPort());
    for (uint16_t port : simulator.DiscoveryPorts()) {
        std::printf("discovery 127.0.0.1:%u (udp)\n", port);
    }
    devsim::CDdnsResponder ddns;
    if (ddnsPort >= 0) {
        const size_t colon = ddnsAccount.find(':');
        ddns.SetAccount(ddnsAccount.substr(0, colon), ddnsAccount.substr(colon + 1));
        for (const auto& name : simulator.DeviceNames()) {
            const devsim::DeviceSpec& spec = simulator.Device(name)->Spec();
            devsim::CDdnsResponder::Device where;
            where.address = spec.host;
            where.port = simulator.Port(name);
            where.userName = spec.accounts.empty() ? "admin" : spec.accounts.front().user;
            where.password = spec.accounts.empty() ? "admin" : spec.accounts.front().password;
            ddns.SetDevice(spec.serial, where);
        }
        if (!ddns.Start(static_cast<uint16_t>(ddnsPort), error)) {
            std::fprintf(stderr, "devsim: ddns: %s\n", error.c_str());
            return 1;
        }
        std::printf("ddns 127.0.0.1:%u (tcp)\n", ddns.Port());
    }
    std::fflush(stdout);

    bool stdinOpen = true;
    std::string line;
    while (!g_stop) {
        if (defaultPorts) {
            defaultPorts->Follow();
        }
        // Also without commands to read, the loop comes round several times a second to follow
        // the default ports.
        pollfd waiter{STDIN_FILENO, POLLIN, 0};
        if (::poll(&waiter, stdinOpen ? 1 : 0, 200) <= 0) {
            continue;
        }
        if (!std::getline(std::cin, line)) {
            stdinOpen = false;  // run on as a background service
            continue;
        }
        if (line == "quit" || line == "exit") {
            break;
        }
        if (!line.empty()) {
            const bool forDdns = line.rfind("ddns ", 0) == 0;
            std::printf("%s\n", (forDdns ? ddns.Execute(line) : simulator.Execute(line)).c_str());
            std::fflush(stdout);
        }
    }
    ddns.Stop();
    defaultPorts.reset();
    simulator.Stop();
    return 0;
}
