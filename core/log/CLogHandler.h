#pragma once

#include "core/log/LogRecord.h"

#include <cstdint>

// A destination of log records. Publish is called with the manager's lock held, one record
// at a time.
class CLogHandler {
public:
    CLogHandler(int level, bool detailed) : m_detailed(detailed), m_level(level) {}
    virtual ~CLogHandler() = default;

    // Writes the record when its level reaches the handler's; false on a write failure.
    virtual bool Publish(LOG_RECORD& record) = 0;

    int Level() const { return m_level; }
    bool Detailed() const { return m_detailed; }

protected:
    uint32_t NextSequence() { return m_sequence++; }

private:
    bool m_detailed;
    uint32_t m_sequence = 0;
    int m_level;
};
