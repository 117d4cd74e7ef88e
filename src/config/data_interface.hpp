// What a store's record is to its persistor: bytes to write and bytes to read
// back.
#pragma once
#include <string>
#include <string_view>

#include "common/error.hpp"

namespace config {

/// Something that turns itself into the bytes of a file and back.
class DataInterface {
 public:
  virtual ~DataInterface() = default;
  /// The bytes to write. May update the record (e.g. stamp a format version).
  virtual common::Result<std::string> Marshal() = 0;
  /// Fills the record from `bytes`.
  virtual common::Error Unmarshal(std::string_view bytes) = 0;
};

}  // namespace config
