#include "common/file_lock.hpp"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

#include "common/testing/files.hpp"
#include "common/testing/temp_dir.hpp"

namespace common {
namespace {

TEST(FileLock, HoldersTakeTurns) {
  testing::TempDir dir;
  const std::string path = dir.Path() + "/config.json.lock";
  Result<FileLock> first = FileLock::Acquire(path);
  ASSERT_FALSE(first.Err) << first.Err.Message();
  ASSERT_TRUE(first.Value.held());
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A second lock on the same file waits, also within one process.
  std::atomic<bool> second_held{false};
  std::thread second([&] { second_held = FileLock::Acquire(path).Value.held(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(second_held);
  first.Value = FileLock();
  second.join();
  EXPECT_TRUE(second_held);
}

TEST(FileLock, AKilledHolderLeavesItFree) {
  testing::TempDir dir;
  const std::string path = dir.Path() + "/config.json.lock";
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const Result<FileLock> lock = FileLock::Acquire(path);
    (void)!::write(ready[1], lock.Value.held() ? "y" : "n", 1);
    ::pause();
    ::_exit(0);
  }
  char answer = 0;
  ASSERT_EQ(::read(ready[0], &answer, 1), 1);
  EXPECT_EQ(answer, 'y');
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  EXPECT_TRUE(FileLock::Acquire(path).Value.held());
}

TEST(FileLock, OnlyARegularFileIsALockFile) {
  testing::TempDir dir;
  testing::WriteFile(dir.Path() + "/target", "");
  std::filesystem::create_symlink(dir.Path() + "/target", dir.Path() + "/link");
  ASSERT_EQ(::mkfifo((dir.Path() + "/fifo").c_str(), 0600), 0);
  std::filesystem::create_directory(dir.Path() + "/dir");
  for (const char* name : {"link", "fifo", "dir"}) {
    const Result<FileLock> lock = FileLock::Acquire(dir.Path() + "/" + name);
    EXPECT_TRUE(lock.Err) << name;
    EXPECT_FALSE(lock.Value.held()) << name;
  }
}

// A holder that never lets go (stopped, hung) is waited for only so long;
// the error names the lock file.
TEST(FileLock, AWaitEndsAtItsLimit) {
  testing::TempDir dir;
  const std::string path = dir.Path() + "/config.json.lock";
  Result<FileLock> first = FileLock::Acquire(path);
  ASSERT_TRUE(first.Value.held());
  const auto started = std::chrono::steady_clock::now();
  const Result<FileLock> second = FileLock::Acquire(path, std::chrono::milliseconds(300));
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(300));
  EXPECT_FALSE(second.Value.held());
  EXPECT_NE(second.Err.Message().find(path), std::string::npos) << second.Err.Message();

  first.Value = FileLock();
  EXPECT_TRUE(FileLock::Acquire(path, std::chrono::milliseconds(300)).Value.held());
}

// A lock file made by another account (an earlier run under sudo) still
// locks when it can be read; one that cannot be opened at all is an error
// that names it, never a silent run without the lock.
TEST(FileLock, ALockFileOfAnotherAccount) {
  if (::geteuid() != 0) GTEST_SKIP() << "handing a file to another account needs root";
  testing::TempDir dir;
  ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
  const struct {
    const char* name;
    mode_t mode;    // of root's lock file; 0: none, in a folder the user may not write
    char expected;  // 'h' held, 'e' an error naming the file, 'u' unlocked without an error
  } cases[] = {
      {"readable", 0644, 'h'},
      {"unreadable", 0600, 'e'},
      {"missing", 0, 'u'},
  };
  for (const auto& c : cases) {
    const std::string path = dir.Path() + "/" + c.name + ".lock";
    if (c.mode != 0) {
      testing::WriteFile(path, "");
      ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
    }
    int answer[2];
    ASSERT_EQ(::pipe(answer), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) {
        ::_exit(100);
      }
      const Result<FileLock> lock = FileLock::Acquire(path, std::chrono::seconds(5));
      const bool names_it = lock.Err.Message().find(path) != std::string::npos;
      const char got = lock.Value.held() ? 'h' : names_it ? 'e' : lock.Err ? '?' : 'u';
      (void)!::write(answer[1], &got, 1);
      ::_exit(0);
    }
    char got = 0;
    EXPECT_EQ(::read(answer[0], &got, 1), 1) << c.name;
    ::waitpid(child, nullptr, 0);
    ::close(answer[0]);
    ::close(answer[1]);
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

}  // namespace
}  // namespace common
