// An OAuth token as a token service hands it out.
#pragma once
#include <string>
#include <tuple>

#include "common/json_fields.hpp"

namespace auth {

/// An OAuth token as a token service hands it out.
struct Token {
  /// The token sent with requests.
  std::string AccessToken;
  /// The token that obtains the next access token.
  std::string RefreshToken;
  /// The kind of access token, e.g. "Bearer".
  std::string TokenType;

  /// The stored form: token type, one blank, access token, trimmed (the
  /// access token alone when the type is empty).
  std::string Text() const;

  /// All three texts equal.
  bool operator==(const Token&) const = default;

  /// JSON layout of a UAA token answer.
  static constexpr auto Fields() {
    using common::Key;
    return std::tuple{Key("access_token", &Token::AccessToken),
                      Key("token_type", &Token::TokenType),
                      Key("refresh_token", &Token::RefreshToken)};
  }
};

}  // namespace auth
