#pragma once

#include <cstddef>
#include <cstring>

// Copies a zero-terminated UTF-8 text into a fixed array, cutting it to the array's room
// at a character boundary so no half character is ever stored. Null copies as empty.
inline void CopyFixedText(char* dst, size_t room, const char* src)
{
    if (room == 0)
        return;
    if (src == nullptr) {
        dst[0] = '\0';
        return;
    }
    size_t len = std::strlen(src);
    if (len >= room) {
        len = room - 1;
        // Step back over continuation bytes (10xxxxxx) to the start of the cut character.
        while (len > 0 && (static_cast<unsigned char>(src[len]) & 0xC0) == 0x80)
            --len;
    }
    std::memmove(dst, src, len);
    dst[len] = '\0';
}

template <size_t N>
inline void CopyFixedText(char (&dst)[N], const char* src)
{
    CopyFixedText(dst, N, src);
}

// Length of a fixed text field, never reading past its array.
template <size_t N>
inline size_t FixedTextLength(const char (&text)[N])
{
    return strnlen(text, N);
}
