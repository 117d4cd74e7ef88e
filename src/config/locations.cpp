/*
 * Builds the paths by joining fixed names onto ConfigDir, which reads the environment on each
 * call. Only the temporary directory is stored, by InitLocations, so a later change of NIMBRA_HOME
 * moves the other paths but not that one.
 */
#include "config/locations.hpp"

#include <sys/stat.h>

#include "common/environment.hpp"
#include "common/file_helpers.hpp"

namespace config {
namespace {

std::string& TmpDir() {
  static std::string dir;
  return dir;
}

}  // namespace

std::string UserHomeDir() {
  // Joined with no separator: "C:" and "\Users\x" give "C:\Users\x". One of the two being set is
  // enough to keep the later variables from being read.
  std::string home = common::EnvValue("HOMEDRIVE") + common::EnvValue("HOMEPATH");
  if (home.empty()) home = common::EnvValue("USERPROFILE");
  // The two rules above are the Windows ones; elsewhere HOME names the home.
  if (home.empty()) home = common::EnvValue("HOME");
  return home;
}

std::string ConfigDir() {
  const std::string base = common::EnvValue("NIMBRA_HOME");
  return common::Join({base.empty() ? UserHomeDir() : base, ".nimbra"});
}

std::string ConfigFilePath() { return common::Join({ConfigDir(), "config.json"}); }
std::string PluginRepoDir() { return common::Join({ConfigDir(), "plugins"}); }
std::string PluginDir(std::string_view name) { return common::Join({PluginRepoDir(), name}); }
std::string CFHome() { return ConfigDir(); }
std::string CFConfigDir() { return common::Join({CFHome(), ".cf"}); }
std::string CFConfigFilePath() { return common::Join({CFConfigDir(), "config.json"}); }

common::Error CheckHomeOverride() {
  const std::string base = common::EnvValue("NIMBRA_HOME");
  struct stat st;
  // stat follows links, so a link to a directory passes; a stat that fails for whatever reason
  // gives the error below.
  if (base.empty() || (::stat(base.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) return {};
  return common::Error("NIMBRA_HOME names " + base + ", which is not an existing directory");
}

void InitLocations() {
  // Set before the check, so NimbraTmpDir names a path even when nothing is created.
  TmpDir() = common::Join({ConfigDir(), "tmp"});
  // A directory that cannot be made shows when something is written there.
  if (!CheckHomeOverride()) (void)common::MakeDirs(TmpDir(), 0755);
}

const std::string& NimbraTmpDir() { return TmpDir(); }

}  // namespace config
