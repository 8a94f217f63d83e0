#include "platform/playapi/PasswordTag.h"

#include <nettle/sha2.h>

namespace playapi {

std::array<uint8_t, kPasswordTagSize> PasswordTag(std::string_view password)
{
    sha256_ctx ctx;
    sha256_init(&ctx);
    sha256_update(&ctx, password.size(), reinterpret_cast<const uint8_t*>(password.data()));
    uint8_t digest[SHA256_DIGEST_SIZE];
    sha256_digest(&ctx, sizeof digest, digest);
    std::array<uint8_t, kPasswordTagSize> tag{};
    for (size_t i = 0; i < tag.size(); ++i) {
        tag[i] = digest[i];
    }
    return tag;
}

}  // namespace playapi
