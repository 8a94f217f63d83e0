/*
 * Holds the table from which the pages are built: one row per tab, with the block's command and
 * size and the position of each field shown. The order of blocks is the order of tabs, and the
 * order of fields is the order of form rows. Per-channel offsets count from the start of a
 * channel's entry, so the block's entry offset must not be added to them here.
 */
#include "platform/setrix/SetrixBlocks.h"

namespace setrix {

namespace {

// Linkage fields of a channel's schedule entry start here (the entry is 1340 bytes).
constexpr int kLinkage = 1184;

// The stream codes the adapters hand over: codecs by their frame-header numbers, picture sizes by
// the DVRs' size codes, and the bit-rate mode.
const std::vector<Choice> kCompressions = {{2, "Setrix.H.264"}, {5, "Setrix.H.265"}};
// Rows appear in this order, but the number in front is what is stored in the block. Code 255 has
// a name here, so it is listed like the others and not appended as a bare number.
const std::vector<Choice> kResolutions = {
    {0, "Setrix.D1 (704 x 576)"},    {1, "Setrix.HD1 (352 x 576)"},   {2, "Setrix.BCIF (704 x 288)"},
    {3, "Setrix.CIF (352 x 288)"},   {4, "Setrix.QCIF (176 x 144)"},  {5, "Setrix.VGA (640 x 480)"},
    {6, "Setrix.QVGA (320 x 240)"},  {7, "Setrix.720p (1280 x 720)"}, {8, "Setrix.1080p (1920 x 1080)"},
    {255, "Setrix.Other size"}};
const std::vector<Choice> kRateControls = {{0, "Setrix.Constant"}, {1, "Setrix.Variable"}};

}  // namespace

const std::vector<Block>& Blocks()
{
    // Built at the first call and then kept, so the returned reference stays valid. Sizes must
    // agree with the layout: recording has 8 + 32 * 1340 = 42888 bytes. The recording delay lies
    // at 1184 + 36 = 1220 within an entry, just past the flags that end at 1218. Fields without a
    // size take the default of four bytes.
    static const std::vector<Block> blocks = {
        {"Setrix.Network", 22, 108, false, 0, 0, true,
         {
             {"Setrix.IP address", FieldType::Text, 0, 20},
             {"Setrix.Subnet mask", FieldType::Text, 20, 20},
             {"Setrix.Gateway", FieldType::Text, 40, 20},
             {"Setrix.Host name", FieldType::Text, 60, 32},
             {"Setrix.Port", FieldType::Int, 92, 4, 1, 65535},
             {"Setrix.MTU", FieldType::Int, 96, 4, 576, 9000},
         }},
        {"Setrix.Channel name", 23, 2312, true, 8, 72, true,
         {
             {"Setrix.Name", FieldType::Text, 4, 32},
         }},
        {"Setrix.Encoding", 7, 11268, true, 4, 176, true,
         {
             {"Setrix.Compression", FieldType::Choice, 0, 4, 0, 255, FlagCount::None, &kCompressions},
             {"Setrix.Resolution", FieldType::Choice, 8, 4, 0, 255, FlagCount::None, &kResolutions},
             {"Setrix.Bit rate control", FieldType::Choice, 12, 4, 0, 255, FlagCount::None, &kRateControls},
             {"Setrix.Quality", FieldType::Int, 16, 4, 0, 255},
             {"Setrix.Frame rate", FieldType::Int, 20, 4, 0, 255},
             {"Setrix.Key frame interval", FieldType::Int, 24, 4, 0, 65535},
             {"Setrix.Bit rate", FieldType::Int, 28, 4, 0, 0x7fffffff},
             {"Setrix.Video", FieldType::IntFlag, 32},
             {"Setrix.Audio", FieldType::IntFlag, 36},
         }},
        {"Setrix.Recording", 25, 42888, true, 8, 1340, true,
         {
             {"Setrix.Record channels", FieldType::Flags, kLinkage + 3, 32, 0, 1, FlagCount::VideoChannels},
             {"Setrix.Record delay", FieldType::Int, kLinkage + 36, 4, 0, 3600},
         }},
        {"Setrix.Alarm", 25, 42888, true, 8, 1340, true,
         {
             {"Setrix.Alarm output", FieldType::Flag, kLinkage + 40, 1},
             {"Setrix.Alarm outputs", FieldType::Flags, kLinkage + 41, 32, 0, 1, FlagCount::AlarmOutputs},
             {"Setrix.Alarm delay", FieldType::Int, kLinkage + 76, 4, 0, 3600},
         }},
        {"Setrix.Time", 27, 16, false, 0, 0, false, {}},
    };
    return blocks;
}

}  // namespace setrix
