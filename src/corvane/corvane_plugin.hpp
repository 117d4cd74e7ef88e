#pragma once
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "corvane/bridge/bridge_call.hpp"
#include "plugin/plugin.hpp"
#include "plugin/plugin_context.hpp"
#include "terminal/ui.hpp"

namespace corvane {

/// The plug-in's name, also the name of its directory under the host's plug-ins.
inline constexpr char kPluginName[] = "corvane-cli";
/// The command namespace the plug-in adds.
inline constexpr char kNamespace[] = "corvane";

/// Runs the command scripts with the call's texts; how the call ended.
using BridgeFunc = std::function<BridgeResult(const BridgeCall& call)>;

/// What a run talks to; the program uses the standard streams, the terminal
/// UI and the carried scripts, tests substitute them.
struct RunEnv {
  /// Where OK and FAILED are reported.
  terminal::UI& UI;
  /// Where the banner is written (standard output).
  std::FILE* Out;
  /// Where the run's own failures are reported (standard error).
  std::FILE* Err;
  /// The bridge.
  BridgeFunc Bridge;
  /// Seconds since the epoch; empty means the system clock.
  std::function<int64_t()> Now = {};
};

/// The cluster plug-in: its metadata and its run.
class CorvanePlugin : public plugin::Plugin {
 public:
  /// The metadata: the plug-in and the commands it offers the host.
  plugin::PluginMetadata GetMetadata() override;
  /// Prints the banner, runs the scripts through the bridge and reports OK or FAILED.
  void Run(plugin::PluginContext& context, const std::vector<std::string>& args) override;
};

/// The run's steps on the given environment.
void RunWith(plugin::PluginContext& context, const std::vector<std::string>& args,
             const RunEnv& env);

/// The arguments joined with "," and nothing at the ends.
std::string JoinArgs(const std::vector<std::string>& args);

}  // namespace corvane
