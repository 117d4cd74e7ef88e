/*
 * Checks the test helpers against the real environment, file system and descriptors, with no fakes
 * between. The cases lean on one another: ScopedEnv steers the TMPDIR that TempDir reads when it
 * is constructed, and TempDir gives the file tests a place to work in. Behaviour that needs
 * another user runs in a child process, and failures that are meant to happen are caught by the
 * gtest-spi macros, so neither disturbs the surrounding run.
 */
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "common/testing/captured_output.hpp"
#include "common/testing/files.hpp"
#include "common/testing/scoped_env.hpp"
#include "common/testing/temp_dir.hpp"

namespace common::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kVariable = "CORVANE_TESTING_VARIABLE";

// Copies the value at once, since a later setenv may invalidate the pointer from getenv; nullopt
// keeps an unset variable apart from an empty one.
std::optional<std::string> Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

TEST(TempDir, LivesUnderTmpdirOrTmp) {
  TempDir outer;
  const struct {
    std::optional<std::string> tmpdir;
    std::string parent;
  } cases[] = {
      {outer.Path(), outer.Path()},
      {outer.Path() + "/", outer.Path()},
      {"", "/tmp"},
      {std::nullopt, "/tmp"},
  };
  for (const auto& c : cases) {
    // Declared before `dir`, so the constructor already sees the new TMPDIR; destruction in
    // reverse order removes the directory before the old value returns.
    ScopedEnv tmpdir("TMPDIR", c.tmpdir);
    TempDir dir;
    EXPECT_EQ(fs::path(dir.Path()).parent_path(), c.parent) << c.tmpdir.value_or("<unset>");
    EXPECT_TRUE(fs::is_directory(dir.Path()));
    EXPECT_EQ(fs::status(dir.Path()).permissions(), fs::perms::owner_all);
  }
}

// Tests take write and read permission away inside their directory; the
// directory must go all the same. As root, modes bind only once the
// process is another user, so the check runs in a child that drops root.
TEST(TempDir, IsRemovedWithReadOnlyFoldersInside) {
  // The child answers by exit code: 3 when root cannot be dropped, 4 when the mkdir went through
  // and so modes do not bind, 1 when the directory survived. The group goes first, as the new user
  // could no longer change it. _Exit runs no destructors, so the inner block must end before the
  // last check for TempDir to do its work.
  EXPECT_EXIT(
      {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) std::_Exit(3);
        ScopedEnv tmpdir("TMPDIR", std::nullopt);
        std::string path;
        {
          TempDir dir;
          path = dir.Path();
          WriteFile(path + "/read-only/file", "x");
          fs::create_directory(path + "/closed");
          chmod((path + "/read-only").c_str(), 0500);
          chmod((path + "/closed").c_str(), 0);
          chmod(path.c_str(), 0500);
          if (mkdir((path + "/read-only/new").c_str(), 0700) == 0) std::_Exit(4);
        }
        std::_Exit(fs::exists(path) ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(ScopedEnv, RestoresTheOldValueOrItsAbsence) {
  const struct {
    std::optional<std::string> before;
    std::optional<std::string> during;
  } cases[] = {
      {std::nullopt, "new"}, {std::nullopt, std::nullopt}, {"old", "new"}, {"old", std::nullopt},
      {"", "new"},
  };
  for (const auto& c : cases) {
    const std::string label = c.before.value_or("<unset>") + " -> " + c.during.value_or("<unset>");
    // Sets up the starting state, so the inner object finds `before` as its old value and must
    // bring that back, not "changed".
    ScopedEnv outer(kVariable, c.before);
    {
      ScopedEnv env(kVariable, c.during);
      EXPECT_EQ(Env(kVariable), c.during) << label;
      env.Set("changed");
      EXPECT_EQ(Env(kVariable), "changed") << label;
    }
    EXPECT_EQ(Env(kVariable), c.before) << label;
  }
  EXPECT_EQ(Env(kVariable), std::nullopt);
}

TEST(Files, WriteReplacesWholeAndCreatesParents) {
  TempDir dir;
  const std::string path = dir.Path() + "/a/b/file";
  WriteFile(path, std::string(100, 'x'));
  // The explicit length of 8 carries the NUL and the line ending; without it the string would stop
  // at 5 bytes. Were the file not truncated, 92 of the 100 old bytes would follow.
  WriteFile(path, std::string("short\0\r\n", 8));
  EXPECT_EQ(ReadFile(path), std::string("short\0\r\n", 8));
  EXPECT_EQ(ReadFile(dir.Path() + "/missing"), "");
}

TEST(Files, EntriesAreSortedAndIncludeHiddenNames) {
  TempDir dir;
  WriteFile(dir.Path() + "/b", "");
  WriteFile(dir.Path() + "/.a", "");
  fs::create_directory(dir.Path() + "/c");
  EXPECT_EQ(DirectoryEntries(dir.Path()), (std::vector<std::string>{".a", "b", "c"}));
  EXPECT_TRUE(DirectoryEntries(dir.Path() + "/c").empty());
}

// A seed file that was not written, or a folder that cannot be listed, must
// not pass for an empty one.
TEST(Files, FailuresFailTheTest) {
  static std::string where;
  TempDir dir;
  where = dir.Path();
  // `where` is a directory, so opening it for writing fails even for root.
  EXPECT_NONFATAL_FAILURE(WriteFile(where, "x"), "cannot write");
  EXPECT_NONFATAL_FAILURE(DirectoryEntries(where + "/missing"), "cannot list");
}

// Device and inode together identify a file, which the descriptor number cannot do, as it stays
// the same throughout a redirection.
bool SameFile(int fd, const struct stat& before) {
  struct stat now;
  return fstat(fd, &now) == 0 && now.st_dev == before.st_dev && now.st_ino == before.st_ino;
}

TEST(CapturedOutput, TakesEveryWriterAndRestoresTheDescriptor) {
  struct stat out_before, err_before;
  ASSERT_EQ(fstat(STDOUT_FILENO, &out_before), 0);
  ASSERT_EQ(fstat(STDERR_FILENO, &err_before), 0);
  std::printf("not captured ");  // still buffered when the capture begins
  {
    CapturedOutput out(STDOUT_FILENO);
    EXPECT_FALSE(SameFile(STDOUT_FILENO, out_before));
    std::printf("stdio ");
    std::cout << "iostream ";
    EXPECT_EQ(out.Text(), "stdio iostream ");
    // Goes past the stdio buffer, and lands after the earlier text only because Text() has just
    // flushed that.
    ASSERT_EQ(write(STDOUT_FILENO, "write", 5), 5);
    std::printf(" buffered");
    EXPECT_EQ(out.Text(), "stdio iostream write buffered");
  }
  EXPECT_TRUE(SameFile(STDOUT_FILENO, out_before));
  {
    CapturedOutput err(STDERR_FILENO);
    std::fputs("to stderr\n", stderr);
    EXPECT_EQ(err.Text(), "to stderr\n");
  }
  EXPECT_TRUE(SameFile(STDERR_FILENO, err_before));
  std::printf("\n");
}

}  // namespace
}  // namespace common::testing
