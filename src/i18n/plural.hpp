// The plural category of a count in a language.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "common/format.hpp"

namespace i18n {

/// The CLDR plural category ("zero", "one", "two", "few", "many", "other") of
/// `count` in the language `tag`. A count is an integer or a text holding a
/// decimal number ("1", "-2", "1.50": visible fraction digits count); other
/// values have no category, and neither has a tag that is not a well-formed
/// BCP 47 tag (ParseLanguageTag). A language without rules of its own takes
/// "other" for every count.
std::optional<std::string> PluralCategory(const std::string& tag, const common::FormatArg& count);

/// The CLDR cardinal plural rules (as PluralLanguageRules() has them) of the
/// locale `tag` names: the rules of its language, script and region, else of
/// the language and script, else of the language, else "" (every count
/// "other"); nullopt when `tag` is not well formed.
std::optional<std::string_view> PluralRulesFor(std::string_view tag);

}  // namespace i18n
