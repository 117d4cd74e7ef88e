#include "config/disk_persistor.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>

#include "common/file_helpers.hpp"
#include "common/replace_file.hpp"
#include "common/write_all.hpp"

namespace config {
namespace {

// Creates `dir` and its missing parents with `mode`; an existing directory is success.
common::Error MakeDirs(const std::string& dir, mode_t mode) {
  struct stat st;
  if (::stat(dir.c_str(), &st) == 0) {
    return S_ISDIR(st.st_mode) ? common::Error() : common::SystemError("mkdir", dir, ENOTDIR);
  }
  const std::string parent = common::Dir(dir);
  if (parent != dir && parent != "." && parent != "/") {
    if (auto err = MakeDirs(parent, mode)) return err;
  }
  if (::mkdir(dir.c_str(), mode) != 0) {
    const int saved = errno;
    // Another process may have made it meanwhile.
    if (::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
    return common::SystemError("mkdir", dir, saved);
  }
  return {};
}

// "20240601T120000Z": the current UTC time, for the name of a kept copy.
std::string UtcStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  ::gmtime_r(&now, &utc);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &utc);
  return buf;
}

// Writes `bytes` to a new file "<path>.damaged-<UTC time>" (0600, never over
// an existing one: a second copy within the same second gets "-2", ...),
// owned like the file it copies so that its owner can read it.
common::Result<std::string> KeepCopy(const std::string& path, const std::string& bytes) {
  struct stat original;
  const bool owned = ::stat(path.c_str(), &original) == 0;
  const std::string stem = path + ".damaged-" + UtcStamp();
  for (int n = 1; n < 100; ++n) {
    const std::string copy = n == 1 ? stem : stem + "-" + std::to_string(n);
    const int fd = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return {{}, common::SystemError("open", copy, errno)};
    }
    struct stat created;
    if (owned && ::fstat(fd, &created) == 0 &&
        (created.st_uid != original.st_uid || created.st_gid != original.st_gid)) {
      // Best effort: the copy is 0600 either way.
      if (::fchown(fd, original.st_uid, original.st_gid) != 0) {
      }
    }
    const bool written = common::WriteAll(fd, bytes) && ::fsync(fd) == 0;
    const int saved = errno;
    if (::close(fd) != 0 || !written) {
      ::unlink(copy.c_str());
      return {{}, common::SystemError("write", copy, written ? errno : saved)};
    }
    return {copy, {}};
  }
  return {{}, common::SystemError("open", stem, EEXIST)};
}

}  // namespace

DiskPersistor::DiskPersistor(std::string file_path)
    : file_path_(std::move(file_path)),
      // Long enough for the host to finish writing a small file in place.
      pause_([] { std::this_thread::sleep_for(std::chrono::milliseconds(100)); }) {}

bool DiskPersistor::Exists() { return common::FileExists(file_path_); }

common::Error DiskPersistor::Load(DataInterface& data) {
  if (auto err = MakeDirs(common::Dir(file_path_), 0700)) {
    if (err.Kind() == common::ErrorKind::kPermissionDenied) return err;
    return Save(data);
  }
  auto bytes = common::ReadRegularFile(file_path_);
  // The host writes its files in place: an empty file may be one it has
  // just cut and not yet written.
  if (!bytes.err && bytes.value.empty()) {
    pause_();
    bytes = common::ReadRegularFile(file_path_);
  }
  if (bytes.err) {
    // Only a missing file is made anew; one that cannot be read (no
    // access, not a regular file) is left as it is.
    if (bytes.err.Kind() != common::ErrorKind::kNotExist) return bytes.err;
    return Save(data);
  }
  if (!data.Unmarshal(bytes.value)) return {};
  // The repair replaces the file: what it held is kept first, and a file
  // that cannot be kept is not replaced. The decoder's reason stays unsaid:
  // it may quote the file, and the file holds the user's tokens.
  if (!bytes.value.empty()) {
    auto copy = KeepCopy(file_path_, bytes.value);
    if (copy.err) return copy.err;
    std::fflush(stdout);
    std::fprintf(stderr, "%s could not be decoded and was reset; its content was kept in %s\n",
                 file_path_.c_str(), copy.value.c_str());
  }
  return Save(data);
}

common::Error DiskPersistor::Save(DataInterface& data) {
  auto bytes = data.Marshal();
  if (bytes.err) return bytes.err;
  return common::ReplaceFile(file_path_, bytes.value);
}

common::Result<common::FileLock> DiskPersistor::Lock() {
  if (auto err = MakeDirs(common::Dir(file_path_), 0700)) return {common::FileLock(), err};
  return common::FileLock::Acquire(file_path_ + ".lock");
}

}  // namespace config
