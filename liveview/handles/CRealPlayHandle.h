#pragma once

#include "core/hub/PlayWndState.h"
#include "core/hub/ProcessMsg.h"

#include <atomic>
#include <functional>
#include <map>
#include <mutex>

class CRuntimeState;

// The user-interface side of live video: turns window operations into commands for the engine
// and keeps the live window records in step with what it asked for.
//
// Threads: called from the GUI thread, the reply pump and the tour runner's thread. Window
// records are changed only through their own locks, each change in one step (CPlayWndInfo::
// Update / ResetIf), so a thread never overwrites what another opened a moment before. The
// parked commands have their own mutex.
class CRealPlayHandle {
public:
    // Hands a finished command to the engine; the main window installs its command sender.
    // Without one, the handle sends through CCommandBus (the main window's sender, once installed).
    using CommandSender = std::function<int(PROCESS_MSG& msg)>;

    static CRealPlayHandle* Instance();
    static void Release();
    ~CRealPlayHandle() = default;

    CRealPlayHandle(const CRealPlayHandle&) = delete;
    CRealPlayHandle& operator=(const CRealPlayHandle&) = delete;

    void SetCommandSender(CommandSender sender);

    // Opens live video of a device channel in live window `window` (0-35): a window that
    // plays is closed first, the record is filled and the open command goes out. With
    // `check`, a user's main-stream open of a device that streams SVAC or is not logged in
    // first asks the device (SVAC check) and sends the open when the answer comes back
    // (ResendParked). A tour open (source 3) never takes the place of a window that someone
    // else opened meanwhile: it then sends nothing.
    void StartRealPlay(int deviceId, int channel, int stream, int window, int source, bool check);
    // Closes live window `window` when it shows live video (with its SVAC partner when it is
    // one of a pair) and resets its record; any other window is left alone.
    void StopWindow(int window);
    // StopWindow only while the window shows live video opened by `source` (checked and reset
    // in one step): the tour closes its own windows without touching one the operator took.
    void StopWindowOf(int window, int source);

    // Parked open commands waiting for the SVAC check's reply.
    int ParkCommand(const PROCESS_MSG& msg);
    int TakeParkedCommand(int parkId, PROCESS_MSG* out);
    // For the reply of an SVAC check: sends the open that waited for it.
    void ResendParked(const PROCESS_MSG& request);

private:
    CRealPlayHandle() = default;

    int Send(PROCESS_MSG& msg);
    // Fills the record(s) and sends the open command; a tour open claims only an idle window.
    void OpenNow(int deviceId, int channel, int stream, int window, int source, bool withSvacPair);
    // StopWindow for a live window whose state also satisfies `pred`, checked and reset in
    // one step.
    void StopWindowIf(int window, const std::function<bool(const PLAY_WND_STATE&)>& pred);

    std::mutex m_senderMutex;
    CommandSender m_sender;

    std::mutex m_parkMutex;
    std::map<int, PROCESS_MSG> m_parked;
    std::atomic<int> m_parkCounter{0};
};
