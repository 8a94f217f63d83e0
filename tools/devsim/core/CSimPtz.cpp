/*
 * Applies PTZ operations to a table of channel states under one mutex, so each call sees and
 * leaves a whole state. Changing calls reach a channel through operator[], which creates it at
 * rest at 0,0,0 on first use; queries use find and answer with defaults, so reading never adds a
 * channel. One run value per channel makes the functions exclusive: starting one replaces another,
 * and runningCruise goes back to 0 whenever run leaves Cruise. Positions change only through
 * moves, preset recalls and cruise starts; nothing here advances with time.
 */
#include "tools/devsim/core/CSimPtz.h"

#include <algorithm>
#include <sstream>

namespace devsim {

void CSimPtz::Move(int channel, int pan, int tilt, int zoom, int speed)
{
    std::lock_guard lock(m_mutex);
    Channel& c = m_channels[channel];
    // A hand on the pad takes the camera off whatever it ran.
    c.run = SimPtzRun::None;
    c.runningCruise = 0;
    // Steps add up with no end stop: pan 1 at speed 8, twice from 0, gives 16.
    c.position.pan += pan * speed;
    c.position.tilt += tilt * speed;
    c.position.zoom += zoom * speed;
}

// Checked only when a preset is set: presets already stored above a lowered limit stay and can
// still be recalled.
void CSimPtz::SetPresetLimit(int limit)
{
    std::lock_guard lock(m_mutex);
    m_presetLimit = limit;
}

bool CSimPtz::SetPreset(int channel, int preset)
{
    std::lock_guard lock(m_mutex);
    // Tested before the channel is looked up, so a refused number doesn't create the channel.
    if (preset < 1 || preset > m_presetLimit)
        return false;
    Channel& c = m_channels[channel];
    // Stores a copy, so later moves leave the preset where it was set.
    c.presets[preset] = c.position;
    return true;
}

void CSimPtz::DeletePreset(int channel, int preset)
{
    std::lock_guard lock(m_mutex);
    Channel& c = m_channels[channel];
    // Erasing an unknown number does nothing, but the cruises are still swept, since
    // AddCruisePoint accepts presets that were never set.
    c.presets.erase(preset);
    // A cruise never visits a preset that is gone.
    for (auto& [number, points] : c.cruises)
        points.erase(std::remove(points.begin(), points.end(), preset), points.end());
}

bool CSimPtz::HasPreset(int channel, int preset) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_channels.find(channel);
    return it != m_channels.end() && it->second.presets.count(preset) != 0;
}

bool CSimPtz::GotoPreset(int channel, int preset)
{
    std::lock_guard lock(m_mutex);
    Channel& c = m_channels[channel];
    const auto it = c.presets.find(preset);
    if (it == c.presets.end())
        return false;
    // Only the position changes; run keeps its value.
    c.position = it->second;
    return true;
}

std::vector<int> CSimPtz::Presets(int channel) const
{
    std::lock_guard lock(m_mutex);
    std::vector<int> out;
    const auto it = m_channels.find(channel);
    if (it != m_channels.end())
        for (const auto& [number, position] : it->second.presets)
            out.push_back(number);
    return out;
}

void CSimPtz::AddCruisePoint(int channel, int cruise, int preset)
{
    std::lock_guard lock(m_mutex);
    // Appends without checking the preset, and the same one may appear several times; order of
    // adding is order of visiting.
    m_channels[channel].cruises[cruise].push_back(preset);
}

bool CSimPtz::DeleteCruisePoint(int channel, int cruise, int preset)
{
    std::lock_guard lock(m_mutex);
    // Creates an empty cruise when there was none, which is harmless: StartCruise and Status treat
    // an empty cruise like a missing one.
    std::vector<int>& points = m_channels[channel].cruises[cruise];
    const auto it = std::find(points.begin(), points.end(), preset);
    if (it == points.end())
        return false;
    // Later duplicates stay: deleting 1 from 1,3,1 leaves 3,1.
    points.erase(it);
    return true;
}

void CSimPtz::ClearCruise(int channel, int cruise)
{
    std::lock_guard lock(m_mutex);
    Channel& c = m_channels[channel];
    c.cruises.erase(cruise);
    // Another cruise, or another function, keeps running when this one is cleared.
    if (c.run == SimPtzRun::Cruise && c.runningCruise == cruise) {
        c.run = SimPtzRun::None;
        c.runningCruise = 0;
    }
}

std::vector<int> CSimPtz::CruisePoints(int channel, int cruise) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_channels.find(channel);
    if (it == m_channels.end())
        return {};
    const auto points = it->second.cruises.find(cruise);
    // The list is copied while the lock is still held, so the caller's vector is independent of
    // later changes.
    return points == it->second.cruises.end() ? std::vector<int>{} : points->second;
}

