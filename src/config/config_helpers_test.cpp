/*
 * Checks how the configuration paths are derived from environment variables, and that start-up
 * creates the temporary directory. The fixture clears the location variables before a test, so
 * each test sets just those it needs. Most paths follow the environment at the time of the call,
 * but the temporary directory is fixed by InitLocations, so the variables must be set before that
 * call.
 */
#include "config/config_helpers.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace config {
namespace {

// Sets the location variables for one test and restores them afterwards.
class Env : public ::testing::Test {
 protected:
  static constexpr const char* kNames[] = {"HOMEDRIVE", "HOMEPATH", "USERPROFILE", "HOME",
                                           "NIMBRA_HOME"};
  void SetUp() override {
    for (const char* name : kNames) {
      // The value is copied into a string before unsetenv, since the pointer from getenv may not
      // outlive that change.
      if (const char* v = std::getenv(name)) saved_[name] = v;
      unsetenv(name);
    }
  }
  void TearDown() override {
    for (const char* name : kNames) {
      auto it = saved_.find(name);
      if (it == saved_.end()) {
        unsetenv(name);
      } else {
        setenv(name, it->second.c_str(), 1);
      }
    }
  }
  void Set(const char* name, const char* value) { setenv(name, value, 1); }

 private:
  std::map<std::string, std::string> saved_;
};

TEST_F(Env, HomeDirectoryRule) {
  struct Case {
    const char* drive;
    const char* path;
    const char* profile;
    const char* home;
    const char* want;
  };
  // A null member leaves its variable unset, while "" sets it to empty; both count as absent.
  // Drive and path are joined and win if the result is not empty, so "C:" alone beats the profile,
  // then HOME follows.
  const Case cases[] = {
      {"C:", "\\Users\\a", "P", "H", "C:\\Users\\a"},
      {"C:", nullptr, "P", "H", "C:"},
      {nullptr, "\\Users\\a", "P", "H", "\\Users\\a"},
      {nullptr, nullptr, "P", "H", "P"},
      {"", "", "", "H", "H"},
      {nullptr, nullptr, nullptr, nullptr, ""},
  };
  for (const auto& c : cases) {
    // Clears what the previous case set, so that null really means unset.
    SetUp();
    if (c.drive) Set("HOMEDRIVE", c.drive);
    if (c.path) Set("HOMEPATH", c.path);
    if (c.profile) Set("USERPROFILE", c.profile);
    if (c.home) Set("HOME", c.home);
    EXPECT_EQ(UserHomeDir(), c.want);
  }
}

TEST_F(Env, LayoutUnderTheHomeDirectory) {
  // The trailing slash must not show up as a double slash in the joined paths.
  Set("HOME", "/home/u/");
  EXPECT_EQ(ConfigDir(), "/home/u/.nimbra");
  EXPECT_EQ(ConfigFilePath(), "/home/u/.nimbra/config.json");
  EXPECT_EQ(PluginRepoDir(), "/home/u/.nimbra/plugins");
  EXPECT_EQ(PluginDir("corvane-cli"), "/home/u/.nimbra/plugins/corvane-cli");
  EXPECT_EQ(CFHome(), "/home/u/.nimbra");
  EXPECT_EQ(CFConfigDir(), "/home/u/.nimbra/.cf");
  EXPECT_EQ(CFConfigFilePath(), "/home/u/.nimbra/.cf/config.json");
  // The name is joined unchecked.
  EXPECT_EQ(PluginDir("../../x"), "/home/u/x");
}

TEST_F(Env, NimbraHomeTakesThePlaceOfTheHomeDirectory) {
  Set("HOME", "/home/u");
  // An empty NIMBRA_HOME counts as unset, so HOME still decides.
  Set("NIMBRA_HOME", "");
  EXPECT_EQ(ConfigDir(), "/home/u/.nimbra");
  Set("NIMBRA_HOME", "/d");
  EXPECT_EQ(ConfigFilePath(), "/d/.nimbra/config.json");
  EXPECT_EQ(CFConfigFilePath(), "/d/.nimbra/.cf/config.json");
}

TEST_F(Env, EmptyHomeGivesARelativeDirectory) { EXPECT_EQ(ConfigDir(), ".nimbra"); }

TEST_F(Env, InitLocationsCreatesTheTemporaryDirectory) {
  // mkdtemp writes the final name over the X characters, so this must be a writable array.
  char tmpl[] = "/tmp/config_helpers_testXXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string root = tmpl;
  // Neither "deep" nor "er" exists, so the parents have to be created as well.
  Set("NIMBRA_HOME", (root + "/deep/er").c_str());
  InitLocations();
  EXPECT_EQ(NimbraTmpDir(), root + "/deep/er/.nimbra/tmp");
  struct stat st;
  ASSERT_EQ(stat(NimbraTmpDir().c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));

  // Fixed at start-up: a later change of the environment does not move it.
  Set("NIMBRA_HOME", "/elsewhere");
  EXPECT_EQ(NimbraTmpDir(), root + "/deep/er/.nimbra/tmp");

  // A failing creation is ignored.
  Set("NIMBRA_HOME", "/proc/none");
  // A second call computes the path again; it is kept even though procfs refuses to create the
  // directory.
  InitLocations();
  EXPECT_EQ(NimbraTmpDir(), "/proc/none/.nimbra/tmp");
  std::system(("rm -rf " + root).c_str());
}

}  // namespace
}  // namespace config
