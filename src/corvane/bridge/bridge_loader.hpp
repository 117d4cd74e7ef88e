#pragma once
#include <string>

#include "common/error.hpp"
#include "corvane/bridge/bridge_entry.hpp"

namespace corvane {

/// File name of the interpreter bridge module, which the program carries.
inline constexpr char kBridgeModuleFile[] = "corvane_bridge.so";

/// The GetClientProperty of the bridge module at `path`, or the loader's reason.
common::Result<GetClientPropertyFunc> LoadBridge(const std::string& path);

/// Runs the scripts (the six texts of GetClientProperty) through the bridge the program carries
/// (loaded on first use): its result code, or the loader's reason when it cannot be loaded.
common::Result<int> RunCarriedScripts(const char* plugin_dir, const char* iam_token,
                                      const char* account_id, const char* resource_group,
                                      const char* joined_args, const char* trace);

}  // namespace corvane