bool CSimPtz::StartCruise(int channel, int cruise)
{
    std::lock_guard lock(m_mutex);
    Channel& c = m_channels[channel];
    const auto it = c.cruises.find(cruise);
    if (it == c.cruises.end() || it->second.empty())
        return false;
    c.run = SimPtzRun::Cruise;
    c.runningCruise = cruise;
    // The first point may name a preset that was never set; the cruise then still starts, from the
    // present position.
    const auto first = c.presets.find(it->second.front());
    if (first != c.presets.end())
        c.position = first->second;
    return true;
}

void CSimPtz::StopCruise(int channel)
{
    // Takes no lock itself: Stop locks m_mutex, which is not recursive.
    Stop(channel, SimPtzRun::Cruise);
}

void CSimPtz::StartPatternRecording(int channel)
{
    std::lock_guard lock(m_mutex);
    Channel& c = m_channels[channel];
    c.patternRecording = true;
    c.run = SimPtzRun::None;
    c.runningCruise = 0;
}

void CSimPtz::StopPatternRecording(int channel)
{
    std::lock_guard lock(m_mutex);
    Channel& c = m_channels[channel];
    // A stop without a start must not produce a pattern. Once set, patternRecorded stays set, so
    // an earlier pattern can still be started during a new recording.
    if (c.patternRecording)
        c.patternRecorded = true;
    c.patternRecording = false;
}

bool CSimPtz::StartPattern(int channel)
{
    std::lock_guard lock(m_mutex);
    Channel& c = m_channels[channel];
    if (!c.patternRecorded)
        return false;
    c.run = SimPtzRun::Pattern;
    c.runningCruise = 0;
    return true;
}

void CSimPtz::StartLineScan(int channel)
{
    std::lock_guard lock(m_mutex);
    Channel& c = m_channels[channel];
    c.run = SimPtzRun::LineScan;
    c.runningCruise = 0;
}

void CSimPtz::StartPanCruise(int channel)
{
    std::lock_guard lock(m_mutex);
    Channel& c = m_channels[channel];
    c.run = SimPtzRun::PanCruise;
    c.runningCruise = 0;
}

void CSimPtz::Stop(int channel, SimPtzRun kind)
{
    std::lock_guard lock(m_mutex);
    Channel& c = m_channels[channel];
    if (c.run != kind)
        return;
    c.run = SimPtzRun::None;
    c.runningCruise = 0;
}

SimPtzPosition CSimPtz::Position(int channel) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_channels.find(channel);
    return it == m_channels.end() ? SimPtzPosition{} : it->second.position;
}

SimPtzRun CSimPtz::Running(int channel) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_channels.find(channel);
    return it == m_channels.end() ? SimPtzRun::None : it->second.run;
}

int CSimPtz::RunningCruise(int channel) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_channels.find(channel);
    return it == m_channels.end() ? 0 : it->second.runningCruise;
}

bool CSimPtz::PatternRecorded(int channel) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_channels.find(channel);
    return it != m_channels.end() && it->second.patternRecorded;
}

namespace {
// Joins with commas and no trailing one: 1 and 3 give "1,3", an empty list gives empty text.
std::string Joined(const std::vector<int>& numbers)
{
    std::string out;
    for (size_t i = 0; i < numbers.size(); ++i)
        out += (i ? "," : "") + std::to_string(numbers[i]);
    return out;
}
}  // namespace

std::string CSimPtz::Status() const
{
    std::lock_guard lock(m_mutex);
    std::ostringstream out;
    for (const auto& [number, c] : m_channels) {
        const std::string ch = " ch" + std::to_string(number) + ".";
        out << ch << "pos=" << c.position.pan << "," << c.position.tilt << "," << c.position.zoom;
        // Collected here rather than through Presets(), which would lock m_mutex a second time.
        std::vector<int> presets;
        for (const auto& [preset, position] : c.presets)
            presets.push_back(preset);
        out << ch << "presets=" << Joined(presets);
        for (const auto& [cruise, points] : c.cruises)
            if (!points.empty())
                out << ch << "cruise" << cruise << "=" << Joined(points);
        out << ch << "run=";
        switch (c.run) {
        case SimPtzRun::None: out << "none"; break;
        case SimPtzRun::Cruise: out << "cruise" << c.runningCruise; break;
        case SimPtzRun::LineScan: out << "scan"; break;
        case SimPtzRun::Pattern: out << "pattern"; break;
        case SimPtzRun::PanCruise: out << "pancruise"; break;
        }
        // A recording in progress hides an earlier recorded pattern.
        out << ch << "pattern=" << (c.patternRecording ? "recording" : c.patternRecorded ? "recorded" : "none");
    }
    return out.str();
}

}  // namespace devsim
