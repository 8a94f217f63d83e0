/*
 * Plays a device of the Korvanet protocol over TCP: the first message on a connection decides
 * whether it becomes a login session, a live stream, a talk channel, a playback or a download. A
 * login hands out a token, and the media connections must show it before they are served. A
 * handler keeps its connection's thread until the connection ends, while alarms and drops arrive
 * from other threads through listeners on the CSimDevice. Both sides therefore send through one
 * locked Connection, which is closed before its listener is removed. Pictures and sound come from
 * the IMediaSource; settings, clock and records live in the CSimDevice.
 */
#include "tools/devsim/korvanet/CKorvanetFrontEnd.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/korvanet/wire/KorvanetConfig.h"
#include "platform/korvanet/wire/KorvanetSocket.h"
#include "tools/devsim/core/CDeviceSimulator.h"
#include "tools/devsim/core/CSimDevice.h"
#include "tools/devsim/core/FrameHeader.h"
#include "tools/devsim/core/IMediaSource.h"
#include "tools/devsim/korvanet/KorvanetConfigRecords.h"
#include "tools/devsim/korvanet/KorvanetDecoderRecords.h"
#include "tools/devsim/net/CTcpServer.h"

namespace devsim {

using namespace korvanet::wire;

namespace {

// Configuration records the device keeps: bytes per channel, and whether the record holds one
// part per channel (32 parts) or one part for the whole device.
struct ConfigLayout {
    int32_t command;
    int32_t partSize;
    bool perChannel;
};

// The size of a stored block follows from its row: command 19 keeps 32 parts of 396 bytes, 12672
// in all, while command 18 is a single part of 192 bytes. ServeConfig takes offsets and lengths
// from here, so a wrong size shifts the parts of all channels after the first.
constexpr ConfigLayout kConfigLayouts[] = {
    {9, 252, false},   {10, 3028, false}, {18, 192, false},  {20, 144, false},
    {30, 11136, false}, {31, 2048, false}, {37, 144, false},  {19, 396, true},
    {21, 60, true},    {24, 1688, true},  {25, 1560, true},  {26, 1556, true},
    {27, 1560, true},  {68, 88, true},    {84, 2296, true},  {85, 16, false},
};

// A decoder's outputs live in record 84 (one part per output).
constexpr int32_t kDecoderOutputRecord = 84;

// Null means the device does not keep such a record, which ServeConfig answers with kNotSupported.
const ConfigLayout* FindLayout(int32_t command)
{
    for (const auto& layout : kConfigLayouts) {
        if (layout.command == command) {
            return &layout;
        }
    }
    return nullptr;
}

// Kinds without a case of their own are reported as disk alarms, so a new simulator kind needs a
// line here to be told apart.
int32_t KorvanetAlarmKind(int kind)
{
    switch (kind) {
    case kSimAlarmInput: return kAlarmInput;
    case kSimAlarmMotion: return kAlarmMotion;
    case kSimAlarmVideoBlind: return kAlarmVideoBlind;
    case kSimAlarmVideoLoss: return kAlarmVideoLoss;
    default: return kAlarmDisk;
    }
}

// Copies the bytes in the host's order, and by memcpy because an offset need not be aligned for an
// int32_t. The record must already reach to offset + 4; nothing grows it here.
void PutInt(std::vector<uint8_t>& record, size_t offset, int32_t value)
{
    std::memcpy(record.data() + offset, &value, sizeof value);
}

void PutText(std::vector<uint8_t>& record, size_t offset, size_t width, const std::string& text)
{
    CopyText(reinterpret_cast<char*>(record.data() + offset), width, text.c_str());
}

// Takes exactly kTokenSize bytes, zeros included, since a token on the wire has no terminator to
// stop at. ServeControl copies the same number of bytes into the login reply.
std::string TokenOf(const uint8_t* bytes)
{
    return std::string(reinterpret_cast<const char*>(bytes), kTokenSize);
}

// Gives local time of the machine the simulator runs on, with years in full and months from 1, the
// reverse of the shifts in FromCalendar.
DeviceTime ToDeviceTime(std::time_t when)
{
    std::tm local{};
    localtime_r(&when, &local);
    return DeviceTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, 0,
                      local.tm_hour, local.tm_min, local.tm_sec, 0};
}

// Reads the fields as local time. A tm_isdst of -1 lets mktime work out daylight saving for that
// date. Values out of range are carried over instead of refused: 30 February 2023 becomes 2 March,
// and month 13 becomes January of the next year. Callers that must refuse such a month check it
// themselves; -1 comes back when the time cannot be expressed.
std::time_t FromCalendar(int year, int month1, int day, int hour, int minute, int second)
{
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month1 - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = -1;
    return std::mktime(&local);
}

}  // namespace

// One accepted connection-> Replies come from the session thread and device messages from the
// thread that raised them, so sending is serialised; once closed, nothing is sent any more.
struct CKorvanetFrontEnd::Connection {
    // Borrowed: the struct shuts the socket down or stops using it, but does not close the
    // descriptor.
    int fd = -1;
    std::mutex sendMutex;
    bool closed = false;

    // Takes up to two payload pieces, so a frame header and its picture can go out as one message
    // without being joined first. False means closed or failed, and the media loops use that as
    // their signal to end.
    bool Send(uint16_t type, uint16_t status, uint32_t sequence, const void* payload = nullptr,
              uint32_t length = 0, const void* payload2 = nullptr, uint32_t length2 = 0)
    {
        std::lock_guard lock(sendMutex);
        return !closed && SendMessage(fd, type, status, sequence, payload, length, payload2, length2);
    }
    // Shuts the socket down in both directions, which wakes a session thread waiting in a read or
    // a poll. The closed flag stays as it is, so that thread still goes through its own clean-up.
    // On a connection already closed it does nothing, because the descriptor's number may by then
    // belong to another socket.
    void Drop()
    {
        std::lock_guard lock(sendMutex);
        if (!closed) {
            ::shutdown(fd, SHUT_RDWR);
        }
    }
    // Waits for a Send under way on another thread, so once this returns no thread is writing to
    // the descriptor or will start to.
    void Close()
    {
        std::lock_guard lock(sendMutex);
        closed = true;
    }
};

