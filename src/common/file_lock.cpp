#include "common/file_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "common/system_error.hpp"

namespace common {
namespace {

// A bounded wait asks again after these pauses, doubling: a lock let go is
// taken at once, and a long wait costs next to nothing.
constexpr std::chrono::milliseconds kFirstPause{1};
constexpr std::chrono::milliseconds kLongestPause{50};

}  // namespace

Result<FileLock> FileLock::Acquire(const std::string& path) {
  return Acquire(path, std::chrono::milliseconds::max());
}

Result<FileLock> FileLock::Acquire(const std::string& path, std::chrono::milliseconds wait) {
  // Not blocking on open: a FIFO planted there is refused, not waited on.
  int fd =
      ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
  // A lock file made by another account (say, an earlier run under sudo)
  // still locks when opened for reading.
  if (fd < 0 && errno == EACCES) {
    fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) return {FileLock(), {}};
    // Going on unlocked would let commands started together spend a
    // single-use refresh token more than once.
    if (fd < 0 && errno == EACCES) {
      return {FileLock(), Error("the lock file " + path +
                                    " cannot be opened (permission denied); remove it and run "
                                    "the command again",
                                ErrorKind::kPermissionDenied)};
    }
  }
  if (fd < 0 && errno == EROFS) return {FileLock(), {}};
  if (fd < 0) return {FileLock(), SystemError("open", path, errno)};
  FileLock lock(fd);
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    return {FileLock(), Error("lock " + path + ": not a regular file")};
  }
  if (wait == std::chrono::milliseconds::max()) {
    while (::flock(fd, LOCK_EX) != 0) {
      if (errno != EINTR) return {FileLock(), SystemError("lock", path, errno)};
    }
    return {std::move(lock), {}};
  }
  const auto end = std::chrono::steady_clock::now() + wait;
  std::chrono::milliseconds pause = kFirstPause;
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return {FileLock(), SystemError("lock", path, errno)};
    const auto now = std::chrono::steady_clock::now();
    if (now >= end) {
      return {FileLock(), Error("another command still holds the lock file " + path +
                                " (a stopped or hung one?); end it and run this command again")};
    }
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, end - now));
    pause = std::min(pause * 2, kLongestPause);
  }
  return {std::move(lock), {}};
}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace common
