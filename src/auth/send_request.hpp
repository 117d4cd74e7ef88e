// The token request both token services share, with the mapping of their error
// answers.
#pragma once
#include <string_view>

#include "auth/errors.hpp"
#include "common/json_fields.hpp"
#include "common/rest/client.hpp"

namespace auth {

/// Sends a token service request. An error answer whose body decodes as the
/// service's error record `E` (with `code()` and `description()`) and carries a
/// code becomes an InvalidTokenError for `invalid_token_code`, else a
/// ServerError; every other failure is returned as it is.
template <typename E>
common::Error SendRequest(const common::rest::Client& client, const common::rest::Request& r,
                          const common::rest::Target& resp_target,
                          std::string_view invalid_token_code) {
  auto sent = client.Do(r, resp_target);
  if (!sent.Err) return {};
  const auto* response = sent.Err.As<common::rest::ErrorResponse>();
  if (response == nullptr) return sent.Err;
  E service_error;
  if (common::Unmarshal(response->Message, service_error) || service_error.Code().empty()) {
    return sent.Err;
  }
  if (service_error.Code() == invalid_token_code) {
    return NewInvalidTokenError(service_error.Description());
  }
  return NewServerError(response->StatusCode, service_error.Code(), service_error.Description());
}

}  // namespace auth
