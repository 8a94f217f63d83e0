// Device configuration of the Qarnsdk adapter: each contract command becomes Korvanet record reads
// and writes, converted field by field. Every set reads the Korvanet record first and replaces only
// the fields the contract carries, so what the contract does not know keeps the device's values.
//
// The contract's configuration records pass through the engine as bytes (the remote-configuration
// pages own their layout), so they are converted here by offset, with the offsets named below.
#include "adapters/qarnsdk/CSdkAdapter.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/korvanet/korvanet.h"
#include "platform/korvanet/wire/KorvanetConfig.h"

namespace kw = korvanet::wire;

namespace {

using Bytes = std::vector<uint8_t>;

// As a channel, it stands for the whole device or for all channels together.
constexpr int32_t kAll = -1;
constexpr int32_t kChannels = kw::kConfigChannels;

// Contract record sizes.
constexpr size_t kStreamRecordSize = CONFIG_STREAM_RECORD_SIZE;
constexpr size_t kVersionRecordSize = CONFIG_VERSION_RECORD_SIZE;
constexpr size_t kOverlayRecordSize = CONFIG_OVERLAY_RECORD_SIZE;
constexpr size_t kChannelTextRecordSize = CONFIG_CHANNEL_TEXT_RECORD_SIZE;
constexpr size_t kScheduleRecordSize = CONFIG_SCHEDULE_RECORD_SIZE;
constexpr size_t kDetectionRecordSize = CONFIG_DETECTION_RECORD_SIZE;
constexpr size_t kCapabilityBasicSize = CONFIG_CAPABILITY_BASIC_SIZE;
constexpr size_t kCapabilityEncoderSize = CONFIG_CAPABILITY_ENCODER_SIZE;

// Contract layouts.
constexpr int kStreamMain = 4;
// The sub stream entries start where the main ones end: 4 + 32 * 176 = 5636.
constexpr int kStreamSub = 5636;
constexpr int kStreamEntry = 176;
constexpr int kDecoderBlockEntry = 56;
constexpr int kDecoderEntry = 208;
constexpr int kOverlayEntries = 8;
constexpr int kOverlayEntry = 72;
constexpr int kTextEntries = 8;
constexpr int kTextEntry = 280;
constexpr int kScheduleBlocks = 8;
constexpr int kScheduleBlock = 1340;
constexpr int kScheduleTail = 1184;
constexpr int kDetectionBlock = 2952;
constexpr int kDetectionTail = 2792;
// Start of the block array for each detection kind, indexed by DetectionKind::kind. Each array
// holds one block per channel: 16 + 32 * 2952 = 94480, where the second one begins.
constexpr int kDetectionArrays[3] = {16, 94480, 188944};
// These checks tie the offsets to the contract's record sizes. Changing an entry size or a start
// without the matching record size stops the build instead of shifting fields silently.
static_assert(kStreamSub + kChannels * kStreamEntry == static_cast<int>(kStreamRecordSize));
static_assert(kOverlayEntries + kChannels * kOverlayEntry == static_cast<int>(kOverlayRecordSize));
static_assert(kTextEntries + kChannels * kTextEntry == static_cast<int>(kChannelTextRecordSize));
static_assert(kScheduleBlocks + kChannels * kScheduleBlock == static_cast<int>(kScheduleRecordSize));
static_assert(kDetectionArrays[2] + kChannels * kDetectionBlock == static_cast<int>(kDetectionRecordSize));

// Firmware from which devices answer the compact stream record.
constexpr char kNewLayoutFirmware[] = "V2.62.R07";

// Fields are reached by byte offset in a plain buffer, so memcpy is used in place of a pointer
// cast that alignment could break.
int32_t GetInt(const uint8_t* p, size_t offset)
{
    int32_t v;
    std::memcpy(&v, p + offset, sizeof v);
    return v;
}

void PutInt(uint8_t* p, size_t offset, int32_t v)
{
    std::memcpy(p + offset, &v, sizeof v);
}

// Text into a fixed field: cut to fit, always terminated, the rest zeroed.
void PutText(uint8_t* dst, size_t dstSize, const uint8_t* src, size_t srcSize)
{
    // The source need not be terminated, because the count stops at srcSize. A 40-character text
    // going into a 32-byte field keeps 31 characters. The destination is zeroed before the copy,
    // so the two areas must not overlap, and dstSize must be at least 1.
    const size_t n = strnlen(reinterpret_cast<const char*>(src), srcSize);
    const size_t copied = n < dstSize ? n : dstSize - 1;
    std::memset(dst, 0, dstSize);
    std::memcpy(dst, src, copied);
}

// One field of a conversion table: where it lies in the contract record and in Korvanet's.
enum class Op {
    Copy,     // size bytes both ways
    ByteInt,  // contract int <- Korvanet byte; back: 1 when nonzero
    Mask,     // contract 32 bytes <-> Korvanet 32-bit mask
    Week,     // contract week schedule <-> Korvanet periods of seven ints
    Masks32,  // contract 32 x 32 bytes <-> 32 Korvanet masks
    Text,     // size-byte text, cut and terminated both ways
};
// Both offsets are relative to the bases given to ConvertIn or ConvertOut, so one table serves
// every channel and entry. The size matters for Copy and Text; the other operations have fixed
// widths.
struct Field {
    Op op;
    int con;
    int kor;
    int size = 4;
};

// Bit n becomes byte n: a mask of 5 sets bytes 0 and 2 to 1 and the other thirty to 0.
void MaskToBytes(uint32_t mask, uint8_t* out)
{
    for (int n = 0; n < 32; ++n) {
        out[n] = (mask >> n) & 1U ? 1 : 0;
    }
}

uint32_t BytesToMask(const uint8_t* in)
{
    uint32_t mask = 0;
    for (int n = 0; n < 32; ++n) {
        // Just the value 1 counts as set; a byte of 2 or 255 leaves its bit clear. The shift uses
        // an unsigned 1 so that bit 31 is well defined.
        if (in[n] == 1) {
            mask |= 1U << n;
        }
    }
    return mask;
}

// Moves one field from the Korvanet record to the contract record. ToKorvanet is its counterpart,
// and a change to an operation here needs the matching change there, or a get followed by a set
// would alter the device.
void ToContract(const Field& f, const uint8_t* k, uint8_t* c)
{
    switch (f.op) {
    case Op::Copy: std::memcpy(c + f.con, k + f.kor, static_cast<size_t>(f.size)); break;
    // The byte's value is passed on as it is, while the way back reduces it to 0 or 1, so a 5 read
    // from the device would return as 1.
    case Op::ByteInt: PutInt(c, static_cast<size_t>(f.con), k[f.kor]); break;
    case Op::Mask: MaskToBytes(static_cast<uint32_t>(GetInt(k, static_cast<size_t>(f.kor))), c + f.con); break;
    case Op::Masks32:
        // Each row is a 4-byte mask on one side and 32 bytes on the other: row 2 is read from kor
        // + 8 and written to con + 64.
        for (int r = 0; r < 32; ++r) {
            MaskToBytes(static_cast<uint32_t>(GetInt(k, static_cast<size_t>(f.kor + r * 4))), c + f.con + r * 32);
        }
        break;
    case Op::Week:
        for (int i = 0; i < kw::kWeekPeriods; ++i) {
            // A period takes 28 bytes on both sides, so one step serves both pointers. Only the
            // first four bytes differ: an int for Korvanet, one flag byte for the contract. The
            // remaining 24 bytes are equal.
            const uint8_t* kp = k + f.kor + i * 28;
            uint8_t* cp = c + f.con + i * 28;
            cp[0] = GetInt(kp, 0) != 0 ? 1 : 0;
            // The three bytes after the flag are cleared so that nothing left over in the caller's
            // buffer looks like part of the answer.
            cp[1] = cp[2] = cp[3] = 0;
            std::memcpy(cp + 4, kp + 4, 24);
        }
        break;
    case Op::Text: PutText(c + f.con, static_cast<size_t>(f.size), k + f.kor, static_cast<size_t>(f.size)); break;
    }
}

// Writes one field into a Korvanet record that was read from the device beforehand. Bytes that no
// field names keep the device's values.
void ToKorvanet(const Field& f, const uint8_t* c, uint8_t* k)
{
    switch (f.op) {
    case Op::Copy: std::memcpy(k + f.kor, c + f.con, static_cast<size_t>(f.size)); break;
    case Op::ByteInt: k[f.kor] = GetInt(c, static_cast<size_t>(f.con)) != 0 ? 1 : 0; break;
    case Op::Mask: PutInt(k, static_cast<size_t>(f.kor), static_cast<int32_t>(BytesToMask(c + f.con))); break;
    case Op::Masks32:
        for (int r = 0; r < 32; ++r) {
            PutInt(k, static_cast<size_t>(f.kor + r * 4), static_cast<int32_t>(BytesToMask(c + f.con + r * 32)));
        }
        break;
    case Op::Week:
        for (int i = 0; i < kw::kWeekPeriods; ++i) {
            uint8_t* kp = k + f.kor + i * 28;
            const uint8_t* cp = c + f.con + i * 28;
            // Writes the whole int from the flag byte alone; the three bytes after it in the
            // contract record are not looked at.
            PutInt(kp, 0, cp[0] != 0 ? 1 : 0);
            std::memcpy(kp + 4, cp + 4, 24);
        }
        break;
    case Op::Text: PutText(k + f.kor, static_cast<size_t>(f.size), c + f.con, static_cast<size_t>(f.size)); break;
    }
}

// The table's length is taken from its type, so adding a row is enough to have it converted.
// Neither base is checked against the buffers, so the caller has to choose offsets that fit.
template <size_t N>
void ConvertIn(const Field (&fields)[N], uint8_t* c, int conBase, const uint8_t* k, int korBase)
{
    for (const Field& f : fields) {
        ToContract(f, k + korBase, c + conBase);
    }
}

// Runs the same tables in the other direction. Using one table for get and set keeps the two from
// drifting apart.
template <size_t N>
void ConvertOut(const Field (&fields)[N], const uint8_t* c, int conBase, uint8_t* k, int korBase)
{
    for (const Field& f : fields) {
        ToKorvanet(f, c + conBase, k + korBase);
    }
}

// Stream part: get and set carry the same fields, so a get-then-set keeps the device's values.
constexpr Field kStreamFields[] = {
    {Op::Copy, 0, 0},   {Op::Copy, 8, 4},   {Op::Copy, 12, 8},     {Op::Copy, 16, 12},
    {Op::Copy, 20, 16}, {Op::Copy, 24, 20}, {Op::Copy, 28, 24},    {Op::ByteInt, 32, 40},
    {Op::ByteInt, 36, 41},
};

// Enable, link mode, stay time, current entry and decode policy; the operator sets each of them
// on the TV wall page, so each goes to the device and comes back. The record has no place for
// the audio/video choice: these decoders do not keep it, and a read shows what they decode.
constexpr Field kDecoderBlockFields[] = {
    {Op::Copy, 0, 0}, {Op::Copy, 8, 4}, {Op::Copy, 12, kw::kDecoderStayTime}, {Op::Copy, 16, 12},
    {Op::Copy, 24, kw::kDecoderPolicy},
};
// The entry's kind at contract offset 168 is missing here on purpose of its values: the two sides
// number it differently, so the callers convert it with the DecoderKind functions.
constexpr Field kDecoderEntryFields[] = {
    {Op::ByteInt, 0, 0},   {Op::Copy, 4, 212, 32},  {Op::Copy, 36, 129, 64}, {Op::Copy, 100, 200},
    {Op::Copy, 104, 1, 32}, {Op::Copy, 136, 65, 32}, {Op::Copy, 180, kw::kDecoderEntryPreset},
    {Op::Copy, 184, kw::kDecoderEntryPresetEnable}, {Op::Copy, 188, kw::kDecoderEntryProtocol},
};
// Kept apart from the other entry fields because a set for all channels leaves these two as the
// device has them. A set for one channel writes them, and a get reads them in both cases.
constexpr Field kDecoderEntryChannelFields[] = {{Op::Copy, 172, 204}, {Op::Copy, 176, 280}};

// The channel number at contract offset 0 is not a table field: the get fills it in itself and the
// set does not send it.
constexpr Field kTextFields[] = {
    {Op::Text, 4, 0, 32}, {Op::Copy, 260, 44}, {Op::Copy, 264, 48}, {Op::Copy, 268, 52},
    {Op::Copy, 272, 56},  {Op::Copy, 276, 32},
};

// The linkage fields shared by the schedule and detection blocks, from their tail offsets.
constexpr Field kTailFields[] = {
    {Op::Copy, 0, kw::kTailBytes, 3},   {Op::Mask, 3, kw::kTailRecordMask},
    {Op::Copy, 36, kw::kTailRecordDelay}, {Op::Copy, 40, kw::kTailAlarmOut, 1},
    {Op::Mask, 41, kw::kTailAlarmMask}, {Op::Copy, 76, kw::kTailAlarmDelay},
    {Op::Copy, 80, kw::kTailPtz, 1},    {Op::Mask, 81, kw::kTailPtzMask},
    {Op::Copy, 113, kw::kTailSnap, 1},  {Op::Mask, 114, kw::kTailSnapMask},
    {Op::Copy, 148, kw::kTailTour},
};
// Offsets here count from the start of a channel's block. The linkage part goes through
// kTailFields with its own bases, since it starts at a different place in the schedule and
// detection blocks.
constexpr Field kScheduleFields[] = {{Op::Copy, 4, kw::kLinkFlags, 2}, {Op::Week, 8, kw::kLinkWeek}};
constexpr Field kDetectionFields[] = {{Op::Copy, 4, kw::kDetectFlag, 1}, {Op::Week, 1616, kw::kDetectWeek}};
// Separate from kDetectionFields because the region is converted for detection kind 0 and for no
// other.
constexpr Field kDetectionRegion[] = {{Op::Masks32, 16, kw::kDetectRegion}};

// Korvanet's 0, 1 and 2 become 2, 1 and 4, and anything else becomes 0. DecoderKindToKorvanet
// reverses the three known pairs, so they survive a get followed by a set.
int32_t DecoderKindToContract(int32_t kind)
{
    switch (kind) {
    case 0: return 2;
    case 1: return 1;
    case 2: return 4;
    default: return 0;
    }
}

int32_t DecoderKindToKorvanet(int32_t kind)
{
    switch (kind) {
    case 2: return 0;
    case 1: return 1;
    case 4: return 2;
    // A contract kind other than 1, 2 and 4, including the 0 given for an unknown kind, is written
    // to the device as -1.
    default: return -1;
    }
}

// Address text "a.b.c.d": exactly four parts, each 1-3 digits up to 255.
bool ParseAddress(const uint8_t* field, size_t size, uint32_t& networkOrder)
{
    // The length is limited by the field size, so a field filled to its last byte without a
    // terminator is still read within its bounds.
    const std::string text(reinterpret_cast<const char*>(field), strnlen(reinterpret_cast<const char*>(field), size));
    uint8_t bytes[4];
    size_t pos = 0;
    for (int part = 0; part < 4; ++part) {
        size_t digits = 0;
        int value = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            // Stops at the fourth digit, before it is added, so value cannot pass 999 and a long
            // run of digits cannot overflow it.
            if (++digits > 3) {
                return false;
            }
            value = value * 10 + (text[pos] - '0');
            ++pos;
        }
        // No digits means an empty part, as in "10..0.1" or an empty field. A value such as 256
        // has three digits but does not fit a byte.
        if (digits == 0 || value > 255) {
            return false;
        }
        bytes[part] = static_cast<uint8_t>(value);
        if (part < 3) {
            if (pos >= text.size() || text[pos] != '.') {
                return false;
            }
            ++pos;
        }
    }
    // Anything after the fourth part, such as a trailing space or a fifth part, makes the whole
    // address invalid.
    if (pos != text.size()) {
        return false;
    }
    // The parts lie in memory in the order they are written, which is network order on any host,
    // so no byte swapping is needed. On failure the output is not touched.
    std::memcpy(&networkOrder, bytes, sizeof networkOrder);
    return true;
}

