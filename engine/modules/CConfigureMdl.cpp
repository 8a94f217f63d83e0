/*
 * Carries out device commands that arrive as messages: PTZ, configuration pages, clock, search,
 * decoder outputs and the SVAC check. OnRequest and OnNotify post a copy of the message to a lane
 * chosen by device id, which keeps blocking device calls off the module's thread. There Dispatch
 * picks a handler, which resolves the device, calls its adapter, updates the shared data store
 * after success and replies. A handler returns 0 once it has replied or parked the request; any
 * other value makes RunOnLane send the failure reply. PtzOther and CheckSvac can park a request
 * behind a login, and OnReply runs it again.
 */
#include "engine/modules/CConfigureMdl.h"

#include "core/log/CLogManager.h"
#include "core/cipher/PasswordCipher.h"
#include "core/hub/ProcessCmd.h"
#include "core/store/CDataManager.h"
#include "core/store/FixedText.h"
#include "core/util/CIdRegistry.h"
#include "engine/login/CDeviceSdks.h"

#include <QSettings>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Channel and window indexes that index the decoders' 32-entry tables or shift a 32-bit mask.
constexpr int kMaxIndex = 31;
// 31 is the last index allowed because shifting a 32-bit value by 32 is undefined in C++.
bool ValidIndex(int i) { return i >= 0 && i <= kMaxIndex; }

constexpr int kConfigWaitMs = 1000;
constexpr int kSearchWaitMs = 3000;

// Byte layouts of the decoder records (configurations 5 and 6) and the SVAC checks (8 and 9).
constexpr size_t kDecoderBlockOffset = 4;
constexpr size_t kScreenDivisionSize = CONFIG_SCREEN_DIVISION_SIZE;
constexpr size_t kCodingCheckSize = CONFIG_CODING_CHECK_SIZE;
constexpr size_t kSvacCheckSize = CONFIG_SVAC_CHECK_SIZE;
constexpr size_t kSvacEnabledByte = 136;

// A page's buffer must hold the whole record of its command (the adapter reads or writes it
// without a size); a command without a known record is refused.
bool BufferHoldsRecord(size_t size, int command, int channel)
{
    // The sign is tested before the cast: a negative record size turned into size_t would become a
    // huge number.
    const int32_t record = DevConfigRecordSize(command, channel);
    return record > 0 && size >= static_cast<size_t>(record);
}

// memcpy works at any byte offset, where a cast to int32_t* would need an aligned address. The
// value is stored in this computer's byte order.
void PutInt(uint8_t* at, int32_t v) { std::memcpy(at, &v, sizeof v); }
int32_t GetInt(const uint8_t* at)
{
    int32_t v;
    std::memcpy(&v, at, sizeof v);
    return v;
}
// The field may still hold text read from the device. Clearing all of `room` first leaves no tail
// of a longer old text behind a shorter new one.
void PutText(uint8_t* at, size_t room, const char* text)
{
    std::memset(at, 0, room);
    CopyFixedText(reinterpret_cast<char*>(at), room, text);
}

// The source may fill its array without a closing zero, so strnlen stops at `srcRoom` and the
// std::string supplies the terminator that CopyFixedText gets.
template <size_t N>
void CopyBounded(char (&dst)[N], const char* src, size_t srcRoom)
{
    const std::string text(src, strnlen(src, srcRoom));
    CopyFixedText(dst, text.c_str());
}

}  // namespace

CConfigureMdl::CConfigureMdl(CProcessBase* router) : CProcessBase(router, false) {}

// Work posted to the lanes holds `this`, so the module stops before its members go. The -1 gives
// the lanes the full kLaneEndMs.
CConfigureMdl::~CConfigureMdl() { Stop(-1); }

void CConfigureMdl::Start(int priority)
{
    // The lanes start before the thread, because the first message the thread handles may already
    // be posted to one.
    m_lanes.Start();
    CProcessBase::Start(priority);
}

// Thread and lanes share one time budget. With ms 500 and 200 ms spent on the thread, the lanes
// get 300 ms, or kLaneEndMs if that is less; a negative ms gives them kLaneEndMs. The return value
// speaks for the thread only: lanes given up show just in the log.
bool CConfigureMdl::Stop(int ms)
{
    // The module's thread first, so that nothing reaches a lane any more; a lane inside a device
    // call ends once the call returns, or is given up after kLaneEndMs.
    const auto begun = std::chrono::steady_clock::now();
    const bool thread = CProcessBase::Stop(ms);
    int left = kLaneEndMs;
    if (ms >= 0) {
        const auto spent =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begun).count();
        left = static_cast<int>(std::clamp<long long>(ms - spent, 0, kLaneEndMs));
    }
    if (!m_lanes.Stop(left)) {
        const size_t given = m_lanes.Abandon();
        ORVANE_LOG(LOG_WARNING, "%zu device command(s) had not come back %d ms after the stop; given up", given, left);
    }
    return thread;
}

// A command posted to a lane has left the module's own queue, so the lanes are counted too;
// otherwise the module would look idle during a device call.
size_t CConfigureMdl::QueuedCount() const { return CProcessBase::QueuedCount() + m_lanes.InHandCount(); }

// Fills the target with the device, its adapter and the login handle of this moment. True does not
// mean logged in: the handle may be 0, which callers that need a login test for themselves. Each
// handler resolves again when it runs, so a parked request picks up the handle its login produced.
bool CConfigureMdl::Resolve(int id, Target* target)
{
    target->device = CDataManager::Instance()->GetDevice(id);
    if (!target->device)
        return false;
    target->sdk = CDeviceSdks::Get(target->device->DevFac);
    target->handle = target->device->LoginHandle;
    return target->sdk != nullptr;
}

// Returns 0 whatever `result` says, meaning "answered". Handlers end with `return Reply(...)`, so
// even a reply of -1 is not followed by a second one from RunOnLane.
int CConfigureMdl::Reply(const MODULE_MSG& request, int result)
{
    MODULE_MSG reply;
    MakeReply(request, &reply, result);
    SendMessage(reply);
    return 0;
}

