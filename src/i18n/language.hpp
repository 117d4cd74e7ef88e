#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace i18n {

/// A language tag in its compared form: "_" replaced by "-", lower case ("zh_Hant" -> "zh-hant").
std::string NormalizeTag(std::string_view tag);

/// True when the tag, or one of its prefixes that ends before a "-", names a
/// language with CLDR plural rules ("de-at" through "de"; "utf-8" has none).
bool HasPluralRules(std::string_view tag);

/// The language tags of a locale text such as "fr_FR.UTF-8" or "ja,de": split
/// at ",", "." and ";", trimmed, normalised, kept only when the language has
/// plural rules, repeats dropped. A text without separators is taken whole.
std::vector<std::string> ParseLanguages(std::string_view text);

/// Every prefix of a normalised tag that ends before a "-", then the tag itself,
/// shortest first ("zh-hant-tw" -> "zh", "zh-hant", "zh-hant-tw").
std::vector<std::string> MatchingTags(std::string_view tag);

}  // namespace i18n
