#pragma once

#include "core/log/CLogHandler.h"

#include <string>
#include <vector>

// Writes records into "<base>_YYYY_MM_DD_hh_mm_ss.log" files, starting a new file once the
// current one reaches the size limit; or to standard error. A full disk closes the file and
// every later record is dropped.
class CFileLogHandler : public CLogHandler {
public:
    static constexpr size_t kDefaultBufferSize = 102400;
    static constexpr size_t kMinBufferSize = 3072;

    CFileLogHandler(int level, const std::string& baseName, int64_t sizeLimit, bool toStdErr, bool detailed);
    ~CFileLogHandler() override;

    bool Publish(LOG_RECORD& record) override;
    // 0 written, -1 nothing to write to, -2 disk full (the file is closed for good).
    int Flush();
    bool OpenNewFile();
    // At least kMinBufferSize; flushes what is buffered first.
    void SetBufferSize(size_t bytes);

    const std::string& CurrentFileName() const { return m_fileName; }
    bool IsOpen() const { return m_fd >= 0; }

    // The record's text as written (detailed or plain).
    static std::string FormatRecord(const LOG_RECORD& record, bool detailed);

private:
    void Append(const char* data, size_t size);
    void CloseFile();

    std::string m_baseName;
    std::string m_fileName;
    int64_t m_sizeLimit;
    std::vector<char> m_buffer;
    size_t m_fill = 0;
    int m_fd = -1;
    bool m_diskFull = false;
};