int CConfigureMdl::OnRequest(const MODULE_MSG& msg) { return RunOnLane(msg, false); }

// Returns 0 when a lane took the work and -1 when it was refused; the command's own result travels
// in the reply. The lambda copies the message because it runs after this call has returned.
int CConfigureMdl::RunOnLane(const MODULE_MSG& msg, bool afterLogin)
{
    // Every command of this module names its device at +40; the search names none and has a
    // lane of its own, outside the range of device ids.
    constexpr CDeviceLanes::Key kSearchLane = CDeviceLanes::Key{1} << 40;
    // 1 << 40 is larger than any 32-bit id, so the search cannot share a lane with a device.
    const CDeviceLanes::Key lane =
        msg.msg.type == CMD_SEARCH_DEVICES ? kSearchLane : CDeviceLanes::Key{msg.msg.Get(MsgDevice::DeviceId)};
    const bool taken = m_lanes.Post(lane, [this, msg, afterLogin] {
        // Notices run their work without a reply, since nobody waits for one.
        if (msg.msg.kind != MSG_KIND_REQUEST) {
            if (msg.msg.type == CMD_SYNC_TIME)
                SyncDeviceTime(msg);
            else if (msg.msg.type == CMD_SEARCH_DEVICES)
                SearchDevices();
            return;
        }
        const int result = Dispatch(msg, afterLogin);
        if (result != 0)
            Reply(msg, result);
    });
    return taken ? 0 : -1;
}

// `afterLogin` goes only to the two handlers that can park a request. An unknown command gives -1
// and so gets a failure reply.
int CConfigureMdl::Dispatch(const MODULE_MSG& msg, bool afterLogin)
{
    switch (msg.msg.type) {
    case CMD_PTZ_GET_PRESETS:
        return ReadPresets(msg);
    case CMD_PTZ_ADD_PRESET:
        return AddPreset(msg);
    case CMD_PTZ_DEL_PRESET:
        return DeletePreset(msg);
    case CMD_PTZ_GET_CRUISES:
        return ReadCruises(msg);
    case CMD_PTZ_ADD_CRUISE_POINT:
        return AddCruisePoint(msg);
    case CMD_PTZ_DEL_CRUISE_POINT:
        return DeleteCruisePoint(msg);
    case CMD_PTZ_CLEAR_CRUISE:
        return ClearCruise(msg);
    case CMD_PTZ_MOVE:
        return PtzDirection(msg);
    case CMD_PTZ_LENS:
        return PtzLens(msg);
    case CMD_PTZ_OTHER:
        return PtzOther(msg, afterLogin);
    case CMD_CFG_GET:
        return GetRawConfig(msg);
    case CMD_CFG_SET:
        return SetRawConfig(msg);
    case CMD_REFRESH_CHANNEL_NAMES:
        return RefreshChannelNames(msg);
    case CMD_SYNC_TIME:
        // Success and failure are both answered here, so RunOnLane adds nothing.
        return Reply(msg, SyncDeviceTime(msg) ? 0 : -1);
    case CMD_DEC_GET_OUTPUT:
        return GetDigiChTourCfg(msg);
    case CMD_DEC_SET_OUTPUT:
        return SetDigiChTourCfg(msg);
    case CMD_DEC_LINK_CAMERA:
        return LinkDigiChannel(msg);
    case CMD_DEC_GET_DIVISION:
        return GetScreenDiv(msg);
    case CMD_DEC_SET_DIVISION:
        return SetScreenDiv(msg);
    case CMD_SVAC_CHECK:
        return CheckSvac(msg, afterLogin);
    default:
        return -1;
    }
}

int CConfigureMdl::OnNotify(const MODULE_MSG& msg)
{
    // The result is dropped on purpose: a notice has no sender waiting to hear that a lane refused
    // it.
    if (msg.msg.type == CMD_SYNC_TIME || msg.msg.type == CMD_SEARCH_DEVICES)
        RunOnLane(msg, false);
    return 0;
}

// ---- Parked login ---------------------------------------------------------------------------

int CConfigureMdl::ParkForLogin(const MODULE_MSG& msg)
{
    // The request is saved under a context number that travels in the login message and leads
    // OnReply back to it. The login is a copy of the request, so the device id stays at the place
    // where the request had it. Returning 0 sends no reply yet; OnReply takes care of the answer.
    const int context = SaveContext(msg);
    MODULE_MSG login = msg;
    login.msg.type = CMD_LOGIN_DEVICE;
    login.msg.kind = MSG_KIND_REQUEST;
    login.msg.context = context;
    login.source = MODULE_CONFIGURE;
    login.destination = MODULE_LOGIN;
    SendMessage(login);
    return 0;
}

int CConfigureMdl::OnReply(const MODULE_MSG& reply, const MODULE_MSG& request)
{
    if (request.msg.type != CMD_LOGIN_DEVICE)
        return 0;
    MODULE_MSG parked;
    // Taking the context hands the parked request over. Without one there is nobody to answer.
    if (TakeContext(request.msg.context, &parked) != 0)
        return 0;
    // Both 0 and 1 count as logged in; any other result fails the parked request.
    const bool loggedIn = reply.msg.result == 0 || reply.msg.result == 1;
    // The `true` keeps the handler from parking again. Without it, a device still shown as logged
    // out would cause one login after another. If the lane refuses the request, its sender still
    // gets -1.
    if (!loggedIn || RunOnLane(parked, true) != 0)
        return Reply(parked, -1);
    return 0;
}

// ---- PTZ presets and cruises ----------------------------------------------------------------

