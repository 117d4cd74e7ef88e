#include "common/fatal.hpp"

#include <cstdio>
#include <cstdlib>

namespace common {

void Fatal(int status, std::string_view message) {
  std::fflush(stdout);
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  std::exit(status);
}

}  // namespace common
