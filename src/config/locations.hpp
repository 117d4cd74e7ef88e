// Where the host CLI keeps its files. Every function reads the environment
// anew on each call and touches no file.
#pragma once
#include <string>
#include <string_view>

#include "common/error.hpp"

namespace config {

/// The user's home directory: HOMEDRIVE followed by HOMEPATH, else
/// USERPROFILE, else HOME.
std::string UserHomeDir();
/// $NIMBRA_HOME/.nimbra when NIMBRA_HOME is set and not empty, else <home>/.nimbra.
std::string ConfigDir();
/// The core file, <config dir>/config.json.
std::string ConfigFilePath();
/// The directory holding one directory per installed plug-in.
std::string PluginRepoDir();
/// The directory of the plug-in `name`; the name is joined as it is.
std::string PluginDir(std::string_view name);
/// Base of the Cloud Foundry configuration (the configuration directory).
std::string CFHome();
/// The Cloud Foundry configuration directory, <config dir>/.cf.
std::string CFConfigDir();
/// The Cloud Foundry configuration file, <config dir>/.cf/config.json.
std::string CFConfigFilePath();

/// An error when NIMBRA_HOME is set and not empty but names no existing
/// directory: a mistyped value must not have a tree made for it (by root,
/// as like as not). Reads the file system.
common::Error CheckHomeOverride();

/// Start-up: fixes the host's temporary directory, <config dir>/tmp, and
/// creates it with its parents (0755), ignoring any failure; nothing is
/// created when CheckHomeOverride fails. Called once, first thing in main.
void InitLocations();
/// The temporary directory fixed by InitLocations (empty before it ran).
const std::string& NimbraTmpDir();

}  // namespace config