CKorvanetFrontEnd::CKorvanetFrontEnd(CSimDevice& device, IMediaSource& media)
    : m_device(device), m_media(media)
{
    // Channel names start as the device would ship them: "CH01", "CH02", ...
    m_device.WithConfigBlock(kCfgChannelNames, 2048, [this](std::vector<uint8_t>& block) {
        // Capped at 32 because the per-channel records have 32 parts: a device with 40 channels
        // gets names for its first 32.
        for (int i = 0; i < m_device.Spec().channels && i < 32; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "CH%02d", i + 1);
            PutText(block, static_cast<size_t>(i) * kChannelNameSlot, kChannelNameSlot, name);
        }
    });
}

// The server's callback captures this, so the server is stopped while the members that Serve uses
// still exist.
CKorvanetFrontEnd::~CKorvanetFrontEnd()
{
    Stop();
}

bool CKorvanetFrontEnd::Start(uint16_t port, std::string& error)
{
    // Serve gets each accepted descriptor and handles that connection until it ends. A failed
    // start leaves the server object in place, with the reason in error.
    m_server = std::make_unique<CTcpServer>([this](int fd) { Serve(fd); });
    if (!m_server->Start(m_device.Spec().host, port, error)) {
        return false;
    }
    // Filled once the port is known, before the simulator tells anyone where the device is.
    FillKorvanetConfigRecords(m_device, m_server->Port());
    return true;
}

void CKorvanetFrontEnd::Stop()
{
    // Null before the first Start, when there is nothing to stop. The object is kept afterwards,
    // so Port still asks it.
    if (m_server) {
        m_server->Stop();
    }
}

uint16_t CKorvanetFrontEnd::Port() const
{
    return m_server ? m_server->Port() : 0;
}

// Builds the block that login, the device information record and discovery all draw on, so the
// three agree about the device. It starts as zeros, and bytes without a value here stay zero.
std::vector<uint8_t> CKorvanetFrontEnd::DeviceInfo(const CSimDevice& device)
{
    const DeviceSpec& spec = device.Spec();
    std::vector<uint8_t> info(kDeviceInfoSize, 0);
    PutText(info, kInfoFirmware, 64, spec.firmware);
    PutText(info, 64, 48, spec.serial);
    PutText(info, kInfoModel, 64, spec.model);
    int analog = spec.channels;
    int digital = 0;
    int kind = 0;
    switch (spec.kind) {
    case DeviceKind::Dvr: break;
    case DeviceKind::Nvr: analog = 0; digital = spec.channels; break;
    // The halves always add up to the channel count: 9 channels give 9 / 2 = 4 analog and 9 - 4 =
    // 5 digital.
    case DeviceKind::Hvr: kind = 3; analog = spec.channels / 2; digital = spec.channels - analog; break;
    case DeviceKind::Ipc: kind = 2; break;
    case DeviceKind::Decoder: kind = 1; analog = 0; digital = spec.channels; break;  // outputs
    }
    PutInt(info, kInfoAnalogChannels, analog);
    PutInt(info, kInfoAlarmInputs, spec.alarmInputs);
    PutInt(info, kInfoAlarmOutputs, spec.alarmOutputs);
    PutInt(info, kInfoDeviceKind, kind);
    PutInt(info, kInfoDigitalChannels, digital);
    return info;
}

// Answers nothing but the exact probe; an empty vector stands for no answer. The length is
// compared first, so memcmp never reads past the end of a short probe.
std::vector<uint8_t> CKorvanetFrontEnd::AnswerDiscovery(const std::vector<uint8_t>& probe)
{
    const size_t probeLength = std::strlen(kDiscoveryProbe);
    if (probe.size() != probeLength || std::memcmp(probe.data(), kDiscoveryProbe, probeLength) != 0) {
        return {};
    }
    std::vector<uint8_t> entry(kDiscoveryEntrySize, 0);
    in_addr address{};
    inet_pton(AF_INET, m_device.Spec().host.c_str(), &address);
    // s_addr is already in network order and is copied as it stands, while the port below is
    // written in the host's order.
    std::memcpy(entry.data() + 64, &address.s_addr, sizeof address.s_addr);
    PutInt(entry, 80, Port());
    char mac[32];
    // Derives the address from the device name, so devices with different names on one host can be
    // told apart and a name keeps its address as long as the hash function stays the same. The low
    // four bytes are used, lowest first: a hash ending in 0x12345678 gives 02:00:78:56:34:12. The
    // leading 02 marks a locally administered address, which stays clear of those given to real
    // hardware.
    const auto hash = std::hash<std::string>{}(m_device.Spec().name);
    std::snprintf(mac, sizeof mac, "02:00:%02x:%02x:%02x:%02x", static_cast<unsigned>(hash & 0xff),
                  static_cast<unsigned>((hash >> 8) & 0xff), static_cast<unsigned>((hash >> 16) & 0xff),
                  static_cast<unsigned>((hash >> 24) & 0xff));
    PutText(entry, 109, 32, mac);
    std::vector<uint8_t> info = DeviceInfo(m_device);
    std::memcpy(entry.data() + 304, info.data() + kInfoDeviceKind, 4);
    return entry;
}

// Reads one message and hands the connection over according to its type. The handlers return when
// their connection is finished, so this call lasts as long as the session or stream does.
void CKorvanetFrontEnd::Serve(int fd)
{
    auto connection = std::make_shared<Connection>();
    connection->fd = fd;
    FrameHeader header{};
    std::vector<uint8_t> payload;
    // A peer that connects and leaves without a whole message gets no answer.
    if (!RecvMessage(fd, header, payload)) {
        return;
    }
    switch (header.type) {
    case kLogin:
        // Checked here because ServeControl copies a LoginRequest out of the payload without
        // looking at its size. The other handlers check the size of their own request.
        if (payload.size() != sizeof(LoginRequest)) {
            connection->Send(kLogin, kBadRequest, header.sequence);
            return;
        }
        ServeControl(connection, payload);
        break;
    case kStreamOpen:
        ServeStream(connection, payload);
        break;
    case kTalkOpen:
        ServeTalk(connection, payload);
        break;
    case kPlaybackOpen:
        ServePlayback(connection, payload);
        break;
    case kDownloadOpen:
        ServeDownload(connection, payload);
        break;
    default:
        connection->Send(header.type, kNotSupported, header.sequence);
        break;
    }
    // Covers the handlers' early returns, such as a refused login, which leave the connection
    // open. Closing one that a handler has already closed changes nothing.
    connection->Close();
}

