#include "tools/devsim/dravonet/CDravonetFrontEnd.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/dravonet/wire/DravonetProtocol.h"
#include "platform/dravonet/wire/DravonetWire.h"
#include "platform/korvanet/wire/KorvanetSocket.h"
#include "tools/devsim/core/CDeviceSimulator.h"
#include "tools/devsim/core/CSimDevice.h"
#include "tools/devsim/core/IMediaSource.h"
#include "tools/devsim/dravonet/DravonetPackets.h"
#include "tools/devsim/net/CTcpServer.h"

namespace devsim {

using namespace dravonet::wire;

struct CDravonetFrontEnd::Connection {
    explicit Connection(int descriptor) : fd(descriptor) {}
    bool Send(uint16_t type, uint16_t status, uint32_t sequence, const void* payload = nullptr,
              uint32_t length = 0, const void* payload2 = nullptr, uint32_t length2 = 0)
    {
        std::lock_guard lock(mutex);
        return SendMessage(fd, type, status, sequence, payload, length, payload2, length2);
    }
    void Drop() { ::shutdown(fd, SHUT_RDWR); }
    // True when a message can be read within waitMs.
    bool Readable(int waitMs) const
    {
        pollfd waiter{fd, POLLIN, 0};
        return ::poll(&waiter, 1, waitMs) > 0;
    }