// Takes the address in the byte order ParseAddress produces. The rest of the field is zeroed, so
// no part of a longer earlier address remains.
void AddressText(uint32_t networkOrder, uint8_t* field, size_t size)
{
    char text[INET_ADDRSTRLEN] = {};
    in_addr address{};
    address.s_addr = networkOrder;
    inet_ntop(AF_INET, &address, text, sizeof text);
    PutText(field, size, reinterpret_cast<const uint8_t*>(text), sizeof text);
}

// A Korvanet read into a buffer of the record's size; done when Korvanet answers above 0.
bool Read(int32_t login, int32_t command, int32_t channel, Bytes& out, int32_t waitMs,
          int32_t* returned = nullptr)
{
    // The command and the channel decide the size: one channel's part or the parts of all. A size
    // of 0 or less means there is nothing to ask for, and the read fails without contacting the
    // device.
    const int32_t size = kw::ConfigRequestSize(command, channel);
    if (size <= 0) {
        return false;
    }
    // Clears what an earlier read left in the buffer, so a short answer is followed by zeros and
    // not by old data.
    out.assign(static_cast<size_t>(size), 0);
    int32_t got = 0;
    const bool done = Korvanet_GetConfig(login, command, channel, out.data(), size, &got, waitMs) > 0;
    // The byte count is handed back even when the read failed, so the caller has to look at the
    // result first.
    if (returned != nullptr) {
        *returned = got;
    }
    return done;
}

