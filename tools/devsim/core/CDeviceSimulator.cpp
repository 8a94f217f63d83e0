/*
 * Keeps a map of named devices, each paired with the front end that serves it, and drives them
 * through direct calls, a text control socket and UDP discovery. AddDevice picks a factory from
 * the family table, which the constructor fills, and starts the front end it makes. Control lines
 * pass through ReadLine to Execute, which acts on the same device objects. m_mutex guards families
 * and devices, m_discoveryMutex the responders. Servers and front ends are stopped with neither
 * mutex held, because control and discovery threads take m_mutex themselves.
 */
#include "tools/devsim/core/CDeviceSimulator.h"

#include <algorithm>
#include <chrono>
#include <sstream>

#include "tools/devsim/net/CTcpServer.h"
#include "tools/devsim/net/LoopbackHost.h"
#include "tools/devsim/net/CUdpResponder.h"

#include <sys/socket.h>
#include <unistd.h>

namespace devsim {

namespace {

// A control line longer than this is not a command; the connection is closed.
constexpr size_t kMaxControlLine = 1024;

// Reads byte by byte, so nothing past the newline is consumed and no buffer has to survive between
// calls. Carriage returns are dropped, which lets clients end lines with CR LF. False means the
// peer closed, the read failed or the line grew too long: 1024 characters still pass, the 1025th
// ends the connection. Text without a final newline is never run as a command.
bool ReadLine(int fd, std::string& line)
{
    line.clear();
    char c;
    while (true) {
        ssize_t got = ::recv(fd, &c, 1, 0);
        if (got <= 0) {
            return false;
        }
        if (c == '\n') {
            return true;
        }
        if (c != '\r') {
            line.push_back(c);
        }
        if (line.size() > kMaxControlLine) {
            return false;
        }
    }
}

}  // namespace

CDeviceSimulator::CDeviceSimulator(std::shared_ptr<IMediaSource> media)
    : m_media(media ? std::move(media) : MakeDefaultMediaSource())
{
    RegisterBuiltinFamilies(*this);
}

CDeviceSimulator::~CDeviceSimulator()
{
    Stop();
}

// Registering a name again replaces its factory for devices added later; those already running
// keep their front end.
void CDeviceSimulator::RegisterFamily(const std::string& family, FrontEndFactory factory)
{
    std::lock_guard lock(m_mutex);
    m_families[family] = std::move(factory);
}

std::vector<std::string> CDeviceSimulator::Families() const
{
    std::lock_guard lock(m_mutex);
    std::vector<std::string> names;
    for (const auto& [name, factory] : m_families) {
        names.push_back(name);
    }
    return names;
}

bool CDeviceSimulator::AddDevice(const DeviceSpec& spec, std::string& error)
{
    FrontEndFactory factory;
    {
        std::lock_guard lock(m_mutex);
        if (m_devices.count(spec.name) != 0) {
            error = "a device named " + spec.name + " exists already";
            return false;
        }
        auto found = m_families.find(spec.family);
        if (found == m_families.end()) {
            error = "unknown family " + spec.family;
            return false;
        }
        // Copied so that the factory and Start run without the lock, and a slow start does not
        // block lookups or discovery answers.
        factory = found->second;
    }
    if (in_addr address{}; !ParseLoopbackHost(spec.host, address)) {
        error = "host " + spec.host + " is not an address of 127.0.0.0/8";
        return false;
    }
    Entry entry;
    entry.device = std::make_shared<CSimDevice>(spec);
    // The factory receives references to the device and the media source. Moving the entry into
    // the map later moves only its pointers, so the device stays at the same address.
    entry.frontEnd = factory(*entry.device, *m_media);
    if (!entry.frontEnd || !entry.frontEnd->Start(spec.port, error)) {
        return false;
    }
    // Stored only once the front end runs, so lookups, the list command and discovery do not meet
    // a device that is still starting.
    std::lock_guard lock(m_mutex);
    m_devices.emplace(spec.name, std::move(entry));
    return true;
}

bool CDeviceSimulator::RemoveDevice(const std::string& name)
{
    Entry entry;
    {
        std::lock_guard lock(m_mutex);
        auto found = m_devices.find(name);
        if (found == m_devices.end()) {
            return false;
        }
        // Leaves the map before it is stopped, so new lookups miss it at once and Stop runs
        // without the lock. Callers that got the device from Device() keep it alive through their
        // shared pointer.
        entry = std::move(found->second);
        m_devices.erase(found);
    }
    entry.frontEnd->Stop();
    return true;
}

bool CDeviceSimulator::StartControl(uint16_t port, std::string& error)
{
    // Serves one connection until the client sends quit or exit, reading fails or an answer cannot
    // be sent. Those two words are handled here and not in Execute, because they concern the
    // connection and get no answer.
    m_control = std::make_unique<CTcpServer>([this](int fd) {
        std::string line;
        while (ReadLine(fd, line)) {
            if (line == "quit" || line == "exit") {
                break;
            }
            std::string answer = Execute(line) + "\n";
            // Without MSG_NOSIGNAL, writing to a client that has gone would raise SIGPIPE, which
            // by default ends the whole process.
            if (::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL) < 0) {
                break;
            }
        }
    });
    return m_control->Start(port, error);
}

