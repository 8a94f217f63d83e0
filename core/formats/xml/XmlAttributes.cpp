/*
 * Converts attribute text to numbers and fills fixed-size text fields, without failing on null or
 * over-long input.
 */
#include "core/formats/xml/XmlAttributes.h"

int32_t XmlAtoi(const char* text)
{
    if (text == nullptr)
        return 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r')
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    // Unsigned arithmetic wraps where signed overflow would be undefined: "4294967297" gives 1.
    uint32_t value = 0;
    while (*p >= '0' && *p <= '9') {
        value = value * 10u + static_cast<uint32_t>(*p - '0');
        ++p;
    }
    if (negative)
        value = 0u - value;
    return static_cast<int32_t>(value);
}

void XmlCopyText(char* dst, size_t size, const char* src)
{
    if (dst == nullptr || size == 0)
        return;
    size_t len = src != nullptr ? std::strlen(src) : 0;
    if (len > size - 1) {
        // With size 4 and "abé" (4 bytes), len starts at 3, lands on the second byte of é and
        // steps back to 2, leaving "ab".
        len = size - 1;
        // Step back over continuation bytes so the cut falls between two characters.
        while (len > 0 && (static_cast<unsigned char>(src[len]) & 0xC0) == 0x80)
            --len;
    }
    if (len > 0)
        std::memcpy(dst, src, len);
    std::memset(dst + len, 0, size - len);
}
