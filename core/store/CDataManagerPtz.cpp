// PTZ presets, cruises and run states of the store.
#include "core/store/CDataManager.h"

#include <algorithm>

namespace {

// Captures the number by value, so the predicate outlives this call. It takes 8 bits, enough for
// callers that pass a preset's own number.
auto SameNumber(uint8_t number)
{
    return [number](const PTZ_PRESET& preset) { return preset.number == number; };
}

} // namespace

// ---- Presets -------------------------------------------------------------------------------

bool CDataManager::GetPreset(const QByteArray& key, int number, PTZ_PRESET* out) const
{
    std::lock_guard lock(m_presetMutex);
    const auto channel = m_presets.find(key);
    if (channel == m_presets.end() || out == nullptr)
        return false;
    // Compares as int on purpose of range: SameNumber would cut 257 down to 1 and find preset 1,
    // while here 257 matches nothing.
    const auto it = std::find_if(channel->second.begin(), channel->second.end(),
                                 [number](const PTZ_PRESET& p) { return p.number == number; });
    if (it == channel->second.end())
        return false;
    *out = *it;
    return true;
}

bool CDataManager::GetPresetList(const QByteArray& key, PTZ_PRESET_LIST* out) const
{
    std::lock_guard lock(m_presetMutex);
    const auto channel = m_presets.find(key);
    if (channel == m_presets.end() || out == nullptr)
        return false;
    // Limits the copy to the size of the fixed array in out. Entries behind count keep what the
    // caller had there.
    const size_t count = std::min(channel->second.size(), size_t(PTZ_PRESET_MAX));
    out->count = static_cast<int32_t>(count);
    std::copy_n(channel->second.begin(), count, out->presets);
    return true;
}

// Merges the list into what is stored: a known number is overwritten, a new one appended, and
// presets that the list does not name stay.
void CDataManager::SetPresetList(const QByteArray& key, const PTZ_PRESET_LIST& list)
{
    const int count = std::clamp(list.count, 0, PTZ_PRESET_MAX);
    {
        // Released before the loop because SetPreset takes the same mutex for each preset. A
        // reader in between can therefore see part of the list.
        std::lock_guard lock(m_presetMutex);
        m_presets[key]; // count 0 still records that the channel was read
    }
    for (int i = 0; i < count; ++i)
        SetPreset(key, &list.presets[i]);
}

void CDataManager::SetPreset(const QByteArray& key, const PTZ_PRESET* preset)
{
    if (preset == nullptr)
        return;
    std::lock_guard lock(m_presetMutex);
    std::vector<PTZ_PRESET>& presets = m_presets[key];
    const auto it = std::find_if(presets.begin(), presets.end(), SameNumber(preset->number));
    // Overwriting in place keeps the preset's position in the list and its number unique within
    // the channel.
    if (it != presets.end())
        *it = *preset;
    else
        presets.push_back(*preset);
}

// Cruises hold their own copies of the preset, which DelPresetFromCruises removes. The channel's
// entry stays even when its last preset goes, so HasPresets still answers true.
void CDataManager::DelPreset(const QByteArray& key, const PTZ_PRESET* preset)
{
    if (preset == nullptr)
        return;
    std::lock_guard lock(m_presetMutex);
    const auto channel = m_presets.find(key);
    if (channel == m_presets.end())
        return;
    const auto it = std::find_if(channel->second.begin(), channel->second.end(), SameNumber(preset->number));
    if (it != channel->second.end())
        channel->second.erase(it);
}

// Changes the two settings of a preset that is already stored and leaves its other fields alone.
// An unknown channel or number is ignored, not added.
void CDataManager::UpdatePreset(const QByteArray& key, const PTZ_PRESET* preset)
{
    if (preset == nullptr)
        return;
    std::lock_guard lock(m_presetMutex);
    const auto channel = m_presets.find(key);
    if (channel == m_presets.end())
        return;
    const auto it = std::find_if(channel->second.begin(), channel->second.end(), SameNumber(preset->number));
    if (it != channel->second.end()) {
        it->setting1 = preset->setting1;
        it->setting2 = preset->setting2;
    }
}

bool CDataManager::HasPresets(const QByteArray& key) const
{
    std::lock_guard lock(m_presetMutex);
    return m_presets.count(key) != 0;
}

// ---- Cruises -------------------------------------------------------------------------------

void CDataManager::AddCruisePoint(const QByteArray& key, const CRUISE_POINT_ARG* arg)
{
    if (arg == nullptr)
        return;
    std::lock_guard lock(m_cruiseMutex);
    // Creates the channel and the cruise on first use. The point goes to the end without a
    // duplicate test, as a cruise may visit one preset several times.
    m_cruises[key][arg->cruise].push_back(arg->point);
}

