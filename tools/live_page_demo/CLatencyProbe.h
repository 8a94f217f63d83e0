// Measures, for every picture a window draws, the time since devsim handed it to its socket:
// the picture's number (CFrameCode) and its stream's start give the moment it left. Installed
// as the windows' renderer factory only while measuring, wrapping the normal renderer, so the
// drawing path stays untouched otherwise.
#pragma once

#include <QHash>

#include <chrono>
#include <functional>
#include <mutex>
#include <vector>

class QWidget;

class CLatencyProbe {
public:
    struct Stream {
        std::chrono::steady_clock::time_point start;
        int loopFrames = 0;
        std::chrono::microseconds frameTime{40000};
    };
    // Which stream a window's cell shows; an empty start means none.
    using StreamOf = std::function<Stream(const QWidget* cell)>;

    // wholePictures: the windows get whole pictures and their renderer scales them when it
    // draws (the path before pictures were kept scaled in the windows' rings), for comparison.
    static void Install(StreamOf streamOf, bool wholePictures = false);
    static void Uninstall();
    // Starts a new sample set (GUI thread).
    static void Restart();

    struct Figures {
        size_t samples = 0;
        size_t unreadable = 0;  // drawn pictures whose number could not be read
        double medianMs = 0;
        double p99Ms = 0;
    };
    static Figures Take();
};
