// The Authorization header of HTTP Basic authentication.
#pragma once
#include <string>
#include <string_view>

namespace common::rest {

/// The value of an "Authorization" header for HTTP Basic authentication:
/// "Basic " and the Base64 encoding of `user`, ":" and `password`.
std::string BasicAuthorization(std::string_view user, std::string_view password);

}  // namespace common::rest
