// Where a store's record is kept: the `Persistor` interface.
#pragma once
#include "common/error.hpp"
#include "common/file_lock.hpp"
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
  /// Excludes every other holder (in any process) until the lock goes: a
  /// change that reads the store again under it loses no one's update.
  /// Stores that only this process sees need none.
  virtual common::Result<common::FileLock> Lock() { return {}; }
};

}  // namespace config
