#pragma once
#include <cstdint>
#include <string>

namespace config {

/// A framework version number.
struct VersionType {
  int64_t Major = 0;
  int64_t Minor = 0;
  int64_t Build = 0;

  /// "Major.Minor.Build", or the empty text when all three are 0.
  std::string String() const {
    if (Major == 0 && Minor == 0 && Build == 0) return {};
    return std::to_string(Major) + "." + std::to_string(Minor) + "." + std::to_string(Build);
  }
};

/// The version of this framework, written into metadata and configuration files.
inline constexpr VersionType Version{0, 1, 1};

}  // namespace config
