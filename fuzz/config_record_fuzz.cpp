// A host configuration file holds whatever a user, the host or another tool
// wrote into it. Loading it must never crash; once loaded (or repaired), every
// save must load back, and a change must survive the round trip.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "config/cf_config.hpp"
#include "config/cf_config_data.hpp"
#include "config/memory_persistor.hpp"
#include "config/nb_config.hpp"
#include "config/nb_config_data.hpp"

namespace {

[[noreturn]] void Fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
  std::abort();
}

// A store's error handler: no load, repair or save of these records may fail.
config::ErrorHandler FailOn(const char* store) {
  return [store](const common::Error& err) { Fail(store, err.Message()); };
}

// Whatever was decoded, the record's own bytes decode again to the same bytes.
template <typename Data>
void RecordRoundTrip(std::string_view bytes, const char* name) {
  Data first;
  (void)first.Unmarshal(bytes);
  const auto saved = first.Marshal();
  if (saved.Err) Fail(name, "marshal: " + saved.Err.Message());
  Data second;
  if (auto err = second.Unmarshal(saved.Value)) Fail(name, "reload: " + err.Message());
  const auto again = second.Marshal();
  if (again.Err || again.Value != saved.Value) Fail(name, "round trip changed the file");
}

// Loads `bytes` into a store and reads it; saves a token the way the host does
// (the file as last read, keys unknown here included), then makes a full save.
// Each save must load back, and the full save must keep what it wrote.
template <typename Store>
void StoreRoundTrip(std::string_view bytes, const char* name, void (*read)(Store&),
                    std::string (Store::*token)(), void (Store::*set_token)(const std::string&)) {
  auto file = std::make_shared<config::MemoryPersistor>();
  file->Content = std::string(bytes);
  {
    Store config(file, FailOn(name));
    read(config);
    (config.*set_token)("bearer fuzz");
  }
  // The token as read back: a key that differs from the token's only in
  // letter case, later in the file, wins on reading, as in the host's reader.
  std::string token_read;
  {
    Store config(file, FailOn(name));
    token_read = (config.*token)();
    config.SetLocale("de_DE");
  }
  Store config(file, FailOn(name));
  if (config.Locale() != "de_DE" || (config.*token)() != token_read) {
    Fail(name, "a full save did not keep its values");
  }
}

void ReadCore(config::NBConfigStore& config) {
  (void)config.APIEndpoint();
  (void)config.CurrentRegion();
  (void)config.UserEmail();
  (void)config.IMSAccountID();
  (void)config.CurrentAccount();
  (void)config.HasTargetedResourceGroup();
  (void)config.PluginRepos();
  (void)config.PluginRepo("Kestrix Cloud");
  (void)config.HTTPTimeout();
}

void ReadCF(config::CFConfigStore& config) {
  (void)config.APIEndpoint();
  (void)config.CurrentOrganization();
  (void)config.CurrentSpace();
  (void)config.UserEmail();
  (void)config.UserGUID();
  (void)config.Username();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  RecordRoundTrip<config::NBConfigData>(bytes, "core record");
  RecordRoundTrip<config::CFConfigData>(bytes, "cf record");
  StoreRoundTrip<config::NBConfigStore>(bytes, "core store", ReadCore,
                                        &config::NBConfigStore::IAMToken,
                                        &config::NBConfigStore::SetIAMToken);
  StoreRoundTrip<config::CFConfigStore>(bytes, "cf store", ReadCF, &config::CFConfigStore::UAAToken,
                                        &config::CFConfigStore::SetUAAToken);
  return 0;
}
