// The REST client every token request goes through, with the limits that
// both token services' requests share.
#pragma once
#include <cstddef>

#include "common/rest/client.hpp"

namespace auth {

/// How long a token request may take as a whole, answer included.
inline constexpr int kTokenRequestDeadlineSeconds = 30;

/// A token answer is a few kilobytes; anything near this is not one.
inline constexpr size_t kTokenAnswerLimit = 1 << 20;

/// A client for one token service request: it carries a refresh token or a
/// password, so a stalled or endless answer must not hold the command, nor a
/// huge one fill the memory. Traced like every client.
common::rest::Client NewTokenServiceClient();

}  // namespace auth
