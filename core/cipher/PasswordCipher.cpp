/*
 * Converts passwords between clear text and the hexadecimal form of their Blowfish cipher text,
 * and judges whether a stored text reads under the key in use. The cipher is fetched from
 * CCipherKey at each call, and without a valid one nothing is enciphered or deciphered; an empty
 * stored text needs none and reads as an empty password. Both DecryptText forms share
 * DecodeAndDecipher, which drops the padding. ReadStoredPassword deciphers for itself because that
 * padding is its evidence of the right key.
 */
#include "core/cipher/PasswordCipher.h"

#include "core/cipher/CCipherKey.h"

#include <QStringDecoder>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Takes upper-case digits only, as HexEncode writes them: 'a' gives -1, so callers holding
// lower-case text must convert it first.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Pads with 1 to 8 zero bytes: the terminator always takes part in the cipher text.
std::vector<uint8_t> PaddedClear(const char* text, size_t len)
{
    // A length of 5 gives 8 bytes, a length of 8 gives 16: a full last block is followed by one of
    // zeros.
    std::vector<uint8_t> block(CBlowfish::kBlockSize * (len / CBlowfish::kBlockSize + 1), 0);
    std::memcpy(block.data(), text, len);
    return block;
}

// An empty vector means an empty password, nullopt a failure. A wrong key is not noticed here: the
// result is then just other bytes, cut at their first zero.
std::optional<std::vector<uint8_t>> DecodeAndDecipher(const char* hex)
{
    const size_t digits = std::strlen(hex);
    if (digits == 0)
        return std::vector<uint8_t>{};
    if (digits % 2 != 0)
        return std::nullopt;
    std::vector<uint8_t> bytes(digits / 2);
    if (!HexDecode(hex, bytes.data(), bytes.size()))
        return std::nullopt;
    if (bytes.size() % CBlowfish::kBlockSize != 0)
        return std::nullopt;
    const auto cipher = CCipherKey::Cipher();
    if (!cipher || !cipher->IsValid())
        return std::nullopt;
    cipher->Decrypt(bytes.data(), bytes.data(), bytes.size());
    const auto end = std::find(bytes.begin(), bytes.end(), uint8_t{0});
    bytes.erase(end, bytes.end());
    return bytes;
}

} // namespace

// Writes exactly 2 * n characters and no terminator; the caller adds it or starts from a zeroed
// buffer.
void HexEncode(const uint8_t* bytes, char* out, size_t n)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    for (size_t i = 0; i < n; ++i) {
        out[2 * i] = kDigits[bytes[i] >> 4];
        out[2 * i + 1] = kDigits[bytes[i] & 0x0F];
    }
}

// Accepts fewer bytes than outSize and leaves the rest of out as it was, so a caller needing an
// exact length checks it itself. An empty text succeeds and writes nothing.
bool HexDecode(const char* hex, uint8_t* out, size_t outSize)
{
    if (hex == nullptr || out == nullptr)
        return false;
    const size_t digits = std::strlen(hex);
    if (digits % 2 != 0 || digits / 2 > outSize)
        return false;
    // All digits are checked before the first byte is written, so a refused text leaves out
    // unchanged.
    for (size_t i = 0; i < digits; ++i) {
        if (HexValue(hex[i]) < 0)
            return false;
    }
    for (size_t i = 0; i < digits / 2; ++i)
        out[i] = static_cast<uint8_t>((HexValue(hex[2 * i]) << 4) | HexValue(hex[2 * i + 1]));
    return true;
}

bool EncryptText(const char* text, char* out, size_t outSize)
{
    if (text == nullptr || out == nullptr)
        return false;
    const auto cipher = CCipherKey::Cipher();
    if (!cipher || !cipher->IsValid())
        return false;
    std::vector<uint8_t> block = PaddedClear(text, std::strlen(text));
    // Two digits a byte and the terminator: a text of 8 characters pads to 16 bytes and needs 33.
    if (2 * block.size() + 1 > outSize)
        return false;
    cipher->Encrypt(block.data(), block.data(), block.size());
    HexEncode(block.data(), out, block.size());
    out[2 * block.size()] = '\0';
    return true;
}

