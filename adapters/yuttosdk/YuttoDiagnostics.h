// Developer diagnostics of the adapter. They never reach the operator nor the console: they go
// out through Qt's message log (category "orvane.yuttosdk"), which the program sends to its log
// file. DebugLine is off unless the category's debug messages are switched on
// (QT_LOGGING_RULES="orvane.yuttosdk.debug=true"); WarningLine always goes out.
// Each line is formatted into at most 256 characters.
#pragma once

namespace yutto {

void DebugLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
void WarningLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace yutto
