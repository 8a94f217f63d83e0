/*
 * Converts a decoder's output and screen settings between the simulator's structs and the bytes of
 * their configuration records. The writing and reading functions share one set of offsets, so a
 * field has to change in both directions together or a record will not read back as it was
 * written. They keep no state and work on raw pointers without a length: the caller must supply
 * the whole record, which for an output part is kDecoderEntry + kDecoderMaxEntries *
 * kDecoderEntrySize bytes.
 */
#include "tools/devsim/korvanet/KorvanetDecoderRecords.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/korvanet/wire/KorvanetConfig.h"
#include "platform/korvanet/wire/KorvanetSocket.h"

namespace devsim {

namespace {

namespace kw = korvanet::wire;

// Fields of one tour entry of record 84.
constexpr size_t kEntryEnable = 0;    // byte
// The number beside a text field is the width given to PutText and GetText, not the distance to
// the next field: the user name ends at byte 33 and the password starts at 65. PutDecoderPart
// leaves such gaps zero.
constexpr size_t kEntryUser = 1;      // 32
constexpr size_t kEntryPassword = 65; // 32
constexpr size_t kEntryAddress = 129; // 64
constexpr size_t kEntryPort = 200;
constexpr size_t kEntryChannel = 204;
constexpr size_t kEntryName = 212;    // 32
constexpr size_t kEntryKind = 276;
constexpr size_t kEntryStream = 280;
constexpr size_t kEntryPreset = kw::kDecoderEntryPreset;
constexpr size_t kEntryPresetEnable = kw::kDecoderEntryPresetEnable;
constexpr size_t kEntryProtocol = kw::kDecoderEntryProtocol;
// Fields of one output part.
constexpr size_t kEnable = 0;
constexpr size_t kLinkMode = 4;
constexpr size_t kStayTime = kw::kDecoderStayTime;
constexpr size_t kCurEntry = 12;
constexpr size_t kPolicy = kw::kDecoderPolicy;

// memcpy keeps this valid for a pointer that is not aligned for an int32_t; the value stays in
// host byte order.
void Put(uint8_t* at, int32_t v) { std::memcpy(at, &v, sizeof v); }
int32_t Get(const uint8_t* at)
{
    int32_t v = 0;
    std::memcpy(&v, at, sizeof v);
    return v;
}
void PutText(uint8_t* at, size_t width, const std::string& text)
{
    kw::CopyText(reinterpret_cast<char*>(at), width, text.c_str());
}
// Stops at the first zero byte or at width, so a field filled to its last byte without a
// terminator is read whole and never overrun.
std::string GetText(const uint8_t* at, size_t width)
{
    const char* text = reinterpret_cast<const char*>(at);
    return std::string(text, strnlen(text, width));
}

}  // namespace

void PutDecoderPart(const SimDecoderOutput& output, uint8_t* part)
{
    // Clears everything before the first entry, so bytes that belong to no field below go out as
    // zero.
    std::memset(part, 0, static_cast<size_t>(kw::kDecoderEntry));
    Put(part + kEnable, output.enabled ? 1 : 0);
    Put(part + kLinkMode, output.linkMode);
    Put(part + kStayTime, output.stayTime);
    Put(part + kCurEntry, output.curEntry);
    Put(part + kPolicy, output.decodePolicy);
    Put(part + kw::kDecoderEntries, output.entryCount);
    for (int j = 0; j < kw::kDecoderMaxEntries; ++j) {
        uint8_t* e = part + kw::kDecoderEntry + static_cast<size_t>(j) * kw::kDecoderEntrySize;
        // Cleared before the size check, so unused slots do not keep what the buffer held. With
        // three entries, slots 0 to 2 are filled and the rest stay zero.
        std::memset(e, 0, static_cast<size_t>(kw::kDecoderEntrySize));
        if (static_cast<size_t>(j) >= output.entries.size()) {
            continue;
        }
        const SimTourEntry& entry = output.entries[static_cast<size_t>(j)];
        e[kEntryEnable] = entry.enabled ? 1 : 0;
        PutText(e + kEntryUser, 32, entry.user);
        PutText(e + kEntryPassword, 32, entry.password);
        PutText(e + kEntryAddress, 64, entry.address);
        Put(e + kEntryPort, entry.port);
        Put(e + kEntryChannel, entry.channel);
        PutText(e + kEntryName, 32, entry.name);
        Put(e + kEntryKind, entry.kind);
        Put(e + kEntryStream, entry.stream);
        Put(e + kEntryPreset, entry.preset);
        Put(e + kEntryPresetEnable, entry.presetEnabled);
        Put(e + kEntryProtocol, entry.protocol);
    }
}

// The inverse of PutDecoderPart. Any nonzero enable value counts as true and is written back as 1.
SimDecoderOutput ReadDecoderPart(const uint8_t* part)
{
    SimDecoderOutput output;
    output.enabled = Get(part + kEnable) != 0;
    output.linkMode = Get(part + kLinkMode);
    output.stayTime = Get(part + kStayTime);
    output.curEntry = Get(part + kCurEntry);
    output.decodePolicy = Get(part + kPolicy);
    // The count comes from the record, so it is forced into range: -1 becomes 0, and anything
    // above kDecoderMaxEntries becomes that limit.
    output.entryCount = std::clamp(Get(part + kw::kDecoderEntries), 0, kw::kDecoderMaxEntries);
    // Every slot is read whatever the count says, so settings in slots past entryCount survive a
    // read and a later write. Use entryCount, not entries.size(), for the number in use.
    output.entries.resize(static_cast<size_t>(kw::kDecoderMaxEntries));
    for (int j = 0; j < kw::kDecoderMaxEntries; ++j) {
        const uint8_t* e = part + kw::kDecoderEntry + static_cast<size_t>(j) * kw::kDecoderEntrySize;
        SimTourEntry& entry = output.entries[static_cast<size_t>(j)];
        // A single byte, because the user name starts at the next one; Get would take in its first
        // three characters and report a disabled entry as enabled.
        entry.enabled = e[kEntryEnable] != 0;
        entry.user = GetText(e + kEntryUser, 32);
        entry.password = GetText(e + kEntryPassword, 32);
        entry.address = GetText(e + kEntryAddress, 64);
        entry.port = Get(e + kEntryPort);
        entry.channel = Get(e + kEntryChannel);
        entry.name = GetText(e + kEntryName, 32);
        entry.kind = Get(e + kEntryKind);
        entry.stream = Get(e + kEntryStream);
        entry.preset = Get(e + kEntryPreset);
        entry.presetEnabled = Get(e + kEntryPresetEnable);
        entry.protocol = Get(e + kEntryProtocol);
    }
    return output;
}

void PutScreenRecord(const SimScreenDivision& screen, uint8_t* record)
{
    Put(record + kw::kScreenMode, screen.mode);
    // The mask passes through a signed integer here and is cast back in ReadScreenRecord, so its
    // top bit is kept.
    Put(record + kw::kScreenMask, static_cast<int32_t>(screen.mask));
    Put(record + kw::kScreenWindow, screen.window);
    // Sets the record's last four bytes written here to zero; ReadScreenRecord does not read them.
    Put(record + 12, 0);
}

SimScreenDivision ReadScreenRecord(const uint8_t* record)
{
    SimScreenDivision screen;
    screen.mode = Get(record + kw::kScreenMode);
    screen.mask = static_cast<unsigned>(Get(record + kw::kScreenMask));
    screen.window = Get(record + kw::kScreenWindow);
    return screen;
}

}  // namespace devsim