int CConfigureMdl::ReadPresets(const MODULE_MSG& msg)
{
    // The pattern of the preset and cruise handlers: resolve, require a login handle, call the
    // device, and change the local store only if the device accepted. They send a PTZ_EXT code
    // with `extended` 1, while the movement handlers send theirs with 0.
    Target t;
    if (!Resolve(msg.msg.Get(MsgPtzPreset::DeviceId), &t) || t.handle == 0)
        return -1;
    const int channel = msg.msg.Get(MsgPtzPreset::Channel);
    PTZ_PARAM param{};
    auto list = std::make_unique<PTZ_PRESET_LIST>();
    if (!CDeviceLanes::DeviceCall(
            [&] { return t.sdk->SendPtzCtrl(t.handle, channel, PTZ_EXT_READ_PRESETS, &param, list.get(), 1, false); }))
        return -1;
    // The list is stored before the reply goes out, so whoever receives the reply can read the new
    // presets from the store.
    CDataManager::Instance()->SetPresetList(MakeChannelKey(t.device->ID, channel), *list);
    return Reply(msg, 0);
}

int CConfigureMdl::AddPreset(const MODULE_MSG& msg)
{
    Target t;
    if (!Resolve(msg.msg.Get(MsgPtzPreset::DeviceId), &t) || t.handle == 0)
        return -1;
    const int channel = msg.msg.Get(MsgPtzPreset::Channel);
    const int number = msg.msg.Get(MsgPtzPreset::Preset);
    PTZ_PRESET preset{};
    // The record keeps these values in single bytes, so 0 to 255 fit; param2 carries the number to
    // the device as a full int.
    preset.head[0] = static_cast<uint8_t>(channel);
    preset.head[1] = 0;
    preset.number = static_cast<uint8_t>(number);
    preset.setting1 = static_cast<uint8_t>(msg.msg.Get(MsgPtzPreset::Speed));
    preset.setting2 = static_cast<uint8_t>(msg.msg.Get(MsgPtzPreset::StayTime));
    // The name field holds 32 bytes; a longer name is cut at a character boundary.
    const std::string name(msg.msg.Text());
    CopyFixedText(reinterpret_cast<char*>(preset.data), sizeof preset.data, name.c_str());
    PTZ_PARAM param{};
    param.param2 = number;
    if (!CDeviceLanes::DeviceCall(
            [&] { return t.sdk->SendPtzCtrl(t.handle, channel, PTZ_EXT_ADD_PRESET, &param, &preset, 1, false); }))
        return -1;
    // The record sent to the device is also the one stored, so the local list follows without
    // reading all presets again.
    CDataManager::Instance()->SetPreset(MakeChannelKey(t.device->ID, channel), &preset);
    return Reply(msg, 0);
}

int CConfigureMdl::DeletePreset(const MODULE_MSG& msg)
{
    Target t;
    if (!Resolve(msg.msg.Get(MsgPtzPreset::DeviceId), &t) || t.handle == 0)
        return -1;
    const int channel = msg.msg.Get(MsgPtzPreset::Channel);
    const int number = msg.msg.Get(MsgPtzPreset::Preset);
    PTZ_PARAM param{};
    // Deleting needs only the number: no record is passed to the device, and the one built below
    // serves the local store.
    param.param2 = number;
    if (!CDeviceLanes::DeviceCall(
            [&] { return t.sdk->SendPtzCtrl(t.handle, channel, PTZ_EXT_DELETE_PRESET, &param, nullptr, 1, false); }))
        return -1;
    PTZ_PRESET preset{};
    preset.head[0] = static_cast<uint8_t>(channel);
    preset.number = static_cast<uint8_t>(number);
    const QByteArray key = MakeChannelKey(t.device->ID, channel);
    CDataManager::Instance()->DelPreset(key, &preset);
    // Cruises refer to presets by number. Their points are removed as well, so no stored cruise
    // keeps a stop at a preset that is gone.
    CDataManager::Instance()->DelPresetFromCruises(key, &preset);
    return Reply(msg, 0);
}

int CConfigureMdl::ReadCruises(const MODULE_MSG& msg)
{
    Target t;
    if (!Resolve(msg.msg.Get(MsgPtzCruise::DeviceId), &t) || t.handle == 0)
        return -1;
    const int channel = msg.msg.Get(MsgPtzCruise::Channel);
    PTZ_PARAM param{};
    auto list = std::make_unique<PTZ_CRUISE_LIST>();
    if (!CDeviceLanes::DeviceCall(
            [&] { return t.sdk->SendPtzCtrl(t.handle, channel, PTZ_EXT_READ_CRUISES, &param, list.get(), 1, false); }))
        return -1;
    // Stores the cruises the device returned under the channel's key; after a failed read the
    // earlier list stays.
    CDataManager::Instance()->SetCruiseList(MakeChannelKey(t.device->ID, channel), list.get());
    return Reply(msg, 0);
}

int CConfigureMdl::AddCruisePoint(const MODULE_MSG& msg)
{
    Target t;
    if (!Resolve(msg.msg.Get(MsgPtzCruise::DeviceId), &t) || t.handle == 0)
        return -1;
    const int channel = msg.msg.Get(MsgPtzCruise::Channel);
    const int cruise = msg.msg.Get(MsgPtzCruise::Cruise);
    const int preset = msg.msg.Get(MsgPtzCruise::Preset);
    const int stay = msg.msg.Get(MsgPtzCruise::StayTime);
    const int speed = msg.msg.Get(MsgPtzCruise::Speed);
    const int point = msg.msg.Get(MsgPtzCruise::PointIndex);
    // The device call and the stored record order two values differently. A stay of 5 at speed 30
    // goes out as param3 = 5 and param4 = 30, but is stored as setting1 = 30 and setting2 = 5.
    // Swapping one side alone would make the local list disagree with the device.
    PTZ_PARAM param{};
    param.param1 = cruise;
    param.param2 = preset;
    param.param3 = stay;
    param.param4 = speed;
    param.param5 = point;
    if (!CDeviceLanes::DeviceCall(
            [&] { return t.sdk->SendPtzCtrl(t.handle, channel, PTZ_EXT_ADD_CRUISE_POINT, &param, nullptr, 1, false); }))
        return -1;
    CRUISE_POINT_ARG arg{};
    arg.reserved = static_cast<uint16_t>(channel);
    arg.cruise = static_cast<uint16_t>(cruise);
    arg.point.head[0] = static_cast<uint8_t>(channel);
    arg.point.head[1] = static_cast<uint8_t>(point);
    arg.point.number = static_cast<uint8_t>(preset);
    arg.point.setting1 = static_cast<uint8_t>(speed);
    arg.point.setting2 = static_cast<uint8_t>(stay);
    CDataManager::Instance()->AddCruisePoint(MakeChannelKey(t.device->ID, channel), &arg);
    return Reply(msg, 0);
}