// Runs a login session: checks the account, registers for alarms and drops, hands out the token,
// then answers requests one at a time until logout or the end of the connection. The steps at the
// end undo those at the start.
void CKorvanetFrontEnd::ServeControl(const std::shared_ptr<Connection>& connection, const std::vector<uint8_t>& login)
{
    LoginRequest request;
    std::memcpy(&request, login.data(), sizeof request);
    // The texts come off the wire: never trust them to be terminated.
    const std::string user(request.user, strnlen(request.user, sizeof request.user));
    const std::string password(request.password, strnlen(request.password, sizeof request.password));
    if (!m_device.CheckAccount(user, password)) {
        connection->Send(kLogin, kAuthFailed, 0);
        return;
    }
    // Droppable before the session exists and the answer goes out: whoever has heard the OK may
    // drop the device at once, and a drop clears every session.
    auto subscribed = std::make_shared<std::atomic<bool>>(false);
    // The callbacks hold shared pointers to the connection and the flag, so a copy still being
    // called on another thread has valid objects to work with. The flag is atomic because this
    // thread writes it while the thread raising an alarm reads it.
    CSimDevice::Listener listener;
    listener.onAlarm = [connection, subscribed](int kind, int channel, bool active) {
        // False until the client subscribes, so a fresh session hears no alarms even though its
        // listener is already in place.
        if (*subscribed) {
            AlarmNotice notice{channel, KorvanetAlarmKind(kind), static_cast<uint8_t>(active ? 1 : 0), {}};
            connection->Send(kAlarmNotice, kOk, 0, &notice, sizeof notice);
        }
    };
    listener.onDrop = [connection] { connection->Drop(); };
    const auto listenerId = m_device.AddListener(listener);
    const std::string token = m_device.NewSessionToken();
    LoginReply reply{};
    std::memcpy(reply.token, token.data(), kTokenSize);
    std::vector<uint8_t> info = DeviceInfo(m_device);
    std::memcpy(reply.deviceInfo, info.data(), kDeviceInfoSize);
    // The client never learnt its token, so both the listener and the session are taken back
    // before leaving.
    if (!connection->Send(kLogin, kOk, 0, &reply, sizeof reply)) {
        m_device.RemoveListener(listenerId);
        m_device.EndSession(token);
        return;
    }

    FrameHeader header{};
    std::vector<uint8_t> payload;
    // Ends when the client closes, when reading fails, or when Drop shuts the socket down from
    // another thread.
    while (RecvMessage(connection->fd, header, payload)) {
        // Handled ahead of the switch, since a break inside the switch would leave just the switch
        // and not the loop.
        if (header.type == kLogout) {
            connection->Send(kLogout, kOk, header.sequence);
            break;
        }
        switch (header.type) {
        case kHeartbeat:
            m_device.CountHeartbeat();
            connection->Send(kHeartbeat, kOk, header.sequence);
            break;
        // Both messages share this branch: the comparison gives true for subscribe and false for
        // unsubscribe, and the reply repeats the type that was asked.
        case kSubscribeAlarms:
        case kUnsubscribeAlarms:
            *subscribed = header.type == kSubscribeAlarms;
            connection->Send(header.type, kOk, header.sequence);
            break;
        case kConfigGet:
        case kConfigSet:
            ServeConfig(connection, header.type, header.sequence, payload);
            break;
        case kPtz:
            ServePtz(connection, header.sequence, payload);
            break;
        case kRecordFind:
            ServeRecordFind(connection, header.sequence, payload);
            break;
        default:
            connection->Send(header.type, kNotSupported, header.sequence);
            break;
        }
    }
    // Close first: a device message raised on another thread right now must not reach an fd
    // that is about to be closed.
    connection->Close();
    m_device.RemoveListener(listenerId);
    // Media connections check the token when they open and not again, so no check of theirs ends
    // one that is already running.
    m_device.EndSession(token);
}

