#pragma once

#include "adapters/contract/QarnRecords.h"

#include <cstddef>
#include <cstdint>

// The decoder output records of the adapter contract (configuration 5) as the TV-wall page reads
// and writes them; their bytes travel through the engine into an adapter unchanged.

// One tour source of a decoder output.
struct DIGI_TOUR_ENTRY {
    int32_t bEnable;          // takes part in the tour, 0 or 1
    char szName[32];          // configuration name, UTF-8, zero-terminated
    char szAddress[64];       // the remote device's address
    int32_t nPort;
    char szUserName[32];
    char szPassword[32];      // goes to the decoder only
    int32_t nDevType;         // the decoder's own source-type number
    int32_t nRemoteChannel;   // from 0
    int32_t nStreamType;      // 0 main, 1 sub
    int32_t nPreset;
    int32_t bPresetEnable;
    int32_t nProtocol;        // 0 TCP, 1 UDP
    uint8_t reserved[16];
};
static_assert(sizeof(DIGI_TOUR_ENTRY) == 208);
static_assert(offsetof(DIGI_TOUR_ENTRY, szAddress) == 36 && offsetof(DIGI_TOUR_ENTRY, nPort) == 100);
static_assert(offsetof(DIGI_TOUR_ENTRY, szPassword) == 136 && offsetof(DIGI_TOUR_ENTRY, nDevType) == 168);
static_assert(offsetof(DIGI_TOUR_ENTRY, nProtocol) == 188);

inline constexpr int kDecoderTourEntries = 32;
inline constexpr int kDecoderOutputs = 32;

// The settings of one decoder output.
struct DECODER_CHANNEL_CFG {
    int32_t bEnable;
    int32_t reserved1;
    int32_t nLinkMode;        // 0 one source, 1 tour
    int32_t nStayTime;        // seconds per source in a tour
    int32_t nCurEntry;        // the entry shown in link mode 0
    int32_t reserved2;
    int32_t nDecodePolicy;    // -2 (most real-time) to 2 (most fluent)
    int32_t nAVDecode;        // 0 video, 1 audio, 2 both
    uint8_t reserved3[20];
    int32_t nEntryCount;      // entries the decoder offers, at most 32
    DIGI_TOUR_ENTRY stEntry[kDecoderTourEntries];
};
static_assert(sizeof(DECODER_CHANNEL_CFG) == DECODER_CHANNEL_CFG_SIZE);
static_assert(offsetof(DECODER_CHANNEL_CFG, nLinkMode) == 8 && offsetof(DECODER_CHANNEL_CFG, nCurEntry) == 16);
static_assert(offsetof(DECODER_CHANNEL_CFG, nDecodePolicy) == 24 && offsetof(DECODER_CHANNEL_CFG, nAVDecode) == 28);
static_assert(offsetof(DECODER_CHANNEL_CFG, nEntryCount) == 52 && offsetof(DECODER_CHANNEL_CFG, stEntry) == 56);

// A whole decoder output record: a word, then the 32 outputs.
struct DECODER_OUTPUT_RECORD {
    int32_t size;
    DECODER_CHANNEL_CFG channels[kDecoderOutputs];
};
static_assert(sizeof(DECODER_OUTPUT_RECORD) == DECODER_OUTPUT_RECORD_SIZE);
static_assert(offsetof(DECODER_OUTPUT_RECORD, channels) == 4);