int CConfigureMdl::DeleteCruisePoint(const MODULE_MSG& msg)
{
    Target t;
    if (!Resolve(msg.msg.Get(MsgPtzCruise::DeviceId), &t) || t.handle == 0)
        return -1;
    const int channel = msg.msg.Get(MsgPtzCruise::Channel);
    const int cruise = msg.msg.Get(MsgPtzCruise::Cruise);
    const int preset = msg.msg.Get(MsgPtzCruise::Preset);
    PTZ_PARAM param{};
    param.param1 = cruise;
    param.param2 = preset;
    param.param5 = msg.msg.Get(MsgPtzCruise::PointIndex);
    if (!CDeviceLanes::DeviceCall(
            [&] { return t.sdk->SendPtzCtrl(t.handle, channel, PTZ_EXT_DELETE_CRUISE_POINT, &param, nullptr, 1, false); }))
        return -1;
    const QByteArray key = MakeChannelKey(t.device->ID, channel);
    CRUISE_POINT_ARG arg{};
    arg.reserved = static_cast<uint16_t>(channel);
    arg.cruise = static_cast<uint16_t>(cruise);
    // The store's own preset record is used to describe the point to remove. If the preset is not
    // known locally, its number alone has to do.
    if (!CDataManager::Instance()->GetPreset(key, preset, &arg.point))
        arg.point.number = static_cast<uint8_t>(preset);
    CDataManager::Instance()->DelCruisePoint(key, &arg, -1);
    return Reply(msg, 0);
}

int CConfigureMdl::ClearCruise(const MODULE_MSG& msg)
{
    Target t;
    if (!Resolve(msg.msg.Get(MsgPtzCruise::DeviceId), &t) || t.handle == 0)
        return -1;
    const int channel = msg.msg.Get(MsgPtzCruise::Channel);
    const int cruise = msg.msg.Get(MsgPtzCruise::Cruise);
    PTZ_PARAM param{};
    param.param1 = cruise;
    if (!CDeviceLanes::DeviceCall(
            [&] { return t.sdk->SendPtzCtrl(t.handle, channel, PTZ_EXT_CLEAR_CRUISE, &param, nullptr, 1, false); }))
        return -1;
    // Only this cruise leaves the local store; the channel's presets are not touched.
    CDataManager::Instance()->DelCruise(MakeChannelKey(t.device->ID, channel), cruise);
    return Reply(msg, 0);
}

// ---- PTZ movement ---------------------------------------------------------------------------

int CConfigureMdl::PtzDirection(const MODULE_MSG& msg)
{
    Target t;
    if (!Resolve(msg.msg.Get(MsgPtzControl::DeviceId), &t) || t.handle == 0)
        return -1;
    const int channel = msg.msg.Get(MsgPtzControl::Channel);
    const int code = msg.msg.Get(MsgPtzControl::PtzCode);
    const bool stop = msg.msg.Get(MsgPtzControl::Stop) != 0;
    PTZ_PARAM param{};
    // One speed value serves both parameters. The stop message carries the same movement code as
    // the start and differs in the stop flag.
    param.param1 = param.param2 = msg.msg.Get(MsgPtzControl::SpeedOrArgument);
    param.stop = stop ? 1 : 0;
    ORVANE_LOG(LOG_FINE, "PTZ command %d (stop %d) to login %d channel %d", code, stop ? 1 : 0, t.handle,
               channel);
    if (!CDeviceLanes::DeviceCall(
            [&] { return t.sdk->SendPtzCtrl(t.handle, channel, code, &param, nullptr, 0, false); }))
        return -1;
    return Reply(msg, 0);
}

int CConfigureMdl::PtzLens(const MODULE_MSG& msg)
{
    Target t;
    if (!Resolve(msg.msg.Get(MsgPtzControl::DeviceId), &t) || t.handle == 0)
        return -1;
    PTZ_PARAM param{};
    // Unlike a direction command, a lens command fills only param2 with the value and leaves
    // param1 at 0.
    param.param2 = msg.msg.Get(MsgPtzControl::SpeedOrArgument);
    param.stop = msg.msg.Get(MsgPtzControl::Stop) != 0 ? 1 : 0;
    if (!CDeviceLanes::DeviceCall(
            [&] { return t.sdk->SendPtzCtrl(t.handle, msg.msg.Get(MsgPtzControl::Channel), msg.msg.Get(MsgPtzControl::PtzCode), &param,
                            nullptr, 0, false); }))
        return -1;
    return Reply(msg, 0);
}

