// The catalogues carried inside the program, compressed, by asset name.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"

namespace i18n {

/// The decompressed content of the named asset ("\" in the name counts as "/").
common::Result<std::string> Asset(const std::string& name);

/// The names of all carried assets, in no fixed order.
std::vector<std::string> AssetNames();

/// Decompresses one stored gzip stream; `name` only labels the errors.
common::Result<std::string> BindataRead(std::string_view data, const std::string& name);

}  // namespace i18n
