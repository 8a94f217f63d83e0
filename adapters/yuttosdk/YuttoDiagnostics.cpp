#include "adapters/yuttosdk/YuttoDiagnostics.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace yutto {
namespace {

bool DebugEnabled()
{
    static const bool enabled = std::getenv("YUTTOSDK_DEBUG") != nullptr;
    return enabled;
}

}  // namespace

void DebugLine(const char* format, ...)
{
    if (!DebugEnabled())
        return;
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    std::fputs(line, stderr);
}

void StdoutLine(const char* format, ...)
{
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    std::fputs(line, stdout);
}

}  // namespace yutto
