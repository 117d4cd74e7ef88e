#include "config/token_info.hpp"

#include <optional>

namespace config {
namespace {

int Sextet(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Standard Base64 with padding required; the URL-safe alphabet is refused.
std::optional<std::string> DecodeBase64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    int pad = 0;
    if (last && text[i + 3] == '=') pad = text[i + 2] == '=' ? 2 : 1;
    unsigned group = 0;
    for (int k = 0; k < 4; ++k) {
      int v = 0;
      if (k < 4 - pad) {
        v = Sextet(text[i + k]);
        if (v < 0) return std::nullopt;
      }
      group = (group << 6) | static_cast<unsigned>(v);
    }
    out += static_cast<char>(group >> 16);
    if (pad < 2) out += static_cast<char>((group >> 8) & 0xFF);
    if (pad < 1) out += static_cast<char>(group & 0xFF);
  }
  return out;
}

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
  return DecodeBase64(segment);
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
