#pragma once

#include "core/log/CLogHandler.h"

#include <array>
#include <memory>
#include <mutex>

class CFileLogHandler;

// Leveled logging into up to 128 handlers; by default one file handler writing detailed
// records to ./log/ClienetLog_<time>.log files of at most 1 MiB.
//
// Threads: every method may be called from any thread; records reach the handlers one at a
// time.
class CLogManager {
public:
    static constexpr int kMaxHandlers = 128;
    static constexpr size_t kMessageLimit = 1023;

    static CLogManager* Instance();
    static void Release();

    CLogManager();
    ~CLogManager();

    // Formats printf-style. `format` must be the program's own literal, never outside text
    // (device names, paths, messages from peers): pass those through LogText or as an
    // argument ("%s"). The compiler checks the arguments against the format.
    bool Log(int level, const char* sourceFile, int sourceLine, const char* format, ...)
        __attribute__((format(printf, 5, 6)));
    // Logs `message` as it stands.
    bool LogText(int level, const char* sourceFile, int sourceLine, const char* message);

    // 1 when registered (already, or in the first free slot), -1 when all slots are taken.
    // The manager does not own added handlers.
    int AddHandler(CLogHandler* handler);
    CLogHandler* GetHandler(int index);
    CLogHandler* RemoveHandler(int index);

private:
    bool PublishLocked(int level, const char* sourceFile, int sourceLine, std::string message);

    std::mutex m_mutex;
    std::array<CLogHandler*, kMaxHandlers> m_handlers{};
    std::unique_ptr<CFileLogHandler> m_fileHandler;
};

#define ORVANE_LOG(level, ...) CLogManager::Instance()->Log((level), __FILE__, __LINE__, __VA_ARGS__)