uint16_t CDeviceSimulator::ControlPort() const
{
    return m_control ? m_control->Port() : 0;
}

bool CDeviceSimulator::StartDiscovery(uint16_t port, std::string& error)
{
    auto responder = std::make_unique<CUdpResponder>(
        [this](const std::vector<uint8_t>& probe) { return AnswerDiscovery(probe); });
    // Started before it is listed, so a port that cannot be opened does not appear in
    // DiscoveryPorts.
    if (!responder->Start(port, error)) {
        return false;
    }
    std::lock_guard lock(m_discoveryMutex);
    m_discovery.push_back(std::move(responder));
    return true;
}

bool CDeviceSimulator::StopDiscovery(uint16_t port)
{
    std::unique_ptr<CUdpResponder> stopped;
    {
        std::lock_guard lock(m_discoveryMutex);
        // Compares with the port the responder reports, so one started with port 0 is stopped by
        // its actual number and not by 0.
        auto it = std::find_if(m_discovery.begin(), m_discovery.end(),
                               [port](const auto& responder) { return responder->Port() == port; });
        if (it == m_discovery.end()) {
            return false;
        }
        stopped = std::move(*it);
        m_discovery.erase(it);
    }
    stopped->Stop();  // joins its thread, which answers under m_mutex: not under the discovery mutex
    return true;
}

uint16_t CDeviceSimulator::DiscoveryPort() const
{
    std::lock_guard lock(m_discoveryMutex);
    // The oldest responder still running: after starting ports 5001 and 5002 and stopping 5001,
    // this returns 5002.
    return m_discovery.empty() ? 0 : m_discovery.front()->Port();
}

std::vector<uint16_t> CDeviceSimulator::DiscoveryPorts() const
{
    std::lock_guard lock(m_discoveryMutex);
    std::vector<uint16_t> ports;
    for (const auto& responder : m_discovery) {
        ports.push_back(responder->Port());
    }
    return ports;
}

// Called by the discovery responders for each probe. m_mutex stays held while the front ends
// answer, so no device can be removed halfway; in turn, a front end must not call back into
// simulator methods that lock m_mutex, as the mutex is not recursive. An empty answer means the
// device stays silent.
std::vector<std::vector<uint8_t>> CDeviceSimulator::AnswerDiscovery(const std::vector<uint8_t>& probe)
{
    std::vector<std::vector<uint8_t>> answers;
    std::lock_guard lock(m_mutex);
    for (auto& [name, entry] : m_devices) {
        auto answer = entry.frontEnd->AnswerDiscovery(probe);
        if (!answer.empty()) {
            answers.push_back(std::move(answer));
        }
    }
    return answers;
}

// Closes the ways in first, control and then discovery, and the front ends last. Responders and
// devices are swapped into local containers under their mutex and stopped after its release, since
// a responder's thread may be waiting for m_mutex to finish an answer. A second call, as from the
// destructor after an explicit Stop, finds both containers empty.
void CDeviceSimulator::Stop()
{
    if (m_control) {
        m_control->Stop();
    }
    std::vector<std::unique_ptr<CUdpResponder>> discovery;
    {
        std::lock_guard lock(m_discoveryMutex);
        discovery.swap(m_discovery);
    }
    for (auto& responder : discovery) {
        responder->Stop();
    }
    std::map<std::string, Entry> devices;
    {
        std::lock_guard lock(m_mutex);
        devices.swap(m_devices);
    }
    for (auto& [name, entry] : devices) {
        entry.frontEnd->Stop();
    }
}

std::shared_ptr<CSimDevice> CDeviceSimulator::Device(const std::string& name) const
{
    std::lock_guard lock(m_mutex);
    auto found = m_devices.find(name);
    return found == m_devices.end() ? nullptr : found->second.device;
}

