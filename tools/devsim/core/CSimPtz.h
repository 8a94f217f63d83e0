// What a simulated PTZ camera keeps per channel: where it points, its presets (each the position
// it was set at), its cruises (ordered preset numbers), its recorded pattern and the one function
// it runs. Family-neutral: each front end maps its own command numbers onto these operations.
//
// Thread-safe.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace devsim {

struct SimPtzPosition {
    int pan = 0;
    int tilt = 0;
    int zoom = 0;
    bool operator==(const SimPtzPosition&) const = default;
};

enum class SimPtzRun { None, Cruise, LineScan, Pattern, PanCruise };

class CSimPtz {
public:
    // A move step of `speed` units: pan and tilt -1, 0 or +1 each, zoom likewise.
    void Move(int channel, int pan, int tilt, int zoom, int speed);
    // Presets above this number are refused (255 at first).
    void SetPresetLimit(int limit);
    // Remembers the current position under the number (set again: moved to the new position);
    // false, and nothing kept, for a number outside 1 to the limit.
    bool SetPreset(int channel, int preset);
    void DeletePreset(int channel, int preset);
    bool HasPreset(int channel, int preset) const;
    // Moves to the preset's position; false when the channel has no such preset.
    bool GotoPreset(int channel, int preset);
    std::vector<int> Presets(int channel) const;

    void AddCruisePoint(int channel, int cruise, int preset);
    // Removes the first point with that preset; false when the cruise has none.
    bool DeleteCruisePoint(int channel, int cruise, int preset);
    void ClearCruise(int channel, int cruise);
    std::vector<int> CruisePoints(int channel, int cruise) const;
    // Starts the cruise at its first point; false when it has no points.
    bool StartCruise(int channel, int cruise);
    void StopCruise(int channel);

    void StartPatternRecording(int channel);
    void StopPatternRecording(int channel);
    // Runs the recorded pattern; false when none was recorded.
    bool StartPattern(int channel);
    void StartLineScan(int channel);
    void StartPanCruise(int channel);
    // Stops what runs when it is `kind` (a stop of another function changes nothing).
    void Stop(int channel, SimPtzRun kind);

    SimPtzPosition Position(int channel) const;
    SimPtzRun Running(int channel) const;
    int RunningCruise(int channel) const;
    bool PatternRecorded(int channel) const;

    // " ch0.pos=8,0,0 ch0.presets=1,3 ch0.cruise1=1,3 ch0.run=cruise1 ch0.pattern=recorded"
    // for every channel whose camera was touched; empty when none was.
    std::string Status() const;

private:
    struct Channel {
        SimPtzPosition position;
        std::map<int, SimPtzPosition> presets;
        std::map<int, std::vector<int>> cruises;
        SimPtzRun run = SimPtzRun::None;
        int runningCruise = 0;
        bool patternRecording = false;
        bool patternRecorded = false;
    };

    mutable std::mutex m_mutex;
    std::map<int, Channel> m_channels;
    int m_presetLimit = 255;
};

}  // namespace devsim
