#include "common/rest/header.hpp"

namespace common::rest {

std::string CanonicalHeaderKey(std::string_view key) {
  std::string out(key);
  bool upper = true;
  for (char& c : out) {
    if (upper && c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    } else if (!upper && c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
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

}  // namespace common::rest