bool DecryptText(const char* hex, char* out, size_t outSize)
{
    if (hex == nullptr || out == nullptr)
        return false;
    const auto clear = DecodeAndDecipher(hex);
    if (!clear || clear->size() + 1 > outSize)
        return false;
    // An empty vector may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (!clear->empty())
        std::memcpy(out, clear->data(), clear->size());
    out[clear->size()] = '\0';
    return true;
}

std::optional<QByteArray> EncryptText(const QByteArray& text)
{
    // Text ends at its first zero byte, as for the C form.
    const QByteArray clear(text.constData(), static_cast<qsizetype>(std::strlen(text.constData())));
    // Sized to what the C form asks for: 10 bytes of text pad to 16, so 33 with the terminator,
    // which is cut off again below.
    QByteArray out(2 * static_cast<qsizetype>(CBlowfish::kBlockSize) * (clear.size() / 8 + 1) + 1, '\0');
    if (!EncryptText(clear.constData(), out.data(), static_cast<size_t>(out.size())))
        return std::nullopt;
    out.truncate(out.size() - 1);
    return out;
}

std::optional<QByteArray> DecryptText(const QByteArray& hex)
{
    const auto clear = DecodeAndDecipher(hex.constData());
    if (!clear)
        return std::nullopt;
    return QByteArray(reinterpret_cast<const char*>(clear->data()), static_cast<qsizetype>(clear->size()));
}

// Judges the form alone and needs no key: one or more whole blocks, 16 digits each, in upper case.
// The empty text is not cipher text.
bool IsCipherText(const QByteArray& hex)
{
    const size_t digits = std::strlen(hex.constData());
    if (digits == 0 || digits % (2 * CBlowfish::kBlockSize) != 0)
        return false;
    std::vector<uint8_t> bytes(digits / 2);
    return HexDecode(hex.constData(), bytes.data(), bytes.size());
}

// The form is judged before the key is asked for, so NoKey also says the text is well formed.
// clear may be null, and is written only when the result is Readable.
STORED_PASSWORD ReadStoredPassword(const QByteArray& hex, QByteArray* clear)
{
    const size_t digits = std::strlen(hex.constData());
    if (digits == 0) {
        if (clear)
            clear->clear();
        return STORED_PASSWORD::Readable;
    }
    if (!IsCipherText(hex))
        return STORED_PASSWORD::Malformed;
    std::vector<uint8_t> bytes(digits / 2);
    HexDecode(hex.constData(), bytes.data(), bytes.size());
    const auto cipher = CCipherKey::Cipher();
    if (!cipher || !cipher->IsValid())
        return STORED_PASSWORD::NoKey;
    cipher->Decrypt(bytes.data(), bytes.data(), bytes.size());
    const size_t length = static_cast<size_t>(std::find(bytes.begin(), bytes.end(), uint8_t{0}) - bytes.begin());
    // The right key leaves the text followed by zeros to the end of its last block. With 16 bytes
    // and the first zero at 5, the text would have padded to 8, so another key made it; 8 bytes
    // without a zero fail likewise, as they would have padded to 16.
    if (bytes.size() != CBlowfish::kBlockSize * (length / CBlowfish::kBlockSize + 1)
        || std::any_of(bytes.begin() + static_cast<std::ptrdiff_t>(length), bytes.end(), [](uint8_t b) { return b != 0; }))
        return STORED_PASSWORD::OtherKey;
    const QByteArray text(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(length));
    QStringDecoder decoder(QStringConverter::Utf8);
    const QString decoded = decoder.decode(text);
    // Another key can still leave a lone zero at the end by chance, so the text must also be UTF-8
    // without control characters.
    if (decoder.hasError()
        || std::any_of(decoded.begin(), decoded.end(), [](QChar c) { return c.category() == QChar::Other_Control; }))
        return STORED_PASSWORD::OtherKey;
    if (clear)
        *clear = text;
    return STORED_PASSWORD::Readable;
}