// Position -1 removes the first point with the number in arg; any other position is an index and
// the number is ignored. From the points 5, 7, 5, the number 5 with -1 leaves 7, 5, while position
// 2 leaves 5, 7. An index out of range removes nothing.
void CDataManager::DelCruisePoint(const QByteArray& key, const CRUISE_POINT_ARG* arg, int position)
{
    if (arg == nullptr)
        return;
    std::lock_guard lock(m_cruiseMutex);
    const auto channel = m_cruises.find(key);
    if (channel == m_cruises.end())
        return;
    const auto cruise = channel->second.find(arg->cruise);
    if (cruise == channel->second.end())
        return;
    std::vector<PTZ_PRESET>& points = cruise->second;
    if (position == -1) {
        const auto it = std::find_if(points.begin(), points.end(), SameNumber(arg->point.number));
        if (it != points.end())
            points.erase(it);
    } else if (position >= 0 && size_t(position) < points.size()) {
        points.erase(points.begin() + position);
    }
}

// Unlike DelCruisePoint, this takes every occurrence out of every cruise of the channel. A cruise
// that loses all its points stays as an empty entry.
void CDataManager::DelPresetFromCruises(const QByteArray& key, const PTZ_PRESET* preset)
{
    if (preset == nullptr)
        return;
    std::lock_guard lock(m_cruiseMutex);
    const auto channel = m_cruises.find(key);
    if (channel == m_cruises.end())
        return;
    for (auto& [number, points] : channel->second)
        std::erase_if(points, SameNumber(preset->number));
}

// Replaces all cruises of the channel. A null list leaves the channel as if never read, so
// HasCruises is false; a list with count 0 leaves an empty entry, so it is true.
void CDataManager::SetCruiseList(const QByteArray& key, const PTZ_CRUISE_LIST* list)
{
    ClearCruises(key);
    if (list == nullptr)
        return;
    const int count = std::clamp(list->count, 0, PTZ_CRUISE_MAX);
    {
        std::lock_guard lock(m_cruiseMutex);
        m_cruises[key]; // count 0 still records that the channel was read
    }
    // The mutex is free here because AddCruisePoint takes it for each point. A cruise without
    // points gets no entry of its own.
    for (int c = 0; c < count; ++c) {
        const PTZ_CRUISE& cruise = list->cruises[c];
        const int points = std::min<int>(cruise.pointCount, PTZ_CRUISE_POINT_MAX);
        for (int p = 0; p < points; ++p) {
            CRUISE_POINT_ARG arg{};
            arg.cruise = cruise.number;
            arg.point = cruise.points[p];
            AddCruisePoint(key, &arg);
        }
    }
}

// Expects out with pointCount 0, since the count is raised from what it holds while the points are
// written from index 0. An unknown channel or cruise leaves out untouched.
void CDataManager::GetCruisePoints(const QByteArray& key, int cruise, PTZ_CRUISE* out) const
{
    if (out == nullptr)
        return;
    std::lock_guard lock(m_cruiseMutex);
    const auto channel = m_cruises.find(key);
    if (channel == m_cruises.end())
        return;
    const auto it = channel->second.find(cruise);
    if (it == channel->second.end())
        return;
    const size_t count = std::min(it->second.size(), size_t(PTZ_CRUISE_POINT_MAX));
    for (size_t i = 0; i < count; ++i) {
        out->points[i] = it->second[i];
        if (out->pointCount < PTZ_CRUISE_POINT_MAX)
            ++out->pointCount;
    }
}

// Appends to out and returns how many points were added, not the new size: with 2 points already
// in out and 3 in the cruise, it returns 3 and out holds 5.
int CDataManager::GetCruisePointVector(const QByteArray& key, int cruise, std::vector<PTZ_PRESET>* out) const
{
    if (out == nullptr)
        return 0;
    std::lock_guard lock(m_cruiseMutex);
    const auto channel = m_cruises.find(key);
    if (channel == m_cruises.end())
        return 0;
    const auto it = channel->second.find(cruise);
    if (it == channel->second.end())
        return 0;
    out->insert(out->end(), it->second.begin(), it->second.end());
    return static_cast<int>(it->second.size());
}

// Leaves the channel's entry in place, so HasCruises stays true after the last cruise is gone;
// ClearCruises removes the entry itself.
void CDataManager::DelCruise(const QByteArray& key, int cruise)
{
    std::lock_guard lock(m_cruiseMutex);
    const auto channel = m_cruises.find(key);
    if (channel != m_cruises.end())
        channel->second.erase(cruise);
}

void CDataManager::ClearCruises(const QByteArray& key)
{
    std::lock_guard lock(m_cruiseMutex);
    m_cruises.erase(key);
}

bool CDataManager::HasCruises(const QByteArray& key) const
{
    std::lock_guard lock(m_cruiseMutex);
    return m_cruises.count(key) != 0;
}

// ---- Run states ----------------------------------------------------------------------------

int CDataManager::GetPtzRunState(const QByteArray& key, PTZ_RUN_STATE* out) const
{
    std::lock_guard lock(m_runStateMutex);
    const auto it = m_runStates.find(key);
    // -1 means that no state was ever set for this key, and out is then left as it was.
    if (it == m_runStates.end() || out == nullptr)
        return -1;
    *out = it->second;
    return 0;
}

int CDataManager::SetPtzRunState(const QByteArray& key, PTZ_RUN_STATE state)
{
    std::lock_guard lock(m_runStateMutex);
    m_runStates[key] = state;
    return 0;
}