bool Write(int32_t login, int32_t command, int32_t channel, const uint8_t* data, size_t size, int32_t waitMs)
{
    return Korvanet_SetConfig(login, command, channel, data, static_cast<int32_t>(size), waitMs) > 0;
}

// Accepts -1 and the channels 0 to kChannels - 1. Other negative numbers are refused, which keeps
// the later offset calculations inside the records.
bool ValidChannelOrAll(int32_t channel)
{
    return channel == kAll || (channel >= 0 && channel < kChannels);
}

// The channels a Korvanet buffer read for `channel` holds, with the part index of each.
template <typename Fn>
void ForEachChannel(int32_t channel, Fn fn)
{
    // The contract record has a slot for every channel, while a Korvanet buffer for one channel
    // holds a single part. For channel 5 the call is fn(5, 0): contract slot 5, Korvanet part 0.
    // For all channels both numbers run together.
    if (channel < 0) {
        for (int n = 0; n < kChannels; ++n) {
            fn(n, n);
        }
    } else {
        fn(channel, 0);
    }
}

// Detection kinds by `extra`: Korvanet record, the kind the answer names, its array.
struct DetectionKind {
    int32_t command;
    int32_t kind;
};
// The caller's number and the kind in the answer differ: extra 1 gives kind 2 and extra 2 gives
// kind 1. The kind also picks the array in kDetectionArrays, so using extra there would fill the
// wrong one.
bool FindDetectionKind(int32_t extra, DetectionKind& out)
{
    switch (extra) {
    case 0: out = {24, 0}; return true;
    case 1: out = {26, 2}; return true;
    case 2: out = {25, 1}; return true;
    default: return false;
    }
}

