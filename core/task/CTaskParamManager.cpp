/*
 * Keeps, in one process-wide store, the search conditions, search results, playback tasks and
 * window settings that different threads exchange by integer key. Callers reach it through
 * Instance, and each operation takes the one mutex of its group, so work on playback tasks never
 * waits for a search update. Data crosses the boundary by copy, except that search entries are
 * shared through a pointer to a vector that is replaced, not modified. Setters overwrite what the
 * key held, and lookups report a missing key instead of creating it.
 */
#include "core/task/CTaskParamManager.h"

#include <atomic>

namespace {

std::atomic<CTaskParamManager*> g_instance{nullptr};
std::mutex g_instanceMutex;

// Registered once so results can travel in queued signals.
const int g_resultType = qRegisterMetaType<VG_Record_Result_Info>("VG_Record_Result_Info");

} // namespace

CTaskParamManager* CTaskParamManager::Instance()
{
    CTaskParamManager* store = g_instance.load(std::memory_order_acquire);
    if (store)
        return store;
    std::lock_guard lock(g_instanceMutex);
    // Looks again under the lock, since another thread may have created the store between the
    // first load and the lock. Relaxed order is enough here because the mutex already orders the
    // two threads.
    store = g_instance.load(std::memory_order_relaxed);
    if (!store) {
        store = new CTaskParamManager();
        // The release store pairs with the acquire load above, so a thread that skips the lock
        // sees a fully constructed store.
        g_instance.store(store, std::memory_order_release);
    }
    (void)g_resultType;
    return store;
}

void CTaskParamManager::Release()
{
    std::lock_guard lock(g_instanceMutex);
    // Pointers obtained earlier dangle from here on; a later Instance call builds a new, empty
    // store.
    delete g_instance.exchange(nullptr);
}

// ---- Search conditions and results ---------------------------------------------------------

int CTaskParamManager::SetQueryParam(int taskId, const RECORD_QUERY_PARAM* param)
{
    if (param == nullptr)
        return -1;
    std::lock_guard lock(m_queryMutex);
    m_queryParams[taskId] = *param;
    return 0;
}

int CTaskParamManager::GetQueryParam(int taskId, RECORD_QUERY_PARAM* out) const
{
    std::lock_guard lock(m_queryMutex);
    const auto it = m_queryParams.find(taskId);
    // A missing key and a null target give the same -1, and a target that was passed in stays
    // untouched.
    if (it == m_queryParams.end() || out == nullptr)
        return -1;
    *out = it->second;
    return 0;
}

int CTaskParamManager::DelQueryParam(int taskId)
{
    std::lock_guard lock(m_queryMutex);
    m_queryParams.erase(taskId);
    // Returns 0 even if nothing was stored, unlike DelQueryResult.
    return 0;
}

int CTaskParamManager::SetQueryResult(int taskId, const VG_Record_Result_Info* result)
{
    if (result == nullptr)
        return -1;
    VG_Record_Result_Info copy = *result;
    // The count always matches the entries, whatever the caller wrote into it.
    copy.count = copy.entries ? static_cast<int32_t>(copy.entries->size()) : 0;
    std::lock_guard lock(m_queryMutex);
    m_queryResults[taskId] = std::move(copy);
    return 0;
}

int CTaskParamManager::GetQueryResult(int taskId, VG_Record_Result_Info* out) const
{
    std::lock_guard lock(m_queryMutex);
    const auto it = m_queryResults.find(taskId);
    if (it == m_queryResults.end() || out == nullptr)
        return -1;
    *out = it->second;
    return 0;
}

int CTaskParamManager::DelQueryResult(int taskId)
{
    std::lock_guard lock(m_queryMutex);
    return m_queryResults.erase(taskId) != 0 ? 0 : -1;
}

