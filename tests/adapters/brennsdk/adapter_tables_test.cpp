// The adapter's fixed tables: model texts, stream kinds, PTZ codes, vendor messages.
#include <gtest/gtest.h>

#include "adapters/brennsdk/CSdkAdapter.h"
#include "platform/dravonet/wire/DravonetProtocol.h"

namespace {

// Calls the adapter's static lookups directly, so no SDK start, login or simulated device is
// needed. Known and unknown inputs are both tried, which pins the fallbacks too: type 1 for a
// model text, -1 for a stream or message, false for a PTZ code.
TEST(BrennsdkTables, DeviceTypeFromModelText)
{
    // Matching is case-sensitive ("ip-camera" falls back to 1), and IP is tried before NVR, so
    // "IP-NVR" gives 2 and not 3.
    struct Case {
        const char* model;
        int32_t type;
    } cases[] = {
        {"ABC-NVR8", 3}, {"X-HVR", 4}, {"ZZ-IP2", 2}, {"DVR-16", 1}, {"ip-camera", 1},
        {"MIX-04", 4},   {"NVS-1", 3}, {"IP-NVR", 2},  // first match wins
        {"", 1},         {nullptr, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CSdkAdapter::DeviceTypeOfModel(c.model), c.type) << (c.model ? c.model : "null");
    }
}

TEST(BrennsdkTables, StreamKinds)
{
    // Indexed by stream number: stream 1 gives kind 2. 5 is a valid kind but not a valid stream,
    // so it appears again among the unknown inputs.
    const int32_t kinds[] = {0, 2, 3, 4, 5};
    for (int32_t stream = 0; stream < 5; ++stream) {
        EXPECT_EQ(CSdkAdapter::StreamKind(stream), kinds[stream]) << stream;
    }
    for (int32_t unknown : {-1, 5, 7, 100}) {
        EXPECT_EQ(CSdkAdapter::StreamKind(unknown), -1) << unknown;
    }
}

TEST(BrennsdkTables, PtzCodes)
{
    // The range runs past both accepted blocks, so their outer neighbours -1, 15, 38 and 49 are
    // checked as refused.
    for (int32_t code = -1; code <= 60; ++code) {
        const bool accepted = (code >= 0 && code <= 14) || (code >= 39 && code <= 48);
        EXPECT_EQ(CSdkAdapter::PtzCodeAccepted(code), accepted) << code;
    }
}

TEST(BrennsdkTables, VendorMessagesKeepTheirAlarmKinds)
{
    using namespace dravonet::wire;
    struct Case {
        int32_t command;
        int32_t kind;
    } cases[] = {
        {kMsgAlarmInput, ALARM_MSG_INPUT},   {kMsgMotion, ALARM_MSG_MOTION},
        {kMsgVideoBlind, ALARM_MSG_VIDEO_BLIND}, {kMsgVideoLoss, ALARM_MSG_VIDEO_LOSS},
        {kMsgDiskFull, ALARM_MSG_DISK_FULL}, {kMsgDiskError, ALARM_MSG_DISK_ERROR},
        {0, -1}, {0x2100, -1}, {0x2107, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CSdkAdapter::AlarmKindOfMessage(c.command), c.kind) << std::hex << c.command;
    }
}

}  // namespace
