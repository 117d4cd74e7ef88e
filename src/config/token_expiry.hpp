// The expiry claim of a stored access token.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace config {

/// The `exp` claim (seconds since the epoch) of a stored access token
/// ("Bearer header.payload.signature" or the bare JWT). Signed tokens carry
/// their payload as base64url, older ones as standard Base64; both are read,
/// with or without padding. Nothing when the token has no readable expiry.
std::optional<int64_t> TokenExpiry(std::string_view token);

/// A stored token that expires within this many seconds is renewed before a
/// command sends it: it would likely expire on the way.
inline constexpr int64_t kRenewalMarginSeconds = 60;

/// Whether `token`'s expiry claim says it expires within the margin of
/// `now` (or has expired); false for a token without a readable expiry.
bool ExpiresSoon(std::string_view token, int64_t now);

}  // namespace config
