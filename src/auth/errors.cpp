/*
 * Renders the two refusals of a token service as translated text and wraps each in a common::Error
 * that also carries the typed record, so callers can show the message or inspect the fields.
 */
#include "auth/errors.hpp"

#include "i18n/i18n.hpp"

namespace auth {

std::string InvalidTokenError::Error() const { return i18n::T("Invalid token: ") + Description; }

std::string ServerError::Error() const {
  return i18n::T(
      "Remote server error. Status code: {{.StatusCode}}, error code: {{.ErrorCode}}, message: "
      "{{.Message}}",
      {{"StatusCode", StatusCode}, {"ErrorCode", ErrorCode}, {"Message", Description}});
}

common::Error NewInvalidTokenError(std::string description) {
  InvalidTokenError detail{std::move(description)};
  // The text is built first because the move below takes the strings it reads.
  std::string text = detail.Error();
  return common::Error::WithDetail(std::move(text), std::move(detail));
}

common::Error NewServerError(int status_code, std::string error_code, std::string description) {
  ServerError detail{status_code, std::move(error_code), std::move(description)};
  std::string text = detail.Error();
  return common::Error::WithDetail(std::move(text), std::move(detail));
}

}  // namespace auth
