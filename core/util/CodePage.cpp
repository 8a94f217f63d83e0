/*
 * Text bound for a fixed buffer is walked one character at a time: a strict sequence check sizes
 * each step, and the walk stops before a step that would leave no room for the terminator. The
 * other direction leaves decoding to Qt.
 */
#include "core/util/CodePage.h"

#include <cstring>

namespace {

// Length of the well-formed UTF-8 sequence at s (at most `left` bytes), or 0 when malformed:
// stray continuation bytes, overlong forms, surrogates, values above U+10FFFF, cut sequences.
size_t SequenceLength(const unsigned char* s, size_t left)
{
    const unsigned char c = s[0];
    if (c < 0x80)
        return 1;
    size_t n;
    unsigned min;
    unsigned cp;
    if ((c & 0xE0) == 0xC0) {
        n = 2, min = 0x80, cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        n = 3, min = 0x800, cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        n = 4, min = 0x10000, cp = c & 0x07;
    } else {
        return 0;
    }
    if (left < n)
        return 0;
    for (size_t i = 1; i < n; ++i) {
        if ((s[i] & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (s[i] & 0x3F);
    }
    // The bit patterns alone are not enough: C0 80 matches a two-byte form but gives 0, below its
    // minimum of 0x80, and ED A0 80 gives the surrogate 0xD800.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return n;
}

}  // namespace

QString LocalToUtf8(const char* local)
{
    return local ? QString::fromUtf8(local) : QString();
}

size_t Utf8ToLocal(const char* utf8, char* out, size_t outSize)
{
    if (!out || outSize == 0)
        return 0;
    size_t written = 0;
    if (utf8) {
        const auto* s = reinterpret_cast<const unsigned char*>(utf8);
        size_t left = std::strlen(utf8);
        while (left > 0) {
            size_t n = SequenceLength(s, left);
            const bool malformed = n == 0;
            const size_t outBytes = malformed ? 1 : n;
            // With outSize 4 and two two-byte characters, the second would need 4 of the 3 usable
            // bytes, so the output ends after 2.
            if (written + outBytes > outSize - 1)
                break;
            if (malformed)
                out[written] = '?';
            else
                std::memcpy(out + written, s, n);
            written += outBytes;
            const size_t consumed = malformed ? 1 : n;
            s += consumed;
            left -= consumed;
        }
    }
    out[written] = '\0';
    return written;
}
