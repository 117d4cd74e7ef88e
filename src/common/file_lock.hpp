// An exclusive lock on a lock file, held while the object lives.
#pragma once
#include <chrono>
#include <string>

#include "common/error.hpp"

namespace common {

/// An exclusive lock (flock) on a lock file, held until the object goes.
/// The kernel drops it when the process dies, so a killed holder never
/// leaves it taken. Two locks on one file exclude each other within one
/// process as well as between processes.
class FileLock {
 public:
  /// Waits for the lock on `path` as long as it takes, created empty (0600)
  /// when missing; a link or anything but a regular file there is refused.
  /// A lock file this account may only read (another account made it, say a
  /// run under sudo) locks as well; one it cannot open at all is an error
  /// that names it. Where no file may be created (a read-only directory),
  /// the result holds no lock and no error: the caller goes on unlocked, as
  /// it would without this.
  static Result<FileLock> Acquire(const std::string& path);
  /// As above, waiting at most `wait` for another holder: after that, an
  /// error that names the lock file (its holder may be stopped or hung).
  static Result<FileLock> Acquire(const std::string& path, std::chrono::milliseconds wait);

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
