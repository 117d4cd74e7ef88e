/*
 * Keeps header fields under one canonical spelling, so that lookups and changes ignore the letter
 * case the caller used. Each keyed method converts its key first, so the map never holds two
 * spellings of one name. Storing checks nothing: a bad name or value is found only when
 * CheckHeaderFields walks the header.
 */
#include "common/rest/header.hpp"

#include <cstring>

#include "common/format.hpp"

namespace common::rest {
namespace {

bool IsTokenChar(unsigned char c) {
  if (c <= 0x20 || c >= 0x7f) return false;
  return std::strchr("()<>@,;:\\\"/[]?={}", c) == nullptr;
}

}  // namespace

std::string CanonicalHeaderKey(std::string_view key) {
  std::string out(key);
  bool upper = true;
  for (char& c : out) {
    if (upper && c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    } else if (!upper && c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
    // Only a dash starts a new word; any other character, a digit too, uses up the capital, so
    // "1st-key" becomes "1st-Key".
    upper = c == '-';
  }
  return out;
}

void Header::Add(std::string_view key, std::string value) {
  fields_[CanonicalHeaderKey(key)].push_back(std::move(value));
}

void Header::Set(std::string_view key, std::string value) {
  fields_[CanonicalHeaderKey(key)] = {std::move(value)};
}

std::string Header::Get(std::string_view key) const {
  auto it = fields_.find(CanonicalHeaderKey(key));
  if (it == fields_.end() || it->second.empty()) return {};
  return it->second.front();
}

std::vector<std::string> Header::Values(std::string_view key) const {
  auto it = fields_.find(CanonicalHeaderKey(key));
  return it == fields_.end() ? std::vector<std::string>{} : it->second;
}

common::Error CheckHeaderFields(const Header& header) {
  for (const auto& [name, values] : header) {
    if (name.empty()) return common::Error("net/http: invalid header field name \"\"");
    for (unsigned char c : name) {
      if (!IsTokenChar(c)) {
        return common::Error(common::Sprintf("net/http: invalid header field name %q", {name}));
      }
    }
    // Values are held to less than names: CR, LF and NUL are refused, while blanks and bytes above
    // 0x7f pass.
    for (const auto& v : values) {
      for (unsigned char c : v) {
        if (c == '\r' || c == '\n' || c == '\0') {
          return common::Error(
              common::Sprintf("net/http: invalid header field value for %q", {name}));
        }
      }
    }
  }
  return {};
}

}  // namespace common::rest
