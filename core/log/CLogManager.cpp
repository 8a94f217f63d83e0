/*
 * Passes log records to the registered handlers and folds runs of the same message into a count.
 * Log and LogText prepare the text, PublishLocked decides whether it repeats the last one, and
 * SendLocked stamps the time and hands it on. The methods ending in Locked expect the caller to
 * hold m_mutex, which is not recursive, so a handler must not log through the same manager from
 * Publish. A second mutex guards the shared instance and its file base.
 */
#include "core/log/CLogManager.h"

#include "core/log/CFileLogHandler.h"
#include "core/util/CClock.h"

#include <cstdarg>
#include <cstdio>

namespace {
CLogManager* g_instance = nullptr;
std::mutex g_instanceMutex;
const char kLoggerName[] = "MulitCLog";
const char kDefaultFileBase[] = "./log/ClienetLog";
std::string g_defaultFileBase = kDefaultFileBase;  // guarded by g_instanceMutex
}

CLogManager* CLogManager::Instance()
{
    std::lock_guard lock(g_instanceMutex);
    if (!g_instance)
        g_instance = new CLogManager(g_defaultFileBase);  // owned through Release()
    return g_instance;
}

void CLogManager::Release()
{
    std::lock_guard lock(g_instanceMutex);
    // Ends the pointers Instance() gave out earlier; the next Instance() call makes a new manager.
    delete g_instance;
    g_instance = nullptr;
}

void CLogManager::SetDefaultFileBase(const std::string& base)
{
    std::lock_guard lock(g_instanceMutex);
    g_defaultFileBase = base.empty() ? std::string(kDefaultFileBase) : base;
}

CLogManager::CLogManager() : CLogManager(kDefaultFileBase) {}

CLogManager::CLogManager(const std::string& fileBase)
    : m_fileHandler(std::make_unique<CFileLogHandler>(LOG_ALL, fileBase, 1048576, false, true))
{
    m_handlers[0] = m_fileHandler.get();
}

CLogManager::~CLogManager()
{
    // The last count goes out while the file handler still exists; an added handler must outlive
    // the manager or be removed first.
    std::lock_guard lock(m_mutex);
    SummariseRepeatsLocked();
}

bool CLogManager::Log(int level, const char* sourceFile, int sourceLine, const char* format, ...)
{
    char buffer[kMessageLimit + 1];
    buffer[0] = '\0';
    if (format) {
        va_list args;
        va_start(args, format);
        // Longer text is cut to 1023 characters plus the closing null. The buffer is local, so
        // formatting needs no lock.
        std::vsnprintf(buffer, sizeof buffer, format, args);
        va_end(args);
    }
    std::lock_guard lock(m_mutex);
    return PublishLocked(level, sourceFile, sourceLine, buffer);
}

bool CLogManager::LogText(int level, const char* sourceFile, int sourceLine, const char* message)
{
    std::string text = message ? message : "";
    if (text.size() > kMessageLimit)
        text.resize(kMessageLimit);
    std::lock_guard lock(m_mutex);
    return PublishLocked(level, sourceFile, sourceLine, std::move(text));
}

bool CLogManager::PublishLocked(int level, const char* sourceFile, int sourceLine, std::string message)
{
    // The source position is not compared. Three equal messages and then another give the first
    // one, "Last message repeated 2 times" and the new one.
    if (level == m_last.level && message == m_last.message) {
        if (++m_last.repeats >= kRepeatSummaryEvery)
            SummariseRepeatsLocked();
        return true;
    }
    // Has to come before m_last is overwritten, as the summary carries the old record's level and
    // position.
    SummariseRepeatsLocked();
    m_last.level = level;
    m_last.sourceFile = sourceFile ? sourceFile : "";
    m_last.sourceLine = sourceLine;
    m_last.message = message;
    return SendLocked(level, sourceFile, sourceLine, std::move(message));
}

void CLogManager::SummariseRepeatsLocked()
{
    if (m_last.repeats == 0)
        return;
    const std::string text = "Last message repeated " + std::to_string(m_last.repeats) + " times";
    // m_last.message stays the original text, so further repeats after a summary are still
    // counted.
    m_last.repeats = 0;
    SendLocked(m_last.level, m_last.sourceFile.c_str(), m_last.sourceLine, text);
}

bool CLogManager::SendLocked(int level, const char* sourceFile, int sourceLine, std::string message)
{
    LOG_RECORD record;
    record.level = level;
    record.loggerName = kLoggerName;
    record.message = std::move(message);
    record.sourceFile = sourceFile ? sourceFile : "";
    record.sourceLine = sourceLine;
    const int64_t now = CClock::Current().UtcMs();
    record.seconds = now / 1000;
    record.milliseconds = static_cast<int>(now % 1000);
    for (CLogHandler* handler : m_handlers) {
        if (handler) {
            // Publish may change the record, as the file handler does with the sequence number, so
            // each handler gets its own copy.
            LOG_RECORD copy = record;
            handler->Publish(copy);
        }
    }
    return true;
}

int CLogManager::AddHandler(CLogHandler* handler)
{
    std::lock_guard lock(m_mutex);
    for (CLogHandler* h : m_handlers) {
        if (h == handler)
            return 1;
    }
    for (CLogHandler*& slot : m_handlers) {
        if (!slot) {
            slot = handler;
            return 1;
        }
    }
    return -1;
}

CLogHandler* CLogManager::GetHandler(int index)
{
    std::lock_guard lock(m_mutex);
    return index >= 0 && index < kMaxHandlers ? m_handlers[index] : nullptr;
}

CLogHandler* CLogManager::RemoveHandler(int index)
{
    std::lock_guard lock(m_mutex);
    if (index < 0 || index >= kMaxHandlers)
        return nullptr;
    CLogHandler* h = m_handlers[index];
    // The other handlers keep their indexes. The manager's own file handler, first held in slot 0,
    // stays owned by it, so the caller must not delete that one.
    m_handlers[index] = nullptr;
    return h;
}
