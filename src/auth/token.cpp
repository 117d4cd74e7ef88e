/*
 * Builds a token's stored form; trimming the joined text drops the blank left over when either
 * part is empty.
 */
#include "auth/token.hpp"

namespace auth {

std::string Token::Text() const {
  const std::string text = TokenType + " " + AccessToken;
  const char* blanks = " \t\n\v\f\r";
  const size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

}  // namespace auth