std::string CDeviceSimulator::Host(const std::string& name) const
{
    std::lock_guard lock(m_mutex);
    auto found = m_devices.find(name);
    return found == m_devices.end() ? std::string() : found->second.device->Spec().host;
}

uint16_t CDeviceSimulator::Port(const std::string& name) const
{
    std::lock_guard lock(m_mutex);
    auto found = m_devices.find(name);
    // Asked of the front end and not read from the spec, where the port may be 0 for a free one.
    return found == m_devices.end() ? 0 : found->second.frontEnd->Port();
}

std::vector<std::string> CDeviceSimulator::DeviceNames() const
{
    std::lock_guard lock(m_mutex);
    std::vector<std::string> names;
    for (const auto& [name, entry] : m_devices) {
        names.push_back(name);
    }
    return names;
}

bool CDeviceSimulator::RaiseAlarm(const std::string& name, int kind, int channel, bool active)
{
    // Device() releases the lock on return, and the shared pointer keeps the device valid for the
    // call even if it is removed meanwhile.
    auto device = Device(name);
    return device && device->SetAlarm(kind, channel, active);
}

bool CDeviceSimulator::DropDevice(const std::string& name)
{
    auto device = Device(name);
    if (!device) {
        return false;
    }
    device->DropConnections();
    return true;
}

const char* CDeviceSimulator::CommandHelp()
{
    return "  list                                   devices with family, address and port\n"
           "  alarm DEVICE KIND CHANNEL on|off       raise or clear an alarm; KIND is input,\n"
           "                                         motion, blind, loss, diskfull, diskerror\n"
           "                                         or 0-5; CHANNEL is 0-based\n"
           "  drop DEVICE                            close every connection of the device\n"
           "  status DEVICE                          sessions, streams, talk bytes, PTZ count\n"
           "  ptzlog DEVICE                          the PTZ commands taken, oldest first, each\n"
           "                                         CHANNEL:COMMAND:start|stop@NS, NS the\n"
           "                                         monotonic clock's nanoseconds on arrival\n"
           "  help                                   this list\n";
}

// Takes the first word as the command and, for all but help and list, the second as a device name.
// The device is looked up before the command is checked, so a new command that needs no device
// belongs above that lookup.
std::string CDeviceSimulator::Execute(const std::string& line)
{
    std::istringstream words(line);
    std::string command;
    words >> command;
    if (command.empty()) {
        return "ERR empty command";
    }
    if (command == "help") {
        std::string text = CommandHelp();
        // The protocol allows one line per answer, so the line breaks of the help text become
        // semicolons.
        for (auto& c : text) {
            c = c == '\n' ? ';' : c;
        }
        return "OK " + text;
    }
    if (command == "list") {
        std::ostringstream out;
        out << "OK";
        std::lock_guard lock(m_mutex);
        for (const auto& [name, entry] : m_devices) {
            out << ' ' << name << ':' << entry.device->Spec().family << ':' << entry.device->Spec().host
                << ':' << entry.frontEnd->Port();
        }
        return out.str();
    }
    std::string name;
    words >> name;
    auto device = Device(name);
    if (!device) {
        return "ERR no device " + name;
    }
    if (command == "alarm") {
        std::string kindText, state;
        int channel = -1;
        // A channel that is not a number puts the stream in a failed state and leaves the state
        // word empty, so "alarm cam motion x on" is answered with the usage line and no alarm is
        // set.
        words >> kindText >> channel >> state;
        int kind = 0;
        if (!ParseAlarmKind(kindText, kind) || (state != "on" && state != "off")) {
            return "ERR usage: alarm DEVICE KIND CHANNEL on|off";
        }
        if (!device->SetAlarm(kind, channel, state == "on")) {
            return "ERR channel out of range";
        }
        return "OK alarm " + name + " " + kindText + " " + std::to_string(channel) + " " + state;
    }
    if (command == "drop") {
        device->DropConnections();
        return "OK dropped " + name;
    }
    if (command == "status") {
        return "OK " + device->Status();
    }
    if (command == "ptzlog") {
        // On the monotonic clock, which every process of the machine shares: a test that runs
        // devsim as a program of its own compares the arrivals with its own moments.
        std::ostringstream out;
        out << "OK";
        for (const SimPtzCommand& ptz : device->PtzLog()) {
            out << ' ' << ptz.channel << ':' << ptz.command << ':' << (ptz.stop ? "stop" : "start") << '@'
                << std::chrono::duration_cast<std::chrono::nanoseconds>(ptz.received.time_since_epoch()).count();
        }
        return out.str();
    }
    return "ERR unknown command " + command;
}

}  // namespace devsim
