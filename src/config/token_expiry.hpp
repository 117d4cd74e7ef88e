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

}  // namespace config
