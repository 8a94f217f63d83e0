#include "adapters/yuttosdk/YuttoDiagnostics.h"

#include <QLoggingCategory>

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace yutto {

Q_LOGGING_CATEGORY(lcYutto, "orvane.yuttosdk", QtInfoMsg)

namespace {

// The lines were written for a debugger channel and end in line breaks; the log adds its own.
void Format(char (&line)[256], const char* format, va_list args)
{
    std::vsnprintf(line, sizeof(line), format, args);
    size_t length = std::strlen(line);
    while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r'))
        line[--length] = '\0';
}

}  // namespace

void DebugLine(const char* format, ...)
{
    if (!lcYutto().isDebugEnabled())
        return;
    char line[256];
    va_list args;
    va_start(args, format);
    Format(line, format, args);
    va_end(args);
    qCDebug(lcYutto, "%s", line);
}

void WarningLine(const char* format, ...)
{
    char line[256];
    va_list args;
    va_start(args, format);
    Format(line, format, args);
    va_end(args);
    qCWarning(lcYutto, "%s", line);
}

}  // namespace yutto
