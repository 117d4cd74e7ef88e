// What a plug-in is to the host: the `Plugin` interface and its metadata
// records, and their JSON.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/error.hpp"
#include "config/version.hpp"

namespace plugin {

class PluginContext;

/// The version records of the metadata are the framework's version type.
using config::VersionType;

/// One option of a command.
struct Flag {
  std::string Name;
  std::string Description;
  bool HasValue = false;
  bool Hidden = false;
};

/// One command of a plug-in. An absent `Flags` list is written as null in the
/// metadata, an empty one as [].
struct Command {
  std::string Namespace;
  std::string Name;
  std::string Alias;
  std::string Description;
  std::string Usage;
  std::optional<std::vector<Flag>> Flags;
  bool Hidden = false;

  /// Namespace and name joined by a blank, trimmed.
  std::string FullName() const;
  /// The full name, then the full alias name when an alias is set.
  std::vector<std::string> FullNames() const;
};

/// A group of commands; a nested namespace is "parent child".
struct Namespace {
  std::string Name;
  std::string Description;

  /// The part of the name before its last blank, or "" without a blank.
  std::string ParentName() const;
};

/// What a plug-in declares to the host.
struct PluginMetadata {
  std::string Name;
  VersionType Version;
  VersionType MinCliVersion;
  std::optional<std::vector<plugin::Namespace>> Namespaces;
  std::optional<std::vector<Command>> Commands;
  /// Always replaced by the framework's own version before it is written.
  VersionType SDKVersion;
};

/// The interface every plug-in object implements.
class Plugin {
 public:
  virtual ~Plugin() = default;
  /// The plug-in's metadata, built anew on every call.
  virtual PluginMetadata GetMetadata() = 0;
  /// Runs one command; `args` holds the command name first.
  virtual void Run(PluginContext& context, const std::vector<std::string>& args) = 0;
};

/// The compact metadata document the host reads: fields in declared order,
/// versions as objects, absent lists as null, no line break after it.
std::string MarshalMetadata(const PluginMetadata& metadata);

}  // namespace plugin
