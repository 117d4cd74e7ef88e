#include "config/token_info.hpp"

#include <optional>

#include "common/base64.hpp"

namespace config {
namespace {

// The decoded middle segment of a JWT; empty bytes when there are fewer than
// three segments, nothing when the segment is not Base64.
std::optional<std::string> Payload(std::string_view token) {
  const auto first = token.find('.');
  if (first == std::string_view::npos) return std::string();
  const auto second = token.find('.', first + 1);
  if (second == std::string_view::npos) return std::string();
  std::string segment(token.substr(first + 1, second - first - 1));
  // Tokens drop their padding; put it back.
  if (segment.size() % 4 == 2) segment += "==";
  if (segment.size() % 4 == 3) segment += "=";
  auto bytes = common::Base64Decode(segment);
  if (bytes.Err) return std::nullopt;
  return std::move(bytes.Value);
}

template <typename Info>
Info Claims(std::string_view token) {
  const auto payload = Payload(token);
  if (!payload) return {};
  Info info;
  if (common::Unmarshal(*payload, info)) return {};
  return info;
}

}  // namespace

IAMTokenInfo NewIAMTokenInfo(std::string_view token) { return Claims<IAMTokenInfo>(token); }
UAATokenInfo NewUAATokenInfo(std::string_view token) { return Claims<UAATokenInfo>(token); }

}  // namespace config
