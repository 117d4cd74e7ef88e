// A plug-in's settings: the `PluginConfig` interface and the store over its
// config.json.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/error.hpp"
#include "config/locked_store.hpp"
#include "config/persistor.hpp"
#include "plugin/config_value.hpp"
#include "plugin/plugin_config_data.hpp"
#include "plugin/plugin_config_invalid_type_error.hpp"

namespace plugin {

/// A plug-in's own key-value store, kept in "config.json" in its directory.
/// Every operation loads the file first if nothing has loaded it yet; writes
/// save the whole file. A typed getter returns its default together with a
/// PluginConfigInvalidTypeError when the stored value does not convert; a
/// key that is absent or null gives the default and no error.
class PluginConfig {
 public:
  virtual ~PluginConfig() = default;

  /// Removes `key` and saves, also when the key was absent.
  virtual common::Error Erase(const std::string& key) = 0;
  /// Whether `key` holds a value other than null.
  virtual bool Exists(const std::string& key) = 0;
  /// The value under `key`; nothing when it is absent or null.
  virtual std::optional<ConfigValue> Get(const std::string& key) = 0;
  /// The value as a boolean; false when absent.
  virtual common::Result<bool> GetBool(const std::string& key) = 0;
  /// The value as a boolean; `default_val` when absent or not convertible.
  virtual common::Result<bool> GetBoolWithDefault(const std::string& key, bool default_val) = 0;
  /// The value as a 64-bit float; 0 when absent.
  virtual common::Result<double> GetFloat(const std::string& key) = 0;
  /// A list whose every element converts to a float; empty when absent.
  virtual common::Result<std::vector<double>> GetFloatSlice(const std::string& key) = 0;
  /// The value as a 64-bit float; `default_val` when absent or not convertible.
  virtual common::Result<double> GetFloatWithDefault(const std::string& key,
                                                     double default_val) = 0;
  /// The value as a 64-bit integer; 0 when absent.
  virtual common::Result<int64_t> GetInt(const std::string& key) = 0;
  /// A list whose every element converts to an integer; empty when absent.
  virtual common::Result<std::vector<int64_t>> GetIntSlice(const std::string& key) = 0;
  /// The value as a 64-bit integer; `default_val` when absent or not convertible.
  virtual common::Result<int64_t> GetIntWithDefault(const std::string& key,
                                                    int64_t default_val) = 0;
  /// The value as text; empty when absent.
  virtual common::Result<std::string> GetString(const std::string& key) = 0;
  /// A copy of the object stored under `key`; empty when absent.
  virtual common::Result<std::map<std::string, ConfigValue>> GetStringMap(
      const std::string& key) = 0;
  /// An object whose every value converts to text (null gives ""); empty when absent.
  virtual common::Result<std::map<std::string, std::string>> GetStringMapString(
      const std::string& key) = 0;
  /// A list whose every element converts to text (null gives ""); empty when absent.
  virtual common::Result<std::vector<std::string>> GetStringSlice(const std::string& key) = 0;
  /// The value as text; `default_val` when absent or not convertible.
  virtual common::Result<std::string> GetStringWithDefault(const std::string& key,
                                                           std::string default_val) = 0;
  /// The value under `key`, or `default_val` when it is absent or null.
  virtual ConfigValue GetWithDefault(const std::string& key, ConfigValue default_val) = 0;
  /// Stores `value` under `key` and saves; on a failed save the value stays in memory.
  virtual common::Error Set(const std::string& key, ConfigValue value) = 0;
};

/// The store behind PluginConfig: the values in a locked store, loaded once
/// through a Persistor; a failed load ends the process with status 2.
class FilePluginConfig : public PluginConfig {
 public:
  /// A store over `persistor`; nothing is read until the first access.
  explicit FilePluginConfig(std::unique_ptr<config::Persistor> persistor);

  common::Error Erase(const std::string& key) override;
  bool Exists(const std::string& key) override;
  std::optional<ConfigValue> Get(const std::string& key) override;
  common::Result<bool> GetBool(const std::string& key) override;
  common::Result<bool> GetBoolWithDefault(const std::string& key, bool default_val) override;
  common::Result<double> GetFloat(const std::string& key) override;
  common::Result<std::vector<double>> GetFloatSlice(const std::string& key) override;
  common::Result<double> GetFloatWithDefault(const std::string& key, double default_val) override;
  common::Result<int64_t> GetInt(const std::string& key) override;
  common::Result<std::vector<int64_t>> GetIntSlice(const std::string& key) override;
  common::Result<int64_t> GetIntWithDefault(const std::string& key, int64_t default_val) override;
  common::Result<std::string> GetString(const std::string& key) override;
  common::Result<std::map<std::string, ConfigValue>> GetStringMap(const std::string& key) override;
  common::Result<std::map<std::string, std::string>> GetStringMapString(
      const std::string& key) override;
  common::Result<std::vector<std::string>> GetStringSlice(const std::string& key) override;
  common::Result<std::string> GetStringWithDefault(const std::string& key,
                                                   std::string default_val) override;
  ConfigValue GetWithDefault(const std::string& key, ConfigValue default_val) override;
  common::Error Set(const std::string& key, ConfigValue value) override;

  /// A copy of the list stored under `key`; empty when absent.
  common::Result<std::vector<ConfigValue>> GetSlice(const std::string& key);

 private:
  /// Applies `change` under the exclusive lock and saves the whole map.
  common::Error Write(const std::function<void(PluginConfigData&)>& change);

  config::LockedStore<PluginConfigData> store_;
};

/// The store for the file at `path` (a DiskPersistor on it); nothing is read yet.
std::unique_ptr<FilePluginConfig> LoadPluginConfigFromPath(const std::string& path);

}  // namespace plugin
