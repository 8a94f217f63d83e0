#pragma once

#include <QString>

#include <cstddef>

// Conversions between UTF-8 and the local 8-bit code page of vendor interfaces and file
// paths. On this platform the local code page is UTF-8, so both keep every valid character
// as it is; malformed bytes are replaced, and nothing is cut in the middle of a character.

// Text in the local code page (NUL-terminated) to a string; malformed bytes become U+FFFD.
QString LocalToUtf8(const char* local);
// UTF-8 text (NUL-terminated) into `out` (capacity `outSize` bytes, terminator included):
// well-formed characters are copied, each malformed byte becomes '?', and the output ends
// with the last whole character that fits. Returns the bytes written, terminator excluded.
size_t Utf8ToLocal(const char* utf8, char* out, size_t outSize);
