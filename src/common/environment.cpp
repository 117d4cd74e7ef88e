/*
 * Reads an environment variable, turning getenv's null for an unset name into empty text.
 */
#include "common/environment.hpp"

#include <cstdlib>

namespace common {

std::string EnvValue(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

}  // namespace common
