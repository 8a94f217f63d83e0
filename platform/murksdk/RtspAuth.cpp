/*
 * Computes and checks the Basic and Digest answers of RTSP requests. On the client side,
 * ChooseChallenge picks one challenge from a response, AuthAnswer keeps it, and Header turns it
 * into an Authorization value; SetChallenge must come first, or Header returns an empty string. On
 * the server side, Challenges writes the offer from an AuthPolicy and CheckAuthorization
 * recomputes the answer from a policy, whose realm and nonce must still be the ones offered. Both
 * sides build the same hash strings, so a change to one needs the same change to the other.
 */
#include "platform/murksdk/RtspAuth.h"

#include <nettle/base64.h>
#include <nettle/md5.h>

#include <cstdio>
#include <random>

namespace murk {
namespace {

// Goes on to the last byte after a mismatch, so the time taken does not tell how many leading
// characters were right. A difference in length returns at once.
bool ConstantTimeEquals(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (size_t i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// The first match wins. A missing parameter and an empty one both come back as an empty string, so
// callers cannot tell them apart.
std::string Lookup(const std::vector<std::pair<std::string, std::string>>& params, const char* name)
{
    for (const auto& [key, value] : params) {
        if (EqualsNoCase(key, name))
            return value;
    }
    return {};
}

}  // namespace

std::string Md5Hex(const std::string& text)
{
    md5_ctx ctx;
    md5_init(&ctx);
    md5_update(&ctx, text.size(), reinterpret_cast<const uint8_t*>(text.data()));
    uint8_t digest[MD5_DIGEST_SIZE];
    md5_digest(&ctx, sizeof(digest), digest);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (uint8_t b : digest) {
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

std::string Base64Encode(const std::string& text)
{
    // The raw encoder fills exactly this many characters, padding included, and adds no
    // terminating null: 5 bytes of text become 8 characters.
    std::string out(BASE64_ENCODE_RAW_LENGTH(text.size()), '\0');
    base64_encode_raw(out.data(), text.size(), reinterpret_cast<const uint8_t*>(text.data()));
    return out;
}

std::optional<std::string> Base64Decode(const std::string& text)
{
    base64_decode_ctx ctx;
    base64_decode_init(&ctx);
    // Sized for the largest possible result; the decoder reports the real count in length, and the
    // string is cut to it below.
    std::string out(BASE64_DECODE_LENGTH(text.size()) + 1, '\0');
    size_t length = out.size();
    // The final call fails when the text stops inside a group of four characters, so truncated
    // input gives nullopt and not a shortened result.
    if (!base64_decode_update(&ctx, &length, reinterpret_cast<uint8_t*>(out.data()), text.size(), text.data()) ||
        !base64_decode_final(&ctx))
        return std::nullopt;
    out.resize(length);
    return out;
}

std::string RandomHex(size_t bytes)
{
    // One device per thread, so concurrent callers share no state. Each draw supplies one byte,
    // which makes two digits: RandomHex(8) returns 16 characters.
    static thread_local std::random_device device;
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < bytes; ++i) {
        const unsigned v = device() & 0xFF;
        out += hex[v >> 4];
        out += hex[v & 15];
    }
    return out;
}

std::optional<AuthChallenge> ChooseChallenge(const RtspMessage& response)
{
    std::optional<AuthChallenge> basic;
    // A usable Digest challenge returns at once while Basic is only remembered, so Digest wins
    // even when the server lists Basic first. A challenge that cannot be used is skipped and the
    // search goes on.
    for (const std::string& value : response.Headers("WWW-Authenticate")) {
        const size_t space = value.find(' ');
        const std::string scheme = value.substr(0, space);
        const auto params = SplitParameters(space == std::string::npos ? std::string() : value.substr(space + 1), ',');
        AuthChallenge c;
        c.realm = Lookup(params, "realm");
        if (EqualsNoCase(scheme, "Digest")) {
            // A challenge without an algorithm counts as MD5. One that names another, such as
            // SHA-256, is passed over, because the answer is computed with Md5Hex.
            const std::string algorithm = Lookup(params, "algorithm");
            if (!algorithm.empty() && !EqualsNoCase(algorithm, "MD5"))
                continue;
            c.scheme = AuthScheme::kDigest;
            c.nonce = Lookup(params, "nonce");
            c.opaque = Lookup(params, "opaque");
            // The qop value is itself a list: "auth,auth-int" splits into two names with empty
            // values, and just the names matter.
            for (const auto& [k, v] : SplitParameters(Lookup(params, "qop"), ',')) {
                (void)v;
                if (EqualsNoCase(k, "auth"))
                    c.qopAuth = true;
            }
            if (c.nonce.empty())
                continue;
            return c;
        }
        if (EqualsNoCase(scheme, "Basic") && !basic) {
            c.scheme = AuthScheme::kBasic;
            basic = c;
        }
    }
    return basic;
}

void AuthAnswer::SetChallenge(const AuthChallenge& challenge)
{
    // Counting restarts only with a different nonce. When the server repeats the nonce, the count
    // carries on, so no nc value is used twice with it.
    if (challenge.nonce != m_challenge.nonce)
        m_nonceCount = 0;
    m_challenge = challenge;
}

// uri must be the same text as in the request line, since the hash covers it and
// CheckAuthorization compares it with the uri it is given. Under qop=auth each call uses up one
// count, so a repeated request needs a new header.
std::string AuthAnswer::Header(const std::string& method, const std::string& uri, const std::string& user,
                               const std::string& password)
{
    switch (m_challenge.scheme) {
    case AuthScheme::kNone:
        return {};
    case AuthScheme::kBasic:
        return "Basic " + Base64Encode(user + ":" + password);
    case AuthScheme::kDigest:
        break;
    }
    const std::string ha1 = Md5Hex(user + ":" + m_challenge.realm + ":" + password);
    const std::string ha2 = Md5Hex(method + ":" + uri);
    std::string header = "Digest username=\"" + user + "\", realm=\"" + m_challenge.realm + "\", nonce=\"" +
                         m_challenge.nonce + "\", uri=\"" + uri + "\"";
    std::string response;
    if (m_challenge.qopAuth) {
        char nc[16];
        // Counted up before use: the first request under a nonce sends 00000001, the tenth
        // 0000000a. The same nc and cnonce go into the hash and the header, because the server
        // needs both to recompute the response.
        std::snprintf(nc, sizeof(nc), "%08x", ++m_nonceCount);
        const std::string cnonce = RandomHex(8);
        response = Md5Hex(ha1 + ":" + m_challenge.nonce + ":" + nc + ":" + cnonce + ":auth:" + ha2);
        header += ", qop=auth, nc=" + std::string(nc) + ", cnonce=\"" + cnonce + "\"";
    } else {
        response = Md5Hex(ha1 + ":" + m_challenge.nonce + ":" + ha2);
    }
    header += ", response=\"" + response + "\"";
    if (!m_challenge.opaque.empty())
        header += ", opaque=\"" + m_challenge.opaque + "\"";
    return header;
}

std::vector<std::string> Challenges(const AuthPolicy& policy)
{
    std::vector<std::string> out;
    if (policy.allowDigest)
        out.push_back("Digest realm=\"" + policy.realm + "\", nonce=\"" + policy.nonce + "\", qop=\"auth\", algorithm=MD5");
    if (policy.allowBasic)
        out.push_back("Basic realm=\"" + policy.realm + "\"");
    return out;
}

// Every refusal returns false and leaves *user untouched; user may be null.
bool CheckAuthorization(const std::string& authorization, const std::string& method, const std::string& uri,
                        const AuthPolicy& policy,
                        const std::function<bool(const std::string& user, std::string& password)>& passwordOf,
                        std::string* user)
{
    const size_t space = authorization.find(' ');
    if (space == std::string::npos)
        return false;
    const std::string scheme = authorization.substr(0, space);
    const std::string rest = Trim(authorization.substr(space + 1));
    std::string password;
    if (EqualsNoCase(scheme, "Basic")) {
        if (!policy.allowBasic)
            return false;
        const auto decoded = Base64Decode(rest);
        if (!decoded)
            return false;
        // Split at the first colon: "ann:a:b" gives the name ann and the password a:b, so a
        // password may contain colons but a name may not.
        const size_t colon = decoded->find(':');
        if (colon == std::string::npos)
            return false;
        const std::string name = decoded->substr(0, colon);
        if (!passwordOf(name, password) || !ConstantTimeEquals(password, decoded->substr(colon + 1)))
            return false;
        if (user)
            *user = name;
        return true;
    }
    if (!EqualsNoCase(scheme, "Digest") || !policy.allowDigest)
        return false;
    const auto params = SplitParameters(rest, ',');
    const std::string name = Lookup(params, "username");
    // The tests run left to right, so the password is looked up only after realm, nonce and uri
    // have matched.
    if (Lookup(params, "realm") != policy.realm || Lookup(params, "nonce") != policy.nonce ||
        Lookup(params, "uri") != uri || !passwordOf(name, password))
        return false;
    const std::string ha1 = Md5Hex(name + ":" + policy.realm + ":" + password);
    const std::string ha2 = Md5Hex(method + ":" + uri);
    const std::string qop = Lookup(params, "qop");
    std::string expected;
    // The client's own qop field selects the formula: absent means the short hash, auth adds nc
    // and cnonce as the client sent them, and another value such as auth-int is refused.
    if (qop.empty()) {
        expected = Md5Hex(ha1 + ":" + policy.nonce + ":" + ha2);
    } else if (EqualsNoCase(qop, "auth")) {
        expected = Md5Hex(ha1 + ":" + policy.nonce + ":" + Lookup(params, "nc") + ":" + Lookup(params, "cnonce") +
                          ":auth:" + ha2);
    } else {
        return false;
    }
    if (!ConstantTimeEquals(expected, Lookup(params, "response")))
        return false;
    if (user)
        *user = name;
    return true;
}

}  // namespace murk
