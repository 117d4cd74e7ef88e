#pragma once
#include <string_view>

#include "common/json_fields.hpp"
#include "common/rest/client.hpp"
#include "auth/errors.hpp"

namespace auth {

/// Sends a token service request. An error answer whose body decodes as the
/// service's error record `E` (with `code()` and `description()`) and carries a
/// code becomes an InvalidTokenError for `invalidTokenCode`, else a
/// ServerError; every other failure is returned as it is.
template <typename E>
common::Error sendRequest(const common::rest::Client& client, const common::rest::Request& r,
                          const common::rest::Target& respV, std::string_view invalidTokenCode) {
  auto sent = client.Do(r, respV);
  if (!sent.err) return {};
  const auto* response = sent.err.As<common::rest::ErrorResponse>();
  if (response == nullptr) return sent.err;
  E serviceError;
  if (common::Unmarshal(response->Message, serviceError) || serviceError.code().empty()) {
    return sent.err;
  }
  if (serviceError.code() == invalidTokenCode) {
    return NewInvalidTokenError(serviceError.description());
  }
  return NewServerError(response->StatusCode, serviceError.code(), serviceError.description());
}

}  // namespace auth
