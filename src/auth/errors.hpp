// The two ways a token service refuses: an invalid or expired token, and a
// server error.
#pragma once
#include <string>

#include "common/error.hpp"

namespace auth {

/// The token service refused a token as invalid or expired.
struct InvalidTokenError {
  /// The service's explanation.
  std::string Description;

  /// "Invalid token: " (translated) followed by the description.
  std::string Error() const;
};

/// The token service answered with an error other than an invalid token.
struct ServerError {
  /// The HTTP status of the answer.
  int StatusCode = 0;
  /// The service's error code.
  std::string ErrorCode;
  /// The service's explanation.
  std::string Description;

  /// "Remote server error. Status code: ..., error code: ..., message: ..." (translated).
  std::string Error() const;
};

/// An error carrying an InvalidTokenError.
common::Error NewInvalidTokenError(std::string description);

/// An error carrying a ServerError.
common::Error NewServerError(int status_code, std::string error_code, std::string description);

}  // namespace auth
