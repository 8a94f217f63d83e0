// RENDER_KEY: the key of one video window fed by one decode channel.
//
// A key is shared by the decode channel that made it (its window map), the frame-delivery
// object (its registry and the window it created for the key) and every queued call on its way
// to the GUI thread. Each holder takes a reference; whoever drops the count to 0 frees the key.
// The count is touched by module threads, decode threads and the GUI thread, so it is atomic.
//
// The identity of a key is its address: two keys for the same widget are two different windows
// of the frame delivery.
#pragma once

#include <atomic>
#include <cstddef>

class QWidget;

struct RENDER_KEY {
    QWidget* window;          // the render target: a cell's video widget (CPanelux::GetHWND)
    std::atomic<int> refs;    // starts at 0

    // A new key with count 0. The creator takes its own reference straight away.
    static RENDER_KEY* Create(QWidget* window);
    // Number of keys alive in the process (a leak check for tests and diagnostics).
    static std::size_t LiveCount();

private:
    explicit RENDER_KEY(QWidget* w) : window(w), refs(0) {}
    ~RENDER_KEY() = default;
    friend void RenderKeyRelease(RENDER_KEY* key);
};

// Takes one reference; null is ignored.
void RenderKeyAddRef(RENDER_KEY* key);
// Drops one reference and frees the key when the count reaches 0 or below; null is ignored.
void RenderKeyRelease(RENDER_KEY* key);

// Holds one reference for the life of a scope (every synchronous frame-delivery call).
class CRenderKeyRef {
public:
    explicit CRenderKeyRef(RENDER_KEY* key) : m_key(key) { RenderKeyAddRef(m_key); }
    ~CRenderKeyRef() { RenderKeyRelease(m_key); }
    CRenderKeyRef(const CRenderKeyRef&) = delete;
    CRenderKeyRef& operator=(const CRenderKeyRef&) = delete;

private:
    RENDER_KEY* m_key;
};
