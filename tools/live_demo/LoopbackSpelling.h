// The device store keeps one device per address text, while a devsim serves all its devices on
// one loopback address (each on its own port). Further devices on the same address are stored
// under other spellings of it, which the login resolves back to the same address.
#pragma once

#include <QString>

#include <optional>

// The `variant`-th spelling (0-26) of an IPv4 address: each of the last three numbers written
// in decimal, or in octal with one or two leading zeros ("10", "012", "0012"). Variant 0 is the
// plain dotted quad. Nothing for a text that is not a dotted quad or a variant out of range.
std::optional<QString> SpellIpv4(const QString& dottedQuad, int variant);
inline constexpr int kIpv4Spellings = 27;
