#pragma once

#include "core/log/CLogHandler.h"

#include <array>
#include <memory>
#include <mutex>
#include <string>

class CFileLogHandler;

// Leveled logging into up to 128 handlers; by default one file handler writing detailed
// records to ./log/ClienetLog_<time>.log files of at most 1 MiB.
//
// A record that repeats the one before it (same level and text) is counted instead of written;
// the count goes out as one record ("Last message repeated N times") before the next different
// record, every kRepeatSummaryEvery repeats and when the manager ends, so a fault that fires on
// every frame cannot flood the log.
//
// Threads: every method may be called from any thread; records reach the handlers one at a
// time.
class CLogManager {
public:
    static constexpr int kMaxHandlers = 128;
    static constexpr size_t kMessageLimit = 1023;
    static constexpr int kRepeatSummaryEvery = 1000;

    static CLogManager* Instance();
    static void Release();
    // Where the manager Instance() makes next writes its files ("<base>_<time>.log"); by default
    // "./log/ClienetLog". The program sets it before its first record.
    static void SetDefaultFileBase(const std::string& base);

    CLogManager();
    explicit CLogManager(const std::string& fileBase);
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
    bool SendLocked(int level, const char* sourceFile, int sourceLine, std::string message);
    void SummariseRepeatsLocked();

    struct LastRecord {
        int level = -1;
        std::string sourceFile;
        int sourceLine = 0;
        std::string message;
        int repeats = 0;  // records like it counted since it was written
    };

    std::mutex m_mutex;
    std::array<CLogHandler*, kMaxHandlers> m_handlers{};
    std::unique_ptr<CFileLogHandler> m_fileHandler;
    LastRecord m_last;
};

#define ORVANE_LOG(level, ...) CLogManager::Instance()->Log((level), __FILE__, __LINE__, __VA_ARGS__)