int CTaskParamManager::AppendQueryResult(int taskId, const RECORD_FILE_INFO* items, int count)
{
    // Bad input becomes an empty batch, which keeps the range items to items + count valid for the
    // insert.
    if (count < 0 || (items == nullptr && count > 0))
        count = 0;
    std::lock_guard lock(m_queryMutex);
    // Creates an empty result for a new id, so even an empty batch makes GetQueryResult succeed
    // afterwards, with count 0.
    VG_Record_Result_Info& result = m_queryResults[taskId];
    // Builds a new vector because readers may still share the old one: with 3 entries stored and a
    // batch of 2, count becomes 5 and lastCount 2, while an earlier reader keeps its 3. Each batch
    // therefore copies all entries before it.
    auto grown = std::make_shared<std::vector<RECORD_FILE_INFO>>();
    if (result.entries)
        *grown = *result.entries;
    grown->insert(grown->end(), items, items + count);
    result.count = static_cast<int32_t>(grown->size());
    result.lastCount = count;
    result.entries = std::move(grown);
    return result.count;
}

// ---- Playback tasks ------------------------------------------------------------------------

int CTaskParamManager::SetFilePlayTask(int taskId, const FILE_PLAY_TASK* task)
{
    if (task == nullptr)
        return -1;
    std::lock_guard lock(m_fileTaskMutex);
    // Replaces the whole task, including its file list. Writing back a copy fetched earlier would
    // discard an edit made in between; EditFilePlayTask avoids that.
    m_fileTasks[taskId] = *task;
    return 0;
}

std::optional<FILE_PLAY_TASK> CTaskParamManager::GetFilePlayTask(int taskId) const
{
    std::lock_guard lock(m_fileTaskMutex);
    const auto it = m_fileTasks.find(taskId);
    if (it == m_fileTasks.end())
        return std::nullopt;
    // The copy is made before the lock guard is destroyed, so it can't mix two states of the task.
    return it->second;
}

bool CTaskParamManager::EditFilePlayTask(int taskId, const std::function<void(FILE_PLAY_TASK&)>& edit)
{
    std::lock_guard lock(m_fileTaskMutex);
    const auto it = m_fileTasks.find(taskId);
    if (it == m_fileTasks.end())
        return false;
    // Runs with the mutex held, and std::mutex isn't recursive: the callback must not call the
    // file-task methods of this store, nor keep the reference after it returns.
    edit(it->second);
    return true;
}

int CTaskParamManager::DelFilePlayTask(int taskId)
{
    std::lock_guard lock(m_fileTaskMutex);
    return m_fileTasks.erase(taskId) != 0 ? 0 : -1;
}

int CTaskParamManager::SetTimePlayTask(int taskId, const TIME_PLAY_TASK* task)
{
    if (task == nullptr)
        return -1;
    std::lock_guard lock(m_timeTaskMutex);
    m_timeTasks[taskId] = *task;
    return 0;
}

std::optional<TIME_PLAY_TASK> CTaskParamManager::GetTimePlayTask(int taskId) const
{
    std::lock_guard lock(m_timeTaskMutex);
    const auto it = m_timeTasks.find(taskId);
    if (it == m_timeTasks.end())
        return std::nullopt;
    return it->second;
}

bool CTaskParamManager::EditTimePlayTask(int taskId, const std::function<void(TIME_PLAY_TASK&)>& edit)
{
    std::lock_guard lock(m_timeTaskMutex);
    const auto it = m_timeTasks.find(taskId);
    if (it == m_timeTasks.end())
        return false;
    // The same limits hold as in EditFilePlayTask, here for the time-task methods.
    edit(it->second);
    return true;
}

int CTaskParamManager::DelTimePlayTask(int taskId)
{
    std::lock_guard lock(m_timeTaskMutex);
    return m_timeTasks.erase(taskId) != 0 ? 0 : -1;
}

// ---- SVAC settings -------------------------------------------------------------------------

void CTaskParamManager::SetSvacInfo(int window, const SVAC_WND_INFO& info)
{
    std::lock_guard lock(m_svacMutex);
    // The key is a window, not a task id, and the entry stays until the next call for that window
    // or until Release.
    m_svac[window] = info;
}

int CTaskParamManager::GetSvacInfo(int window, SVAC_WND_INFO* out) const
{
    std::lock_guard lock(m_svacMutex);
    const auto it = m_svac.find(window);
    if (it == m_svac.end() || out == nullptr)
        return -1;
    *out = it->second;
    return 0;
}