// Answers reads and writes of configuration records. Device information and time have no stored
// block and are handled first. The rest must be in the layout table, which gives the byte range.
// Decoder records branch off from there, and what remains is plain bytes kept by the device.
void CKorvanetFrontEnd::ServeConfig(const std::shared_ptr<Connection>& connection, uint16_t type, uint32_t sequence,
                                    const std::vector<uint8_t>& request)
{
    if (request.size() < sizeof(ConfigRequest)) {
        connection->Send(type, kBadRequest, sequence);
        return;
    }
    ConfigRequest config;
    std::memcpy(&config, request.data(), sizeof config);
    const uint8_t* data = request.data() + sizeof config;
    const size_t dataLength = request.size() - sizeof config;
    const bool get = type == kConfigGet;
    // Must come before the casts to size_t below: -1 would turn into a huge number, and the limit
    // on the answer's length would no longer limit anything.
    if (config.size < 0) {
        connection->Send(type, kBadRequest, sequence);
        return;
    }

    if (config.command == kCfgDeviceInfo) {
        if (!get) {
            connection->Send(type, kNotSupported, sequence);
            return;
        }
        auto info = DeviceInfo(m_device);
        // A client asking for fewer bytes gets the front of the block; one asking for more gets
        // the whole block and no padding.
        connection->Send(type, kOk, sequence, info.data(),
                        static_cast<uint32_t>(std::min<size_t>(info.size(), static_cast<size_t>(config.size))));
        return;
    }
    if (config.command == kCfgDeviceTime) {
        if (!get && m_device.ConfigWriteRefused(config.command)) {
            connection->Send(type, kNotSupported, sequence);
            return;
        }
        if (get) {
            DeviceTime now = ToDeviceTime(m_device.Now());
            connection->Send(type, kOk, sequence, &now,
                            static_cast<uint32_t>(std::min<size_t>(sizeof now, static_cast<size_t>(config.size))));
            return;
        }
        DeviceTime when{};
        if (dataLength < sizeof when) {
            connection->Send(type, kBadRequest, sequence);
            return;
        }
        std::memcpy(&when, data, sizeof when);
        // mktime carries an odd month over into a neighbouring year, so a good result does not
        // prove the month was good. The month is therefore tested as well: 13 is refused here
        // instead of setting the clock to January.
        const std::time_t value = FromCalendar(when.year, when.month, when.day, when.hour, when.minute, when.second);
        if (when.month < 1 || when.month > 12 || value == static_cast<std::time_t>(-1)) {
            connection->Send(type, kBadRequest, sequence);
            return;
        }
        m_device.SetClock(value);
        connection->Send(type, kOk, sequence);
        return;
    }

    const ConfigLayout* layout = FindLayout(config.command);
    if (layout == nullptr) {
        connection->Send(type, kNotSupported, sequence);
        return;
    }
    const size_t parts = layout->perChannel ? 32 : 1;
    const size_t blockSize = static_cast<size_t>(layout->partSize) * parts;
    size_t offset = 0;
    size_t span = blockSize;
    // A channel picks one part: channel 5 of command 19 starts at 5 * 396 = 1980 and spans 396
    // bytes. A negative channel means all 32 parts at once, and for a record of the whole device
    // the channel is ignored.
    if (layout->perChannel && config.channel >= 0) {
        if (config.channel >= 32) {
            connection->Send(type, kNoSuchChannel, sequence);
            return;
        }
        offset = static_cast<size_t>(config.channel) * static_cast<size_t>(layout->partSize);
        span = static_cast<size_t>(layout->partSize);
    }
    // Stands ahead of the decoder and clock branches, so a refused write changes neither a screen
    // nor the clock.
    if (!get && m_device.ConfigWriteRefused(config.command)) {
        connection->Send(type, kNotSupported, sequence);
        return;
    }
    // Decoders work these two records out from their live state instead of stored bytes. The
    // branch comes after FindLayout, so both commands also need a row in the table to get here. On
    // a device without decoder outputs the same commands fall through to the stored block.
    if (m_device.Decoder().Outputs() > 0
        && (config.command == kDecoderOutputRecord || config.command == kCfgScreenDivision)) {
        ServeDecoderConfig(connection, type, sequence, config, data, dataLength);
        return;
    }
    if (!get && config.command == 18) {
        // Months count 1-12 here as in every other time record of the device; a clock the
        // device cannot take is refused before anything is stored.
        int32_t fields[8] = {};
        // The eight values are year, month, day, weekday, hour, minute, second and daylight
        // saving. The weekday at index 3 is skipped because the date already settles it. A write
        // shorter than the 32 bytes leaves value at -1 and is refused.
        std::memcpy(fields, data, std::min(dataLength, sizeof fields));
        const std::time_t value = dataLength >= sizeof fields && fields[1] >= 1 && fields[1] <= 12
                                      ? FromCalendar(fields[0], fields[1], fields[2], fields[4], fields[5], fields[6])
                                      : static_cast<std::time_t>(-1);
        if (value == static_cast<std::time_t>(-1)) {
            connection->Send(type, kBadRequest, sequence);
            return;
        }
        // No return here: the bytes are stored like those of any other record as well, and the
        // reply goes out at the end.
        m_device.SetClock(value);
    }
    // Stays empty for a write, so the final Send then carries a bare OK.
    std::vector<uint8_t> answer;
    m_device.WithConfigBlock(config.command, blockSize, [&](std::vector<uint8_t>& block) {
        if (get) {
            // The limit of span keeps a single-channel read inside its part, however large the
            // size the client names.
            answer.assign(block.begin() + static_cast<std::ptrdiff_t>(offset),
                          block.begin() + static_cast<std::ptrdiff_t>(offset + std::min(span, static_cast<size_t>(config.size))));
        } else {
            // A short write changes just the front of the range and leaves the rest as it was; a
            // long one is cut at the end of the part, so it cannot run into the next channel.
            std::memcpy(block.data() + offset, data, std::min(span, dataLength));
        }
    });
    if (get && config.command == 18) {
        // The clock record always shows the device's time now.
        std::time_t now = m_device.Now();
        std::tm local{};
        localtime_r(&now, &local);
        const int32_t fields[] = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_wday,
                                  local.tm_hour, local.tm_min, local.tm_sec, local.tm_isdst > 0 ? 1 : 0};
        // Replaces at most the first 32 bytes of the copy being sent. The rest of the record comes
        // from the stored block, and a shorter answer is filled only as far as it goes.
        std::memcpy(answer.data(), fields, std::min(answer.size(), sizeof fields));
    }
    connection->Send(type, kOk, sequence, answer.data(), static_cast<uint32_t>(answer.size()));
}

namespace {
// The family's PTZ commands on the camera model: 0-7 directions (up, down, left, right, left-up,
// left-down, right-up, right-down) and 8/9 zoom, each a step of value1 when started; 17 set,
// 18 delete and 19 go to preset value1; 20/21 pan cruise, 22/23 scan borders, 24/25 line scan;
// 26/27 add and delete preset value2 in cruise value1, 28/29 run and stop cruise value1, 30
// clear it. False only for a missing preset to go to and a preset number the camera does not
// keep; an empty cruise is accepted and does not run.
bool ApplyPtz(CSimPtz& camera, const PtzRequest& ptz)
{
    // Each row holds the pan, tilt and zoom direction, with the command number as its index, so
    // the order of the rows is part of the protocol. Command 4 with value1 3 takes {-1, 1, 0} and
    // becomes Move(ch, -1, 1, 0, 3).
    static constexpr int kSteps[10][3] = {{0, 1, 0},  {0, -1, 0}, {-1, 0, 0}, {1, 0, 0}, {-1, 1, 0},
                                          {-1, -1, 0}, {1, 1, 0},  {1, -1, 0}, {0, 0, -1}, {0, 0, 1}};
    const int ch = ptz.channel;
    switch (ptz.command) {
    case 0: case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 8: case 9:
        // The start message already makes the whole step, so the matching stop has nothing left to
        // do. A value1 of zero or less still moves by 1.
        if (ptz.stop == 0) {
            const int* step = kSteps[ptz.command];
            camera.Move(ch, step[0], step[1], step[2], std::max(1, ptz.value1));
        }
        return true;
    case 17: return camera.SetPreset(ch, ptz.value1);
    case 18: camera.DeletePreset(ch, ptz.value1); return true;
    case 19: return camera.GotoPreset(ch, ptz.value1);
    case 20: camera.StartPanCruise(ch); return true;
    case 21: camera.Stop(ch, SimPtzRun::PanCruise); return true;
    case 24: camera.StartLineScan(ch); return true;
    case 25: camera.Stop(ch, SimPtzRun::LineScan); return true;
    case 26: camera.AddCruisePoint(ch, ptz.value1, ptz.value2); return true;
    case 27: camera.DeleteCruisePoint(ch, ptz.value1, ptz.value2); return true;
    case 28: camera.StartCruise(ch, ptz.value1); return true;
    case 29: camera.StopCruise(ch); return true;
    case 30: camera.ClearCruise(ch, ptz.value1); return true;
    // Commands without a case, 22 and 23 among them, leave the camera as it is and are answered
    // with OK. ServePtz has recorded them by then.
    default: return true;
    }
}
}  // namespace