int CConfigureMdl::PtzOther(const MODULE_MSG& msg, bool afterLogin)
{
    const int id = msg.msg.Get(MsgPtzControl::DeviceId);
    Target t;
    if (!Resolve(id, &t))
        return -1;
    // The login state is tested before the handle, because a logged-out device should get a login
    // rather than a failure. On the second run `afterLogin` skips this step, and a handle that is
    // still 0 then ends in -1.
    if (!afterLogin && CDataManager::Instance()->GetDeviceState(id) == DEVICE_STATE_LOGGED_OUT)
        return ParkForLogin(msg);
    if (t.handle == 0)
        return -1;
    const int channel = msg.msg.Get(MsgPtzControl::Channel);
    const int code = msg.msg.Get(MsgPtzControl::PtzCode);
    const int argument = msg.msg.Get(MsgPtzControl::SpeedOrArgument);
    const bool stop = msg.msg.Get(MsgPtzControl::Stop) != 0;
    // The argument goes where each code expects it: param2 for a preset, param1 for cruises,
    // scans, patterns and auxiliary switches. The range test takes in every code from the left
    // scan border to the pattern stop, so a new code numbered between them would be treated the
    // same way. Other codes go out with all parameters 0.
    PTZ_PARAM param{};
    if (code == PTZ_CODE_GOTO_PRESET) {
        param.param2 = argument;
    } else if (code == PTZ_CODE_CRUISE) {
        param.param1 = argument;
        param.stop = stop ? 1 : 0;
    } else if ((code >= PTZ_CODE_SCAN_LEFT_BORDER && code <= PTZ_CODE_PATTERN_RUN_STOP) || code == PTZ_CODE_AUX_ON ||
               code == PTZ_CODE_AUX_OFF) {
        param.param1 = argument;
    }
    if (!CDeviceLanes::DeviceCall(
            [&] { return t.sdk->SendPtzCtrl(t.handle, channel, code, &param, nullptr, 0, false); }))
        return -1;

    // -1 means that this command does not change the running mode. Going to a preset, for example,
    // leaves the stored mode as it was.
    int run = -1;
    switch (code) {
    case PTZ_CODE_CRUISE:
        // A cruise uses one code for start and stop, so the stop flag decides; the scans and
        // patterns below have a code for each.
        run = stop ? PTZ_RUN_NONE : PTZ_RUN_CRUISE;
        break;
    case PTZ_CODE_PAN_CRUISE_START:
        run = PTZ_RUN_PAN_CRUISE;
        break;
    case PTZ_CODE_LINE_SCAN_START:
        run = PTZ_RUN_LINE_SCAN;
        break;
    case PTZ_CODE_PATTERN_RUN_START:
        run = PTZ_RUN_PATTERN;
        break;
    case PTZ_CODE_PAN_CRUISE_STOP:
    case PTZ_CODE_LINE_SCAN_STOP:
    case PTZ_CODE_PATTERN_RUN_STOP:
        run = PTZ_RUN_NONE;
        break;
    default:
        break;
    }
    // The auxiliary switches the panel offers: 1 the wiper, 2 the light; kept beside the mode so
    // the panel shows them again when it comes back to the channel.
    const bool auxiliary = (code == PTZ_CODE_AUX_ON || code == PTZ_CODE_AUX_OFF) && (argument == 1 || argument == 2);
    if (run >= 0 || auxiliary) {
        const QByteArray key = MakeChannelKey(id, channel);
        // The stored state is read first and only the affected part replaced. Starting a cruise
        // therefore keeps the wiper and light values, and switching the light keeps the mode.
        PTZ_RUN_STATE state{};
        CDataManager::Instance()->GetPtzRunState(key, &state);
        if (run >= 0)
            state.state = run;
        // The slots run against the argument numbers: argument 2 goes to value1 and argument 1 to
        // value2. Switching on argument 2 sets value1 to 1 and leaves value2 alone.
        if (auxiliary)
            (argument == 2 ? state.value1 : state.value2) = code == PTZ_CODE_AUX_ON ? 1 : 0;
        state.value3 = id;
        CDataManager::Instance()->SetPtzRunState(key, state);
    }
    return Reply(msg, 0);
}

// ---- Raw configuration pages ----------------------------------------------------------------

int CConfigureMdl::GetRawConfig(const MODULE_MSG& msg)
{
    Target t;
    if (!Resolve(msg.msg.Get(MsgRemoteConfig::DeviceId), &t))
        return -1;
    // The command decides how large the record is, so it is read before the page's buffer can be
    // checked.
    const int command = msg.msg.Get(MsgRemoteConfig::ConfigCommand);
    size_t size = 0;
    void* buffer = CIdRegistry::Instance().Buffer(static_cast<uint32_t>(msg.msg.Get(MsgRemoteConfig::BufferId)), &size);
    if (!buffer || !BufferHoldsRecord(size, command, msg.msg.Get(MsgRemoteConfig::Channel)))
        return -1;
    // The device writes into a copy of the page's buffer, which is the page's again only once the
    // call has come back: a call given up at the end, the page gone, writes nothing of it.
    std::vector<uint8_t> copy(static_cast<const uint8_t*>(buffer), static_cast<const uint8_t*>(buffer) + size);
    if (!CDeviceLanes::DeviceCall([&] {
            return t.sdk->GetDevConfig(t.handle, command, msg.msg.Get(MsgRemoteConfig::Channel), copy.data(),
                                       kConfigWaitMs, msg.msg.Get(MsgRemoteConfig::ExtraValue), false);
        }))
        return -1;
    // The copy began with the page's own bytes, so bytes the adapter did not write come back as
    // they were. After a failed call the page's buffer is left untouched.
    std::memcpy(buffer, copy.data(), size);
    return Reply(msg, 0);
}

int CConfigureMdl::SetRawConfig(const MODULE_MSG& msg)
{
    Target t;
    if (!Resolve(msg.msg.Get(MsgRemoteConfig::DeviceId), &t))
        return -1;
    const int command = msg.msg.Get(MsgRemoteConfig::ConfigCommand);
    size_t size = 0;
    const void* buffer =
        CIdRegistry::Instance().Buffer(static_cast<uint32_t>(msg.msg.Get(MsgRemoteConfig::BufferId)), &size);
    if (!buffer || !BufferHoldsRecord(size, command, msg.msg.Get(MsgRemoteConfig::Channel)))
        return -1;
    // The device reads a copy: a call given up at the end may still read after the page went.
    std::vector<uint8_t> copy(static_cast<const uint8_t*>(buffer), static_cast<const uint8_t*>(buffer) + size);
    if (!CDeviceLanes::DeviceCall([&] {
            return t.sdk->SetDevConfig(t.handle, command, msg.msg.Get(MsgRemoteConfig::Channel), copy.data(),
                                       msg.msg.Get(MsgRemoteConfig::ExtraValue), false);
        }))
        return -1;
    // Built by hand instead of through Reply, because the buffer id has to be cleared: the answer
    // to a write no longer points at the page's buffer.
    MODULE_MSG reply;
    MakeReply(msg, &reply, 0);
    reply.msg.Set(MsgRemoteConfig::BufferId, 0);
    SendMessage(reply);
    return 0;
}

