#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <optional>

// Password texts enciphered under the installation key (CCipherKey) with Blowfish in ECB
// mode and written as upper-case hexadecimal text. Stored files rely on this exact form:
// the clear text is padded with 1 to 8 zero bytes to a multiple of 8, so a text of n bytes
// becomes 16 * (n / 8 + 1) digits.
//
// Buffers: every function is told the size of its output buffer and fails rather than
// write past it. Callable from any thread.

// Writes 2n upper-case digits, high nibble first; no terminator.
void HexEncode(const uint8_t* bytes, char* out, size_t n);

// Decodes pairs of "0"-"9"/"A"-"F" (lower case is refused) into out. False, out untouched,
// for an odd digit count, a bad digit, or more bytes than outSize.
bool HexDecode(const char* hex, uint8_t* out, size_t outSize);

// Enciphers the zero-terminated text into zero-terminated hexadecimal text. False, out
// untouched, when no key is set or the text (with its terminator) does not fit.
bool EncryptText(const char* text, char* out, size_t outSize);

// Deciphers hexadecimal text back into the clear text up to its first zero byte. An empty
// text gives an empty clear text. False, out untouched, for malformed input (odd or bad
// digits, not whole blocks), no key set, or a clear text that does not fit.
bool DecryptText(const char* hex, char* out, size_t outSize);

// The same on byte arrays: nullopt on the failures above.
std::optional<QByteArray> EncryptText(const QByteArray& text);
std::optional<QByteArray> DecryptText(const QByteArray& hex);

// Whether the text has the form every enciphered text has (upper-case digits, whole blocks), an
// empty text not included. Needs no key.
bool IsCipherText(const QByteArray& hex);

// How a stored password reads under the installation key.
enum class STORED_PASSWORD {
    Readable,   // deciphered: *clear holds it (an empty text is an empty password)
    Malformed,  // not cipher text at all (odd or bad digits, not whole blocks)
    OtherKey,   // cipher text that does not decipher under this key: stored under a key now lost
    NoKey,      // no installation key is set
};
// Tells the cases apart by the form every enciphered text has: the clear text, then exactly the
// 1 to 8 zero bytes of its padding, the clear text being UTF-8 without control characters (a
// typed password). Text deciphered under a wrong key has that form about once in ten thousand
// tries.
STORED_PASSWORD ReadStoredPassword(const QByteArray& hex, QByteArray* clear);
