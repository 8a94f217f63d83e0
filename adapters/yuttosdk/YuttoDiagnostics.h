// Developer diagnostics of the adapter. They never reach the operator: DebugLine goes to the
// standard error only when YUTTOSDK_DEBUG is set in the environment (the quiet default matches a
// debugger channel nobody listens to), StdoutLine always goes to the standard output.
// Each line is formatted into at most 256 characters.
#pragma once

namespace yutto {

void DebugLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
void StdoutLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace yutto