void CKorvanetFrontEnd::ServePtz(const std::shared_ptr<Connection>& connection, uint32_t sequence,
                                 const std::vector<uint8_t>& request)
{
    PtzRequest ptz;
    if (request.size() != sizeof ptz) {
        connection->Send(kPtz, kBadRequest, sequence);
        return;
    }
    std::memcpy(&ptz, request.data(), sizeof ptz);
    // A command outside 0 to 40 gets the same status as an unknown channel, and neither is
    // recorded.
    if (!m_device.ValidChannel(ptz.channel) || ptz.command < 0 || ptz.command > 40) {
        connection->Send(kPtz, kNoSuchChannel, sequence);
        return;
    }
    // Recorded before the camera acts, so a command that ends in kNotFound, such as a call to a
    // missing preset, is in the record too.
    m_device.RecordPtz({ptz.channel, ptz.command, ptz.value1, ptz.value2, ptz.value3, ptz.stop != 0});
    connection->Send(kPtz, ApplyPtz(m_device.Ptz(), ptz) ? kOk : kNotFound, sequence);
}

// Searches the device's recordings or snapshots within a time range and packs all hits into a
// single message.
void CKorvanetFrontEnd::ServeRecordFind(const std::shared_ptr<Connection>& connection, uint32_t sequence,
                                        const std::vector<uint8_t>& request)
{
    RecordFindRequest find;
    if (request.size() != sizeof find) {
        connection->Send(kRecordFind, kBadRequest, sequence);
        return;
    }
    std::memcpy(&find, request.data(), sizeof find);
    const RecordCondition& c = find.condition;
    const std::time_t begin = FromCalendar(c.start.year, c.start.month, c.start.day, c.start.hour,
                                           c.start.minute, c.start.second);
    const std::time_t end = FromCalendar(c.end.year, c.end.month, c.end.day, c.end.hour,
                                         c.end.minute, c.end.second);
    // The answer must stay under the payload limit whatever the client asks for.
    const int limit = std::clamp(find.maxEntries, 0,
                                 static_cast<int>((kMaxPayload - 4) / sizeof(RecordEntry)));
    // Types above 10 ask for the snapshots of the type less 10.
    auto records = c.recordType > 10 ? m_device.FindPictures(c.channel, c.recordType - 10, begin, end, limit)
                                     : m_device.FindRecords(c.channel, c.recordType, begin, end, limit);
    // Entry i starts at 4 + i * sizeof(RecordEntry). A search without hits still gets OK, with
    // four bytes holding a count of 0.
    std::vector<uint8_t> answer(4 + records.size() * sizeof(RecordEntry), 0);
    PutInt(answer, 0, static_cast<int32_t>(records.size()));
    for (size_t i = 0; i < records.size(); ++i) {
        RecordEntry entry{};
        entry.channel = records[i].channel;
        entry.size = records[i].sizeKb;
        CopyText(entry.fileName, sizeof entry.fileName, records[i].name.c_str());
        entry.start = ToDeviceTime(records[i].begin);
        entry.end = ToDeviceTime(records[i].end);
        std::memcpy(answer.data() + 4 + i * sizeof entry, &entry, sizeof entry);
    }
    m_device.HoldRecordSearchAnswer();
    connection->Send(kRecordFind, kOk, sequence, answer.data(), static_cast<uint32_t>(answer.size()));
}

// Serves the two records that mirror a decoder's live state. ServeConfig has already refused
// negative sizes, channels above 31 and writes the device turns down, and this method relies on
// that.
void CKorvanetFrontEnd::ServeDecoderConfig(const std::shared_ptr<Connection>& connection, uint16_t type,
                                           uint32_t sequence, const ConfigRequest& config, const uint8_t* data,
                                           size_t dataLength)
{
    CSimDecoder& decoder = m_device.Decoder();
    const bool get = type == kConfigGet;
    const auto requested = static_cast<size_t>(config.size);
    if (config.command == kCfgScreenDivision) {
        std::vector<uint8_t> record(static_cast<size_t>(ConfigRequestSize(kCfgScreenDivision, -1)), 0);
        if (get) {
            PutScreenRecord(decoder.Screen(), record.data());
            connection->Send(type, kOk, sequence, record.data(),
                             static_cast<uint32_t>(std::min(record.size(), requested)));
            return;
        }
        // Unlike the stored records, a screen must arrive whole, because ReadScreenRecord gets
        // just the pointer and cannot see where the data ends.
        if (dataLength < record.size()) {
            connection->Send(type, kBadRequest, sequence);
            return;
        }
        const SimScreenDivision screen = ReadScreenRecord(data);
        // Modes 0 and 2 are accepted. In mode 0 the window names one output, so with 4 outputs it
        // must lie between 0 and 3; in mode 2 it is not checked.
        if ((screen.mode != 0 && screen.mode != 2) || (screen.mode == 0 && (screen.window < 0 || screen.window >= decoder.Outputs()))) {
            connection->Send(type, kBadRequest, sequence);
            return;
        }
        decoder.SetScreen(screen);
        connection->Send(type, kOk, sequence);
        return;
    }
    // Record 84: one part per output; a decoder has no parts beyond its outputs.
    const size_t part = static_cast<size_t>(ConfigRequestSize(kDecoderOutputRecord, 0));
    // A negative channel covers all kConfigChannels parts, any other just its own: channel 2 gives
    // first = last = 2 and a record of one part.
    const int first = config.channel < 0 ? 0 : config.channel;
    const int last = config.channel < 0 ? kConfigChannels - 1 : config.channel;
    if (config.channel >= decoder.Outputs()) {
        connection->Send(type, kNoSuchChannel, sequence);
        return;
    }
    std::vector<uint8_t> record(part * static_cast<size_t>(last - first + 1), 0);
    if (get) {
        for (int n = first; n <= last; ++n) {
            SimDecoderOutput output;
            // Parts for which the decoder has no output keep the zeros the record was made with,
            // so a read of all parts has a fixed length whatever the number of outputs.
            if (decoder.GetOutput(n, output)) {
                PutDecoderPart(output, record.data() + static_cast<size_t>(n - first) * part);
            }
        }
        connection->Send(type, kOk, sequence, record.data(),
                         static_cast<uint32_t>(std::min(record.size(), requested)));
        return;
    }
    if (dataLength < record.size()) {
        connection->Send(type, kBadRequest, sequence);
        return;
    }
    // The data has to cover all the parts asked for, yet the loop stops at the last output: on a
    // decoder with 4 outputs, parts from 4 on are read past and dropped.
    for (int n = first; n <= last && n < decoder.Outputs(); ++n) {
        decoder.SetOutput(n, ReadDecoderPart(data + static_cast<size_t>(n - first) * part));
    }
    connection->Send(type, kOk, sequence);
}

