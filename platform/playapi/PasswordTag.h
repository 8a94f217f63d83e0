// Protected streams: a key frame whose codec byte carries framing::kVideoCodecProtectedFlag
// starts its payload with an 8-byte tag, the first 8 bytes of SHA-256 of the decode password;
// the coded picture follows. A port decodes such a stream only with the password whose tag
// matches (set through the decode parameters); otherwise it tells the decode-password callback.
// The tag gates decoding; the stand-in does not encipher the pictures themselves.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace playapi {

inline constexpr size_t kPasswordTagSize = 8;

std::array<uint8_t, kPasswordTagSize> PasswordTag(std::string_view password);

}  // namespace playapi
