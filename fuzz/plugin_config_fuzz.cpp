// A plug-in's "config.json" is edited by hand; every getter must answer any
// stored value with a value or an invalid-type error, and a save must load back.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/json_fields.hpp"
#include "config/memory_persistor.hpp"
#include "plugin/plugin_config.hpp"

namespace {

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::abort();
}

void ReadEveryWay(plugin::FilePluginConfig& config, const std::string& key) {
  (void)config.Exists(key);
  (void)config.GetWithDefault(key, nullptr);
  (void)config.GetBool(key);
  (void)config.GetInt(key);
  (void)config.GetIntSlice(key);
  (void)config.GetFloatSlice(key);
  (void)config.GetStringSlice(key);
  (void)config.GetStringMap(key);
  (void)config.GetStringMapString(key);
  (void)config.GetSlice(key);
  const auto number = config.GetFloat(key);
  const auto text = config.GetString(key);
  // A number's text form is the shortest one that reads back to the same number.
  const auto stored = config.Get(key);
  if (stored && stored->is_number_float() && std::isfinite(number.Value) && !text.Err) {
    const auto back = plugin::ConvertToFloat(plugin::ConfigValue(text.Value));
    if (!back || *back != number.Value) Fail("number text does not read back: " + text.Value);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto owned = std::make_unique<config::MemoryPersistor>();
  config::MemoryPersistor& file = *owned;
  file.Content = std::string(bytes);
  plugin::FilePluginConfig config(std::move(owned));

  std::vector<std::string> keys = {"", "missing"};
  if (auto doc = common::Parse(bytes); !doc.Err && doc.Value.is_object()) {
    for (auto it = doc.Value.begin(); it != doc.Value.end(); ++it) keys.push_back(it.key());
  }
  for (const std::string& key : keys) ReadEveryWay(config, key);

  // A value stored with Set keeps its kind until the file is read again.
  if (config.Set("fuzz", plugin::ConfigValue(int64_t{-7}))) return 0;
  const std::string saved = *file.Content;
  auto reread = std::make_unique<config::MemoryPersistor>();
  reread->Content = saved;
  plugin::FilePluginConfig again(std::move(reread));
  if (again.GetInt("fuzz").Value != -7) Fail("a saved value did not load back");
  return 0;
}
