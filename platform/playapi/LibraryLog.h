// The play library's own messages and libavcodec's go out through Qt's message log (category
// "orvane.playapi" and "orvane.playapi.codec"), which the program sends to its log file; none of
// them reach the console.
#pragma once

#include "platform/playapi/codeclog/CodecLog.h"

#include <QLoggingCategory>

namespace playapi {

Q_DECLARE_LOGGING_CATEGORY(lcPlayApi)

}  // namespace playapi