// ---- Clock, search, channel names -----------------------------------------------------------

bool CConfigureMdl::SyncDeviceTime(const MODULE_MSG& msg)
{
    const int id = msg.msg.Get(MsgDevice::DeviceId);
    Target t;
    // Serves both the request and the notice, so it reports by return value and leaves any reply
    // to the caller. It insists on the logged-in state and starts no login of its own.
    if (!Resolve(id, &t) || CDataManager::Instance()->GetDeviceState(id) != DEVICE_STATE_LOGGED_IN)
        return false;
    const bool synced = CDeviceLanes::DeviceCall([&] { return t.sdk->SynDeviceTime(t.handle); });
    if (!synced)
        ORVANE_LOG(LOG_WARNING, "device %d did not take the time synchronisation", id);
    return synced;
}

void CConfigureMdl::DefaultSearchAccount(QByteArray* user, QByteArray* password)
{
    *user = "admin";
    // The fallback values are set before the settings are looked for, so an empty path leaves a
    // usable user name and an empty password.
    password->clear();
    const QString path = CDataManager::Instance()->ProgramConfigPath();
    if (path.isEmpty())
        return;
    QSettings ini(path, QSettings::IniFormat);
    *user = ini.value(QStringLiteral("DeviceSearch/DefaultUser"), QStringLiteral("admin")).toString().toUtf8();
    const QByteArray stored = ini.value(QStringLiteral("DeviceSearch/DefaultPassword")).toString().toUtf8();
    // Text that DecryptText cannot turn back is used as it stands, so a password typed plainly
    // into the settings also works.
    const std::optional<QByteArray> clear = DecryptText(stored);
    *password = clear ? *clear : stored;
}

// `result` tells the page where the search stands: 1 for the first adapter that answered, 0 for
// later ones, kEnded after the last, and -1 when none answered.
void CConfigureMdl::SendSearchResult(int result, int factory)
{
    MODULE_MSG m = MODULE_MSG::Make(NOTICE_SEARCH_RESULT, MSG_KIND_NOTICE, MODULE_CONFIGURE, MODULE_UI);
    m.msg.result = result;
    m.msg.Set(MsgSearchResult::Factory, factory);
    SendMessage(m);
}

// Asks the adapters one after another, so the waits add up: with three adapters the search may
// take about 9 seconds. Two successful adapters produce the results 1, 0 and kEnded; if all fail,
// a single -1 is sent.
void CConfigureMdl::SearchDevices()
{
    constexpr int kPasswordFactory = 6;  // the one family whose devices share a default password
    QByteArray user;
    QByteArray password;
    DefaultSearchAccount(&user, &password);
    bool first = true;
    for (IDeviceSdk* sdk : CDeviceSdks::All()) {
        std::vector<SEARCH_DEVICE_INFO> found(QARN_SEARCH_DEVICE_MAX);
        int32_t count = 0;
        // A failing adapter is passed over without a notice and does not end the search. One that
        // succeeds with no devices still sends its notice.
        if (!CDeviceLanes::DeviceCall([&] { return sdk->SearchDevice(found.data(), &count, kSearchWaitMs); }))
            continue;
        // The count comes from the adapter library. Clamping makes a negative one 0 and keeps a
        // large one inside the array.
        const int n = std::clamp(count, 0, QARN_SEARCH_DEVICE_MAX);
        for (int i = 0; i < n; ++i) {
            const SEARCH_DEVICE_INFO& e = found[static_cast<size_t>(i)];
            DEVICE_INFO d{};
            // The ip text becomes the device name, while the address used to reach the device
            // comes from ip2.
            CopyBounded(d.DevName, e.ip, sizeof e.ip);
            CopyBounded(d.Adress, e.ip2, sizeof e.ip2);
            CopyBounded(d.MAC, e.mac, sizeof e.mac);
            d.Port = e.port;
            d.DevType = e.deviceType;
            d.DevFac = e.sdkType;
            CopyFixedText(d.UserName, user.constData());
            // For other factories the password stays empty from the initialisation above.
            if (e.sdkType == kPasswordFactory)
                CopyFixedText(d.PassWord, password.constData());
            CDataManager::Instance()->AddSearchedDevice(d);
        }
        SendSearchResult(first ? 1 : 0, sdk->Factory());
        first = false;
    }
    // The families answer one after another: the page keeps its search feedback until this.
    SendSearchResult(first ? -1 : MsgSearchResult::kEnded, 0);
}

int CConfigureMdl::RefreshChannelNames(const MODULE_MSG& msg)
{
    Target t;
    if (!Resolve(msg.msg.Get(MsgDevice::DeviceId), &t))
        return -1;
    CHANNEL_NAME_LIST names{};
    // One read with channel -1 fills the list for the whole device. If it fails, the names in the
    // store stay as they were.
    if (!CDeviceLanes::DeviceCall(
            [&] { return t.sdk->GetDevConfig(t.handle, DEV_CONFIG_CHANNEL_NAME, -1, &names, kConfigWaitMs, 0, false); }))
        return -1;
    CDataManager::Instance()->SetChannelNames(t.device->ID, &names);
    return Reply(msg, 0);
}

// ---- Decoders (TV wall) ---------------------------------------------------------------------

