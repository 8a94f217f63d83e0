#pragma once

#include <QObject>

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <unordered_map>

class QWidget;

// Maps the 32-bit ids that travel in PROCESS_MSG words to the in-process objects they stand
// for: video windows (CMD_LIVE_CLOSE_WINDOW, CMD_LIVE_SVAC_PARAM, CMD_LIVE_OPEN, CMD_LIVE_DRAW_RECT,
// CMD_LIVE_ZOOM_RECT, playback tasks) and configuration
// buffers (262, 263, 268, 269). An id is never reused within the process; an unknown, released
// or wrong-kind id maps to null, so a stale word can never reach freed memory through here.
// Id 0 always means "none".
//
// Threads: every method may be called from any thread.
class CIdRegistry {
public:
    enum class Kind : uint8_t { Window = 1, Buffer = 2 };

    static CIdRegistry& Instance();

    // The id of a window; the same window always gets the same id. The entry goes away by
    // itself when the widget is destroyed. Null gives 0.
    uint32_t RegisterWindow(QWidget* window);
    // The window of an id, or null.
    QWidget* Window(uint32_t id) const;

    // A fresh id for a buffer of `size` bytes that the caller owns until it calls Release.
    // Null or size 0 gives 0.
    uint32_t RegisterBuffer(void* buffer, size_t size);
    // The buffer of an id and its size; null (and *size 0) when the id is unknown.
    void* Buffer(uint32_t id, size_t* size) const;

    // Forgets an id of either kind; nothing for an unknown id.
    void Release(uint32_t id);

    size_t Count() const;

private:
    struct Entry {
        Kind kind;
        void* pointer;
        size_t size;
        QMetaObject::Connection destroyed;
    };
    uint32_t NextIdLocked();
    void* Lookup(Kind kind, uint32_t id, size_t* size) const;

    mutable std::mutex m_mutex;
    uint32_t m_lastId = 0;
    std::unordered_map<uint32_t, Entry> m_entries;
    std::unordered_map<const void*, uint32_t> m_windowIds;
};
