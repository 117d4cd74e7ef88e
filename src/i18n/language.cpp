/*
 * Normalises language tags and finds the languages that a locale text names. PluralLanguageIndex
 * looks a tag up in the sorted language list and shortens it at its dashes until something
 * matches; the other lookups build on it. ParseLanguages is the lenient reader, which drops pieces
 * it does not know. ParseLanguageTag is the strict one: it walks the subtags in their fixed order
 * and refuses the whole tag if one is left over.
 */
#include "i18n/language.hpp"

#include <algorithm>

#include "common/strings.hpp"
#include "i18n/plural_languages.hpp"

namespace i18n {
namespace {

// Lower case only, so a subtag must be normalised before it is tested.
bool IsAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// Subtags have been normalised to lower case.
bool IsAlpha(const std::string& s) {
  // Also true for an empty text, so the callers check the length as well.
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}
bool IsDigits(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}
bool IsExtlang(const std::string& s) { return s.size() == 3 && IsAlpha(s); }
bool IsScript(const std::string& s) { return s.size() == 4 && IsAlpha(s); }
// Two letters or three digits, such as "br" or "419".
bool IsRegion(const std::string& s) {
  return (s.size() == 2 && IsAlpha(s)) || (s.size() == 3 && IsDigits(s));
}
// The leading digit tells a variant such as "1901" from a script such as "hant". The upper limit
// of 8 is checked when the tag is split.
bool IsVariant(const std::string& s) {
  return s.size() >= 5 || (s.size() == 4 && s[0] >= '0' && s[0] <= '9');
}

}  // namespace

std::string NormalizeTag(std::string_view tag) {
  std::string out(tag);
  // Changes ASCII bytes one for one, so the length stays the same and the bytes of other
  // characters pass through.
  for (char& c : out) {
    if (c == '_') {
      c = '-';
    } else if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return out;
}

bool HasPluralRules(std::string_view tag) { return PluralLanguageIndex(tag).has_value(); }

std::optional<size_t> PluralLanguageIndex(std::string_view tag) {
  std::string candidate = NormalizeTag(tag);
  const auto languages = PluralLanguages();
  while (true) {
    // The binary search needs the list sorted and in normalised form. "zh-hant-tw" is tried first,
    // then "zh-hant", then "zh"; each round shortens the text, so the loop ends.
    const auto it = std::lower_bound(languages.begin(), languages.end(), candidate);
    if (it != languages.end() && *it == candidate) return it - languages.begin();
    const size_t dash = candidate.rfind('-');
    if (dash == std::string::npos || dash == 0) return std::nullopt;
    candidate.resize(dash);
  }
}

std::optional<LanguageTag> ParseLanguageTag(std::string_view tag) {
  LanguageTag parsed;
  // An empty tag is the root locale, as ICU reads it.
  if (tag.empty()) return parsed;
  std::vector<std::string> subtags;
  for (size_t start = 0;;) {
    // Without a further dash the end of the tag is used. "en-" therefore yields an empty last
    // subtag, which is refused below.
    const size_t dash = std::min(tag.find('-', start), tag.size());
    // Lower case; a "_" becomes a "-", which no subtag holds.
    const std::string subtag = NormalizeTag(tag.substr(start, dash - start));
    if (subtag.empty() || subtag.size() > 8 ||
        !std::all_of(subtag.begin(), subtag.end(), IsAlnum)) {
      return std::nullopt;
    }
    subtags.push_back(subtag);
    if (dash == tag.size()) break;
    start = dash + 1;
  }
  const size_t count = subtags.size();
  size_t at = 0;
  // Tests the bound first, so no subtag past the end is read.
  auto next_is = [&](auto&& test) { return at < count && test(subtags[at]); };
  // A tag that starts with "x" skips straight to the private-use part and leaves the fields empty.
  if (subtags[0] != "x") {
    const std::string& language = subtags[at++];
    if (language.size() < 2 || !IsAlpha(language)) return std::nullopt;
    if (language != "und") parsed.Language = language;
    // Only a language of two or three letters may be followed by extended subtags. Up to three are
    // consumed, and the first becomes the language: "zh-yue" gives "yue".
    if (language.size() <= 3) {
      for (int extlang = 0; extlang < 3 && next_is(IsExtlang); ++extlang, ++at) {
        if (extlang == 0) parsed.Language = subtags[at];
      }
    }
    // The order is fixed: in "zh-tw-hant" the script comes after the region, fits none of the
    // later steps and makes the tag fail at the end.
    if (next_is(IsScript)) parsed.Script = subtags[at++];
    if (next_is(IsRegion)) parsed.Region = subtags[at++];
    for (size_t first = at; next_is(IsVariant); ++at) {
      // Looks for the variant among those before it, so "de-1901-1901" is refused.
      if (std::find(subtags.begin() + first, subtags.begin() + at, subtags[at]) !=
          subtags.begin() + at) {
        return std::nullopt;
      }
    }
    // Collects the letters or digits that opened an extension, as each may do so only once:
    // "en-a-bc-a-de" fails at the second "a".
    std::string singletons;
    while (next_is([](const std::string& s) { return s.size() == 1 && s != "x"; })) {
      if (singletons.find(subtags[at][0]) != std::string::npos) return std::nullopt;
      singletons += subtags[at++][0];
      const size_t first = at;
      while (next_is([](const std::string& s) { return s.size() >= 2; })) ++at;
      // An extension needs content, so "en-u" alone is refused.
      if (at == first) return std::nullopt;
    }
  }
  // Private use: "x" and at least one subtag, to the end.
  if (next_is([](const std::string& s) { return s == "x"; })) {
    if (at + 1 == count) return std::nullopt;
    at = count;
  }
  if (at != count) return std::nullopt;
  return parsed;
}

std::vector<std::string> ParseLanguages(std::string_view text) {
  std::vector<std::string> tags;
  // A piece is kept with its full tag even when only a prefix has plural rules: "de-at" stays
  // "de-at".
  auto add = [&tags](std::string_view piece) {
    if (!HasPluralRules(piece)) return;
    std::string tag = NormalizeTag(piece);
    if (std::find(tags.begin(), tags.end(), tag) == tags.end()) tags.push_back(std::move(tag));
  };
  const size_t first_separator = text.find_first_of(",.;");
  if (first_separator == std::string_view::npos) {
    // A text without separators is not trimmed, so " de" names no language although " de," does.
    add(text);
    return tags;
  }
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == ',' || text[i] == '.' || text[i] == ';') {
      add(common::TrimAsciiSpace(text.substr(start, i - start)));
      start = i + 1;
    }
  }
  // The piece after the last separator; in "de," it is empty and add drops it.
  add(common::TrimAsciiSpace(text.substr(start)));
  return tags;
}

// The tag must already be normalised, as only "-" ends a prefix. An empty tag gives one empty
// text, which is a prefix of everything.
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