int CConfigureMdl::GetDigiChTourCfg(const MODULE_MSG& msg)
{
    Target t;
    if (!Resolve(msg.msg.Get(MsgDecoderOutput::DecoderId), &t) || t.handle == 0)
        return -1;
    const int output = msg.msg.Get(MsgDecoderOutput::OutputChannel);
    size_t size = 0;
    auto* buffer = static_cast<uint8_t*>(
        CIdRegistry::Instance().Buffer(static_cast<uint32_t>(msg.msg.Get(MsgDecoderOutput::BufferId)), &size));
    // The size of the full record is required even for a single output, because that output's
    // block is written at its place within the record.
    if (!buffer || size < static_cast<size_t>(DECODER_OUTPUT_RECORD_SIZE))
        return -1;
    // A negative output asks for all outputs and hands the whole record to the page. Otherwise
    // only one output's block is replaced.
    if (output < 0) {
        // Into a copy of the page's buffer, as a raw configuration read.
        std::vector<uint8_t> copy(buffer, buffer + size);
        if (!CDeviceLanes::DeviceCall([&] {
                return t.sdk->GetDevConfig(t.handle, DEV_CONFIG_DECODER_OUTPUT, output, copy.data(), kConfigWaitMs, 0,
                                           false);
            }))
            return -1;
        std::memcpy(buffer, copy.data(), size);
        // The decoder reads, the output write and the camera link report success as 1, not 0.
        return Reply(msg, 1);
    }
    if (!ValidIndex(output))
        return -1;
    std::vector<uint8_t> all(DECODER_OUTPUT_RECORD_SIZE, 0);
    if (!CDeviceLanes::DeviceCall(
            [&] { return t.sdk->GetDevConfig(t.handle, DEV_CONFIG_DECODER_OUTPUT, output, all.data(), kConfigWaitMs, 0, false); }))
        return -1;
    // For output 2 the block starts at 4 + 2 * DECODER_CHANNEL_CFG_SIZE. The same offset applies
    // to both buffers, so the page's other outputs keep their contents. The index check above
    // keeps the block within the 32 entries.
    const size_t at = kDecoderBlockOffset + static_cast<size_t>(output) * DECODER_CHANNEL_CFG_SIZE;
    std::memcpy(buffer + at, all.data() + at, DECODER_CHANNEL_CFG_SIZE);
    return Reply(msg, 1);
}

int CConfigureMdl::SetDigiChTourCfg(const MODULE_MSG& msg)
{
    Target t;
    if (!Resolve(msg.msg.Get(MsgDecoderOutput::DecoderId), &t) || t.handle == 0)
        return -1;
    size_t size = 0;
    const void* buffer =
        CIdRegistry::Instance().Buffer(static_cast<uint32_t>(msg.msg.Get(MsgDecoderOutput::BufferId)), &size);
    if (!buffer || size < static_cast<size_t>(DECODER_OUTPUT_RECORD_SIZE))
        return -1;
    // The device call works on a copy for the reason given at SetRawConfig. The whole record goes
    // out, and the output number beside it says which part is meant.
    const std::vector<uint8_t> copy(static_cast<const uint8_t*>(buffer), static_cast<const uint8_t*>(buffer) + size);
    if (!CDeviceLanes::DeviceCall([&] {
            return t.sdk->SetDevConfig(t.handle, DEV_CONFIG_DECODER_OUTPUT,
                                       msg.msg.Get(MsgDecoderOutput::OutputChannel), copy.data(), 0, false);
        }))
        return -1;
    return Reply(msg, 1);
}

int CConfigureMdl::LinkDigiChannel(const MODULE_MSG& msg)
{
    Target decoder;
    if (!Resolve(msg.msg.Get(MsgDecoderLink::DecoderId), &decoder) || decoder.handle == 0)
        return -1;
    // The camera need not be logged in here: only its stored address, port and account are written
    // into the decoder's record.
    const CDataManager::DevicePtr camera = CDataManager::Instance()->GetDevice(msg.msg.Get(MsgDecoderLink::CameraDeviceId));
    const int output = msg.msg.Get(MsgDecoderLink::OutputChannel);
    if (!camera || !ValidIndex(output))
        return -1;
    // Read, change, write back: settings that are not changed below, and those of other outputs in
    // the record, return to the decoder as it reported them. If the read fails, nothing is
    // written.
    std::vector<uint8_t> all(DECODER_OUTPUT_RECORD_SIZE, 0);
    if (!CDeviceLanes::DeviceCall(
            [&] { return decoder.sdk->GetDevConfig(decoder.handle, DEV_CONFIG_DECODER_OUTPUT, output, all.data(), kConfigWaitMs, 0,
                                   false); }))
        return -1;
    // The output shows the camera alone: output on, one source, its first entry (the fields of
    // DECODER_CHANNEL_CFG and its DIGI_TOUR_ENTRY, counted from the output's own record).
    uint8_t* block = all.data() + kDecoderBlockOffset + static_cast<size_t>(output) * DECODER_CHANNEL_CFG_SIZE;
    PutInt(block + 0, 1);    // bEnable
    PutInt(block + 8, 0);    // nLinkMode: one source
    PutInt(block + 16, 0);   // nCurEntry
    uint8_t* source = block + 56;  // stEntry[0]
    PutInt(source + 0, 1);   // bEnable
    // Stored texts may fill their arrays without a closing zero, so each is bounded by its array
    // size.
    const std::string address(camera->Adress, strnlen(camera->Adress, sizeof camera->Adress));
    const std::string user(camera->UserName, strnlen(camera->UserName, sizeof camera->UserName));
    const std::string password(camera->PassWord, strnlen(camera->PassWord, sizeof camera->PassWord));
    // The fields follow one another: 64 bytes of address from 36 end at 100, where the port
    // stands; the user fills 104 to 135 and the password 136 to 167, just before the type at 168.
    // Changing one length would shift all that follows.
    PutText(source + 36, 64, address.c_str());
    PutInt(source + 100, camera->Port);
    PutText(source + 104, 32, user.c_str());
    PutText(source + 136, 32, password.c_str());
    PutInt(source + 168, 0);  // nDevType
    // The camera's own channel, not the decoder's output, which was already used to find the
    // block.
    PutInt(source + 172, msg.msg.Get(MsgDecoderLink::CameraChannel));
    PutInt(source + 188, 0);  // nProtocol
    if (!CDeviceLanes::DeviceCall(
            [&] { return decoder.sdk->SetDevConfig(decoder.handle, DEV_CONFIG_DECODER_OUTPUT, output, all.data(), 0, false); }))
        return -1;
    return Reply(msg, 1);
}

