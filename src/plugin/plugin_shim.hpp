// The entry of a plug-in program: answers the host's metadata request or runs
// a command with a context over the host configuration.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "plugin/plugin.hpp"
#include "plugin/plugin_context.hpp"

namespace plugin {

/// Runs `plugin` for the process's arguments (`argv` without the program name).
void Start(Plugin& plugin, int argc, char** argv);

/// Answers a metadata request, or builds the context and runs the plug-in.
void StartWithArgs(Plugin& plugin, const std::vector<std::string>& args);

/// True exactly for the single argument "SendMetadata".
bool IsMetadataRequest(const std::vector<std::string>& args);

/// `metadata` with SDKVersion set to the framework's version.
PluginMetadata FillMetadata(PluginMetadata metadata);

/// The context over the host's configuration for the plug-in `plugin_name`. A
/// configuration file that can be neither read nor repaired, or a failed
/// save, later ends the process with "configuration error: " and status 2.
std::unique_ptr<PluginContext> InitPluginContext(const std::string& plugin_name);

}  // namespace plugin
