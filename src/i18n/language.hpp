// Language tags: their compared form, their parts, and the languages a locale
// setting names.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace i18n {

/// A language tag in its compared form: "_" replaced by "-", lower case ("zh_Hant" -> "zh-hant").
std::string NormalizeTag(std::string_view tag);

/// True when the tag, or one of its prefixes that ends before a "-", names a
/// language with CLDR plural rules ("de-at" through "de"; "utf-8" has none).
bool HasPluralRules(std::string_view tag);

/// The index in PluralLanguages() of the tag, or else of its longest prefix
/// that ends before a "-" ("zh-hant-tw" through "zh"); nullopt when none has
/// plural rules.
std::optional<size_t> PluralLanguageIndex(std::string_view tag);

/// The subtags of a BCP 47 language tag that choose its plural rules, lower case.
struct LanguageTag {
  std::string Language;  ///< empty for "und", a private-use tag ("x-...") and ""
  std::string Script;
  std::string Region;
};

/// Reads a well-formed BCP 47 language tag: "zh-Hant-TW", "pt-BR",
/// "de-CH-1901", "en-US-u-nu-arab-x-priv" (variants and extensions are
/// checked, not kept). An extended language subtag names the language
/// ("zh-yue" is "yue"). nullopt for any other text, none of which ICU reads
/// whole either: "en_US", "en-", "en--us", "de-1901-1901", "en-a-bc-a-de".
/// Unlike ICU, the tags BCP 47 keeps from before its grammar are not mapped
/// to their replacements: "no-bok" reads as the language "bok" and
/// "i-klingon" not at all.
std::optional<LanguageTag> ParseLanguageTag(std::string_view tag);

/// The language tags of a locale text such as "fr_FR.UTF-8" or "ja,de": split
/// at ",", "." and ";", trimmed, normalised, kept only when the language has
/// plural rules, repeats dropped. A text without separators is taken whole.
std::vector<std::string> ParseLanguages(std::string_view text);

/// Every prefix of a normalised tag that ends before a "-", then the tag itself,
/// shortest first ("zh-hant-tw" -> "zh", "zh-hant", "zh-hant-tw").
std::vector<std::string> MatchingTags(std::string_view tag);

}  // namespace i18n