// Sends live pictures of one channel at the camera's pace until the connection fails or is
// dropped. The encoded loop is repeated without end, and nothing more is read from the client.
void CKorvanetFrontEnd::ServeStream(const std::shared_ptr<Connection>& connection, const std::vector<uint8_t>& request)
{
    StreamOpenRequest open;
    if (request.size() != sizeof open) {
        connection->Send(kStreamOpen, kBadRequest, 0);
        return;
    }
    std::memcpy(&open, request.data(), sizeof open);
    if (!m_device.ValidSession(TokenOf(open.token))) {
        connection->Send(kStreamOpen, kNotLoggedIn, 0);
        return;
    }
    if (!m_device.ValidChannel(open.channel)) {
        connection->Send(kStreamOpen, kNoSuchChannel, 0);
        return;
    }
    const DeviceSpec& spec = m_device.Spec();
    // Link 1 is the sub stream; any other value gets the main stream.
    const bool sub = open.link == 1;
    SimStreamShape shape{open.channel, sub ? spec.subWidth : spec.mainWidth,
                         sub ? spec.subHeight : spec.mainHeight, spec.fps};
    // Droppable and counted before the answer: whoever has heard the OK may drop the device
    // or count its streams at once.
    const auto listenerId = m_device.AddListener({{}, [connection] { connection->Drop(); }});
    ++m_device.OpenStreams();
    if (!connection->Send(kStreamOpen, kOk, 0)) {
        // The stream never began for the client, so the count and the listener are both taken
        // back.
        --m_device.OpenStreams();
        m_device.RemoveListener(listenerId);
        return;
    }
    // Taken after the answer, as a camera answers at once and its pictures follow: the first
    // stream of a shape waits for its loop to be encoded, which on a busy machine takes longer
    // than a client waits for an answer.
    auto loop = m_media.VideoLoop(shape);

    // 25 frames a second give 40000 microseconds each. The lower bound of 1 keeps a loop without a
    // rate from dividing by zero.
    const auto frameTime = std::chrono::microseconds(1000000 / std::max(1, loop->fps));
    auto due = std::chrono::steady_clock::now();
    std::vector<uint8_t> block;
    for (uint64_t index = 0;; ++index) {
        // Starts again at the first frame after the last: with 50 frames in the loop, index 50
        // shows frame 0.
        const SimFrame& frame = loop->frames[index % loop->frames.size()];
        const auto length = static_cast<uint32_t>(frame.data->size());
        const int32_t dataType = kDataStream;
        block.assign(sizeof dataType, 0);
        std::memcpy(block.data(), &dataType, sizeof dataType);
        // The time stamp is the device's clock at the moment of sending, so a clock set by a
        // client shows in running streams. The header goes behind the four bytes of the data type
        // written above.
        AppendFrameHeader(block, *loop, frame, m_device.Now());
        if (!connection->Send(kMediaFrame, kOk, 0, block.data(), static_cast<uint32_t>(block.size()),
                             frame.data->data(), length)) {
            break;
        }
        ++m_device.FramesSent();
        // Counted from the last due time and not from now, so time spent sending does not add up
        // to drift; after a delay, sleep_until returns at once until the stream has caught up.
        due += frameTime;
        std::this_thread::sleep_until(due);
    }
    // Closed before the listener goes, so a drop arriving in between finds nothing left to shut
    // down.
    connection->Close();
    --m_device.OpenStreams();
    m_device.RemoveListener(listenerId);
}

// Carries sound both ways on one thread: it sends a block whenever one is due and waits for the
// client's blocks in the time between.
void CKorvanetFrontEnd::ServeTalk(const std::shared_ptr<Connection>& connection, const std::vector<uint8_t>& request)
{
    TalkOpenRequest open;
    if (request.size() != sizeof open) {
        connection->Send(kTalkOpen, kBadRequest, 0);
        return;
    }
    std::memcpy(&open, request.data(), sizeof open);
    if (!m_device.ValidSession(TokenOf(open.token))) {
        connection->Send(kTalkOpen, kNotLoggedIn, 0);
        return;
    }
    // Droppable before the answer: whoever has heard the OK may drop the device at once.
    const auto listenerId = m_device.AddListener({{}, [connection] { connection->Drop(); }});
    if (!connection->Send(kTalkOpen, kOk, 0)) {
        m_device.RemoveListener(listenerId);
        return;
    }
    // Device audio goes out every 20 ms; between blocks the client's audio is read and counted.
    const auto blockTime = std::chrono::milliseconds(20);
    auto due = std::chrono::steady_clock::now();
    uint64_t index = 0;
    FrameHeader header{};
    std::vector<uint8_t> payload;
    while (true) {
        auto now = std::chrono::steady_clock::now();
        if (now >= due) {
            auto audio = m_media.AudioBlock(index++);
            if (!connection->Send(kTalkDown, kOk, 0, audio.data(), static_cast<uint32_t>(audio.size()))) {
                break;
            }
            // Moves on by a fixed 20 ms, so a late block does not shift the ones after it; blocks
            // already overdue go out before the thread polls again.
            due += blockTime;
            continue;
        }
        pollfd waiter{connection->fd, POLLIN, 0};
        // The cast drops the fraction, so 1 is added: 19.6 ms left becomes 20. Without it, the
        // last part of a millisecond would give a wait of 0 and the loop would spin until the
        // block is due.
        const int wait = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(due - now).count()) + 1;
        int ready = ::poll(&waiter, 1, wait);
        if (ready > 0) {
            if (!RecvMessage(connection->fd, header, payload)) {
                break;
            }
            // Messages of other types are read off the connection and ignored.
            if (header.type == kTalkUp) {
                m_device.AddTalkBlock(payload);
            }
        }
    }
    connection->Close();
    m_device.RemoveListener(listenerId);
}

