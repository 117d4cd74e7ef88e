#pragma once
#include "common/error.hpp"
#include "config/data_interface.hpp"

namespace config {

/// Where a record is stored.
class Persistor {
 public:
  virtual ~Persistor() = default;
  /// Whether the stored file is there.
  virtual bool Exists() = 0;
  /// Fills `data` from the store, repairing what it can (see DiskPersistor).
  virtual common::Error Load(DataInterface& data) = 0;
  /// Writes `data` to the store.
  virtual common::Error Save(DataInterface& data) = 0;
};

}  // namespace config
