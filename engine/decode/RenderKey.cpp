#include "engine/decode/RenderKey.h"

namespace {
std::atomic<std::size_t> g_liveKeys{0};
}

RENDER_KEY* RENDER_KEY::Create(QWidget* window)
{
    g_liveKeys.fetch_add(1, std::memory_order_relaxed);
    return new RENDER_KEY(window);  // freed by the last RenderKeyRelease
}

std::size_t RENDER_KEY::LiveCount() { return g_liveKeys.load(std::memory_order_relaxed); }

void RenderKeyAddRef(RENDER_KEY* key)
{
    if (key != nullptr)
        key->refs.fetch_add(1, std::memory_order_relaxed);
}

void RenderKeyRelease(RENDER_KEY* key)
{
    if (key == nullptr)
        return;
    // acq_rel: every write made through the key by other holders happens before the delete.
    if (key->refs.fetch_sub(1, std::memory_order_acq_rel) <= 1) {
        delete key;
        g_liveKeys.fetch_sub(1, std::memory_order_relaxed);
    }
}
