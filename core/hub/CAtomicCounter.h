#pragma once

#include <atomic>
#include <cstdint>

// Source of message, request, event and sequence ids: starts at 0 and Increment returns the
// new value, so the first id handed out is 1.
class CAtomicCounter {
public:
    int32_t Increment() { return m_value.fetch_add(1, std::memory_order_relaxed) + 1; }
    int32_t Value() const { return m_value.load(std::memory_order_relaxed); }

private:
    std::atomic<int32_t> m_value{0};
};
