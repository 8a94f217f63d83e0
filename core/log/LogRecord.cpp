/*
 * Indexes a fixed table by level, so its order must follow LOG_LEVEL.
 */
#include "core/log/LogRecord.h"

const char* LogLevelText(int level)
{
    static const char* const kNames[] = {"ALL", "FINEST", "FINER", "FINE", "CONFIG", "INFO", "WARNING", "SEVERE", "OFF"};
    return level >= 0 && level <= LOG_OFF ? kNames[level] : "UNKNOWN";
}
