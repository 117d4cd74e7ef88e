#include "config/token_expiry.hpp"

#include <cmath>
#include <limits>
#include <string>

#include "common/json_fields.hpp"

namespace config {
namespace {

// Either alphabet: "+/" of standard Base64 and "-_" of base64url.
int Sextet(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+' || c == '-') return 62;
  if (c == '/' || c == '_') return 63;
  return -1;
}

std::optional<std::string> DecodeEitherBase64(std::string_view text) {
  // Padding is optional, but only at the end and at most two characters.
  size_t end = text.size();
  while (end > 0 && text[end - 1] == '=' && text.size() - end < 2) --end;
  text = text.substr(0, end);
  if (text.size() % 4 == 1) return std::nullopt;
  std::string out;
  out.reserve(text.size() / 4 * 3 + 2);
  unsigned bits = 0;
  int count = 0;
  for (const char c : text) {
    const int v = Sextet(c);
    if (v < 0) return std::nullopt;
    bits = (bits << 6) | static_cast<unsigned>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  return out;
}

}  // namespace

std::optional<int64_t> TokenExpiry(std::string_view token) {
  const auto first = token.find('.');
  if (first == std::string_view::npos) return std::nullopt;
  const auto second = token.find('.', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  const auto payload = DecodeEitherBase64(token.substr(first + 1, second - first - 1));
  if (!payload) return std::nullopt;
  const auto doc = common::Parse(*payload);
  if (doc.err || !doc.value.is_object()) return std::nullopt;
  const auto exp = doc.value.find("exp");
  if (exp == doc.value.end()) return std::nullopt;
  if (exp->is_number_integer()) {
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
    return static_cast<int64_t>(std::floor(seconds));
  }
  return std::nullopt;
}

}  // namespace config
