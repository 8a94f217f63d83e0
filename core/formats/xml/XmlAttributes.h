#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include <tinyxml2.h>

// Reading and writing the attributes of the operator's XML files.
//
// Numbers are read the way the C library's atoi reads them: leading blanks, an optional sign, then
// decimal digits up to the first other character; text without digits reads as 0. The value is
// kept modulo 2^32 and then cut to the destination's width, so a 16-bit field keeps the low 16
// bits ("70000" into int16_t gives 4464).

// atoi-style conversion of a whole text (null gives 0).
int32_t XmlAtoi(const char* text);

// Reads attribute name of e into out, cut to T's width. False (out untouched) when the attribute
// is missing.
template <typename T>
bool XmlReadNumber(const tinyxml2::XMLElement* e, const char* name, T& out)
{
    const char* text = e != nullptr ? e->Attribute(name) : nullptr;
    if (text == nullptr)
        return false;
    out = static_cast<T>(static_cast<uint32_t>(XmlAtoi(text)));
    return true;
}

// Reads a number, or 0 when the attribute is missing.
template <typename T>
T XmlReadNumberOr0(const tinyxml2::XMLElement* e, const char* name)
{
    T value = 0;
    XmlReadNumber(e, name, value);
    return value;
}

// The attribute's text, or null when it is missing.
inline const char* XmlReadText(const tinyxml2::XMLElement* e, const char* name)
{
    return e != nullptr ? e->Attribute(name) : nullptr;
}

// Writes a signed ("%d") or unsigned ("%u") decimal attribute.
inline void XmlWriteInt(tinyxml2::XMLElement* e, const char* name, int32_t value)
{
    e->SetAttribute(name, static_cast<int>(value));
}
inline void XmlWriteUInt(tinyxml2::XMLElement* e, const char* name, uint32_t value)
{
    e->SetAttribute(name, static_cast<unsigned>(value));
}

// Copies src into a fixed text field of N bytes: at most N-1 bytes, never cutting a UTF-8
// character in two, zero-filled behind. A null src gives an empty text.
void XmlCopyText(char* dst, size_t size, const char* src);

template <size_t N>
void XmlCopyText(char (&dst)[N], const char* src)
{
    XmlCopyText(dst, N, src);
}

// The text of a fixed field up to its first zero, or all N bytes when a caller filled it without
// one, so a field set directly by a page never makes a reader run past its end.
template <size_t N>
std::string XmlFieldText(const char (&field)[N])
{
    return std::string(field, strnlen(field, N));
}
