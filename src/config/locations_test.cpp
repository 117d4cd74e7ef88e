/*
 * Checks how the location functions build paths from environment variables. The fixture unsets
 * five variables, each test sets the ones it needs, and the returned strings are compared. The
 * configuration paths follow the environment at every call, while the temporary directory is fixed
 * by InitLocations, which therefore has to run again before NimbraTmpDir reflects a new home.
 */
#include "config/locations.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <string>

#include "common/testing/scoped_env.hpp"
#include "common/testing/temp_dir.hpp"

namespace config {
namespace {

using common::testing::ScopedEnv;

// Every location variable starts unset; the old values come back afterwards.
class Env : public ::testing::Test {
 protected:
  ScopedEnv drive_{"HOMEDRIVE", std::nullopt};
  ScopedEnv path_{"HOMEPATH", std::nullopt};
  ScopedEnv profile_{"USERPROFILE", std::nullopt};
  ScopedEnv home_{"HOME", std::nullopt};
  ScopedEnv nimbra_home_{"NIMBRA_HOME", std::nullopt};
};

// Null stands for an unset variable, which the table keeps apart from one set to the empty string.
std::optional<std::string> Value(const char* v) {
  return v ? std::optional<std::string>(v) : std::nullopt;
}

TEST_F(Env, HomeDirectoryRule) {
  struct Case {
    const char* drive;
    const char* path;
    const char* profile;
    const char* home;
    const char* want;
  };
  // Drive and path are joined and win if either has text, then the profile, then HOME. In the
  // fifth row three empty strings fall through to "H", so empty counts as unset.
  const Case cases[] = {
      {"C:", "\\Users\\a", "P", "H", "C:\\Users\\a"},
      {"C:", nullptr, "P", "H", "C:"},
      {nullptr, "\\Users\\a", "P", "H", "\\Users\\a"},
      {nullptr, nullptr, "P", "H", "P"},
      {"", "", "", "H", "H"},
      {nullptr, nullptr, nullptr, nullptr, ""},
  };
  for (const auto& c : cases) {
    drive_.Set(Value(c.drive));
    path_.Set(Value(c.path));
    profile_.Set(Value(c.profile));
    home_.Set(Value(c.home));
    EXPECT_EQ(UserHomeDir(), c.want);
  }
}

TEST_F(Env, LayoutUnderTheHomeDirectory) {
  // The trailing slash must not be doubled in the joined paths.
  home_.Set("/home/u/");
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
  home_.Set("/home/u");
  // An empty override counts as none, so HOME still decides.
  nimbra_home_.Set("");
  EXPECT_EQ(ConfigDir(), "/home/u/.nimbra");
  nimbra_home_.Set("/d");
  EXPECT_EQ(ConfigFilePath(), "/d/.nimbra/config.json");
  EXPECT_EQ(CFConfigFilePath(), "/d/.nimbra/.cf/config.json");
}

TEST_F(Env, EmptyHomeGivesARelativeDirectory) { EXPECT_EQ(ConfigDir(), ".nimbra"); }

TEST_F(Env, InitLocationsCreatesTheTemporaryDirectory) {
  common::testing::TempDir dir;
  const std::string root = dir.Path();
  nimbra_home_.Set(root);
  InitLocations();
  EXPECT_EQ(NimbraTmpDir(), root + "/.nimbra/tmp");
  struct stat st;
  ASSERT_EQ(stat(NimbraTmpDir().c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));

  // Fixed at start-up: a later change of the environment does not move it.
  nimbra_home_.Set("/elsewhere");
  EXPECT_EQ(NimbraTmpDir(), root + "/.nimbra/tmp");

  // A home that names no directory gets nothing made for it.
  nimbra_home_.Set(root + "/deep/er");
  EXPECT_EQ(CheckHomeOverride().Message(),
            "NIMBRA_HOME names " + root + "/deep/er, which is not an existing directory");
  InitLocations();
  EXPECT_EQ(NimbraTmpDir(), root + "/deep/er/.nimbra/tmp");
  // The parent is checked because a recursive creation would have made it first.
  EXPECT_NE(stat((root + "/deep").c_str(), &st), 0);

  // A failing creation is ignored.
  nimbra_home_.Set("/proc");
  // /proc exists, so the override passes the check although no directory can be made in it.
  EXPECT_FALSE(CheckHomeOverride());
  InitLocations();
  EXPECT_EQ(NimbraTmpDir(), "/proc/.nimbra/tmp");
}

}  // namespace
}  // namespace config
