#pragma once

#include <nettle/blowfish.h>

#include <cstddef>
#include <cstdint>

// Blowfish (64-bit blocks, 16 rounds) in ECB mode, keyed once. Blocks are taken big-endian,
// left half first, which is the byte order of the published test vectors and of every
// enciphered text our files hold. The rounds themselves are Nettle's.
class CBlowfish
{
public:
    // Keys longer than 56 bytes are cut to 56; keys shorter than 8 bytes leave the cipher
    // unusable (IsValid() false, every operation a no-op).
    CBlowfish(const uint8_t* key, size_t keyLength);

    bool IsValid() const { return m_valid; }

    // Enciphers or deciphers n bytes block by block; nothing happens when n is 0 or not a
    // multiple of 8. In and out may be the same buffer.
    void Encrypt(const uint8_t* in, uint8_t* out, size_t n) const;
    void Decrypt(const uint8_t* in, uint8_t* out, size_t n) const;

    // One block as two 32-bit halves, changed in place.
    void EncryptBlock(uint32_t& left, uint32_t& right) const;
    void DecryptBlock(uint32_t& left, uint32_t& right) const;

    static constexpr size_t kBlockSize = BLOWFISH_BLOCK_SIZE;
    static constexpr size_t kMinKeySize = BLOWFISH_MIN_KEY_SIZE;
    static constexpr size_t kMaxKeySize = BLOWFISH_MAX_KEY_SIZE;

private:
    blowfish_ctx m_ctx{};
    bool m_valid = false;
};