namespace {

// Appends one frame of a loop in the frame-header framing, with the data type in front.
void AppendFramed(std::vector<uint8_t>& block, const SimVideoLoop& loop, const SimFrame& frame,
                  std::time_t when)
{
    const int32_t dataType = kDataStream;
    // Replaces whatever the block held, so callers can reuse one vector from frame to frame.
    block.assign(sizeof dataType, 0);
    std::memcpy(block.data(), &dataType, sizeof dataType);
    AppendFrameHeader(block, loop, frame, when);
}

// Waits until the client sends something or the time comes; false when the connection ended.
bool WaitForClient(int fd, std::chrono::steady_clock::time_point until, FrameHeader& header,
                   std::vector<uint8_t>& payload, bool& received)
{
    // Separates a message from a mere timeout, since both return true; header and payload are new
    // only when this ends up true.
    received = false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now()).count();
    pollfd waiter{fd, POLLIN, 0};
    // A time already past would give a negative wait, which poll takes as waiting for ever. At 0
    // it just picks up what has already arrived.
    if (::poll(&waiter, 1, static_cast<int>(std::max<int64_t>(left, 0))) > 0) {
        if (!RecvMessage(fd, header, payload)) {
            return false;
        }
        received = true;
    }
    return true;
}

// After the data ended, the device keeps the connection until the client closes it.
void DrainUntilClosed(int fd)
{
    FrameHeader header{};
    std::vector<uint8_t> payload;
    while (RecvMessage(fd, header, payload)) {
    }
}

}  // namespace

// Plays a time range of one channel as a stream the client can steer. The position is a frame
// index from the start of the range, so pausing, seeking and changing speed come down to changing
// index, due or speed between two frames.
void CKorvanetFrontEnd::ServePlayback(const std::shared_ptr<Connection>& connection,
                                      const std::vector<uint8_t>& request)
{
    PlaybackOpenRequest open;
    if (request.size() != sizeof open) {
        connection->Send(kPlaybackOpen, kBadRequest, 0);
        return;
    }
    std::memcpy(&open, request.data(), sizeof open);
    if (!m_device.ValidSession(TokenOf(open.token))) {
        connection->Send(kPlaybackOpen, kNotLoggedIn, 0);
        return;
    }
    const RecordCondition& c = open.condition;
    if (!m_device.ValidChannel(c.channel)) {
        connection->Send(kPlaybackOpen, kNoSuchChannel, 0);
        return;
    }
    const std::time_t begin = FromCalendar(c.start.year, c.start.month, c.start.day, c.start.hour,
                                           c.start.minute, c.start.second);
    const std::time_t end = FromCalendar(c.end.year, c.end.month, c.end.day, c.end.hour,
                                         c.end.minute, c.end.second);
    // Totals travel as int32 KB: a range longer than that can carry is refused.
    if (end <= begin || (end - begin) > std::numeric_limits<int32_t>::max() / kRecordKbPerSecond) {
        connection->Send(kPlaybackOpen, kBadRequest, 0);
        return;
    }
    // The range check above makes both this conversion and the product below fit into 32 bits.
    const int32_t seconds = static_cast<int32_t>(end - begin);
    const int32_t total = seconds * kRecordKbPerSecond;
    const DeviceSpec& spec = m_device.Spec();
    // Droppable before the answer: whoever has heard the OK may drop the device at once.
    const auto listenerId = m_device.AddListener({{}, [connection] { connection->Drop(); }});
    if (!connection->Send(kPlaybackOpen, kOk, 0, &total, sizeof total)) {
        m_device.RemoveListener(listenerId);
        return;
    }
    // After the answer, as for a live stream: encoding the loop must not delay it.
    auto loop = m_media.VideoLoop({c.channel, spec.mainWidth, spec.mainHeight, spec.fps});

    const int fps = std::max(1, loop->fps);
    // One past the final frame: 60 seconds at 25 frames give 1500, so index runs from 0 to 1499.
    const int64_t lastFrame = static_cast<int64_t>(seconds) * fps;
    int64_t index = 0;
    double speed = 1.0;
    bool paused = false;
    // One event object is kept for the whole playback. It is recorded once on opening and again
    // after each control with the state that resulted, and the session number ties the entries
    // together.
    SimPlaybackEvent event;
    event.session = m_device.NewPlaybackSession();
    event.channel = c.channel;
    event.begin = begin;
    event.end = end;
    m_device.RecordPlayback(event);
    auto due = std::chrono::steady_clock::now();
    std::vector<uint8_t> block;
    FrameHeader header{};
    std::vector<uint8_t> payload;
    bool alive = true;
    while (alive && index < lastFrame) {
        if (!paused) {
            const SimFrame& frame = loop->frames[static_cast<size_t>(index % static_cast<int64_t>(loop->frames.size()))];
            // Frames carry recorded time and not the clock: at 25 frames a second, index 50 is
            // stamped begin + 2, whatever the speed.
            AppendFramed(block, *loop, frame, begin + index / fps);
            if (!connection->Send(kMediaFrame, kOk, 0, block.data(), static_cast<uint32_t>(block.size()),
                                  frame.data->data(), static_cast<uint32_t>(frame.data->size()))) {
                break;
            }
            ++index;
            // Reports the position after each full second of material: once index reaches 75 at 25
            // frames, 3 seconds' worth of KB out of the total. A failed notice is not checked
            // here, since the next frame's Send fails as well.
            if (index % fps == 0) {
                PositionNotice position{total, static_cast<int32_t>(index / fps) * kRecordKbPerSecond};
                connection->Send(kPlaybackPosition, kOk, 0, &position, sizeof position);
            }
            // Speed shortens or stretches the gap between frames and leaves none out: at 25
            // frames, speed 2 gives 20000 microseconds and speed 0.5 gives 80000.
            due += std::chrono::microseconds(static_cast<int64_t>(1e6 / (fps * speed)));
        } else {
            // While paused nothing is sent, but due is set anew on each round, so the loop below
            // goes on reading controls and a resume can get through.
            due = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
        }
        // Between frames the client's controls are read.
        while (alive && std::chrono::steady_clock::now() < due) {
            bool received = false;
            alive = WaitForClient(connection->fd, due, header, payload, received);
            // Timeouts, other message types and wrong sizes go back to the loop's condition. So
            // does a lost connection, where received is still false and alive ends both loops.
            if (!received || header.type != kPlaybackControl || payload.size() != sizeof(PlaybackControlRequest)) {
                continue;
            }
            PlaybackControlRequest control;
            std::memcpy(&control, payload.data(), sizeof control);
            switch (control.control) {
            case 0: paused = true; break;
            // Setting due to now sends the next frame at once instead of after the rest of the
            // pause's 100 ms.
            case 1: paused = false; due = std::chrono::steady_clock::now(); break;
            case 2: {
                // Seek to the key frame at or before the asked second.
                const int64_t second = std::clamp<int64_t>(control.value / kRecordKbPerSecond, 0, seconds);
                index = second * fps;  // whole seconds start on a key frame
                due = std::chrono::steady_clock::now();
                break;
            }
            // Each step doubles or halves, between 1/16 and 16: from normal speed, four steps up
            // reach 16 and a fifth changes nothing.
            case 3: speed = std::min(speed * 2.0, 16.0); break;
            case 4: speed = std::max(speed / 2.0, 1.0 / 16.0); break;
            default: break;
            }
            // Unknown control numbers are recorded too, with the playback's state unchanged.
            event.control = control.control;
            event.value = control.value;
            event.paused = paused;
            event.speed = speed;
            event.nextFrame = index;
            m_device.RecordPlayback(event);
        }
    }
    // The end is announced only when the range was played out, not after a failed send or a lost
    // client.
    if (alive && index >= lastFrame) {
        connection->Send(kStreamEnd, kOk, 0);
        DrainUntilClosed(connection->fd);
    }
    connection->Close();
    m_device.RemoveListener(listenerId);
}

