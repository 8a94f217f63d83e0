#pragma once

#include <vector>

// The configuration blocks Setrix edits, in the adapters' contract layouts: where each shown
// field lies, relative to the block (or to the channel's entry of a per-channel block).
namespace setrix {

enum class FieldType {
    Text,    // zero-terminated UTF-8 text of `size` bytes
    Int,     // 32-bit integer, little-endian, within [min, max]
    Flag,    // one byte, 0 or 1
    IntFlag, // 32-bit integer, 0 or 1
    Flags,   // `size` bytes of 0/1, one per channel or output (count from the device summary)
    Choice,  // 32-bit integer code, shown by the name of its code (a code without one as its number)
};

// One named code of a Choice field.
struct Choice {
    int value;
    const char* key;  // language key of its name
};

// Which count of the device summary sizes a Flags field.
enum class FlagCount { None, VideoChannels, AlarmOutputs };

struct Field {
    const char* key;  // language key of its label; also its editor's object name
    FieldType type;
    int offset;
    int size = 4;
    int min = 0;
    int max = 0x7fffffff;
    FlagCount count = FlagCount::None;
    const std::vector<Choice>* choices = nullptr;  // Choice: the named codes
};

struct Block {
    const char* key;       // page title key; also the page's object name
    int command;           // configuration command
    int size;              // bytes of the whole block
    bool perChannel;       // read and written for the chosen channel
    int entryOffset;       // per channel: where channel 0's entry starts
    int entrySize;         // per channel: bytes per entry
    bool readable;         // false: a write-only page (the clock)
    std::vector<Field> fields;
};

// Byte size of the device summary (command 0).
inline constexpr int kSummarySize = 24;
inline constexpr int kSummaryCommand = 0;

const std::vector<Block>& Blocks();

}  // namespace setrix
