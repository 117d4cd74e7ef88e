#pragma once
#include <span>
#include <string_view>

namespace i18n {

/// The languages (and regional variants such as "pt-pt") for which CLDR
/// defines plural rules, normalised and sorted. Taken from ICU when the
/// program is built, so that a start pays nothing for it.
std::span<const std::string_view> PluralLanguages();

}  // namespace i18n
