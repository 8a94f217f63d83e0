// RTSP authentication (RFC 2617 as RTSP uses it): Digest with MD5, with or without qop=auth,
// and Basic. The client side answers a 401 challenge; the server side checks an Authorization
// header. Passwords are only ever used to compute the answer: nothing here logs or keeps them.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/murksdk/RtspMessage.h"

namespace murk {

enum class AuthScheme { kNone, kBasic, kDigest };

struct AuthChallenge {
    AuthScheme scheme = AuthScheme::kNone;
    std::string realm;
    std::string nonce;
    std::string opaque;
    bool qopAuth = false;  // the server offered qop=auth
};

// The challenge a client should answer from a 401 response: Digest (MD5) when offered, else
// Basic; nothing when neither is offered.
std::optional<AuthChallenge> ChooseChallenge(const RtspMessage& response);

// Client side: the Authorization header for one request. nc counts the uses of one nonce.
class AuthAnswer {
public:
    void SetChallenge(const AuthChallenge& challenge);
    bool HasChallenge() const { return m_challenge.scheme != AuthScheme::kNone; }
    std::string Header(const std::string& method, const std::string& uri, const std::string& user,
                       const std::string& password);

private:
    AuthChallenge m_challenge;
    unsigned m_nonceCount = 0;
};

// Server side: checks `authorization` for a request. passwordOf returns false for an unknown
// user. On success *user names the account.
struct AuthPolicy {
    bool allowBasic = false;
    bool allowDigest = true;
    std::string realm;
    std::string nonce;
};
bool CheckAuthorization(const std::string& authorization, const std::string& method,
                        const std::string& uri, const AuthPolicy& policy,
                        const std::function<bool(const std::string& user, std::string& password)>& passwordOf,
                        std::string* user);
// The WWW-Authenticate header values for a 401 answer under this policy.
std::vector<std::string> Challenges(const AuthPolicy& policy);

std::string Md5Hex(const std::string& text);
std::string Base64Encode(const std::string& text);
std::optional<std::string> Base64Decode(const std::string& text);
// 16 random bytes as 32 hex digits, for nonces, cnonces and session ids.
std::string RandomHex(size_t bytes = 16);

}  // namespace murk
