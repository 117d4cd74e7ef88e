/*
 * Builds the error values for failed and for empty answers, each with a typed detail that callers
 * can find again through As.
 */
#include "common/rest/error_response.hpp"

#include "common/format.hpp"

namespace common::rest {

std::string ErrorResponse::Error() const {
  return common::Sprintf("Error response from server. Status code: %v; message: %v",
                         {StatusCode, Message});
}

common::Error NewErrorResponse(int status_code, std::string message) {
  ErrorResponse detail{status_code, std::move(message)};
  // The text must be made before the next line moves `detail`, and Message with it, away.
  std::string text = detail.Error();
  return common::Error::WithDetail(std::move(text), std::move(detail));
}

const common::Error& ErrEmptyResponseBody() {
  static const common::Error err =
      common::Error::WithDetail("empty response body", EmptyResponseBody{});
  return err;
}

bool IsEmptyResponseBody(const common::Error& err) {
  return err.As<EmptyResponseBody>() != nullptr;
}

}  // namespace common::rest
