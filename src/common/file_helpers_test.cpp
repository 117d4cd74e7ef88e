/*
 * Exercises the lexical path functions on plain strings, and the file functions on real files,
 * links, FIFOs and directories under a temporary directory made per test. Several tests run a
 * table of inputs and expected results and print the input when a case fails. Error cases compare
 * the whole message, so rewording an error in the library breaks them; an empty expected message
 * stands for success. The link test hands files to other user ids, which takes root, and is
 * skipped for other users.
 */
#include "common/file_helpers.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/testing/files.hpp"
#include "common/testing/temp_dir.hpp"

namespace common {
namespace {

TEST(FileHelpers, CleanIsLexical) {
  // A ".." removes the element before it. With none left, it stays in a relative path
  // ("a/b/../../.." uses up b and a, leaving "..") but vanishes at the root ("/../a" gives "/a").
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
  // Unlike Clean, which turns an empty path into ".", a join of nothing stays empty, so a caller
  // can tell that no part was given.
  EXPECT_EQ(Join({"", ""}), "");
  // Cleaning runs over the joined text, so a later part can climb out of an earlier one:
  // "/a/plugins/../../x" becomes "/x".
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
  // Without a last element to return, the root gives itself and an empty path gives ".".
  EXPECT_EQ(Base("/"), "/");
  EXPECT_EQ(Base(""), ".");
}

TEST(FileHelpers, FileExistsFollowsLinksAndCountsDirectories) {
  testing::TempDir temp;
  const std::string dir = temp.Path();
  const std::string file = dir + "/f";
  testing::WriteFile(file, "x");
  // A relative target is resolved from the directory that holds the link, and symlink succeeds
  // even though the target does not exist.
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
  // The order matters: the first case creates the tree that the second finds in place. In the last
  // case the error names the parent that blocks the way, not the path asked for.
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
  // Mode 0700 has no group or other bits, so a umask that clears just those leaves it unchanged.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(FileHelpers, ReadRegularFileRefusesWhatIsNoFileWithoutWaiting) {
  testing::TempDir temp;
  const std::string dir = temp.Path();
  testing::WriteFile(dir + "/f", "bytes");
  ASSERT_EQ(symlink("f", (dir + "/link").c_str()), 0);
  // Nothing ever writes to this FIFO, so a plain blocking open for reading would hang the test
  // instead of failing it.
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
    // The cap equals the length of "bytes", so this also shows that a file exactly at its cap is
    // read whole.
    const Result<std::string> read = ReadRegularFile(c.path, 5);
    EXPECT_EQ(read.Value, c.bytes) << c.path;
    EXPECT_EQ(read.Err.Message(), c.err) << c.path;
  }
  EXPECT_EQ(ReadRegularFile(dir + "/none", 5).Err.Kind(), ErrorKind::kNotExist);
}

TEST(FileHelpers, ReadRegularFileRefusesAFileOverItsCapUnread) {
  testing::TempDir temp;
  const std::string path = temp.Path() + "/f";
  testing::WriteFile(path, std::string(3 << 20, 'x'));
  // The file has 3145728 bytes. A cap of exactly that passes and one byte less is refused; the
  // message gives a cap of whole mebibytes in MiB and the odd one in bytes.
  const struct {
    std::size_t cap;
    std::string err;
  } cases[] = {
      {3 << 20, ""},
      {(3 << 20) - 1, "read " + path + ": larger than 3145727 bytes"},
      {2 << 20, "read " + path + ": larger than 2 MiB"},
  };
  for (const auto& c : cases) {
    const Result<std::string> read = ReadRegularFile(path, c.cap);
    EXPECT_EQ(read.Err.Message(), c.err) << c.cap;
    // A refused read must leave the value empty, not cut off at the cap. On success the cap
    // doubles as the expected size because the one passing case has a cap equal to the file size.
    EXPECT_EQ(read.Value.size(), c.err.empty() ? c.cap : 0) << c.cap;
    if (!c.err.empty()) {
      EXPECT_EQ(read.Err.Kind(), ErrorKind::kTooLarge) << c.cap;
    }
  }
}

// The kernel's protected-symlinks rule: a link is followed when it is this
// user's, or its owner owns what it names.
TEST(FileHelpers, CheckLinksFollowsOnlyLinksItsOwnerMayMeanFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "links of other users can only be made by root";
  // Bare numeric ids are enough for chown; no accounts with these ids need to exist.
  constexpr uid_t kOther = 40001, kThird = 40002;
  testing::TempDir temp;
  const std::string dir = temp.Path();
  auto file_of = [&](const std::string& name, uid_t owner) {
    testing::WriteFile(dir + "/" + name, "x");
    ASSERT_EQ(::chown((dir + "/" + name).c_str(), owner, owner), 0);
  };
  auto link_of = [&](const std::string& name, const std::string& to, uid_t owner) {
    ASSERT_EQ(::symlink(to.c_str(), (dir + "/" + name).c_str()), 0);
    // lchown changes the owner of the link itself; chown would follow it and alter the target's
    // owner, or fail on the dangling link.
    ASSERT_EQ(::lchown((dir + "/" + name).c_str(), owner, owner), 0);
  };
  file_of("mine", 0);
  file_of("others", kOther);
  file_of("thirds", kThird);
  ASSERT_EQ(::mkdir((dir + "/thirds-folder").c_str(), 0700), 0);
  ASSERT_EQ(::chown((dir + "/thirds-folder").c_str(), kThird, kThird), 0);
  link_of("my-link", "thirds", 0);
  link_of("others-own", "others", kOther);
  link_of("others-to-thirds", "thirds", kOther);
  link_of("others-to-mine", "mine", kOther);
  link_of("others-dangling", "none", kOther);
  link_of("others-folder", "thirds-folder", kOther);
  // The leading blank lets this text follow either "path:" when the link is the last element, or
  // "link is" when it sits further up the path.
  const std::string refused =
      " a symbolic link of another user to a file that is not theirs;"
      " not followed";
  // A dangling link has no target whose owner could match, so another user's is refused, while a
  // plain missing part such as "none/below" is no error.
  const struct {
    std::string name, err;
  } cases[] = {
      {"mine", ""},
      {"my-link", ""},
      {"others-own", ""},
      {"none/below", ""},
      {"others-to-thirds", "read " + dir + "/others-to-thirds:" + refused},
      {"others-to-mine", "read " + dir + "/others-to-mine:" + refused},
      {"others-dangling", "read " + dir + "/others-dangling:" + refused},
      {"others-folder/config.json",
       "read " + dir + "/others-folder/config.json: " + dir + "/others-folder is" + refused},
  };
  for (const auto& c : cases) {
    const Error err = CheckLinks("read", dir + "/" + c.name);
    EXPECT_EQ(err.Message(), c.err) << c.name;
    if (err) {
      EXPECT_EQ(err.Kind(), ErrorKind::kRefusedLink) << c.name;
    }
  }
  // Every reader and writer of the configuration applies the rule.
  EXPECT_EQ(ReadRegularFile(dir + "/others-to-thirds", 10).Err.Kind(), ErrorKind::kRefusedLink);
  EXPECT_EQ(MakeDirs(dir + "/others-folder/sub", 0700).Kind(), ErrorKind::kRefusedLink);
  struct stat st;
  // Root can look inside the folder whatever its mode, so a failing stat here means that no
  // directory was made through the refused link.
  EXPECT_NE(::stat((dir + "/thirds-folder/sub").c_str(), &st), 0);
}

}  // namespace
}  // namespace common
