/*
 * Gives typed access to a plug-in's settings held in a store over a persistor. A typed getter
 * fetches a copy of the value through Get, and Typed then picks between the default, the converted
 * value, and the default with an invalid-type error. Set and Erase hand a change to Write, which
 * runs it through the store and words the error. Conversions happen on reading, so a stored value
 * keeps its own kind whatever getter is used.
 */
#include "plugin/plugin_config.hpp"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "common/fatal.hpp"
#include "config/disk_persistor.hpp"
#include "i18n/i18n.hpp"

namespace plugin {
namespace {

// A getter's result: the default when the key is absent, the converted value,
// or the default with the invalid-type error.
template <typename T, typename Convert>
common::Result<T> Typed(const std::string& key, const std::optional<ConfigValue>& stored,
                        const char* expected_type, T fallback, Convert convert) {
  // An absent key is no error: the caller gets the default and an empty error.
  if (!stored) return {std::move(fallback), {}};
  // This tests whether a conversion exists, not the converted value, so a stored false or 0 is
  // returned as such.
  if (auto converted = convert(*stored)) return {std::move(*converted), {}};
  // The default comes along with the error, so the result holds a usable value even then.
  return {std::move(fallback), PluginConfigInvalidTypeError{key, expected_type, *stored}.AsError()};
}

// A list converted element by element; one element that fails fails the list.
template <typename Convert>
auto ConvertList(const ConfigValue& value, Convert convert)
    -> std::optional<std::vector<typename decltype(convert(value))::value_type>> {
  using Element = typename decltype(convert(value))::value_type;
  // A single value is not wrapped into a list; it counts as the wrong type.
  if (!value.is_array()) return std::nullopt;
  std::vector<Element> out;
  out.reserve(value.size());
  for (const ConfigValue& item : value) {
    auto converted = convert(item);
    // No partial list is returned: [1, "x"] read as integers gives nothing, and the getter reports
    // the whole stored value in its error.
    if (!converted) return std::nullopt;
    out.push_back(std::move(*converted));
  }
  return out;
}

// Inside lists and maps a null reads as "", so ["a", null] becomes {"a", ""}. ConvertToString
// alone would fail on the null, and with it the whole list.
std::optional<std::string> ConvertToStringOrEmpty(const ConfigValue& value) {
  if (value.is_null()) return std::string();
  return ConvertToString(value);
}

}  // namespace

// Get has no place in its result for a store error, so the handler passes the message to
// common::Fatal.
FilePluginConfig::FilePluginConfig(std::unique_ptr<config::Persistor> persistor)
    : store_(
          std::move(persistor), [](const common::Error& err) { common::Fatal(2, err.Message()); },
          nullptr, PluginConfigData()) {}

std::unique_ptr<FilePluginConfig> LoadPluginConfigFromPath(const std::string& path) {
  return std::make_unique<FilePluginConfig>(std::make_unique<config::DiskPersistor>(path));
}

// Set and Erase both come through here, so their failures read alike. The new error takes over the
// message of `err` but not its kind.
common::Error FilePluginConfig::Write(const std::function<void(PluginConfigData&)>& change) {
  if (auto err = store_.WriteFull(change)) {
    return common::Error(i18n::T("Unable to save plugin config: ") + err.Message());
  }
  return {};
}

// A stored null counts as absent, so Exists is false for it and the typed getters return their
// default without an error. The value is copied out, so callers hold no reference into the store's
// data.
std::optional<ConfigValue> FilePluginConfig::Get(const std::string& key) {
  return store_.Read([&](const PluginConfigData& data) -> std::optional<ConfigValue> {
    const auto it = data.Value.find(key);
    if (it == data.Value.end() || it->is_null()) return std::nullopt;
    return *it;
  });
}

// No type is checked here: a stored value of another kind still wins over the default.
ConfigValue FilePluginConfig::GetWithDefault(const std::string& key, ConfigValue default_val) {
  auto value = Get(key);
  return value ? std::move(*value) : std::move(default_val);
}

bool FilePluginConfig::Exists(const std::string& key) { return Get(key).has_value(); }

common::Error FilePluginConfig::Set(const std::string& key, ConfigValue value) {
  // Adds the key or overwrites its value. The callback moves `value` away, so it relies on being
  // run once per Set.
  return Write([&](PluginConfigData& d) { d.Value[key] = std::move(value); });
}

common::Error FilePluginConfig::Erase(const std::string& key) {
  // Erasing an absent key changes nothing in the map but still goes through Write.
  return Write([&](PluginConfigData& d) { d.Value.erase(key); });
}

// The getters without a default pass the type's empty or zero value, so an absent key looks like a
// stored "" here; Exists tells them apart.
common::Result<std::string> FilePluginConfig::GetString(const std::string& key) {
  return GetStringWithDefault(key, "");
}

common::Result<std::string> FilePluginConfig::GetStringWithDefault(const std::string& key,
                                                                   std::string default_val) {
  return Typed(key, Get(key), "string", std::move(default_val), ConvertToString);
}

common::Result<bool> FilePluginConfig::GetBool(const std::string& key) {
  return GetBoolWithDefault(key, false);
}

common::Result<bool> FilePluginConfig::GetBoolWithDefault(const std::string& key,
                                                          bool default_val) {
  // A stored number is not a boolean: 1.0 yields the default and an error, while the text "1"
  // yields true.
  return Typed(key, Get(key), "bool", default_val, ConvertToBool);
}

common::Result<int64_t> FilePluginConfig::GetInt(const std::string& key) {
  return GetIntWithDefault(key, 0);
}

common::Result<int64_t> FilePluginConfig::GetIntWithDefault(const std::string& key,
                                                            int64_t default_val) {
  // The number 2.9 gives 2, but the text "2.9" is an error, because texts must hold a whole
  // integer.
  return Typed(key, Get(key), "int", default_val, ConvertToInt);
}

common::Result<double> FilePluginConfig::GetFloat(const std::string& key) {
  return GetFloatWithDefault(key, 0.0);
}

common::Result<double> FilePluginConfig::GetFloatWithDefault(const std::string& key,
                                                             double default_val) {
  return Typed(key, Get(key), "float", default_val, ConvertToFloat);
}

common::Result<std::vector<ConfigValue>> FilePluginConfig::GetSlice(const std::string& key) {
  return Typed(key, Get(key), "[]interface{}", std::vector<ConfigValue>(),
               [](const ConfigValue& v) {
                 // Elements are wrapped unchanged, so this conversion cannot fail on one, and
                 // nulls stay in the list.
                 return ConvertList(
                     v, [](const ConfigValue& item) { return std::optional<ConfigValue>(item); });
               });
}

common::Result<std::vector<std::string>> FilePluginConfig::GetStringSlice(const std::string& key) {
  return Typed(key, Get(key), "[]string", std::vector<std::string>(),
               [](const ConfigValue& v) { return ConvertList(v, ConvertToStringOrEmpty); });
}

common::Result<std::vector<int64_t>> FilePluginConfig::GetIntSlice(const std::string& key) {
  return Typed(key, Get(key), "[]int", std::vector<int64_t>(),
               [](const ConfigValue& v) { return ConvertList(v, ConvertToInt); });
}

common::Result<std::vector<double>> FilePluginConfig::GetFloatSlice(const std::string& key) {
  return Typed(key, Get(key), "[]float64", std::vector<double>(),
               [](const ConfigValue& v) { return ConvertList(v, ConvertToFloat); });
}

common::Result<std::map<std::string, ConfigValue>> FilePluginConfig::GetStringMap(
    const std::string& key) {
  return Typed(key, Get(key), "map[string]interface{}", std::map<std::string, ConfigValue>(),
               [](const ConfigValue& v) -> std::optional<std::map<std::string, ConfigValue>> {
                 if (!v.is_object()) return std::nullopt;
                 std::map<std::string, ConfigValue> out;
                 // std::map sorts by key, so the order in which the object held its entries is
                 // lost.
                 for (auto it = v.begin(); it != v.end(); ++it) out.emplace(it.key(), it.value());
                 return out;
               });
}

common::Result<std::map<std::string, std::string>> FilePluginConfig::GetStringMapString(
    const std::string& key) {
  return Typed(key, Get(key), "map[string]string", std::map<std::string, std::string>(),
               [](const ConfigValue& v) -> std::optional<std::map<std::string, std::string>> {
                 if (!v.is_object()) return std::nullopt;
                 std::map<std::string, std::string> out;
                 for (auto it = v.begin(); it != v.end(); ++it) {
                   auto text = ConvertToStringOrEmpty(it.value());
                   // One entry without a text form, such as a nested list, fails the whole map.
                   // {"a": 1.0, "b": null} succeeds and gives "1" and "".
                   if (!text) return std::nullopt;
                   out.emplace(it.key(), std::move(*text));
                 }
                 return out;
               });
}

}  // namespace plugin
