#include "plugin/plugin_shim.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/fatal.hpp"
#include "common/write_all.hpp"
#include "config/locations.hpp"
#include "config/repository.hpp"
#include "config/version.hpp"
#include "i18n/i18n.hpp"

namespace plugin {
namespace {

void SendMetadata(Plugin& plugin) {
  const PluginMetadata metadata = FillMetadata(plugin.GetMetadata());
  // Unbuffered, as one write where the pipe allows it; a short document must
  // not pass for a whole one.
  if (!common::WriteAll(STDOUT_FILENO, MarshalMetadata(metadata))) {
    common::Fatal(1, std::string("Cannot write the metadata: ") + std::strerror(errno));
  }
}

// A host configuration that can be neither read nor repaired, or a save that
// fails, ends the process: the plug-in must not run on a half-read state.
void ConfigurationError(const common::Error& err) {
  common::Fatal(2, "configuration error: " + err.Message());
}

}  // namespace

std::unique_ptr<PluginContext> InitPluginContext(const std::string& plugin_name) {
  std::shared_ptr<config::ReadWriter> host_config = config::NewCoreConfig(ConfigurationError);
  const std::string directory = config::PluginDir(plugin_name);
  return CreatePluginContext(directory, std::move(host_config));
}

void Start(Plugin& plugin, int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  StartWithArgs(plugin, args);
}

bool IsMetadataRequest(const std::vector<std::string>& args) {
  return args.size() == 1 && args[0] == "SendMetadata";
}

PluginMetadata FillMetadata(PluginMetadata metadata) {
  metadata.SDKVersion = config::Version;
  return metadata;
}

void StartWithArgs(Plugin& plugin, const std::vector<std::string>& args) {
  if (IsMetadataRequest(args)) {
    SendMetadata(plugin);
    return;
  }
  if (auto err = config::CheckHomeOverride()) ConfigurationError(err);
  const std::string name = plugin.GetMetadata().Name;
  std::unique_ptr<PluginContext> context = InitPluginContext(name);
  // The first read of the core file: a damaged file stops the
  // process here, before the plug-in says anything.
  const std::string locale = context->Locale();
  i18n::SetT(i18n::Tfunc({locale}));
  plugin.Run(*context, args);
}

}  // namespace plugin
