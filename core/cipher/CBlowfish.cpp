/*
 * Wraps Nettle's Blowfish so that a bad key or length turns a call into a no-op. The constructor
 * settles once whether the key is usable, and Encrypt and Decrypt check that before touching the
 * output. The block variants turn two 32-bit halves into 8 big-endian bytes, run them through the
 * same two methods and read them back.
 */
#include "core/cipher/CBlowfish.h"

#include <algorithm>

namespace {

void StoreBigEndian(uint32_t value, uint8_t* out)
{
    out[0] = static_cast<uint8_t>(value >> 24);
    out[1] = static_cast<uint8_t>(value >> 16);
    out[2] = static_cast<uint8_t>(value >> 8);
    out[3] = static_cast<uint8_t>(value);
}

uint32_t LoadBigEndian(const uint8_t* in)
{
    // Each byte is widened before the shift; as a plain int, 0x80 shifted by 24 would not fit.
    return (uint32_t(in[0]) << 24) | (uint32_t(in[1]) << 16) | (uint32_t(in[2]) << 8) | uint32_t(in[3]);
}

} // namespace

CBlowfish::CBlowfish(const uint8_t* key, size_t keyLength)
{
    if (key == nullptr || keyLength < kMinKeySize)
        return;
    keyLength = std::min(keyLength, kMaxKeySize);
    // Nettle answers 0 for the rare keys whose S-boxes repeat an entry; such a key still
    // enciphers exactly as the published algorithm does, so it is used all the same.
    blowfish_set_key(&m_ctx, keyLength, key);
    m_valid = true;
}

void CBlowfish::Encrypt(const uint8_t* in, uint8_t* out, size_t n) const
{
    // A partial block refuses the whole call: with n = 12, not even the first 8 bytes are written.
    if (!m_valid || n == 0 || n % kBlockSize != 0)
        return;
    blowfish_encrypt(&m_ctx, n, out, in);
}

void CBlowfish::Decrypt(const uint8_t* in, uint8_t* out, size_t n) const
{
    if (!m_valid || n == 0 || n % kBlockSize != 0)
        return;
    blowfish_decrypt(&m_ctx, n, out, in);
}

void CBlowfish::EncryptBlock(uint32_t& left, uint32_t& right) const
{
    uint8_t block[kBlockSize];
    StoreBigEndian(left, block);
    StoreBigEndian(right, block + 4);
    // With an unusable key the block stays as it was, so both halves come back unchanged.
    Encrypt(block, block, kBlockSize);
    left = LoadBigEndian(block);
    right = LoadBigEndian(block + 4);
}

void CBlowfish::DecryptBlock(uint32_t& left, uint32_t& right) const
{
    uint8_t block[kBlockSize];
    StoreBigEndian(left, block);
    StoreBigEndian(right, block + 4);
    Decrypt(block, block, kBlockSize);
    left = LoadBigEndian(block);
    right = LoadBigEndian(block + 4);
}
