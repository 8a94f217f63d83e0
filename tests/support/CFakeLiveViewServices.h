#pragma once

// A recording stand-in for the live view's services that the engine's notices lead to, so
// engine tests see the same follow-up commands the real live view sends:
//
//   OnDeviceState       notice 1: a lost connection (old login handle at +44) sends the clean-up
//                       204 with that handle and 101 for the device, marks the device's windows as
//                       waiting and writes a disconnection line; a login refreshes the tree.
//   OnAlarm             notice 2 reaches the alarm handle: an alarm line is recorded.
//   NotifyDeviceOffline sends 101; StartRealPlay, StopWindow, SetVideoColor, StartTalk record
//                       their arguments (and send what the live view sends, where that is a
//                       command of the engine: 164, 352).
//
// Attach() installs it as the shell's notice handler, so it runs on the reply pump like the
// real handlers. Every call is recorded in order.

#include "support/CTestShell.h"

#include <mutex>
#include <string>
#include <vector>

class CFakeLiveViewServices {
public:
    struct Call {
        std::string what;
        int device = 0;
        int value = 0;
    };

    explicit CFakeLiveViewServices(CTestShell& shell) : m_shell(shell) {}
    // Routes the shell's notices 1 and 2 here (replaces the shell's notice handler).
    void Attach();

    void OnDeviceState(const PROCESS_MSG& notice);
    void OnAlarm(const PROCESS_MSG& notice);
    void NotifyDeviceOffline(int device);
    void StartRealPlay(int device, int channel, int stream, int window, int source, bool plain);
    void StopWindow(int window);
    void SetVideoColor(int device, int channel, int brightness, int contrast, int saturation, int hue);
    void StartTalk(int device, int value);

    std::vector<Call> Calls() const;
    int Count(const std::string& what) const;

private:
    void Record(const std::string& what, int device, int value);

    CTestShell& m_shell;
    mutable std::mutex m_mutex;
    std::vector<Call> m_calls;
};
