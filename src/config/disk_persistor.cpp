#include "config/disk_persistor.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "common/file_helpers.hpp"
#include "common/replace_file.hpp"
#include "common/system_error.hpp"
#include "common/write_all.hpp"

namespace config {
namespace {

// "20240601T120000Z": the current UTC time, for the name of a kept copy.
std::string UtcStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  ::gmtime_r(&now, &utc);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &utc);
  return buf;
}

// A file larger than this is no configuration the host wrote: it is neither
// read nor copied (a copy would double what a runaway writer already took
// from the disk), and left as it is.
constexpr std::size_t kLargestFile = 64 << 20;
// How many kept copies of one file stay; older ones are removed.
constexpr std::size_t kCopiesKept = 5;

// The order of a kept copy's name "<base>.damaged-20240601T120000Z[-N]":
// its time, then N (1 without it); nothing for any other name.
std::optional<std::pair<std::string, int>> CopyOrder(std::string_view name,
                                                     std::string_view prefix) {
  constexpr std::string_view kShape = "ddddddddTddddddZ";
  if (!name.starts_with(prefix) || name.size() < prefix.size() + kShape.size()) return {};
  const std::string_view stamp = name.substr(prefix.size(), kShape.size());
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  for (std::size_t i = 0; i < kShape.size(); ++i) {
    if (kShape[i] == 'd' ? !digit(stamp[i]) : stamp[i] != kShape[i]) return {};
  }
  std::string_view rest = name.substr(prefix.size() + kShape.size());
  if (rest.empty()) return std::pair{std::string(stamp), 1};
  if (rest.size() < 2 || rest.size() > 4 || rest[0] != '-') return {};
  int n = 0;
  for (const char c : rest.substr(1)) {
    if (!digit(c)) return {};
    n = n * 10 + (c - '0');
  }
  return std::pair{std::string(stamp), n};
}

// Removes all but the newest kCopiesKept copies kept of `path`, never `fresh`
// (the one just made, newest even when the clock went back); only regular
// files named as KeepCopy names them. Best effort: a copy that stays does no
// harm.
void RemoveOldCopies(const std::string& path, const std::string& fresh) {
  const std::string dir = common::Dir(path);
  const std::string prefix = common::Base(path) + ".damaged-";
  DIR* stream = ::opendir(dir.c_str());
  if (stream == nullptr) return;
  std::vector<std::pair<std::pair<std::string, int>, std::string>> copies;
  while (const dirent* entry = ::readdir(stream)) {
    const auto order = CopyOrder(entry->d_name, prefix);
    if (!order || entry->d_name == common::Base(fresh)) continue;
    struct stat st;
    if (::fstatat(::dirfd(stream), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(st.st_mode)) {
      continue;
    }
    copies.emplace_back(*order, entry->d_name);
  }
  if (copies.size() >= kCopiesKept) {
    std::sort(copies.begin(), copies.end(), std::greater<>());
    for (std::size_t i = kCopiesKept - 1; i < copies.size(); ++i) {
      ::unlinkat(::dirfd(stream), copies[i].second.c_str(), 0);
    }
  }
  ::closedir(stream);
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
  if (auto err = common::MakeDirs(common::Dir(file_path_), 0700)) {
    if (err.Kind() == common::ErrorKind::kPermissionDenied ||
        err.Kind() == common::ErrorKind::kRefusedLink) {
      return err;
    }
    return Save(data);
  }
  // Capped before it is read: a damaged file may be huge.
  auto bytes = common::ReadRegularFile(file_path_, kLargestFile);
  // The host writes its files in place: an empty file may be one it has
  // just cut and not yet written.
  if (!bytes.Err && bytes.Value.empty()) {
    pause_();
    bytes = common::ReadRegularFile(file_path_, kLargestFile);
  }
  if (bytes.Err) {
    // Only a missing file is made anew; one that cannot be read (no
    // access, not a regular file) is left as it is.
    if (bytes.Err.Kind() != common::ErrorKind::kNotExist) return bytes.Err;
    return Save(data);
  }
  if (!data.Unmarshal(bytes.Value)) return {};
  // The repair replaces the file: what it held is kept first, and a file
  // that cannot be kept is not replaced. The decoder's reason stays unsaid:
  // it may quote the file, and the file holds the user's tokens.
  if (!bytes.Value.empty()) {
    auto copy = KeepCopy(file_path_, bytes.Value);
    if (copy.Err) return copy.Err;
    RemoveOldCopies(file_path_, copy.Value);
    std::fflush(stdout);
    std::fprintf(stderr, "%s could not be decoded and was reset; its content was kept in %s\n",
                 file_path_.c_str(), copy.Value.c_str());
  }
  return Save(data);
}

common::Error DiskPersistor::Save(DataInterface& data) {
  auto bytes = data.Marshal();
  if (bytes.Err) return bytes.Err;
  return common::ReplaceFile(file_path_, bytes.Value);
}

common::Result<common::FileLock> DiskPersistor::Lock(std::chrono::milliseconds wait) {
  if (auto err = common::MakeDirs(common::Dir(file_path_), 0700)) return {common::FileLock(), err};
  return common::FileLock::Acquire(file_path_ + ".lock", wait);
}

std::vector<common::LeftoverFile> DiskPersistor::Leftovers() {
  return common::LeftoverTemporaryFiles(file_path_, kLargestFile);
}

void DiskPersistor::RemoveLeftover(const common::LeftoverFile& leftover) {
  common::RemoveLeftoverTemporaryFile(leftover.Path);
}

}  // namespace config
