// The play library's own messages and libavcodec's go out through Qt's message log (category
// "orvane.playapi" and "orvane.playapi.codec"), which the program sends to its log file; none of
// them reach the console.
#pragma once

#include <QLoggingCategory>

namespace playapi {

Q_DECLARE_LOGGING_CATEGORY(lcPlayApi)
Q_DECLARE_LOGGING_CATEGORY(lcCodec)

// Takes libavcodec's messages over (process-wide; the first decoder calls it, later calls do
// nothing). Messages libavcodec's level would drop are dropped; errors become warnings, warnings
// info, the rest debug. Given back to libavcodec's own printer when the library is unloaded.
void TakeOverCodecLog();

}  // namespace playapi
