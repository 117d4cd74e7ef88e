// A region of the cloud.
#pragma once
#include <string>

namespace config {

/// A region of the cloud. The core file stores its fields flat
/// (`RegionID`, `Region`, `RegionType`), so it has no JSON layout of its own.
struct Region {
  std::string ID;
  std::string Name;
  std::string Type;

  bool operator==(const Region&) const = default;
};

}  // namespace config
