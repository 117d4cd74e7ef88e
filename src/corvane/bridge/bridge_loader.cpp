/*
 * Looks up GetClientProperty in the bridge module, opened from a path or from the image the
 * program carries, and passes open and lookup errors on to the caller.
 */
#include "corvane/bridge/bridge_loader.hpp"

#include "common/shared_module.hpp"
#include "config/config_helpers.hpp"
#include "embedded/corvane_bridge_image.hpp"

namespace corvane {
namespace {

common::Result<GetClientPropertyFunc> EntryOf(const common::Result<common::SharedModule>& module) {
  if (module.err) return {nullptr, module.err};
  const common::Result<void*> entry = module.value.Symbol("GetClientProperty");
  if (entry.err) return {nullptr, entry.err};
  return {reinterpret_cast<GetClientPropertyFunc>(entry.value), {}};
}

}  // namespace

common::Result<GetClientPropertyFunc> LoadBridge(const std::string& path) {
  return EntryOf(common::SharedModule::Open(path));
}

common::Result<int> RunCarriedScripts(const char* plugin_dir, const char* iam_token,
                                      const char* account_id, const char* resource_group,
                                      const char* joined_args, const char* trace) {
  // Initialised once, on the first call, even with several threads. A failed load is kept too, so
  // later calls return the same error without trying again.
  static const common::Result<GetClientPropertyFunc> entry =
      EntryOf(common::SharedModule::OpenImage(kBridgeModuleFile, image::corvane_bridge_so().Text(),
                                              config::NimbraTmpDir()));
  // The 0 here equals kScriptsDone, so callers must check the error before the value.
  if (entry.err) return {0, entry.err};
  return {entry.value(plugin_dir, iam_token, account_id, resource_group, joined_args, trace), {}};
}

}  // namespace corvane
