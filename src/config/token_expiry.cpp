/*
 * Reads the expiry claim from the middle segment of a token and decides whether the token is due
 * for renewal. ExpiresSoon builds on TokenExpiry, which gives nothing for an unreadable token and
 * clamps values too large for int64_t.
 */
#include "config/token_expiry.hpp"

#include <cmath>
#include <limits>
#include <string>

#include "common/base64.hpp"
#include "common/json_fields.hpp"

namespace config {
std::optional<int64_t> TokenExpiry(std::string_view token) {
  const auto first = token.find('.');
  if (first == std::string_view::npos) return std::nullopt;
  const auto second = token.find('.', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  const auto payload =
      common::Base64DecodeEitherAlphabet(token.substr(first + 1, second - first - 1));
  if (!payload) return std::nullopt;
  const auto doc = common::Parse(*payload);
  if (doc.Err || !doc.Value.is_object()) return std::nullopt;
  const auto exp = doc.Value.find("exp");
  if (exp == doc.Value.end()) return std::nullopt;
  if (exp->is_number_integer()) {
    // Converted directly, an unsigned value above the int64_t maximum would turn negative and look
    // long expired.
    if (exp->is_number_unsigned() &&
        exp->get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
      return std::numeric_limits<int64_t>::max();
    }
    return exp->get<int64_t>();
  }
  if (exp->is_number_float()) {
    const double seconds = exp->get<double>();
    if (!std::isfinite(seconds)) return std::nullopt;
    // Beyond the range of the clock either way: far past or far future.
    if (seconds >= 9.2e18) return std::numeric_limits<int64_t>::max();
    if (seconds <= -9.2e18) return std::numeric_limits<int64_t>::min();
    // Rounds towards the earlier second: 12.9 gives 12 and -0.5 gives -1. The range checks above
    // keep the cast defined.
    return static_cast<int64_t>(std::floor(seconds));
  }
  return std::nullopt;
}

bool ExpiresSoon(std::string_view token, int64_t now) {
  const std::optional<int64_t> expiry = TokenExpiry(token);
  if (!expiry) return false;
  // Long past whatever the clock says; the subtraction below cannot overflow.
  if (*expiry < std::numeric_limits<int64_t>::min() + kRenewalMarginSeconds) return true;
  // The margin is inclusive: with `now` 1000, an expiry of 1060 is soon and 1061 is not.
  return *expiry - kRenewalMarginSeconds <= now;
}

}  // namespace config
