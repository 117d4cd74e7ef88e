// Where a store's record is kept: the `Persistor` interface.
#pragma once
#include <chrono>
#include <cstddef>
#include <vector>

#include "common/error.hpp"
#include "common/file_lock.hpp"
#include "common/replace_file.hpp"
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
  /// Waits at most `wait` for another holder (milliseconds::max(): as long
  /// as it takes). Stores that only this process sees need none.
  virtual common::Result<common::FileLock> Lock(std::chrono::milliseconds /*wait*/) { return {}; }
  /// What saves of the store that a killed process never finished left
  /// behind, for a holder of the lock to recover from; none by default.
  virtual std::vector<common::LeftoverFile> Leftovers() { return {}; }
  /// Removes a leftover once it is of no more use.
  virtual void RemoveLeftover(const common::LeftoverFile& /*leftover*/) {}
};

}  // namespace config
