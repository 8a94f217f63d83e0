#pragma once

#include <QString>

class XMLChannel;

// What the tour runner needs from the live view: it reads and changes the live windows only
// through this, so the engine does not depend on the user-interface side. The live view
// installs its implementation when it creates the runner.
//
// Threads: every operation is called on the runner's thread, and CloseChannel also on the
// thread that stops the runner.
class IMonitorProjectHandler {
public:
    // The window is in use by something other than the tour.
    virtual bool IsWindowOccupied(int window) = 0;
    // Closes windows 0 .. count - 1. 0.
    virtual int CloseWindows(int count) = 0;
    // "<device>:<channel>" of what the window shows, or empty.
    virtual QString GetWindowKey(int window) = 0;
    // Shows the channel in the window. 0, or -1 when the window does not exist.
    virtual int OpenChannel(XMLChannel* channel, int window) = 0;
    // Kept for implementations; the runner never calls it.
    virtual int Reserved(int a, int b, int c, int d) = 0;
    // Closes the window when it shows tour video or something other than this channel. 0.
    virtual int CloseChannel(int device, int channel, int window) = 0;

protected:
    // Not deleted through the interface.
    ~IMonitorProjectHandler() = default;
};