// The device's local time in Korvanet's clock record.
void FillClock(uint8_t* record, std::time_t now)
{
    // Writes eight ints, 32 bytes, so the record must be at least that long. A negative tm_isdst,
    // meaning not known, is sent as 0.
    std::tm local{};
    localtime_r(&now, &local);
    const int32_t fields[8] = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_wday,
                               local.tm_hour,        local.tm_min,     local.tm_sec,  local.tm_isdst > 0 ? 1 : 0};
    std::memcpy(record, fields, sizeof fields);
}

}  // namespace

// Answers from the layout stored for this login if there is one. Otherwise it asks the device for
// its firmware when probe is set, and stores the answer until Logout removes it.
bool CSdkAdapter::StreamLayoutIsNew(int32_t loginHandle, bool probe)
{
    {
        std::lock_guard lock(m_layoutGuard);
        auto found = m_layouts.find(loginHandle);
        if (found != m_layouts.end()) {
            return found->second;
        }
    }
    // A set does not probe: without an earlier get for this login it works with the new layout,
    // and that assumption is not stored.
    if (!probe) {
        return true;
    }
    Bytes info;
    if (!Read(loginHandle, kw::kCfgDeviceInfo, kAll, info, 1000)) {
        return true;  // left open: the next get asks again
    }
    const std::string firmware(reinterpret_cast<const char*>(info.data()),
                               strnlen(reinterpret_cast<const char*>(info.data()), 64));
    // Compared as text, character by character: "V2.62.R07" and "V2.62.R08" count as new,
    // "V2.60.R09" as old.
    const bool isNew = firmware.compare(kNewLayoutFirmware) >= 0;
    // The guard was not held during the device read, so other logins did not have to wait for it.
    // Two threads may both ask, and the later one stores its answer over the first.
    std::lock_guard lock(m_layoutGuard);
    m_layouts[loginHandle] = isNew;
    return isNew;
}

