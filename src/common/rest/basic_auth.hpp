#pragma once
#include <string>
#include <string_view>

namespace common::rest {

/// The standard Base64 encoding (RFC 4648 section 4, with padding).
std::string Base64Encode(std::string_view data);

/// The value of an "Authorization" header for HTTP Basic authentication:
/// "Basic " and the Base64 encoding of `user`, ":" and `password`.
std::string BasicAuthorization(std::string_view user, std::string_view password);

}  // namespace common::rest
