#pragma once

#include "core/task/TaskRecords.h"

#include <functional>
#include <map>
#include <mutex>
#include <optional>

// The task parameters shared by the pages and the playback module, keyed by task id (a
// request id): record search conditions and results, playback and download tasks, and the SVAC
// display settings of the playback windows.
//
// Threads: the GUI thread, the reply pump and the playback module. Every map has its own
// mutex, no operation holds two, and nothing hands out a pointer into a map: tasks are copied
// out and changed through EditFilePlayTask / EditTimePlayTask under the lock.
class CTaskParamManager
{
public:
    // Created on the first call; safe from any thread.
    static CTaskParamManager* Instance();
    // Frees the store; only when no thread uses it any more.
    static void Release();

    CTaskParamManager(const CTaskParamManager&) = delete;
    CTaskParamManager& operator=(const CTaskParamManager&) = delete;

    // Search conditions (query lock).
    int SetQueryParam(int taskId, const RECORD_QUERY_PARAM* param);
    int GetQueryParam(int taskId, RECORD_QUERY_PARAM* out) const;
    int DelQueryParam(int taskId);

    // Search results (query lock). Set stores a copy (count is taken from the entries);
    // Get copies the fields and shares the entries; Del: 0, or -1 when none is stored.
    int SetQueryResult(int taskId, const VG_Record_Result_Info* result);
    int GetQueryResult(int taskId, VG_Record_Result_Info* out) const;
    int DelQueryResult(int taskId);
    // Adds a batch that a search delivered to the stored result (creating it): the new
    // total. One step under the lock, so two batches never lose each other.
    int AppendQueryResult(int taskId, const RECORD_FILE_INFO* items, int count);

    // Playback and download by record file (file-task lock).
    int SetFilePlayTask(int taskId, const FILE_PLAY_TASK* task);
    std::optional<FILE_PLAY_TASK> GetFilePlayTask(int taskId) const;
    // Changes the stored task under the lock: false when none is stored.
    bool EditFilePlayTask(int taskId, const std::function<void(FILE_PLAY_TASK&)>& edit);
    int DelFilePlayTask(int taskId);

    // Playback and download by time (time-task lock).
    int SetTimePlayTask(int taskId, const TIME_PLAY_TASK* task);
    std::optional<TIME_PLAY_TASK> GetTimePlayTask(int taskId) const;
    bool EditTimePlayTask(int taskId, const std::function<void(TIME_PLAY_TASK&)>& edit);
    int DelTimePlayTask(int taskId);

    // SVAC settings of the playback windows.
    void SetSvacInfo(int window, const SVAC_WND_INFO& info);
    int GetSvacInfo(int window, SVAC_WND_INFO* out) const;

private:
    CTaskParamManager() = default;
    ~CTaskParamManager() = default;

    mutable std::mutex m_queryMutex;
    std::map<int, RECORD_QUERY_PARAM> m_queryParams;
    std::map<int, VG_Record_Result_Info> m_queryResults;

    mutable std::mutex m_fileTaskMutex;
    std::map<int, FILE_PLAY_TASK> m_fileTasks;

    mutable std::mutex m_timeTaskMutex;
    std::map<int, TIME_PLAY_TASK> m_timeTasks;

    // Written by the GUI thread, read by the playback module: a mutex keeps them apart.
    mutable std::mutex m_svacMutex;
    std::map<int, SVAC_WND_INFO> m_svac;
};
