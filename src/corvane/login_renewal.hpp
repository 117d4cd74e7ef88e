// The renewal of an expired login before a command runs, and the line that
// reports a failed one.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "plugin/plugin_context.hpp"

namespace corvane {

/// Whether the stored login is renewed before the command: the IAM token's
/// expiry claim says it expires within config::kRenewalMarginSeconds of
/// `now` (or has expired) and a refresh token is stored. A token without a
/// readable expiry is used as it is.
bool NeedsRenewal(std::string_view iam_token, std::string_view refresh_token, int64_t now);

/// The one line that says a renewal failed: `reason` on one line, with the
/// stored tokens (in any form) and the user information of URLs hidden, at
/// most 300 bytes of it.
std::string RenewalFailure(std::string_view reason, std::string_view iam_token,
                           std::string_view refresh_token);

/// The IAM token the command runs with: the stored one, or, when it needs
/// renewal, a new one obtained and saved through the context. A renewal
/// that fails leaves the stored tokens as they were, writes its one line to
/// `err` and gives the stored token (the server then asks for a new login).
std::string TokenForTheRun(plugin::PluginContext& context, std::FILE* err, int64_t now);

}  // namespace corvane
