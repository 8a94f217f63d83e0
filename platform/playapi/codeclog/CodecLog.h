// libavcodec's messages through Qt's message log (category "orvane.playapi.codec"), so that
// none of them reach the console.
//
// The printer is handed to libavutil, which outlives the play library in a process that links
// libav itself (the program, the device simulator). libavutil reads its printer without a lock
// and may call it a moment after it was replaced, or be inside it, so a printer in the play
// library would be code that vanishes under a caller once the library is unloaded. It lives in
// this small library instead, linked so that it is never unloaded.
#pragma once

#define PLAYAPI_CODECLOG_EXPORT __attribute__((visibility("default")))

namespace playapi {

// Takes libavcodec's messages over (process-wide; the first call does it, later ones nothing).
// Messages libavcodec's level would drop are dropped; errors become warnings, warnings info, the
// rest debug.
PLAYAPI_CODECLOG_EXPORT void TakeOverCodecLog();

}  // namespace playapi
