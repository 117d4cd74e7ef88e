#include "i18n/language.hpp"

#include <algorithm>

#include "i18n/plural_languages.hpp"

namespace i18n {
namespace {

std::string_view TrimSpace(std::string_view s) {
  constexpr std::string_view kSpace = " \t\n\v\f\r";
  const size_t first = s.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(kSpace) - first + 1);
}

}  // namespace

std::string NormalizeTag(std::string_view tag) {
  std::string out(tag);
  for (char& c : out) {
    if (c == '_') {
      c = '-';
    } else if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return out;
}

bool HasPluralRules(std::string_view tag) {
  std::string candidate = NormalizeTag(tag);
  const auto languages = PluralLanguages();
  while (true) {
    if (std::binary_search(languages.begin(), languages.end(), candidate)) return true;
    const size_t dash = candidate.rfind('-');
    if (dash == std::string::npos || dash == 0) return false;
    candidate.resize(dash);
  }
}

std::vector<std::string> ParseLanguages(std::string_view text) {
  std::vector<std::string> tags;
  auto add = [&tags](std::string_view piece) {
    if (!HasPluralRules(piece)) return;
    std::string tag = NormalizeTag(piece);
    if (std::find(tags.begin(), tags.end(), tag) == tags.end()) tags.push_back(std::move(tag));
  };
  const size_t first_separator = text.find_first_of(",.;");
  if (first_separator == std::string_view::npos) {
    add(text);
    return tags;
  }
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == ',' || text[i] == '.' || text[i] == ';') {
      add(TrimSpace(text.substr(start, i - start)));
      start = i + 1;
    }
  }
  add(TrimSpace(text.substr(start)));
  return tags;
}

std::vector<std::string> MatchingTags(std::string_view tag) {
  std::vector<std::string> matches;
  for (size_t dash = tag.find('-'); dash != std::string_view::npos;
       dash = tag.find('-', dash + 1)) {
    matches.emplace_back(tag.substr(0, dash));
  }
  matches.emplace_back(tag);
  return matches;
}

}  // namespace i18n