// A raw request passes Korvanet's own record through unchanged. Otherwise the Korvanet record is
// read into a local buffer and converted into the caller's, which must be large enough for that
// command's contract record, since bufferSize is looked at for raw requests only.
bool CSdkAdapter::GetDevConfig(int32_t loginHandle, int32_t cmd, int32_t channel, void* buffer,
                               int32_t timeoutMs, int32_t extra, bool raw, int32_t bufferSize)
{
    if (buffer == nullptr) {
        return false;
    }
    if (timeoutMs == 0) {
        timeoutMs = 2000;
    }
    auto* out = static_cast<uint8_t*>(buffer);
    if (raw) {
        // No size travels with the caller's buffer: it must hold Korvanet's whole record, and
        // Korvanet is told that size so it never writes past it.
        const int32_t size = kw::ConfigRequestSize(cmd, channel);
        // A bufferSize of 0 or less means the size is not known, and the comparison is skipped. A
        // known size that is too small is refused before the device is asked.
        if (size <= 0 || (bufferSize > 0 && bufferSize < size)) {
            return false;
        }
        int32_t returned = 0;
        return Korvanet_GetConfig(loginHandle, cmd, channel, buffer, size, &returned, timeoutMs) != 0;
    }
    Bytes k;
    switch (cmd) {
    case DEV_CONFIG_CHANNEL_NAME: {
        // Room for 32 name slots of 64 bytes each. The loop steps through them by slot size,
        // whatever the length of the contract's name field.
        Bytes names(2048, 0);
        int32_t returned = 0;
        if (Korvanet_GetConfig(loginHandle, kw::kCfgChannelNames, channel, names.data(),
                               static_cast<int32_t>(names.size()), &returned, 1000) <= 0) {
            return false;
        }
        auto* list = static_cast<CHANNEL_NAME_LIST*>(buffer);
        for (int i = 0; i < QARN_MAX_CHANNELS; ++i) {
            list->channels[i].channel = i;
            std::memcpy(list->channels[i].name, names.data() + static_cast<size_t>(i) * 64,
                        sizeof list->channels[i].name);
        }
        return true;
    }
    case DEV_CONFIG_TALK_FORMAT: {
        // Answered without asking the device: one fixed format with 16 bits per sample at 8000
        // samples per second.
        auto* list = static_cast<TALK_FORMAT_LIST*>(buffer);
        list->count = 1;
        list->formats[0].format = 2;
        list->formats[0].bitsPerSample = 16;
        list->formats[0].sampleRate = 8000;
        return true;
    }
    case DEV_CONFIG_DECODER_OUTPUT: {
        // Channels 0 to 7 are accepted, and any negative number means all of them.
        if (channel > 7) {
            return false;
        }
        const int32_t request = channel < 0 ? kAll : channel;
        if (!Read(loginHandle, 84, request, k, 1000)) {
            return false;
        }
        if (request == kAll) {
            PutInt(out, 0, DECODER_OUTPUT_RECORD_SIZE);
        }
        ForEachChannel(request, [&](int n, int part) {
            // Skips the leading int of the contract record. Each part of the Korvanet buffer takes
            // 2296 bytes, so part 2 starts at 4592.
            const int block = 4 + n * DECODER_CHANNEL_CFG_SIZE;
            const int kBlock = part * 2296;
            ConvertIn(kDecoderBlockFields, out, block, k.data(), kBlock);
            // The device's count controls the loop below, so it is limited to the entries a block
            // can hold; otherwise a wrong count would run into the next block or past the buffer.
            // Entries beyond the count are not written and stay as the caller had them.
            const int32_t count = std::clamp(GetInt(k.data(), static_cast<size_t>(kBlock + kw::kDecoderEntries)),
                                             0, kw::kDecoderMaxEntries);
            PutInt(out, static_cast<size_t>(block + 52), count);
            for (int j = 0; j < count; ++j) {
                const int con = block + kDecoderBlockEntry + j * kDecoderEntry;
                const int kor = kBlock + kw::kDecoderEntry + j * kw::kDecoderEntrySize;
                ConvertIn(kDecoderEntryFields, out, con, k.data(), kor);
                ConvertIn(kDecoderEntryChannelFields, out, con, k.data(), kor);
                PutInt(out, static_cast<size_t>(con + 168), DecoderKindToContract(GetInt(k.data(), static_cast<size_t>(kor + 276))));
            }
        });
        return true;
    }
    case DEV_CONFIG_DECODER_SCREEN: {
        // Korvanet's record 85: mode, output mask and the output shown alone; the rest of the
        // contract's record stays as the caller had it.
        if (!Read(loginHandle, kw::kCfgScreenDivision, kAll, k, timeoutMs)) {
            return false;
        }
        PutInt(out, 4, GetInt(k.data(), kw::kScreenMode));
        PutInt(out, 8, GetInt(k.data(), kw::kScreenMask));
        out[12] = static_cast<uint8_t>(GetInt(k.data(), kw::kScreenWindow));
        return true;
    }
    case DEV_CONFIG_STREAM: {
        if (!ValidChannelOrAll(channel)) {
            return false;
        }
        // Probing here finds and stores the layout that a later set for the same login will use.
        const bool isNew = StreamLayoutIsNew(loginHandle, true);
        const int32_t command = isNew ? 68 : 19;
        // Command, part size and the place of the sub stream have to change together, because all
        // three describe the same record layout.
        const int partSize = isNew ? 88 : 396;
        const int subPart = isNew ? kw::kStreamNewPart : kw::kStreamOldPart;
        if (!Read(loginHandle, command, channel, k, timeoutMs)) {
            return false;
        }
        PutInt(out, 0, channel);
        ForEachChannel(channel, [&](int n, int part) {
            // Main and sub stream use one field table with different bases. For channel 3 the
            // contract entries start at 4 + 3 * 176 = 532 and 5636 + 528 = 6164.
            ConvertIn(kStreamFields, out, kStreamMain + n * kStreamEntry, k.data(), part * partSize);
            ConvertIn(kStreamFields, out, kStreamSub + n * kStreamEntry, k.data(), part * partSize + subPart);
        });
        return true;
    }
    case DEV_CONFIG_VERSION: {
        if (!Read(loginHandle, kw::kCfgDeviceInfo, kAll, k, timeoutMs)) {
            return false;
        }
        // Each contract field is 256 bytes but is filled from at most 64, so the rest becomes
        // zeros.
        PutText(out, 256, k.data() + kw::kInfoModel, 64);
        PutText(out + 256, 256, k.data() + kw::kInfoFirmware, 64);
        return true;
    }
    case DEV_CONFIG_NETWORK: {
        if (!Read(loginHandle, 20, kAll, k, timeoutMs)) {
            return false;
        }
        AddressText(static_cast<uint32_t>(GetInt(k.data(), kw::kNetAddress)), out, 20);
        AddressText(static_cast<uint32_t>(GetInt(k.data(), kw::kNetMask)), out + 20, 20);
        AddressText(static_cast<uint32_t>(GetInt(k.data(), kw::kNetGateway)), out + 40, 20);
        PutText(out + 60, 32, k.data() + kw::kNetHostName, kw::kNetHostNameSize);
        PutInt(out, 92, GetInt(k.data(), kw::kNetPort));
        PutInt(out, 96, GetInt(k.data(), kw::kNetMtu));
        PutInt(out, 100, 1);
        // Cleared first because the reads below are optional. If the device lacks the setting or
        // either read fails, the four flags stay 0 and the get still succeeds.
        std::memset(out + 104, 0, 4);
        Bytes sys;
        Bytes items;
        if (Read(loginHandle, 9, kAll, sys, timeoutMs) && GetInt(sys.data(), kw::kSysMultiAddress) != 0
            && Read(loginHandle, 37, kAll, items, timeoutMs)) {
            for (int i = 0; i < 4; ++i) {
                out[104 + i] = GetInt(items.data(), static_cast<size_t>(i * kw::kAddrItemSize)) != 0 ? 1 : 0;
            }
        }
        return true;
    }
    case DEV_CONFIG_OVERLAY: {
        Bytes names;
        // Two records are needed, so each read gets half the time and both together keep to the
        // caller's limit.
        if (!Read(loginHandle, 30, kAll, k, timeoutMs / 2) || !Read(loginHandle, 31, kAll, names, timeoutMs / 2)) {
            return false;
        }
        // Here a channel out of range means all channels, while most other commands refuse it.
        const bool all = channel < 0 || channel >= kChannels;
        PutInt(out, 0, kChannels);
        if (!all) {
            PutInt(out, 4, channel);
        }
        for (int n = 0; n < kChannels; ++n) {
            if (!all && n != channel) {
                continue;
            }
            uint8_t* entry = out + kOverlayEntries + n * kOverlayEntry;
            const uint8_t* kEntry = k.data() + n * kw::kOverlayEntrySize;
            PutInt(entry, 0, n);
            // The name is taken from the separate channel name record, not from the overlay
            // record, although a set writes it to both.
            PutText(entry + 4, 32, names.data() + n * kw::kChannelNameSlot, 32);
            std::memcpy(entry + 36, kEntry + kw::kOverlayRectA, 16);
            std::memcpy(entry + 52, kEntry + kw::kOverlayRectB, 16);
            // These two flags are set without looking at the device's records.
            entry[68] = 1;
            entry[69] = 1;
        }
        return true;
    }
    case DEV_CONFIG_CHANNEL_TEXT: {
        if (!ValidChannelOrAll(channel) || !Read(loginHandle, 21, channel, k, 2000)) {
            return false;
        }
        // For a single channel the first int is left as the caller had it; the channel number then
        // appears in the entry itself.
        if (channel == kAll) {
            PutInt(out, 0, kAll);
        }
        PutInt(out, 4, kChannels);
        ForEachChannel(channel, [&](int n, int part) {
            const int entry = kTextEntries + n * kTextEntry;
            PutInt(out, static_cast<size_t>(entry), n);
            ConvertIn(kTextFields, out, entry, k.data(), part * 60);
        });
        return true;
    }
    case DEV_CONFIG_SCHEDULE: {
        if (!ValidChannelOrAll(channel) || !Read(loginHandle, 27, channel, k, timeoutMs)) {
            return false;
        }
        PutInt(out, 0, channel);
        PutInt(out, 4, kChannels);
        ForEachChannel(channel, [&](int n, int part) {
            const int block = kScheduleBlocks + n * kScheduleBlock;
            PutInt(out, static_cast<size_t>(block), n);
            // One channel's part is 1560 bytes in Korvanet's record against 1340 in the contract,
            // so the two offsets are worked out separately.
            ConvertIn(kScheduleFields, out, block, k.data(), part * 1560);
            ConvertIn(kTailFields, out, block + kScheduleTail, k.data(), part * 1560 + kw::kLinkTail);
        });
        return true;
    }
    case DEV_CONFIG_DETECTION: {
        // Clears the whole record before the arguments are checked, so a refused or failed request
        // also leaves zeros. Blocks of channels and kinds that were not asked for stay zero too.
        std::memset(out, 0, kDetectionRecordSize);
        DetectionKind kind{};
        if (!FindDetectionKind(extra, kind) || !ValidChannelOrAll(channel)) {
            return false;
        }
        // The size of one part depends on the kind. Asking for channel 0 gives it even when the
        // read below covers all channels.
        const int32_t partSize = kw::ConfigRequestSize(kind.command, 0);
        if (!Read(loginHandle, kind.command, channel, k, timeoutMs)) {
            return false;
        }
        PutInt(out, 0, channel);
        PutInt(out, 8, kind.kind);
        ForEachChannel(channel, [&](int n, int part) {
            // For kind 1 and channel 2 the block starts at 94480 + 2 * 2952 = 100384.
            const int block = kDetectionArrays[kind.kind] + n * kDetectionBlock;
            const int kor = part * partSize;
            PutInt(out, static_cast<size_t>(block), n);
            ConvertIn(kDetectionFields, out, block, k.data(), kor);
            if (kind.kind == 0) {
                ConvertIn(kDetectionRegion, out, block, k.data(), kor);
            }
            ConvertIn(kTailFields, out, block + kDetectionTail, k.data(), kor + kw::kDetectTail);
        });
        return true;
    }
    case DEV_CONFIG_CLOCK:
        // The clock page only sets; the read tells the device is there, nothing comes back.
        Read(loginHandle, 18, kAll, k, 1000);
        return false;
    case DEV_CONFIG_CAPABILITY: {
        // For this command the channel selects a group of capabilities: 0 for the basic ones, 2
        // for the encoder. Other values return false.
        if (channel == 0) {
            Bytes sys;
            const bool haveInfo = Read(loginHandle, kw::kCfgDeviceInfo, kAll, k, 1000);
            const bool haveSys = Read(loginHandle, 9, kAll, sys, 1000);
            // A failed read does not fail the request. It is replaced by values that switch the
            // dependent flags off, and byte 0 tells the caller whether the device information was
            // there.
            const int32_t kind = haveInfo ? GetInt(k.data(), kw::kInfoDeviceKind) : -1;
            const int32_t alarms = haveInfo ? GetInt(k.data(), kw::kInfoAlarmInputs) : 0;
            const int32_t digital = haveInfo ? GetInt(k.data(), kw::kInfoDigitalChannels) : 0;
            std::memset(out, 0, kCapabilityBasicSize);
            out[0] = haveInfo ? 1 : 0;
            out[1] = out[4] = out[8] = 1;
            // Device kind 1 turns these two off. With a failed read the kind is -1, so they are
            // reported as present.
            out[2] = out[3] = kind == 1 ? 0 : 1;
            out[6] = haveSys && GetInt(sys.data(), kw::kSysSubStream) != 0 ? 1 : 0;
            // 255 is treated as no count, as in LoginDevice: 16 inputs give 1, while 255 and 0
            // give 0.
            out[7] = alarms > 0 && alarms != 255 ? 1 : 0;
            out[9] = (kind == 1 || kind == 3) && digital > 0 ? 1 : 0;
            return true;
        }
        if (channel == 2) {
            Bytes sys;
            const bool haveSys = Read(loginHandle, 9, kAll, sys, 1000);
            // The encoder record is required and its failure ends the request, whereas a missing
            // system record just leaves two flag bits clear.
            if (!Read(loginHandle, 10, kAll, k, 1000)) {
                return false;
            }
            std::memset(out, 0, kCapabilityEncoderSize);
            out[0] = 17;
            out[1] = 1;
            // Bit 0 is set in every answer, and the system record adds bits 1 and 2. A device with
            // both settings gives 1 + 2 + 4 = 7.
            uint16_t flags = 1;
            if (haveSys && GetInt(sys.data(), kw::kSysFlags) != 0) {
                flags |= 2;
            }
            if (haveSys && GetInt(sys.data(), kw::kSysSubStream) != 0) {
                flags |= 4;
            }
            std::memcpy(out + 2, &flags, sizeof flags);
            PutInt(out, 4, GetInt(k.data(), kw::kEncMaxRate));
            std::memcpy(out + 8, k.data() + kw::kEncResolutions, 80);
            out[137] = 1;
            return true;
        }
        return false;
    }
    default:
        return false;
    }
}