    int fd;
    std::mutex mutex;
};

namespace {

// The family speaks the client's PTZ codes: 0-3 directions (up, down, left, right) and 4-9 lens
// (zoom in and out), a step of value1 when started; 10 go to preset value1, 11 set preset value1
// where the camera points, 12 clear preset value1; 13 cruise value2 (stop ends it); 39/40 pan
// cruise, 43/44 line scan, 45/46 pattern recording, 47/48 pattern. A call of a preset the camera
// does not keep leaves it still.
void ApplyPtz(CSimPtz& camera, const PtzRequest& ptz)
{
    static constexpr int kSteps[6][3] = {{0, 1, 0}, {0, -1, 0}, {-1, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, 0, -1}};
    const int ch = ptz.channel;
    switch (ptz.code) {
    case 0: case 1: case 2: case 3: case 4: case 5:
        if (ptz.stop == 0)
            camera.Move(ch, kSteps[ptz.code][0], kSteps[ptz.code][1], kSteps[ptz.code][2], std::max(1, ptz.value1));
        break;
    case 10: camera.GotoPreset(ch, ptz.value1); break;
    case 11: camera.SetPreset(ch, ptz.value1); break;
    case 12: camera.DeletePreset(ch, ptz.value1); break;
    case 13:
        if (ptz.stop != 0)
            camera.StopCruise(ch);
        else
            camera.StartCruise(ch, ptz.value2);
        break;
    case 39: camera.StartPanCruise(ch); break;
    case 40: camera.Stop(ch, SimPtzRun::PanCruise); break;
    case 43: camera.StartLineScan(ch); break;
    case 44: camera.Stop(ch, SimPtzRun::LineScan); break;
    case 45: camera.StartPatternRecording(ch); break;
    case 46: camera.StopPatternRecording(ch); break;
    case 47: camera.StartPattern(ch); break;
    case 48: camera.Stop(ch, SimPtzRun::Pattern); break;
    default: break;
    }
}

int32_t MessageCommand(int kind)
{
    switch (kind) {
    case kSimAlarmInput: return kMsgAlarmInput;
    case kSimAlarmMotion: return kMsgMotion;
    case kSimAlarmVideoBlind: return kMsgVideoBlind;
    case kSimAlarmVideoLoss: return kMsgVideoLoss;
    case kSimAlarmDiskFull: return kMsgDiskFull;
    default: return kMsgDiskError;
    }
}

// Vendor record file types: 0 timed, 1 alarm, 2 motion, 3 manual, 4 picture.
constexpr uint8_t kVendorPicture = 4;

uint8_t VendorFileType(int simType)
{
    return simType == 1 || simType == 2 ? static_cast<uint8_t>(simType) : 0;
}

int SimSearchType(int vendorType)
{
    return vendorType;  // 0 all, 1 alarm, 2 motion, 3 timed; manual (4) finds none
}

std::string TokenOf(const char (&field)[32])
{
    return std::string(field, strnlen(field, sizeof field));
}

template <class T>
bool Parse(const std::vector<uint8_t>& bytes, T& out)
{
    if (bytes.size() != sizeof out) {
        return false;
    }
    std::memcpy(&out, bytes.data(), sizeof out);
    return true;
}

// Sends a stream's packet runs as blocks cut at fixed stream offsets.
class CBlockSender {
public:
    explicit CBlockSender(const std::shared_ptr<CDravonetFrontEnd::Connection>& connection)
        : m_connection(connection) {}
    bool Send(const std::vector<uint8_t>& run)
    {
        const int32_t dataType = kDataTypeStream;
        for (const auto& block : CutDravonetBlocks(run, m_offset, kMaxBlockBytes)) {
            if (!m_connection->Send(kBlock, kOk, 0, &dataType, sizeof dataType, block.data(),
                                    static_cast<uint32_t>(block.size()))) {
                return false;
            }
            ++m_blocks;
        }
        m_offset += run.size();
        return true;
    }
    uint64_t Blocks() const { return m_blocks; }

private:
    std::shared_ptr<CDravonetFrontEnd::Connection> m_connection;
    uint64_t m_offset = 0;
    uint64_t m_blocks = 0;
};

// One frame of a stream: the video packet, then 40 ms of audio; kept, when given, gets the two
// frames as a client that keeps every frame writes them.
void AppendFrame(std::vector<uint8_t>& run, IMediaSource& media, const SimVideoLoop& loop,
                 uint64_t index, std::time_t when, uint32_t& sequence, std::vector<uint8_t>* kept = nullptr)
{
    const SimFrame& frame = loop.frames[index % loop.frames.size()];
    DravonetVideoFrame video{frame.key, loop.fps, loop.width, loop.height, when};
    const auto videoLength = static_cast<uint32_t>(frame.data->size());
    AppendDravonetVideo(run, video, frame.data->data(), videoLength, sequence++);
    std::vector<uint8_t> audio = media.AudioBlock(index * 2);
    const std::vector<uint8_t> second = media.AudioBlock(index * 2 + 1);
    audio.insert(audio.end(), second.begin(), second.end());
    const auto audioLength = static_cast<uint32_t>(audio.size());
    AppendDravonetAudio(run, when, audio.data(), audioLength, sequence++);
    if (kept != nullptr) {
        AppendKeptVideo(*kept, video, frame.data->data(), videoLength);
        AppendKeptAudio(*kept, audio.data(), audioLength);
    }
}

}  // namespace

CDravonetFrontEnd::CDravonetFrontEnd(CSimDevice& device, IMediaSource& media)
    : m_device(device), m_media(media)
{
}

CDravonetFrontEnd::~CDravonetFrontEnd()
{
    Stop();
}

bool CDravonetFrontEnd::Start(uint16_t port, std::string& error)
{
    m_server = std::make_unique<CTcpServer>([this](int fd) { Serve(fd); });
    return m_server->Start(m_device.Spec().host, port, error);
}

void CDravonetFrontEnd::Stop()
{
    if (m_server) {
        m_server->Stop();
    }
}

uint16_t CDravonetFrontEnd::Port() const
{
    return m_server ? m_server->Port() : 0;
}

std::string CDravonetFrontEnd::ModelText(const DeviceSpec& spec)
{
    if (spec.model != DeviceSpec{}.model) {
        return spec.model;
    }
    switch (spec.kind) {
    case DeviceKind::Ipc: return "BRN-IPC2100";
    // The family's clients take "NVR" and "NVS" in a model text for a decoder, so its network
    // recorders name themselves network DVRs.
    case DeviceKind::Nvr: return "BRN-DVR1604N";
    case DeviceKind::Hvr: return "BRN-HVR0804";
    case DeviceKind::Decoder: return "BRN-NVS0201";
    case DeviceKind::Dvr: break;
    }
    return "BRN-DVR0404";
}

int CDravonetFrontEnd::RecordSizeKb(std::time_t begin)
{
    return 48 + static_cast<int>((begin / 3600) % 4) * 16;
}

std::vector<uint8_t> CDravonetFrontEnd::AnswerDiscovery(const std::vector<uint8_t>& probe)
{
    const std::string text(probe.begin(), probe.end());
    if (text != kDiscoveryProbe) {
        return {};
    }
    SearchEntry entry{};
    korvanet::wire::CopyText(entry.address, sizeof entry.address, m_device.Spec().host.c_str());
    entry.port = Port();
    // Each device its own locally administered address, as on a real network.
    const auto hash = std::hash<std::string>{}(m_device.Spec().name);
    char mac[32];
    std::snprintf(mac, sizeof mac, "02:42:%02x:%02x:%02x:%02x", static_cast<unsigned>(hash & 0xff),
                  static_cast<unsigned>((hash >> 8) & 0xff), static_cast<unsigned>((hash >> 16) & 0xff),
                  static_cast<unsigned>((hash >> 24) & 0xff));
    korvanet::wire::CopyText(entry.mac, sizeof entry.mac, mac);
    korvanet::wire::CopyText(entry.model, sizeof entry.model, ModelText(m_device.Spec()).c_str());
    std::vector<uint8_t> answer(sizeof entry);
    std::memcpy(answer.data(), &entry, sizeof entry);
    return answer;
}

void CDravonetFrontEnd::Serve(int fd)
{
    auto connection = std::make_shared<Connection>(fd);
    MessageHeader header{};
    std::vector<uint8_t> request;
    if (!RecvMessage(fd, header, request)) {
        return;
    }
    switch (header.type) {
    case kLogin: ServeControl(connection, header.sequence, request); break;
    case kRealOpen: ServeReal(connection, header.sequence, request); break;
    case kTalkOpen: ServeTalk(connection, header.sequence, request); break;
    case kPlayFileOpen:
    case kPlayTimeOpen: ServePlayback(connection, header.type, header.sequence, request); break;
    case kPictureGet: ServePicture(connection, header.sequence, request); break;
    default: connection->Send(header.type, kBadRequest, header.sequence); break;
    }
}

void CDravonetFrontEnd::ServeControl(const std::shared_ptr<Connection>& connection,
                                     uint32_t sequence, const std::vector<uint8_t>& request)
{
    LoginRequest login{};
    if (!Parse(request, login)) {
        connection->Send(kLogin, kBadRequest, sequence);
        return;
    }
    login.user[sizeof login.user - 1] = '\0';
    login.password[sizeof login.password - 1] = '\0';
    if (!m_device.CheckAccount(login.user, login.password)) {
        connection->Send(kLogin, kAuthFailed, sequence);
        return;
    }
    const DeviceSpec& spec = m_device.Spec();
    // Droppable before the session exists and the answer goes out: whoever has heard the OK may
    // drop the device at once, and a drop clears every session.
    // Shared with the listener: the device may call a copy of it while this session ends.
    struct ListenState {
        std::mutex mutex;
        bool listening = false;
    };
    auto listen = std::make_shared<ListenState>();
    CSimDevice::Listener listener;
    listener.onAlarm = [this, connection, listen](int kind, int, bool) {
        std::lock_guard lock(listen->mutex);
        if (!listen->listening) {
            return;
        }
        DeviceMessage message{};
        message.command = MessageCommand(kind);
        const auto states = m_device.AlarmStates(kind);
        std::memcpy(message.states, states.data(), sizeof message.states);
        connection->Send(kDeviceMessage, kOk, 0, &message, sizeof message);
    };
    listener.onDrop = [connection] { connection->Drop(); };
    const auto listenerId = m_device.AddListener(listener);
    const std::string token = m_device.NewSessionToken();
    LoginReply reply{};
    korvanet::wire::CopyText(reply.token, sizeof reply.token, token.c_str());
    korvanet::wire::CopyText(reply.facts.serial, sizeof reply.facts.serial, spec.serial.c_str());
    korvanet::wire::CopyText(reply.facts.model, sizeof reply.facts.model, ModelText(spec).c_str());
    reply.facts.alarmInputs = static_cast<uint8_t>(std::clamp(spec.alarmInputs, 0, 255));
    reply.facts.alarmOutputs = static_cast<uint8_t>(std::clamp(spec.alarmOutputs, 0, 255));
    reply.facts.disks = 1;
    reply.facts.deviceKind = static_cast<uint8_t>(spec.kind);
    reply.facts.channels = static_cast<uint8_t>(std::clamp(spec.channels, 0, 255));
    if (!connection->Send(kLogin, kOk, sequence, &reply, sizeof reply)) {
        m_device.RemoveListener(listenerId);
        m_device.EndSession(token);
        return;
    }

    MessageHeader header{};
    std::vector<uint8_t> payload;
    while (RecvMessage(connection->fd, header, payload)) {
        const uint32_t seq = header.sequence;
        switch (header.type) {
        case kLogout:
            connection->Send(kLogout, kOk, seq);
            m_device.RemoveListener(listenerId);
            m_device.EndSession(token);
            return;
        case kHeartbeat:
            m_device.CountHeartbeat();
            connection->Send(kHeartbeat, kOk, seq);
            break;
        case kListenStart:
        case kListenStop: {
            std::lock_guard lock(listen->mutex);
            listen->listening = header.type == kListenStart;
            connection->Send(header.type, kOk, seq);
            break;
        }
        case kConfigGet: {
            ConfigRequest config{};
            if (!Parse(payload, config)) {
                connection->Send(kConfigGet, kBadRequest, seq);
            } else if (config.command == kConfigChannels) {
                std::vector<ChannelConfigEntry> entries(kChannelConfigEntries);
                for (int i = 0; i < kChannelConfigEntries && i < spec.channels; ++i) {
                    entries[i] = ChannelConfigEntry{};
                    entries[i].channel = i;
                    const std::string name = "Camera " + std::to_string(i + 1);
                    korvanet::wire::CopyText(entries[i].name, sizeof entries[i].name, name.c_str());
                }
                connection->Send(kConfigGet, kOk, seq, entries.data(),
                                 static_cast<uint32_t>(entries.size() * sizeof(ChannelConfigEntry)));
            } else if (config.command == kConfigTalkFormats) {
                auto answer = std::make_unique<TalkFormatAnswer>();
                *answer = TalkFormatAnswer{};
                answer->count = 2;
                answer->entries[0] = TalkEncoding{14, 8, 8000, {}};   // G.711 mu-law
                answer->entries[1] = TalkEncoding{1, 16, 8000, {}};   // linear PCM
                connection->Send(kConfigGet, kOk, seq, answer.get(), sizeof *answer);
            } else {
                connection->Send(kConfigGet, kNotSupported, seq);
            }
            break;
        }
        case kPtz: {
            PtzRequest ptz{};
            if (!Parse(payload, ptz)) {
                connection->Send(kPtz, kBadRequest, seq);
            } else if (!m_device.ValidChannel(ptz.channel)) {
                connection->Send(kPtz, kNoSuchChannel, seq);
            } else {
                m_device.RecordPtz({ptz.channel, ptz.code, ptz.value1, ptz.value2, ptz.value3, ptz.stop != 0});
                ApplyPtz(m_device.Ptz(), ptz);
                connection->Send(kPtz, kOk, seq);
            }
            break;
        }
        case kRecordFind: {
            RecordFindRequest find{};
            if (!Parse(payload, find)) {
                connection->Send(kRecordFind, kBadRequest, seq);
                break;
            }
            // A type above 10 asks for the snapshots of the type less 10.
            const bool pictures = find.type > 10;
            const int maxCount = std::min(find.maxCount, 2000);
            const auto records = pictures ? m_device.FindPictures(find.channel, SimSearchType(find.type - 10),
                                                                  FromTimeFields(find.begin), FromTimeFields(find.end),
                                                                  maxCount)
                                          : m_device.FindRecords(find.channel, SimSearchType(find.type),
                                                                 FromTimeFields(find.begin), FromTimeFields(find.end),
                                                                 maxCount);
            std::vector<uint8_t> answer(sizeof(int32_t) + records.size() * sizeof(RecordFile));
            const auto count = static_cast<int32_t>(records.size());
            std::memcpy(answer.data(), &count, sizeof count);
            for (size_t i = 0; i < records.size(); ++i) {
                RecordFile file{};
                file.channel = static_cast<uint32_t>(records[i].channel);
                korvanet::wire::CopyText(file.name, sizeof file.name, records[i].name.c_str());
                file.sizeKb = static_cast<uint32_t>(pictures ? records[i].sizeKb : RecordSizeKb(records[i].begin));
                file.start = ToTimeFields(records[i].begin);
                file.end = ToTimeFields(records[i].end);
                file.fileType = pictures ? kVendorPicture : VendorFileType(records[i].type);
                std::memcpy(answer.data() + sizeof count + i * sizeof file, &file, sizeof file);
            }
            m_device.HoldRecordSearchAnswer();
            connection->Send(kRecordFind, kOk, seq, answer.data(), static_cast<uint32_t>(answer.size()));
            break;
        }
        default:
            connection->Send(header.type, kNotSupported, seq);
            break;
        }
    }
    m_device.RemoveListener(listenerId);
    m_device.EndSession(token);
}

void CDravonetFrontEnd::ServeReal(const std::shared_ptr<Connection>& connection, uint32_t sequence,
                                  const std::vector<uint8_t>& request)
{
    RealOpenRequest open{};
    if (!Parse(request, open)) {
        connection->Send(kRealOpen, kBadRequest, sequence);
        return;
    }
    if (!m_device.ValidSession(TokenOf(open.token))) {
        connection->Send(kRealOpen, kNotLoggedIn, sequence);
        return;
    }
    if (!m_device.ValidChannel(open.channel)) {
        connection->Send(kRealOpen, kNoSuchChannel, sequence);
        return;
    }
    const bool main = open.kind == 0 || open.kind == 2;
    const bool sub = open.kind >= 3 && open.kind <= 5;
    if (!main && !sub) {
        connection->Send(kRealOpen, kBadRequest, sequence);
        return;
    }
    const DeviceSpec& spec = m_device.Spec();
    SimStreamShape shape{open.channel, sub ? spec.subWidth : spec.mainWidth,
                         sub ? spec.subHeight : spec.mainHeight, spec.fps};
    // Droppable and counted before the answer: whoever has heard the OK may drop the device
    // or count its streams at once.
    const auto listenerId = m_device.AddListener({{}, [connection] { connection->Drop(); }});
    ++m_device.OpenStreams();
    if (!connection->Send(kRealOpen, kOk, sequence)) {
        --m_device.OpenStreams();
        m_device.RemoveListener(listenerId);
        return;
    }
    // Taken after the answer, as a camera answers at once and its pictures follow: the first
    // stream of a shape waits for its loop to be encoded, which on a busy machine takes longer
    // than a client waits for an answer.
    auto loop = m_media.VideoLoop(shape);
    CBlockSender sender(connection);
    uint32_t packet = 0;
    const auto frameTime = std::chrono::microseconds(1000000 / std::max(1, loop->fps));
    auto due = std::chrono::steady_clock::now();
    std::vector<uint8_t> run;
    for (uint64_t index = 0;; ++index) {
        run.clear();
        AppendFrame(run, m_media, *loop, index, m_device.Now(), packet);
        if (!sender.Send(run)) {
            break;
        }
        ++m_device.FramesSent();
        due += frameTime;
        std::this_thread::sleep_until(due);
    }
    --m_device.OpenStreams();
    m_device.RemoveListener(listenerId);
}

void CDravonetFrontEnd::ServeTalk(const std::shared_ptr<Connection>& connection, uint32_t sequence,
                                  const std::vector<uint8_t>& request)
{
    TalkOpenRequest open{};
    if (!Parse(request, open)) {
        connection->Send(kTalkOpen, kBadRequest, sequence);
        return;
    }
    if (!m_device.ValidSession(TokenOf(open.token))) {
        connection->Send(kTalkOpen, kNotLoggedIn, sequence);
        return;
    }
    // Droppable before the answer: whoever has heard the OK may drop the device at once.
    const auto listenerId = m_device.AddListener({{}, [connection] { connection->Drop(); }});
    if (!connection->Send(kTalkOpen, kOk, sequence)) {
        m_device.RemoveListener(listenerId);
        return;
    }
    // Device audio goes out every 20 ms; between blocks the client's audio is read and counted.
    const auto blockTime = std::chrono::milliseconds(20);
    auto due = std::chrono::steady_clock::now();
    uint64_t index = 0;
    MessageHeader header{};
    std::vector<uint8_t> payload;
    while (true) {
        if (std::chrono::steady_clock::now() >= due) {
            auto audio = m_media.AudioBlock(index++);
            if (!connection->Send(kTalkDown, kOk, 0, audio.data(), static_cast<uint32_t>(audio.size()))) {
                break;
            }
            due += blockTime;
        }
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(due - std::chrono::steady_clock::now());
        if (connection->Readable(static_cast<int>(std::max<int64_t>(0, wait.count())))) {
            if (!RecvMessage(connection->fd, header, payload)) {
                break;
            }
            if (header.type == kTalkUp) {
                m_device.AddTalkBytes(payload.size());
            }
        }
    }
    m_device.RemoveListener(listenerId);
}

void CDravonetFrontEnd::ServePlayback(const std::shared_ptr<Connection>& connection, uint16_t type,
                                      uint32_t sequence, const std::vector<uint8_t>& request)
{
    const DeviceSpec& spec = m_device.Spec();
    int channel = 0;
    std::time_t begin = 0;
    std::time_t end = 0;
    bool fromFile = type == kPlayFileOpen;
    if (fromFile) {
        PlayFileRequest open{};
        if (!Parse(request, open) || !m_device.ValidSession(TokenOf(open.token))) {
            connection->Send(type, Parse(request, open) ? kNotLoggedIn : kBadRequest, sequence);
            return;
        }
        channel = static_cast<int>(open.file.channel);
        begin = FromTimeFields(open.file.start);
        end = FromTimeFields(open.file.end);
    } else {
        PlayTimeRequest open{};
        if (!Parse(request, open) || !m_device.ValidSession(TokenOf(open.token))) {
            connection->Send(type, Parse(request, open) ? kNotLoggedIn : kBadRequest, sequence);
            return;
        }
        channel = open.channel;
        begin = FromTimeFields(open.begin);
        end = FromTimeFields(open.end);
    }
    if (!m_device.ValidChannel(channel)) {
        connection->Send(type, kNoSuchChannel, sequence);
        return;
    }
    if (end <= begin) {
        connection->Send(type, kNoSuchFile, sequence);
        return;
    }
    SimStreamShape shape{channel, spec.mainWidth, spec.mainHeight, spec.fps};
    auto loop = m_media.VideoLoop(shape);
    const int fps = std::max(1, loop->fps);

    // A record file is its packet run up to the file's size, sent as fast as the link goes; a
    // period is played at the recorded pace, its progress counted in seconds.
    std::vector<uint8_t> file;
    std::vector<size_t> frameStarts;  // where each frame's packets start in the file
    std::vector<uint8_t> kept;        // the file as a client that keeps every frame writes it
    uint32_t packet = 0;
    int32_t total = 0;
    if (fromFile) {
        const size_t size = static_cast<size_t>(RecordSizeKb(begin)) * 1024;
        for (uint64_t index = 0; file.size() < size; ++index) {
            frameStarts.push_back(file.size());
            AppendFrame(file, m_media, *loop, index, begin + static_cast<std::time_t>(index / fps), packet, &kept);
        }
        total = static_cast<int32_t>(file.size());
    } else {
        total = static_cast<int32_t>(std::min<std::time_t>(end - begin, 24 * 3600));
    }
    // Droppable and counted before the answer: whoever has heard the OK may drop the device
    // or count its streams at once.
    const auto listenerId = m_device.AddListener({{}, [connection] { connection->Drop(); }});
    ++m_device.OpenStreams();
    m_device.HoldPlaybackAnswer();
    if (!connection->Send(type, kOk, sequence, &total, sizeof total)) {
        --m_device.OpenStreams();
        m_device.RemoveListener(listenerId);
        return;
    }
    SimPlaybackEvent event;
    event.session = m_device.NewPlaybackSession();
    event.channel = channel;
    event.begin = begin;
    event.end = end;
    m_device.RecordPlayback(event);

    CBlockSender sender(connection);
    size_t position = 0;  // a file: the next byte to send
    uint64_t index = 0;   // a period: the next frame to send
    bool sought = false;
    bool paused = false;
    bool alive = true;
    auto due = std::chrono::steady_clock::now();
    // Frames of the file before a byte position: where a seek inside a frame goes on.
    auto framesBefore = [&](size_t at) {
        return static_cast<int64_t>(std::lower_bound(frameStarts.begin(), frameStarts.end(), at) - frameStarts.begin());
    };
    // Reads the client's controls for up to waitMs (0: only those already there); while paused
    // it waits for the resume, the stop or the connection's end.
    auto control = [&](int waitMs) {
        while (alive) {
            if (!connection->Readable(paused ? 50 : std::max(0, waitMs))) {
                if (paused) {
                    continue;
                }
                return;
            }
            MessageHeader header{};
            std::vector<uint8_t> payload;
            if (!RecvMessage(connection->fd, header, payload)) {
                alive = false;
                return;
            }
            PlayControlRequest command{};
            if (header.type != kPlayControl || !Parse(payload, command)) {
                continue;
            }
            waitMs = 0;
            if (command.action == kPlayPause) {
                paused = true;
                event.control = 0;
                event.value = 0;
            } else if (command.action == kPlayResume) {
                paused = false;
                due = std::chrono::steady_clock::now();
                event.control = 1;
                event.value = 0;
            } else if (command.action == kPlaySeek) {
                // -1 in the first value: the second is the place; a file counts it in KB, a
                // period in seconds. Otherwise the first value is the place in bytes or seconds.
                const int64_t at = command.value1 == -1 ? command.value2 : command.value1;
                if (fromFile) {
                    const int64_t bytes = command.value1 == -1 ? at * 1024 : at;
                    position = static_cast<size_t>(std::clamp<int64_t>(bytes, 0, total));
                } else {
                    index = static_cast<uint64_t>(std::clamp<int64_t>(at, 0, total)) * static_cast<uint64_t>(fps);
                }
                sought = true;
                due = std::chrono::steady_clock::now();
                event.control = 2;
                event.value = static_cast<int>(at);
            } else {
                continue;
            }
            event.paused = paused;
            event.nextFrame = fromFile ? framesBefore(position) : static_cast<int64_t>(index);
            m_device.RecordPlayback(event);
        }
    };

    if (fromFile) {
        // The whole size goes out before the first block, as a device announces a download, so
        // that a client never measures its progress against an estimate.
        const int32_t announced[2] = {total, 0};
        connection->Send(kProgress, kOk, 0, announced, sizeof announced);
        while (alive && position < file.size()) {
            const size_t take = std::min<size_t>(file.size() - position, 16 * kMaxBlockBytes);
            std::vector<uint8_t> part(file.begin() + static_cast<std::ptrdiff_t>(position),
                                      file.begin() + static_cast<std::ptrdiff_t>(position + take));
            if (!sender.Send(part)) {
                alive = false;
                break;
            }
            position += take;
            if (position == file.size() && !sought) {
                // Served whole: what a client that keeps every frame has now. Kept before the
                // client can stop the stream on its last bytes.
                m_device.RecordDownload(std::move(kept));
            }
            const int32_t progress[2] = {total, static_cast<int32_t>(position)};
            connection->Send(kProgress, kOk, 0, progress, sizeof progress);
            control(0);
        }
    } else {
        const auto frameTime = std::chrono::microseconds(1000000 / fps);
        std::vector<uint8_t> run;
        const uint64_t frames = static_cast<uint64_t>(total) * static_cast<uint64_t>(fps);
        while (alive && index < frames) {
            run.clear();
            AppendFrame(run, m_media, *loop, index, begin + static_cast<std::time_t>(index / fps), packet);
            if (!sender.Send(run)) {
                alive = false;
                break;
            }
            if (index % fps == 0) {
                const int32_t progress[2] = {total, static_cast<int32_t>(index / fps)};
                connection->Send(kProgress, kOk, 0, progress, sizeof progress);
            }
            ++index;
            due += frameTime;
            const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(due - std::chrono::steady_clock::now());
            control(static_cast<int>(std::max<int64_t>(0, wait.count())));
            std::this_thread::sleep_until(due);
        }
    }
    if (alive) {
        const int32_t progress[2] = {total, total};
        connection->Send(kProgress, kOk, 0, progress, sizeof progress);
        connection->Send(kStreamEnd, kOk, 0);
        // The client ends the connection with its stop call.
        MessageHeader header{};
        std::vector<uint8_t> payload;
        while (RecvMessage(connection->fd, header, payload)) {
        }
    }
    --m_device.OpenStreams();
    m_device.RemoveListener(listenerId);
}

void CDravonetFrontEnd::ServePicture(const std::shared_ptr<Connection>& connection, uint32_t sequence,
                                     const std::vector<uint8_t>& request)
{
    PlayFileRequest open{};
    if (!Parse(request, open) || !m_device.ValidSession(TokenOf(open.token))) {
        connection->Send(kPictureGet, kNotLoggedIn, sequence);
        return;
    }
    open.file.name[sizeof open.file.name - 1] = '\0';
    // A minimal JPEG frame around the file's name: start and end markers and a comment.
    std::vector<uint8_t> picture = {0xFF, 0xD8, 0xFF, 0xFE};
    const std::string name = open.file.name;
    const auto commentLength = static_cast<uint16_t>(name.size() + 2);
    picture.push_back(static_cast<uint8_t>(commentLength >> 8));
    picture.push_back(static_cast<uint8_t>(commentLength));
    picture.insert(picture.end(), name.begin(), name.end());
    picture.push_back(0xFF);
    picture.push_back(0xD9);
    connection->Send(kPictureGet, kOk, sequence, picture.data(), static_cast<uint32_t>(picture.size()));
}

void RegisterDravonetFamily(CDeviceSimulator& simulator)
{
    simulator.RegisterFamily("dravonet", [](CSimDevice& device, IMediaSource& media) {
        return std::make_unique<CDravonetFrontEnd>(device, media);
    });
}

}  // namespace devsim
