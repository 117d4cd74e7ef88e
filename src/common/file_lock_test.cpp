#include "common/file_lock.hpp"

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

}  // namespace
}  // namespace common
