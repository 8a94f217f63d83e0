#pragma once

#include "adapters/contract/QarnRecords.h"
#include "engine/playback/PlaybackTypes.h"
#include "liveview/handles/CPlayBackHandle.h"

#include <cstdint>
#include <vector>

// One queued download by record file. The download list owns it once AddTask took it.
struct DOWNLOAD_JOB {
    uint8_t bByFile = 0;     // 1: the job carries record files
    int32_t nDeviceID = 0;
    int32_t nChannelNo = 0;  // 0-based
    int32_t tBegin = 0;      // a time span; not read by the list
    int32_t tEnd = 0;
    int32_t nKind = 0;       // PLAYBACK_KIND, 2 download by record file
    int32_t nPlayID = 0;     // task id of the job's current download
    std::vector<RECORD_FILE_INFO> vFiles;
    int32_t nState = DOWNLOAD_STATE_WAITING;
};
