/*
 * Flushes standard output before reporting, so earlier output is not lost behind the message,
 * which passes through HideRunSecrets first.
 */
#include "common/fatal.hpp"

#include <cstdio>
#include <cstdlib>

#include "common/rest/secret_hider.hpp"

namespace common {

void Fatal(int status, std::string_view message) {
  std::fflush(stdout);
  const std::string hidden = rest::HideRunSecrets(message);
  std::fprintf(stderr, "%.*s\n", static_cast<int>(hidden.size()), hidden.data());
  std::exit(status);
}

}  // namespace common
