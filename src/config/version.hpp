// Version numbers, and the version of this framework.
#pragma once
#include <cstdint>
#include <string>

namespace config {

/// A version number: of a plug-in, of the host it needs, of this framework.
struct VersionType {
  int64_t Major = 0;
  int64_t Minor = 0;
  int64_t Build = 0;

  /// "Major.Minor.Build", also for 0.0.0.
  std::string String() const {
    return std::to_string(Major) + "." + std::to_string(Minor) + "." + std::to_string(Build);
  }
};

/// The version of this framework, written into every metadata document and,
/// as VersionText, into the core file on every full save.
inline constexpr VersionType Version{0, 1, 1};

/// `version` as the core file records it: its String(), or the empty text
/// when all three parts are 0.
inline std::string VersionText(const VersionType& version) {
  if (version.Major == 0 && version.Minor == 0 && version.Build == 0) return {};
  return version.String();
}

}  // namespace config
