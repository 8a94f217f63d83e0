// Entries of the SDK list file SDKInfo.xml as the registry keeps them.
#pragma once

#include <cstddef>
#include <cstdint>

// One accepted NetSDKName entry (an adapter library).
struct SDK_INFO {
    int32_t fac;        // factory number, the adapter's key everywhere
    int32_t decode;     // play library that decodes its streams; -1 = the one with the same number
    char path[256];     // library file, relative to the SDK folder
    char dir[256];      // working folder, relative to the SDK folder
    char info[256];     // description text of the factory
};
static_assert(sizeof(SDK_INFO) == 776);
static_assert(offsetof(SDK_INFO, decode) == 4);
static_assert(offsetof(SDK_INFO, path) == 8);
static_assert(offsetof(SDK_INFO, dir) == 264);
static_assert(offsetof(SDK_INFO, info) == 520);

// One accepted PlaySDKName entry (a play library).
struct PLAY_SDK_INFO {
    int32_t fac;        // the play library's number
    char path[256];
    char dir[256];
};
static_assert(sizeof(PLAY_SDK_INFO) == 516);
static_assert(offsetof(PLAY_SDK_INFO, path) == 4);
static_assert(offsetof(PLAY_SDK_INFO, dir) == 260);

// Factory numbers the registry supports: playIndex has one place for each.
inline constexpr int SDK_FACTORY_COUNT = 10;
