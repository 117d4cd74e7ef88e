#include "common/file_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/system_error.hpp"

namespace common {

Result<FileLock> FileLock::Acquire(const std::string& path) {
  // Not blocking on open: a FIFO planted there is refused, not waited on.
  int fd =
      ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
  // A lock file made by another account (say, an earlier run under sudo)
  // still locks when opened for reading.
  if (fd < 0 && errno == EACCES) {
    fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 && (errno == EACCES || errno == ENOENT)) return {FileLock(), {}};
  }
  if (fd < 0 && errno == EROFS) return {FileLock(), {}};
  if (fd < 0) return {FileLock(), SystemError("open", path, errno)};
  FileLock lock(fd);
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    return {FileLock(), Error("lock " + path + ": not a regular file")};
  }
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) return {FileLock(), SystemError("lock", path, errno)};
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
