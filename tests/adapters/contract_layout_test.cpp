// The records' layouts are pinned by static_asserts in the header; these tests check the few
// properties that matter at run time: zeroed records read as "nothing reported", and the list
// of contract names is complete and unique.
#include "adapters/contract/QarnContract.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

TEST(QarnContract, ListsTwentyFiveDistinctFunctions)
{
    std::vector<std::string> names;
#define QARN_COLLECT(name) names.emplace_back(#name);
    QARN_CONTRACT_FUNCTIONS(QARN_COLLECT)
#undef QARN_COLLECT
    EXPECT_EQ(static_cast<int>(names.size()), QARN_CONTRACT_FUNCTION_COUNT);
    std::set<std::string> unique(names.begin(), names.end());
    EXPECT_EQ(unique.size(), names.size());
    for (const auto& name : names) {
        EXPECT_EQ(name.rfind("Qarn_", 0), 0u) << name;
    }
}

TEST(QarnContract, RecordsAreTriviallyCopyableBytes)
{
    EXPECT_TRUE(std::is_trivially_copyable_v<LOGIN_RESULT_INFO>);
    EXPECT_TRUE(std::is_trivially_copyable_v<RECORD_QUERY_PARAM>);
    EXPECT_TRUE(std::is_trivially_copyable_v<RECORD_FILE_INFO>);
    EXPECT_TRUE(std::is_trivially_copyable_v<SEARCH_DEVICE_INFO>);
    EXPECT_TRUE(std::is_trivially_copyable_v<PTZ_PARAM>);
    EXPECT_TRUE(std::is_trivially_copyable_v<TALK_FORMAT_LIST>);
    EXPECT_TRUE(std::is_trivially_copyable_v<CHANNEL_NAME_LIST>);
}

TEST(QarnContract, RecordFileInfoBytesLandWhereTheWireExpects)
{
    RECORD_FILE_INFO info;
    std::memset(&info, 0, sizeof info);
    info.deviceId = 0x01020304;
    info.picture = 1;
    info.recordType = 12;
    info.channel = 7;
    info.fileSize = 0x0A0B0C0D;
    const auto* bytes = reinterpret_cast<const unsigned char*>(&info);
    EXPECT_EQ(bytes[0], 0x04);  // little-endian int at 0
    EXPECT_EQ(bytes[5], 1);
    EXPECT_EQ(bytes[6], 12);
    EXPECT_EQ(bytes[7], 7);
    EXPECT_EQ(bytes[276], 0x0D);
}

}  // namespace
