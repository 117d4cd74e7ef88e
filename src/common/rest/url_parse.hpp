// The check of a URL as the host's HTTP client reads one.
#pragma once
#include <string>

#include "common/error.hpp"

namespace common::rest {

/// Checks that `raw_url` parses as a URL the way the host's HTTP client reads
/// one (scheme, authority, port, %-escapes in the user, host, path and
/// fragment); the error quotes the URL: `parse "://x": missing protocol scheme`.
common::Error CheckURL(const std::string& raw_url);

}  // namespace common::rest