// Sends a recorded file as framed pictures, announces its size first and keeps a copy of what was
// sent for the device's download record.
void CKorvanetFrontEnd::ServeDownload(const std::shared_ptr<Connection>& connection,
                                      const std::vector<uint8_t>& request)
{
    DownloadOpenRequest open;
    if (request.size() != sizeof open) {
        connection->Send(kDownloadOpen, kBadRequest, 0);
        return;
    }
    std::memcpy(&open, request.data(), sizeof open);
    if (!m_device.ValidSession(TokenOf(open.token))) {
        connection->Send(kDownloadOpen, kNotLoggedIn, 0);
        return;
    }
    // Keeps the low byte of the entry's channel: 0x0103 asks for channel 3.
    const int channel = open.entry.channel & 0xFF;
    const std::time_t begin = FromCalendar(open.entry.start.year, open.entry.start.month, open.entry.start.day,
                                           open.entry.start.hour, open.entry.start.minute, open.entry.start.second);
    const std::time_t end = FromCalendar(open.entry.end.year, open.entry.end.month, open.entry.end.day,
                                         open.entry.end.hour, open.entry.end.minute, open.entry.end.second);
    if (!m_device.ValidChannel(channel) || end <= begin) {
        connection->Send(kDownloadOpen, kNotFound, 0);
        return;
    }
    const DeviceSpec& spec = m_device.Spec();
    // Fetched before the answer, unlike in ServeStream and ServePlayback, because the total in the
    // answer is worked out from the sizes of the loop's frames.
    auto loop = m_media.VideoLoop({channel, spec.mainWidth, spec.mainHeight, spec.fps});
    const int fps = std::max(1, loop->fps);
    // A long recording is cut at kDownloadSecondsLimit. Below that, 60 seconds at 25 frames give
    // 1500 frames.
    const int64_t frames = std::min<int64_t>(end - begin, kDownloadSecondsLimit) * fps;
    // The total is known before the first byte: the framed size of every frame to come.
    int64_t totalBytes = 0;
    for (int64_t i = 0; i < frames; ++i) {
        const SimFrame& frame = loop->frames[static_cast<size_t>(i % static_cast<int64_t>(loop->frames.size()))];
        // 16 and 8 stand for the frame header's length on key and other frames and must match what
        // AppendFrameHeader writes, or the total and the bytes sent drift apart. A key frame of
        // 1000 bytes counts 1016. The four bytes of data type in front are not counted.
        totalBytes += static_cast<int64_t>(frame.data->size()) + (frame.key ? 16 : 8);
    }
    const int32_t total = static_cast<int32_t>(std::min<int64_t>(totalBytes, std::numeric_limits<int32_t>::max()));
    // Droppable before the answer: whoever has heard the OK may drop the device at once.
    const auto listenerId = m_device.AddListener({{}, [connection] { connection->Drop(); }});
    if (!connection->Send(kDownloadOpen, kOk, 0, &total, sizeof total)) {
        m_device.RemoveListener(listenerId);
        return;
    }
    std::vector<uint8_t> block;
    std::vector<uint8_t> served;  // what a client that keeps every frame ends up with
    served.reserve(static_cast<size_t>(totalBytes));
    bool sent = true;
    // There is no pacing here: frames follow one another as fast as the connection takes them.
    for (int64_t i = 0; i < frames && sent; ++i) {
        const SimFrame& frame = loop->frames[static_cast<size_t>(i % static_cast<int64_t>(loop->frames.size()))];
        AppendFramed(block, *loop, frame, begin + i / fps);
        sent = connection->Send(kMediaFrame, kOk, 0, block.data(), static_cast<uint32_t>(block.size()),
                                frame.data->data(), static_cast<uint32_t>(frame.data->size()));
        // Skips the four bytes of data type, which belong to the message and not to the file.
        served.insert(served.end(), block.begin() + sizeof(int32_t), block.end());
        served.insert(served.end(), frame.data->begin(), frame.data->end());
    }
    if (sent) {
        // Recorded before the end is announced, so a client that has heard kStreamEnd finds the
        // download already in the device's record. A download that broke off is not recorded.
        m_device.RecordDownload(std::move(served));
        connection->Send(kStreamEnd, kOk, 0);
        DrainUntilClosed(connection->fd);
    }
    connection->Close();
    m_device.RemoveListener(listenerId);
}

// Ties the family name to a factory, so the simulator can make this front end for a device without
// naming the class.
void RegisterKorvanetFamily(CDeviceSimulator& simulator)
{
    simulator.RegisterFamily("korvanet", [](CSimDevice& device, IMediaSource& media) {
        return std::make_unique<CKorvanetFrontEnd>(device, media);
    });
}

}  // namespace devsim
