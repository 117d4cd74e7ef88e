// The languages with plural rules and their CLDR rules, written from ICU when
// the program is built.
#pragma once
#include <cstddef>
#include <span>
#include <string_view>

namespace i18n {

// Both are written from ICU's CLDR data when the program is built, so that a
// start pays nothing for them and the program needs no ICU.

/// The languages (and regional variants such as "pt-pt") for which CLDR
/// defines plural rules, normalised and sorted.
std::span<const std::string_view> PluralLanguages();

/// The cardinal plural rules of PluralLanguages()[index] in CLDR's syntax,
/// without samples and without "other", which takes every count that no
/// listed category takes: "one: i = 1 and v = 0". Languages with one form
/// only have "". Many languages share one text.
std::string_view PluralLanguageRules(size_t index);

}  // namespace i18n
