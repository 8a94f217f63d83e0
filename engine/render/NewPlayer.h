// NewPlayer: frame delivery from the decode channels to the video windows.
//
// One CWndInfo per RENDER_KEY keeps a ring of three frames and a 40 ms timer that draws the
// oldest frame through the window's renderer. Decode channels are the only callers.
//
// Threads:
//  - GUI thread: the object itself (created by the first Instance call, which must come from the
//    GUI thread), its four slots, every CWndInfo with its timer and renderer.
//  - Module threads: AddWindow, PlayWindow, PauseWindow, RemoveWindow (each queued to the GUI
//    thread by a signal), StopWindow, SetDrawRect, SetZoomRect.
//  - Decode threads: SetFrameSize, InputFrame, InputPlanes (one pass into a preallocated ring).
// Locks: the registry lock guards the key -> window map; InputFrame, SetFrameSize, SetDrawRect,
// SetZoomRect and StopWindow hold it from the lookup to the end, and slot_RemWindow holds it
// while it deletes the window, so a window is never freed under a frame copy. Registry lock
// before a window's lock.
//
// Keys: AddWindow, PlayWindow and RemoveWindow take a reference before they emit, the slot drops
// it; synchronous calls hold one for their duration; a registered window holds one for its life.
#pragma once

#include "engine/decode/RenderKey.h"

#include <QObject>

#include <cstdint>
#include <map>
#include <shared_mutex>

class CWndInfo;

class NewPlayer : public QObject {
    Q_OBJECT

public:
    // The singleton, created on the first call (GUI thread) without a parent.
    static NewPlayer* Instance();
    // Deletes the singleton and every window (nothing calls it in the program; tests do).
    static void Release();

    // Queue the window's creation / start / pause toggle / deletion to the GUI thread. 0.
    int AddWindow(RENDER_KEY* key);
    int PlayWindow(RENDER_KEY* key);
    int PauseWindow(RENDER_KEY* key);
    int RemoveWindow(RENDER_KEY* key);
    // Stops the window's timer and sets it stopped; -1 when the key is not registered.
    int StopWindow(RENDER_KEY* key);
    // Decode thread: the size of the frames that follow (the ring follows it while playing).
    int SetFrameSize(RENDER_KEY* key, int width, int height);
    // Decode thread: copies one frame into the window's ring. 0 when kept; 1 when the key is not
    // registered, data is null, the ring is full or the length is not the frame size.
    int InputFrame(RENDER_KEY* key, const char* data, int length);
    // Decode thread: the same for a picture lent as planes (U and V rows of strideC bytes);
    // 1 also when width x height is not the window's picture size.
    int InputPlanes(RENDER_KEY* key, const uint8_t* y, const uint8_t* u, const uint8_t* v, int strideY, int strideC,
                    int width, int height);
    // Green rectangle in drawing-area coordinates; left == right and top == bottom switch it off.
    // Nothing for a stopped window.
    void SetDrawRect(RENDER_KEY* key, int left, int top, int right, int bottom);
    // Zoom to a window rectangle; enable false shows the whole picture. Nothing for a stopped
    // window. Right and bottom below 0 become 0; the rectangle is kept only when it is a proper
    // one once clamped to the picture (left < right, top < bottom).
    void SetZoomRect(RENDER_KEY* key, int left, int top, int right, int bottom, bool enable);
    // Registry lookup; the pointer is valid while the caller holds a reference on the key and
    // no removal reaches the GUI thread.
    CWndInfo* FindWindow(RENDER_KEY* key);
    // 0, or -1 when the key is not registered or depth < 0.
    int SetRingDepth(RENDER_KEY* key, int depth);
    bool StepFrameRateUp(RENDER_KEY* key);
    bool StepFrameRateDown(RENDER_KEY* key);

    // Number of registered windows.
    int WindowCount() const;

signals:
    void sig_addWindow(void* key);
    void sig_RemovWindow(void* key);
    void sig_PlayWnd(void* key);
    void sig_PauseWnd(void* key);

private slots:
    void slot_AddWindow(void* key);
    void slot_RemWindow(void* key);
    void slot_PlayWnd(void* key);
    void slot_PauseWnd(void* key);

private:
    NewPlayer();
    ~NewPlayer() override;

    // Runs fn on the key's window under the registry's read lock, holding a reference on the key
    // for the call; missing when the key is not registered.
    template <class Result, class Fn>
    Result WithWindow(RENDER_KEY* key, Result missing, Fn&& fn);

    mutable std::shared_mutex m_registryLock;
    std::map<RENDER_KEY*, CWndInfo*> m_windows;  // children of this object
};
