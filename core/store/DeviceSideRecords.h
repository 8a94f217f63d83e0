#pragma once

#include <cstddef>
#include <cstdint>

// SVAC display modes of a channel.
enum SVAC_SHOW_TYPE : int32_t {
    SVAC_SHOW_ENHANCE = 0,
    SVAC_SHOW_PIP = 2,
    SVAC_SHOW_TWO_WINDOWS = 3,
};

// SVAC display settings of one channel.
struct SVAC_INFO {
    int32_t deviceId;
    int32_t channel;
    char decodePassword[256]; // UTF-8
    uint8_t roiShown;
    int32_t showType;         // SVAC_SHOW_TYPE
    uint8_t svacStream;       // the channel delivers SVAC
};
static_assert(offsetof(SVAC_INFO, decodePassword) == 8);
static_assert(offsetof(SVAC_INFO, roiShown) == 264);
static_assert(offsetof(SVAC_INFO, showType) == 268);
static_assert(offsetof(SVAC_INFO, svacStream) == 272);
static_assert(sizeof(SVAC_INFO) == 276);

// Description of one adapter factory (one SDKInfo.xml entry).
struct DEVFAC_INFO {
    uint8_t valid;
    int32_t factory;
    char description[256];
};
static_assert(offsetof(DEVFAC_INFO, factory) == 4);
static_assert(sizeof(DEVFAC_INFO) == 264);
