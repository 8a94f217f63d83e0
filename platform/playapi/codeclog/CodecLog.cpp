/*
 * Formats libav messages into a stack buffer, since several threads may log at once, and forwards
 * them to Qt by severity.
 */
#include "platform/playapi/codeclog/CodecLog.h"

#include <QLoggingCategory>

#include <atomic>
#include <cstdarg>
#include <cstring>

extern "C" {
#include <libavutil/log.h>
}

namespace playapi {

namespace {

Q_LOGGING_CATEGORY(lcCodec, "orvane.playapi.codec")

std::atomic<bool> g_taken{false};

void CodecLine(void* context, int level, const char* format, va_list args)
{
    if (level > av_log_get_level()) {
        return;
    }
    char line[1024];
    int prefix = 1;
    va_list copy;
    va_copy(copy, args);
    av_log_format_line2(context, level, format, copy, line, sizeof line, &prefix);
    va_end(copy);
    size_t length = std::strlen(line);
    // A message of only line breaks becomes empty here and is dropped below.
    while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r')) {
        line[--length] = '\0';
    }
    if (length == 0) {
        return;
    }
    // Lower levels are more severe, so fatal and panic messages land here too.
    if (level <= AV_LOG_ERROR) {
        qCWarning(lcCodec, "%s", line);
    } else if (level <= AV_LOG_WARNING) {
        qCInfo(lcCodec, "%s", line);
    } else {
        qCDebug(lcCodec, "%s", line);
    }
}

}  // namespace

void TakeOverCodecLog()
{
    // exchange lets exactly one of several racing callers install the callback.
    if (!g_taken.exchange(true)) {
        av_log_set_callback(CodecLine);
    }
}

}  // namespace playapi
