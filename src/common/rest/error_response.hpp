// What a failed answer leaves to the caller when it was not decoded into the
// caller's error value.
#pragma once
#include <string>

#include "common/error.hpp"

namespace common::rest {

/// A failed answer that was not decoded into the caller's error value.
/// Carried as the detail of the error `Client::Do` returns.
struct ErrorResponse {
  /// The HTTP status code.
  int StatusCode = 0;
  /// The answer body as text.
  std::string Message;

  /// "Error response from server. Status code: ...; message: ...".
  std::string Error() const;
};

/// The error value for `response`, carrying it as its detail.
common::Error NewErrorResponse(int status_code, std::string message);

/// Marks the error of ErrEmptyResponseBody.
struct EmptyResponseBody {};

/// "empty response body": a successful answer had no body to decode.
const common::Error& ErrEmptyResponseBody();

/// True when `err` is ErrEmptyResponseBody.
bool IsEmptyResponseBody(const common::Error& err);

}  // namespace common::rest
