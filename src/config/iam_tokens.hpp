// The IAM login as the core file stores it, and the renewal run under the
// file's lock.
#pragma once
#include <functional>
#include <optional>
#include <string>

#include "common/error.hpp"

namespace config {

/// The login as the core file stores it.
struct IAMTokens {
  /// The access token with its type word ("Bearer ...").
  std::string Token;
  /// The token that obtains the next access token.
  std::string RefreshToken;

  /// Both texts equal.
  bool operator==(const IAMTokens&) const = default;
};

/// What a renewal makes of the stored login: the pair to save in its place,
/// nothing when the stored pair is to be used as it is, or why it failed.
using IAMTokenRenewal =
    std::function<common::Result<std::optional<IAMTokens>>(const IAMTokens& stored)>;

}  // namespace config
