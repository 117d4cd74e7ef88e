#pragma once
#include <optional>
#include <string>

#include "common/format.hpp"

namespace i18n {

/// The CLDR plural category ("zero", "one", "two", "few", "many", "other") of
/// `count` in the language `tag`. A count is an integer or a text holding a
/// decimal number ("1", "-2", "1.50": visible fraction digits count); other
/// values have no category.
std::optional<std::string> PluralCategory(const std::string& tag, const common::FormatArg& count);

}  // namespace i18n
