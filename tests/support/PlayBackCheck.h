#pragma once

#include "core/db/CStorageInfoThread.h"
#include "engine/play/CPlaySdk.h"
#include "tests/support/TestWait.h"

#include <QFile>
#include <QString>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

// Local recordings that the local record search lists from the index file: files of the record
// type for the channel of the device at `address` between begin and end (seconds since 1970).
inline std::vector<RECORD_FILE_INFO> SearchLocalRecordings(const QString& indexFile, int deviceId, int channel,
                                                           const char* address, int recordType, int32_t begin,
                                                           int32_t end)
{
    RECORD_QUERY_PARAM query{};
    query.deviceId = deviceId;
    query.channel = static_cast<uint8_t>(channel);
    query.recordType = static_cast<uint8_t>(recordType);
    query.beginTime = begin;
    query.endTime = end;
    query.limit = 100;
    std::memcpy(query.deviceAddress, address, std::min(std::strlen(address), sizeof query.deviceAddress - 1));
    CStorageInfoThread search(indexFile);
    std::vector<RECORD_FILE_INFO> found(100);
    const int n = search.SearchFiles(query, found.data());
    found.resize(static_cast<size_t>(std::max(n, 0)));
    return found;
}

// Counts the pictures the play library decodes from a recording (at least three are waited for,
// bounded): -1 without a play library, -2 when it cannot open the file.
inline int CountDecodedFrames(CPlaySdk* play, const QString& path)
{
    if (!play)
        return -1;
    constexpr int kPort = 79;  // no live port of the tests
    std::atomic<int> frames{0};
    auto callback = [](int32_t, const char*, int32_t size, int32_t w, int32_t h, int32_t, int32_t, void* user) {
        if (size == w * h * 3 / 2)
            static_cast<std::atomic<int>*>(user)->fetch_add(1);
    };
    if (!play->OpenFileEx(kPort, QFile::encodeName(path).constData(), nullptr, callback, &frames))
        return -2;
    play->StartPlay(kPort, 0);
    testwait::PollUntil([&] { return frames.load() >= 3; }, 20000);
    play->StopPlay(kPort);
    play->CloseFile(kPort);
    return frames.load();
}
