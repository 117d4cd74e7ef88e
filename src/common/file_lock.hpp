// An exclusive lock on a lock file, held while the object lives.
#pragma once
#include <string>

#include "common/error.hpp"

namespace common {

/// An exclusive lock (flock) on a lock file, held until the object goes.
/// The kernel drops it when the process dies, so a killed holder never
/// leaves it taken. Two locks on one file exclude each other within one
/// process as well as between processes.
class FileLock {
 public:
  /// Waits for the lock on `path`, created empty (0600) when missing; a
  /// link or anything but a regular file there is refused. Where no file
  /// may be created (a read-only directory), the result holds no lock and
  /// no error: the caller goes on unlocked, as it would without this.
  static Result<FileLock> Acquire(const std::string& path);

  FileLock() = default;
  FileLock(FileLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

  /// Whether a lock is held.
  bool held() const { return fd_ >= 0; }

 private:
  explicit FileLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace common