int CConfigureMdl::GetScreenDiv(const MODULE_MSG& msg)
{
    Target t;
    if (!Resolve(msg.msg.Get(MsgDecoderDivision::DecoderId), &t) || t.handle == 0)
        return -1;
    std::vector<uint8_t> division(kScreenDivisionSize, 0);
    if (!CDeviceLanes::DeviceCall(
            [&] { return t.sdk->GetDevConfig(t.handle, DEV_CONFIG_DECODER_SCREEN, -1, division.data(), kConfigWaitMs, 0, false); }))
        return -1;
    MODULE_MSG reply;
    MakeReply(msg, &reply, 1);
    // Offset 4 holds the division mode that SetScreenDiv writes: 0 for a single window, 2 for all.
    // It travels back in the Window field.
    reply.msg.Set(MsgDecoderDivision::Window, GetInt(division.data() + 4));
    SendMessage(reply);
    return 0;
}

int CConfigureMdl::SetScreenDiv(const MODULE_MSG& msg)
{
    Target t;
    if (!Resolve(msg.msg.Get(MsgDecoderDivision::DecoderId), &t) || t.handle == 0)
        return -1;
    const bool oneWindow = msg.msg.Get(MsgDecoderDivision::Mode) == 1;
    const int window = msg.msg.Get(MsgDecoderDivision::Window);
    // The window number matters only in one-window mode, where it becomes a shift count; in the
    // other mode it is ignored.
    if (oneWindow && !ValidIndex(window))
        return -1;
    // The current record is read first, so bytes not set below go back unchanged.
    std::vector<uint8_t> division(kScreenDivisionSize, 0);
    if (!CDeviceLanes::DeviceCall(
            [&] { return t.sdk->GetDevConfig(t.handle, DEV_CONFIG_DECODER_SCREEN, -1, division.data(), kConfigWaitMs, 0, false); }))
        return -1;
    if (oneWindow) {
        PutInt(division.data() + 4, 0);
        // The mask has one bit per window: window 3 gives 8. Window 31 sets the top bit, which is
        // why the shift is unsigned before the cast.
        PutInt(division.data() + 8, static_cast<int32_t>(1u << window));
        division[12] = static_cast<uint8_t>(window);
    } else {
        const int windows = std::clamp(t.device->TotalChannel, 0, kMaxIndex + 1);
        // Four channels give (1 << 4) - 1 = 15, the four lowest bits. For 32 the shift would be
        // undefined, so the full mask is written out; 0 channels give an empty mask.
        const uint32_t mask = windows >= 32 ? 0xFFFFFFFFu : (1u << windows) - 1u;
        PutInt(division.data() + 4, 2);
        PutInt(division.data() + 8, static_cast<int32_t>(mask));
        division[12] = 0;
    }
    division[16] = 0;
    if (!CDeviceLanes::DeviceCall(
            [&] { return t.sdk->SetDevConfig(t.handle, DEV_CONFIG_DECODER_SCREEN, -1, division.data(), 0, false); }))
        return -1;
    return Reply(msg, 0);
}

// ---- SVAC check -----------------------------------------------------------------------------

int CConfigureMdl::CheckSvac(const MODULE_MSG& msg, bool afterLogin)
{
    const int id = msg.msg.Get(MsgSvacCheck::DeviceId);
    Target t;
    if (!Resolve(id, &t))
        return -1;
    // As in PtzOther, a logged-out device is logged in first, and the whole check then runs again
    // from the top with the new handle.
    if (!afterLogin && CDataManager::Instance()->GetDeviceState(id) == DEVICE_STATE_LOGGED_OUT)
        return ParkForLogin(msg);
    const int channel = msg.msg.Get(MsgSvacCheck::Channel);
    std::vector<uint8_t> coding(kCodingCheckSize, 0);
    std::vector<uint8_t> svac(kSvacCheckSize, 0);
    // Both records are needed for the verdict. If either read fails, the stored result from an
    // earlier check stays in place.
    if (!CDeviceLanes::DeviceCall(
            [&] { return t.sdk->GetDevConfig(t.handle, DEV_CONFIG_SVAC_CHECK_A, channel, coding.data(), kConfigWaitMs, 0, false); }))
        return -1;
    if (!CDeviceLanes::DeviceCall(
            [&] { return t.sdk->GetDevConfig(t.handle, DEV_CONFIG_SVAC_CHECK_B, channel, svac.data(), -1, 0, false); }))
        return -1;
    // All three conditions must hold: 8 at offset 4 of the first record, anything but 10 at offset
    // 8, and a non-zero enabled byte in the second. With 8 and 10 the answer is no, whatever the
    // enabled byte says.
    const bool svacStream =
        GetInt(coding.data() + 4) == 8 && GetInt(coding.data() + 8) != 10 && svac[kSvacEnabledByte] != 0;
    SVAC_INFO info{};
    // An existing entry keeps its other fields and only the stream flag changes. Without one, a
    // cleared entry is given its device and channel first.
    if (CDataManager::Instance()->GetSvacInfo(id, channel, &info) != 0) {
        info = SVAC_INFO{};
        info.deviceId = id;
        info.channel = channel;
    }
    info.svacStream = svacStream ? 1 : 0;
    CDataManager::Instance()->SetSvacInfo(id, channel, info);
    return Reply(msg, 0);
}
