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
  std::optional<std::string> content;
  /// Returned by Load before anything is read (e.g. a permission failure).
  common::Error load_error;
  /// Returned by every Save instead of storing.
  common::Error save_error;
  /// Number of Load and Save calls.
  int loads = 0;
  int saves = 0;

  bool Exists() override { return content.has_value(); }

  common::Error Load(DataInterface& data) override {
    ++loads;
    common::Error result = load_error;
    if (!result) result = content ? data.Unmarshal(*content) : common::Error("no such file");
    if (!result || result.Kind() == common::ErrorKind::kPermissionDenied) return result;
    return Save(data);
  }

  common::Error Save(DataInterface& data) override {
    ++saves;
    auto bytes = data.Marshal();
    if (bytes.Err) return bytes.Err;
    if (save_error) return save_error;
    content = std::move(bytes.Value);
    return {};
  }
};

}  // namespace config
