/*
 * Connects one simulated device to an RTSP server. Start turns the device's spec into the server's
 * configuration, whose callbacks lead back here for passwords, stream shapes, loops, PTZ and
 * counters, and then listens for the device's drop command. Loops are made on first use and kept
 * per channel and stream, from the media library or else from the simulator's own source. The
 * callbacks hold this object's address, so Stop has to run before it goes, and the destructor sees
 * to that.
 */
#include "tools/devsim/rtsp/frontend/CRtspFrontEnd.h"

#include <cstdio>
#include <cstring>
#include <functional>

#include "platform/dads/Dads.h"
#include "platform/dads/DadsAnswer.h"
#include "tools/devsim/core/CDeviceSimulator.h"
#include "tools/devsim/rtsp/RtspMediaLoops.h"

namespace devsim {

CRtspFrontEnd::CRtspFrontEnd(CSimDevice& device, IMediaSource& media) : m_device(device), m_media(media) {}

CRtspFrontEnd::~CRtspFrontEnd()
{
    Stop();
}

bool CRtspFrontEnd::Start(uint16_t port, std::string& error)
{
    const DeviceSpec& spec = m_device.Spec();
    RtspServerConfig config;
    config.realm = "devsim " + spec.name;
    // With no accounts in the spec, admin with the password admin is the one login; as soon as one
    // account is listed, that default no longer works.
    config.passwordOf = [&spec](const std::string& user, std::string& password) {
        if (spec.accounts.empty()) {
            if (user != "admin")
                return false;
            password = "admin";
            return true;
        }
        for (const SimAccount& account : spec.accounts) {
            if (account.user == user) {
                password = account.password;
                return true;
            }
        }
        return false;
    };
    config.channels = spec.channels;
    config.alarmInputs = spec.alarmInputs;
    config.alarmOutputs = spec.alarmOutputs;
    config.loop = [this](int channel, bool sub) { return Loop(channel, sub); };
    config.shape = [this](int channel, bool sub, RtspStreamShape& shape) {
        const DeviceSpec& spec = m_device.Spec();
        // Channels are 0-based here: with 4 channels, 0 to 3 have a shape and 4 is refused.
        if (channel < 0 || channel >= spec.channels)
            return false;
        shape = RtspStreamShape{sub ? spec.subWidth : spec.mainWidth, sub ? spec.subHeight : spec.mainHeight, spec.fps};
        return true;
    };
    config.onPtz = [this](const RtspPtzRequest& request) { return Ptz(request); };
    // Adds 1 when a stream starts and takes 1 off when it stops, so the device's count follows the
    // streams now playing.
    config.onPlay = [this](int, bool, bool playing) { m_device.OpenStreams() += playing ? 1 : -1; };
    config.onFramesSent = [this](size_t frames) { m_device.FramesSent() += frames; };
    m_server = std::make_unique<CRtspServer>(std::move(config));
    if (!m_server->Start(spec.host, port, error)) {
        // Without a server object Port() answers 0 again, and no listener has been added yet that
        // would need removing.
        m_server.reset();
        return false;
    }
    CSimDevice::Listener listener;
    listener.onDrop = [this] {
        if (m_server)
            m_server->DropConnections();
    };
    m_listener = m_device.AddListener(std::move(listener));
    return true;
}

void CRtspFrontEnd::Stop()
{
    // The listener goes before the server stops. An id of 0 means none is registered, so a second
    // Stop skips this step.
    if (m_listener != 0) {
        m_device.RemoveListener(m_listener);
        m_listener = 0;
    }
    if (m_server)
        m_server->Stop();
}

uint16_t CRtspFrontEnd::Port() const
{
    return m_server ? m_server->Port() : 0;
}

std::shared_ptr<const RtspVideoLoop> CRtspFrontEnd::Loop(int channel, bool sub)
{
    {
        // The lock covers the map lookup and is released before the loop is made, because encoding
        // may take long and other streams' lookups should not wait for it.
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_loops.find({channel, sub});
        if (it != m_loops.end())
            return it->second;
    }
    const DeviceSpec& spec = m_device.Spec();
    RtspLoopShape shape;
    shape.mainWidth = spec.mainWidth;
    shape.mainHeight = spec.mainHeight;
    shape.subWidth = spec.subWidth;
    shape.subHeight = spec.subHeight;
    shape.fps = spec.fps;
    // Real H.264 pictures when an encoder is there; the simulator's own source otherwise.
    std::shared_ptr<const RtspVideoLoop> loop = MediaLoopFor(channel, sub, shape);
    // MediaLoopFor gets no error string here: a null loop just selects the simulator's own source,
    // with the same size and frame rate.
    if (!loop) {
        SimStreamShape simShape;
        simShape.channel = channel;
        simShape.width = sub ? spec.subWidth : spec.mainWidth;
        simShape.height = sub ? spec.subHeight : spec.mainHeight;
        simShape.fps = spec.fps;
        const std::shared_ptr<const SimVideoLoop> sim = m_media.VideoLoop(simShape);
        auto converted = std::make_shared<RtspVideoLoop>();
        converted->width = sim->width;
        converted->height = sim->height;
        converted->fps = sim->fps;
        for (const SimFrame& frame : sim->frames)
            converted->frames.push_back(RtspVideoFrame{frame.data, frame.key});
        loop = std::move(converted);
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    // If two connections made the same loop at once, the first one stored wins and both stream it.
    return m_loops.emplace(std::make_pair(channel, sub), std::move(loop)).first->second;
}

bool CRtspFrontEnd::Ptz(const RtspPtzRequest& request)
{
    SimPtzCommand command;
    // The client counts channels from 1 and the device from 0, so channel 1 becomes 0.
    command.channel = request.channel - 1;
    command.command = request.command;
    command.stop = request.stop != 0;
    // Which request field becomes value1 depends on the kind. A kind without a branch here, such
    // as track, is recorded with its channel, command and stop flag alone.
    if (request.kind == "speed") {
        command.value1 = request.speed;
    } else if (request.kind == "preset") {
        command.value1 = request.preset;
        // The camera's preset commands: 8 set, 9 clear.
        if (request.command == 8 || request.command == 9)
            m_device.SetPreset(command.channel, request.preset, request.command == 8);
    } else if (request.kind == "cruise") {
        command.value1 = request.cruise;
        command.value2 = request.point;
        command.value3 = request.value;
    }
    m_device.RecordPtz(command);
    return true;
}

std::vector<uint8_t> CRtspFrontEnd::AnswerDiscovery(const std::vector<uint8_t>& probe)
{
    const size_t length = std::strlen(kDadsProbe);
    // The probe must match in length and in each byte; anything else gets an empty answer.
    if (probe.size() != length || std::memcmp(probe.data(), kDadsProbe, length) != 0)
        return {};
    const DeviceSpec& spec = m_device.Spec();
    DadsAnswer answer;
    char mac[32];
    const auto hash = std::hash<std::string>{}(spec.name);
    // The last four bytes come from the hash of the device name, lowest byte first, so devices
    // with different names normally differ: a hash ending in 12345678 (hex) gives
    // 02:01:78:56:34:12. The leading 02 marks a locally administered address.
    std::snprintf(mac, sizeof mac, "02:01:%02x:%02x:%02x:%02x", static_cast<unsigned>(hash & 0xff),
                  static_cast<unsigned>((hash >> 8) & 0xff), static_cast<unsigned>((hash >> 16) & 0xff),
                  static_cast<unsigned>((hash >> 24) & 0xff));
    answer.mac = mac;
    answer.ip = spec.host;
    answer.port = Port();
    answer.name = spec.name;
    answer.model = spec.model;
    answer.serial = spec.serial;
    answer.firmware = spec.firmware;
    answer.channels = spec.channels;
    const std::string text = BuildDadsAnswer(answer);
    return std::vector<uint8_t>(text.begin(), text.end());
}

void RegisterRtspFamily(CDeviceSimulator& simulator)
{
    simulator.RegisterFamily("rtsp", [](CSimDevice& device, IMediaSource& media) {
        return std::make_unique<CRtspFrontEnd>(device, media);
    });
}

}  // namespace devsim
