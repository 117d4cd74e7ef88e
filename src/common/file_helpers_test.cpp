#include "common/file_helpers.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/testing/files.hpp"
#include "common/testing/temp_dir.hpp"

namespace common {
namespace {

TEST(FileHelpers, CleanIsLexical) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "."},       {"a/b", "a/b"},         {"a//b/", "a/b"},       {"./a/./b/.", "a/b"},
      {"a/../b", "b"}, {"a/b/../../..", ".."}, {"../../a", "../../a"}, {"/../a", "/a"},
      {"/", "/"},      {"//a", "/a"},          {"a/..", "."},          {"abc/def/../../..", ".."},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(Clean(in), want) << in;
}

TEST(FileHelpers, JoinSkipsEmptyPartsAndCleans) {
  EXPECT_EQ(Join({"/home/u/", ".nimbra"}), "/home/u/.nimbra");
  EXPECT_EQ(Join({"", ".nimbra"}), ".nimbra");
  EXPECT_EQ(Join({"", ""}), "");
  EXPECT_EQ(Join({"/a", "plugins", "../../x"}), "/x");
  EXPECT_EQ(Join({"C:", ".nimbra"}), "C:/.nimbra");
}

TEST(FileHelpers, DirAndBase) {
  EXPECT_EQ(Dir("/a/b/config.json"), "/a/b");
  EXPECT_EQ(Dir("/config.json"), "/");
  EXPECT_EQ(Dir("config.json"), ".");
  EXPECT_EQ(Dir("a//b"), "a");
  EXPECT_EQ(Base("/a/b/config.json"), "config.json");
  EXPECT_EQ(Base("/a/b/"), "b");
  EXPECT_EQ(Base("/"), "/");
  EXPECT_EQ(Base(""), ".");
}

TEST(FileHelpers, FileExistsFollowsLinksAndCountsDirectories) {
  testing::TempDir temp;
  const std::string dir = temp.Path();
  const std::string file = dir + "/f";
  testing::WriteFile(file, "x");
  ASSERT_EQ(symlink("missing", (dir + "/dangling").c_str()), 0);
  ASSERT_EQ(symlink("f", (dir + "/link").c_str()), 0);

  EXPECT_TRUE(FileExists(dir));
  EXPECT_TRUE(FileExists(file));
  EXPECT_TRUE(FileExists(dir + "/link"));
  EXPECT_FALSE(FileExists(dir + "/dangling"));
  EXPECT_FALSE(FileExists(dir + "/none"));
  EXPECT_FALSE(FileExists(file + "/below-a-file"));
}

TEST(FileHelpers, MakeDirsMakesMissingParentsAndRefusesAFileInTheWay) {
  testing::TempDir temp;
  const std::string dir = temp.Path();
  testing::WriteFile(dir + "/file", "x");
  const struct {
    std::string path;
    std::string err;
  } cases[] = {
      {dir + "/a/b/c", ""},
      {dir + "/a/b", ""},  // there already
      {dir + "/file", "mkdir " + dir + "/file: not a directory"},
      {dir + "/file/below", "mkdir " + dir + "/file: not a directory"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MakeDirs(c.path, 0700).Message(), c.err) << c.path;
  }
  struct stat st;
  ASSERT_EQ(::stat((dir + "/a/b/c").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(FileHelpers, ReadRegularFileRefusesWhatIsNoFileWithoutWaiting) {
  testing::TempDir temp;
  const std::string dir = temp.Path();
  testing::WriteFile(dir + "/f", "bytes");
  ASSERT_EQ(symlink("f", (dir + "/link").c_str()), 0);
  ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
  const struct {
    std::string path;
    std::string bytes, err;
  } cases[] = {
      {dir + "/f", "bytes", ""},
      {dir + "/link", "bytes", ""},
      {dir + "/fifo", "", "read " + dir + "/fifo: not a regular file"},
      {dir, "", "read " + dir + ": not a regular file"},
      {dir + "/none", "", "open " + dir + "/none: no such file or directory"},
  };
  for (const auto& c : cases) {
    const Result<std::string> read = ReadRegularFile(c.path);
    EXPECT_EQ(read.Value, c.bytes) << c.path;
    EXPECT_EQ(read.Err.Message(), c.err) << c.path;
  }
  EXPECT_EQ(ReadRegularFile(dir + "/none").Err.Kind(), ErrorKind::kNotExist);
}

}  // namespace
}  // namespace common
