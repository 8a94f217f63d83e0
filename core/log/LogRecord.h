#pragma once

#include <cstdint>
#include <string>

enum LOG_LEVEL : int {
    LOG_ALL = 0,
    LOG_FINEST = 1,
    LOG_FINER = 2,
    LOG_FINE = 3,
    LOG_CONFIG = 4,
    LOG_INFO = 5,
    LOG_WARNING = 6,
    LOG_SEVERE = 7,
    LOG_OFF = 8,
};

// The level's text as written to the file; "UNKNOWN" outside 0-8.
const char* LogLevelText(int level);

struct LOG_RECORD {
    int level = LOG_ALL;
    std::string loggerName;
    std::string message;
    std::string sourceFile;
    int64_t seconds = 0;       // since 1970, UTC
    int milliseconds = 0;
    uint32_t sequence = 0;     // set by the handler that writes it
    int sourceLine = 0;
};
