#pragma once

#include "adapters/contract/QarnRecords.h"

#include <QMetaType>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// The result of a record search: every entry found so far and how many came with the last
// batch. The entries are shared and never change once stored, so a copy stays valid however
// long a reader keeps it, even after the store has dropped or replaced the result.
struct VG_Record_Result_Info {
    int32_t count = 0;     // entries in total (the size of entries)
    int32_t lastCount = 0; // entries that came with the last batch
    std::shared_ptr<const std::vector<RECORD_FILE_INFO>> entries;
    int32_t reserved1 = 0;
    int32_t reserved2 = 0;
};
Q_DECLARE_METATYPE(VG_Record_Result_Info)

// A playback or download by record file.
struct FILE_PLAY_TASK {
    int32_t taskId = 0;
    int32_t deviceId = 0;
    int32_t channel = 0;
    int32_t window = -1;        // playback window index, -1 none
    int32_t partnerWindow = -1; // second window of an SVAC two-window display, -1 none
    int32_t windowHandle = 0;   // drawing target of the window (a window id)
    int32_t partnerWindowHandle = 0;
    int32_t fileIndex = 0;      // the file being played
    int32_t decoderValue = 0;   // handed to the decode channel with a local file's name
    std::vector<RECORD_FILE_INFO> files;
    uint8_t openPictureOnStop = 0; // open the downloaded picture when the download stops
    uint8_t noTargetFile = 0;      // the adapter writes the target file by name
};

// A playback or download by time. Times are 32-bit seconds since 1970.
struct TIME_PLAY_TASK {
    int32_t taskId = 0;
    int32_t reserved1 = 0;
    int32_t beginTime = 0;
    int32_t endTime = 0;
    int32_t reserved2 = 0;
    int32_t deviceId = 0;
    int32_t channel = 0;
    int32_t window = -1;
    int32_t partnerWindow = -1;
    int32_t windowHandle = 0;
    int32_t partnerWindowHandle = 0;
};
static_assert(sizeof(TIME_PLAY_TASK) == 44);

// SVAC display settings of one playback window (SVAC_INFO without its stream flag).
struct SVAC_WND_INFO {
    int32_t deviceId = 0;
    int32_t channel = -1;
    char decodePassword[256] = {};
    uint8_t roiShown = 0;
    int32_t showType = 0; // SVAC_SHOW_TYPE
};
static_assert(offsetof(SVAC_WND_INFO, roiShown) == 264);
static_assert(sizeof(SVAC_WND_INFO) == 272);
