/*
 * Formats each accepted record as text and sends it straight to standard error or through a buffer
 * into a dated log file. Publish fills the buffer, flushes it and then checks the file's size;
 * Flush also answers write errors other than a full disk by moving to a new file. With a
 * descriptor below zero or an empty buffer there is nowhere to write, and Publish drops the record
 * and still returns true. The class takes no lock, so calls must not overlap.
 */
#include "core/log/CFileLogHandler.h"

#include "core/util/CClock.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::tm LocalTime(int64_t seconds)
{
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

// On failure *written still tells how much went out, so the caller can keep the rest.
bool WriteAll(int fd, const char* data, size_t size, size_t* written)
{
    *written = 0;
    while (*written < size) {
        const ssize_t n = ::write(fd, data + *written, size - *written);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            return false;
        *written += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

CFileLogHandler::CFileLogHandler(int level, const std::string& baseName, int64_t sizeLimit, bool toStdErr,
                                 bool detailed)
    : CLogHandler(level, detailed), m_baseName(baseName), m_sizeLimit(sizeLimit)
{
    if (toStdErr) {
        m_fd = STDERR_FILENO;
        return;
    }
    if (level == LOG_OFF)
        return;
    const QString dir = QFileInfo(QString::fromStdString(baseName)).path();
    if (!dir.isEmpty() && !QDir().mkpath(dir))
        return;  // no folder, no file: records are dropped
    if (OpenNewFile())
        m_buffer.resize(kDefaultBufferSize);
}

CFileLogHandler::~CFileLogHandler()
{
    Flush();
    CloseFile();
}

void CFileLogHandler::CloseFile()
{
    if (m_fd > STDERR_FILENO)
        ::close(m_fd);
    // Standard error is neither closed nor forgotten, as the rest of the process shares it.
    if (m_fd != STDERR_FILENO)
        m_fd = -1;
}

bool CFileLogHandler::OpenNewFile()
{
    CloseFile();
    const std::tm tm = LocalTime(CClock::Current().UtcSeconds());
    char name[64];
    std::snprintf(name, sizeof name, "_%04d_%02d_%02d_%02d_%02d_%02d.log", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    // Names go down to the second, so two openings within one second give the same name; O_APPEND
    // then continues that file.
    m_fileName = m_baseName + name;
    m_fd = ::open(m_fileName.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR);
    return m_fd >= 0;
}

void CFileLogHandler::SetBufferSize(size_t bytes)
{
    Flush();
    m_buffer.resize(std::max(bytes, kMinBufferSize));
    // Bytes a failed flush left behind are dropped here; the new buffer may be too small for them.
    m_fill = 0;
}

std::string CFileLogHandler::FormatRecord(const LOG_RECORD& record, bool detailed)
{
    if (!detailed)
        return record.message + "\n";
    const std::tm tm = LocalTime(record.seconds);
    char when[64];
    std::strftime(when, sizeof when, "%d/%m/%Y %H:%M:%S.", &tm);
    std::string text;
    text.reserve(record.message.size() + 200);
    text += "Logger name: " + record.loggerName;
    text += "\nLevel: ";
    text += LogLevelText(record.level);
    text += "\nTime: ";
    text += when;
    // Three digits, so that .086 is not read as .86 and the lines keep their order to the eye.
    char millis[8];
    std::snprintf(millis, sizeof millis, "%03d", std::clamp(record.milliseconds, 0, 999));
    text += millis;
    text += "\nSequence: " + std::to_string(record.sequence);
    text += "\nSource file: " + record.sourceFile;
    text += "\nSource line: " + std::to_string(record.sourceLine);
    text += "\nMessage: " + record.message;
    text += "\n\n";
    return text;
}

void CFileLogHandler::Append(const char* data, size_t size)
{
    const size_t n = std::min(size, m_buffer.size() - m_fill);
    std::memcpy(m_buffer.data() + m_fill, data, n);
    m_fill += n;
}

bool CFileLogHandler::Publish(LOG_RECORD& record)
{
    if (Level() == LOG_OFF || record.level < Level())
        return true;
    // Numbered after the level test, so filtered records leave no gaps in the sequence.
    record.sequence = NextSequence();
    const std::string text = FormatRecord(record, Detailed());
    if (m_fd == STDERR_FILENO) {
        size_t written = 0;
        return WriteAll(STDERR_FILENO, text.data(), text.size(), &written);
    }
    if (m_fd < 0 || m_buffer.empty())
        return true;  // no file: dropped
    // What does not fit is added after the flush and waits for the next one: with 3072 bytes free
    // and a text of 4000, 3072 go out now and 928 stay buffered.
    const size_t first = std::min(text.size(), m_buffer.size() - m_fill);
    Append(text.data(), first);
    if (Flush() != 0)
        return false;
    // Checked after the write, so a file may pass the limit by its last record: 1048500 bytes plus
    // 300 gives 1048800, and with a limit of 1048576 the next record starts a new file.
    struct stat st {};
    if (m_fd >= 0 && ::fstat(m_fd, &st) == 0 && st.st_size >= m_sizeLimit)
        OpenNewFile();
    if (first < text.size())
        Append(text.data() + first, text.size() - first);
    return true;
}

int CFileLogHandler::Flush()
{
    if (m_fd < 0 || m_fd == STDERR_FILENO || m_buffer.empty())
        return -1;
    // One retry on a fresh file; a file system that keeps failing drops the buffer's rest.
    for (int attempt = 0;; ++attempt) {
        size_t written = 0;
        const bool ok = WriteAll(m_fd, m_buffer.data(), m_fill, &written);
        if (ok) {
            m_fill = 0;
            return 0;
        }
        // Saved first, because closing the file may change errno.
        const int error = errno;
        // Only the unwritten tail is kept for the retry: of 500 bytes with 200 written, 300 move
        // to the front.
        std::memmove(m_buffer.data(), m_buffer.data() + written, m_fill - written);
        m_fill -= written;
        CloseFile();
        if (error == ENOSPC) {
            m_diskFull = true;
            return -2;
        }
        if (attempt > 0 || !OpenNewFile())
            return -1;
    }
}
