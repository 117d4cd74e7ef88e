// A persistor in memory, for tests of the stores.
#pragma once
#include <optional>
#include <string>

#include "config/persistor.hpp"

namespace config {

/// A Persistor that keeps the "file" in memory, with the load policy of
/// DiskPersistor. For tests of the stores, which can also make it fail.
class MemoryPersistor : public Persistor {
 public:
  /// The stored bytes; nothing when there is no file.
  std::optional<std::string> Content;
  /// Returned by Load before anything is read (e.g. a permission failure).
  common::Error LoadError;
  /// Returned by every Save instead of storing.
  common::Error SaveError;
  /// Number of Load and Save calls.
  int Loads = 0;
  int Saves = 0;

  bool Exists() override { return Content.has_value(); }

  common::Error Load(DataInterface& data) override {
    ++Loads;
    common::Error result = LoadError;
    if (!result) result = Content ? data.Unmarshal(*Content) : common::Error("no such file");
    if (!result || result.Kind() == common::ErrorKind::kPermissionDenied) return result;
    return Save(data);
  }

  common::Error Save(DataInterface& data) override {
    ++Saves;
    auto bytes = data.Marshal();
    if (bytes.Err) return bytes.Err;
    if (SaveError) return SaveError;
    Content = std::move(bytes.Value);
    return {};
  }
};

}  // namespace config