// Each converted command reads the device's record, changes the contract's fields in it and writes
// it back. The record is not locked in between, so a change made elsewhere between the read and
// the write is overwritten. A raw request skips the reading and sends the caller's record as it
// is.
bool CSdkAdapter::SetDevConfig(int32_t loginHandle, int32_t cmd, int32_t channel,
                               const void* buffer, int32_t extra, bool raw, int32_t bufferSize)
{
    const auto* in = static_cast<const uint8_t*>(buffer);
    if (raw) {
        if (buffer == nullptr) {
            return false;
        }
        const int32_t size = kw::ConfigRequestSize(cmd, channel);
        if (size <= 0 || (bufferSize > 0 && bufferSize < size)) {
            return false;
        }
        return Korvanet_SetConfig(loginHandle, cmd, channel, buffer, size, 2000) > 0;
    }
    // The clock command is allowed without a buffer because it sends the host's time and takes
    // nothing from the caller.
    if (buffer == nullptr && cmd != DEV_CONFIG_CLOCK) {
        return false;
    }
    Bytes k;
    switch (cmd) {
    case DEV_CONFIG_DECODER_OUTPUT: {
        if (channel > 7) {
            return false;
        }
        const int32_t request = channel < 0 ? kAll : channel;
        if (!Read(loginHandle, 84, request, k, 1000)) {
            return false;
        }
        ForEachChannel(request, [&](int n, int part) {
            const int block = 4 + n * DECODER_CHANNEL_CFG_SIZE;
            const int kBlock = part * 2296;
            ConvertOut(kDecoderBlockFields, in, block, k.data(), kBlock);
            // Limits the caller's count in the same way as the get does, here to keep the writes
            // inside the device's block. The limited value is also the one stored in the record.
            const int32_t count = std::clamp(GetInt(in, static_cast<size_t>(block + 52)), 0, kw::kDecoderMaxEntries);
            PutInt(k.data(), static_cast<size_t>(kBlock + kw::kDecoderEntries), count);
            for (int j = 0; j < count; ++j) {
                const int con = block + kDecoderBlockEntry + j * kDecoderEntry;
                const int kor = kBlock + kw::kDecoderEntry + j * kw::kDecoderEntrySize;
                ConvertOut(kDecoderEntryFields, in, con, k.data(), kor);
                // When all channels are written at once, these two fields keep what was just read
                // from the device.
                if (request != kAll) {
                    ConvertOut(kDecoderEntryChannelFields, in, con, k.data(), kor);
                }
                PutInt(k.data(), static_cast<size_t>(kor + 276), DecoderKindToKorvanet(GetInt(in, static_cast<size_t>(con + 168))));
            }
        });
        return Write(loginHandle, 84, request, k.data(), k.size(), 2000);
    }
    case DEV_CONFIG_DECODER_SCREEN: {
        if (!Read(loginHandle, kw::kCfgScreenDivision, kAll, k, 1000)) {
            return false;
        }
        PutInt(k.data(), kw::kScreenMode, GetInt(in, 4));
        PutInt(k.data(), kw::kScreenMask, GetInt(in, 8));
        PutInt(k.data(), kw::kScreenWindow, in[12]);
        return Write(loginHandle, kw::kCfgScreenDivision, kAll, k.data(), k.size(), 2000);
    }
    case DEV_CONFIG_STREAM: {
        if (!ValidChannelOrAll(channel)) {
            return false;
        }
        // Does not ask for the firmware, so the layout stored by an earlier get decides. Pages
        // that read before they save therefore write the layout they were shown.
        const bool isNew = StreamLayoutIsNew(loginHandle, false);
        const int32_t command = isNew ? 68 : 19;
        const int partSize = isNew ? 88 : 396;
        const int subPart = isNew ? kw::kStreamNewPart : kw::kStreamOldPart;
        if (!Read(loginHandle, command, channel, k, 1000)) {
            return false;
        }
        // Both streams of a channel are changed in the buffer before anything is sent, so one
        // write carries main and sub together.
        ForEachChannel(channel, [&](int n, int part) {
            ConvertOut(kStreamFields, in, kStreamMain + n * kStreamEntry, k.data(), part * partSize);
            ConvertOut(kStreamFields, in, kStreamSub + n * kStreamEntry, k.data(), part * partSize + subPart);
        });
        if (channel != kAll) {
            return Write(loginHandle, command, channel, k.data(), k.size(), 2000);
        }
        // One write per channel; the page is saved only when every channel was.
        bool all = true;
        for (int n = 0; n < kChannels; ++n) {
            // The write stands before "&& all" so that it still runs after an earlier channel has
            // failed. With the order reversed, the first failure would skip every channel after
            // it.
            all = Write(loginHandle, command, n, k.data() + n * partSize, static_cast<size_t>(partSize), 2000) && all;
        }
        return all;
    }
    case DEV_CONFIG_NETWORK: {
        uint32_t addresses[3];
        for (int i = 0; i < 3; ++i) {
            // All three addresses are checked before the device is contacted, so a mistyped one
            // changes nothing.
            if (!ParseAddress(in + i * 20, 20, addresses[i])) {
                return false;
            }
        }
        if (!Read(loginHandle, 20, kAll, k, 2000)) {
            return false;
        }
        PutInt(k.data(), kw::kNetAddress, static_cast<int32_t>(addresses[0]));
        PutInt(k.data(), kw::kNetMask, static_cast<int32_t>(addresses[1]));
        PutInt(k.data(), kw::kNetGateway, static_cast<int32_t>(addresses[2]));
        // The 32-byte contract field is cut to the device's host name size if that is smaller, and
        // stays terminated.
        PutText(k.data() + kw::kNetHostName, kw::kNetHostNameSize, in + 60, 32);
        PutInt(k.data(), kw::kNetPort, GetInt(in, 92));
        PutInt(k.data(), kw::kNetMtu, GetInt(in, 96));
        bool done = Write(loginHandle, 20, channel, k.data(), k.size(), 1000);
        Bytes items;
        if (Read(loginHandle, 37, kAll, items, 1000)) {
            for (int i = 0; i < 4; ++i) {
                PutInt(items.data(), static_cast<size_t>(i * kw::kAddrItemSize), in[104 + i]);
            }
            // The flags in record 37 are a second write. If it fails, the result is false although
            // the addresses have already been sent. If the record cannot be read, the first result
            // stands.
            done = Write(loginHandle, 37, channel, items.data(), items.size(), 1000) && done;
        }
        return done;
    }
    case DEV_CONFIG_OVERLAY: {
        // A set changes exactly one channel, although a get can deliver all of them.
        if (channel < 0 || channel >= kChannels) {
            return false;
        }
        Bytes names;
        if (!Read(loginHandle, 30, kAll, k, 1000) || !Read(loginHandle, 31, kAll, names, 1000)) {
            return false;
        }
        // The records of all channels are read and written back whole, with just this channel's
        // slot changed, so the other channels keep their settings.
        const uint8_t* entry = in + kOverlayEntries + channel * kOverlayEntry;
        uint8_t* kEntry = k.data() + channel * kw::kOverlayEntrySize;
        std::memcpy(kEntry + kw::kOverlayRectA, entry + 36, 16);
        std::memcpy(kEntry + kw::kOverlayRectB, entry + 52, 16);
        // The name is stored twice, in the overlay record and in the channel name record. The get
        // reads the second, so leaving that one out would bring the old name back.
        PutText(kEntry + kw::kOverlayName, 32, entry + 4, 32);
        PutText(names.data() + channel * kw::kChannelNameSlot, kw::kChannelNameSlot, entry + 4, 32);
        // Both writes are made before the results are combined, so a failed overlay write does not
        // stop the name from being saved.
        const bool overlay = Write(loginHandle, 30, kAll, k.data(), k.size(), 2000);
        const bool named = Write(loginHandle, 31, kAll, names.data(), names.size(), 1000);
        return overlay && named;
    }
    case DEV_CONFIG_CHANNEL_TEXT: {
        if (!ValidChannelOrAll(channel) || !Read(loginHandle, 21, channel, k, 2000)) {
            return false;
        }
        ForEachChannel(channel, [&](int n, int part) {
            // Uses the same table and the same 60-byte step as the get.
            ConvertOut(kTextFields, in, kTextEntries + n * kTextEntry, k.data(), part * 60);
        });
        return Write(loginHandle, 21, channel, k.data(), k.size(), 2000);
    }
    case DEV_CONFIG_SCHEDULE: {
        if (!ValidChannelOrAll(channel) || !Read(loginHandle, 27, channel, k, 1000)) {
            return false;
        }
        // For a single channel the caller still passes the full contract record, and the values
        // are taken from that channel's own slot.
        ForEachChannel(channel, [&](int n, int part) {
            const int block = kScheduleBlocks + n * kScheduleBlock;
            ConvertOut(kScheduleFields, in, block, k.data(), part * 1560);
            ConvertOut(kTailFields, in, block + kScheduleTail, k.data(), part * 1560 + kw::kLinkTail);
        });
        return Write(loginHandle, 27, channel, k.data(), k.size(), 2000);
    }
    case DEV_CONFIG_DETECTION: {
        DetectionKind kind{};
        // Checked from left to right, so an unknown kind or channel is refused without a request
        // to the device.
        if (!FindDetectionKind(extra, kind) || !ValidChannelOrAll(channel)
            || !Read(loginHandle, kind.command, channel, k, 2000)) {
            return false;
        }
        const int32_t partSize = kw::ConfigRequestSize(kind.command, 0);
        ForEachChannel(channel, [&](int n, int part) {
            const int block = kDetectionArrays[kind.kind] + n * kDetectionBlock;
            const int kor = part * partSize;
            ConvertOut(kDetectionFields, in, block, k.data(), kor);
            // For the other kinds the region bytes of the contract record are ignored and do not
            // reach the device.
            if (kind.kind == 0) {
                ConvertOut(kDetectionRegion, in, block, k.data(), kor);
            }
            ConvertOut(kTailFields, in, block + kDetectionTail, k.data(), kor + kw::kDetectTail);
        });
        return Write(loginHandle, kind.command, channel, k.data(), k.size(), 2000);
    }
    case DEV_CONFIG_CLOCK: {
        int32_t returned = 0;
        // At least 32 bytes must have come back, enough for the eight ints that FillClock writes.
        // A shorter answer is not treated as a clock record.
        if (!Read(loginHandle, 18, kAll, k, 1000, &returned) || returned < 32) {
            return false;
        }
        FillClock(k.data(), std::time(nullptr));
        // Sends back exactly as many bytes as the device returned. If it returned 40, the first 32
        // hold the new time and the last 8 go back unchanged.
        return Write(loginHandle, 18, kAll, k.data(), static_cast<size_t>(returned), 2000);
    }
    default:
        return false;
    }
}
