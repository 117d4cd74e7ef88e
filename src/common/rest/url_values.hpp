// Query parameters and form fields: escaping, encoding and parsing.
#pragma once
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"

namespace common::rest {

/// Query parameters or form fields: name to values in the order given.
using Values = std::map<std::string, std::vector<std::string>>;

/// `s` escaped for a query or form component: letters, digits and "-_.~"
/// stay, a blank becomes "+", every other byte becomes %XX.
std::string QueryEscape(std::string_view s);

/// The inverse of QueryEscape; a malformed %-escape is an error.
common::Result<std::string> QueryUnescape(std::string_view s);

/// `values` in the standard form encoding: names sorted, values in their
/// order, "name=value" pairs joined by "&".
std::string EncodeValues(const Values& values);

/// Parses an encoded query ("a=1&b=x+y") into values.
common::Result<Values> ParseQuery(std::string_view query);

/// `raw_url` with `params` appended to its query, the whole query re-encoded
/// by EncodeValues. Unchanged when `raw_url` or `params` is empty.
common::Result<std::string> MergeQuery(const std::string& raw_url, const Values& params);

}  // namespace common::rest
