#include "common/replace_file.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <string_view>

#include "common/file_helpers.hpp"
#include "common/system_error.hpp"
#include "common/write_all.hpp"

namespace common {
namespace {

void (*g_before_rename)() = nullptr;

// A temporary file is "." + the target's name + this + six characters of
// mkostemp.
constexpr std::string_view kTemporaryMark = ".tmp-";
constexpr size_t kTemporaryRandom = 6;

// Holds, for the life of the object, the signals that would end the process
// (every catchable one but the faults a program raises itself), and delivers
// them when it ends.
class HeldSignals {
 public:
  HeldSignals() {
    sigset_t held;
    sigfillset(&held);
    for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT}) {
      sigdelset(&held, fault);
    }
    pthread_sigmask(SIG_BLOCK, &held, &previous_);
  }
  ~HeldSignals() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

 private:
  sigset_t previous_;
};

// Rewrites an existing file in place: the fallback for a directory in which
// no temporary file may be created while the file itself may be written.
// Opened without blocking and checked before it is cut, so a FIFO or device
// put there meanwhile is neither waited on nor written.
common::Error WriteInPlace(const std::string& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return SystemError("open", path, errno);
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return NotRegularFileError("write", path);
  }
  if (::ftruncate(fd, 0) != 0 || !WriteAll(fd, bytes)) {
    const int saved = errno;
    ::close(fd);
    return SystemError("write", path, saved);
  }
  if (::close(fd) != 0) return SystemError("write", path, errno);
  return {};
}

}  // namespace

void SetBeforeRenameForTesting(void (*hold)()) { g_before_rename = hold; }

common::Error ReplaceFile(const std::string& path, const std::string& bytes, unsigned new_mode) {
  if (auto err = CheckLinks("write", path)) return err;
  // A link is kept: the file it names is replaced.
  std::string target = path;
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    if (char* real = ::realpath(path.c_str(), nullptr)) {
      target = real;
      std::free(real);
    }
  }
  mode_t mode = static_cast<mode_t>(new_mode);
  const bool exists = ::stat(target.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) return NotRegularFileError("write", path);
  if (exists) mode = st.st_mode & 07777;

  // Built piece by piece: GCC 12 at -O3 reports a false -Wrestrict for
  // "." + std::string + "...".
  std::string temp_name = ".";
  temp_name += Base(target);
  temp_name += kTemporaryMark;
  temp_name.append(kTemporaryRandom, 'X');
  std::string temp = Join({Dir(target), temp_name});
  // From the temporary file's creation to its rename or removal: Ctrl-C or
  // SIGTERM now would leave it in the user's folder.
  const HeldSignals held;
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    const int saved = errno;
    if (exists && (saved == EACCES || saved == EPERM)) return WriteInPlace(target, bytes);
    return SystemError("open", path, saved);
  }
  auto fail = [&](const char* op, int err) {
    ::close(fd);
    ::unlink(temp.c_str());
    return SystemError(op, path, err);
  };
  // Root saving a user's file must leave it the user's.
  struct stat created;
  if (exists && ::fstat(fd, &created) == 0 &&
      (created.st_uid != st.st_uid || created.st_gid != st.st_gid) &&
      ::fchown(fd, st.st_uid, st.st_gid) != 0) {
    // Not allowed to hand the file over: rewriting it in place keeps both.
    ::close(fd);
    ::unlink(temp.c_str());
    return WriteInPlace(target, bytes);
  }
  if (::fchmod(fd, mode) != 0) return fail("chmod", errno);
  if (!WriteAll(fd, bytes)) return fail("write", errno);
  if (::fsync(fd) != 0) return fail("write", errno);
  if (::close(fd) != 0) {
    const int saved = errno;
    ::unlink(temp.c_str());
    return SystemError("write", path, saved);
  }
  if (g_before_rename != nullptr) g_before_rename();
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    const int saved = errno;
    ::unlink(temp.c_str());
    return SystemError("rename", path, saved);
  }
  return {};
}

std::vector<LeftoverFile> LeftoverTemporaryFiles(const std::string& path, size_t limit) {
  std::vector<LeftoverFile> found;
  const std::string dir = Dir(path);
  std::string prefix = ".";
  prefix += Base(path);
  prefix += kTemporaryMark;
  DIR* stream = ::opendir(dir.c_str());
  if (stream == nullptr) return found;
  const uid_t user = ::geteuid();
  while (const dirent* entry = ::readdir(stream)) {
    const std::string_view name = entry->d_name;
    if (!name.starts_with(prefix) || name.size() != prefix.size() + kTemporaryRandom) continue;
    const int fd = ::openat(::dirfd(stream), entry->d_name,
                            O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == user &&
        static_cast<size_t>(st.st_size) <= limit) {
      LeftoverFile leftover{Join({dir, name}), std::string(), std::time(nullptr) - st.st_mtime};
      leftover.Content.resize(static_cast<size_t>(st.st_size));
      size_t got = 0;
      ssize_t n = 0;
      while (got < leftover.Content.size() &&
             (n = ::read(fd, leftover.Content.data() + got, leftover.Content.size() - got)) > 0) {
        got += static_cast<size_t>(n);
      }
      if (n >= 0) {
        leftover.Content.resize(got);
        found.push_back(std::move(leftover));
      }
    }
    ::close(fd);
  }
  ::closedir(stream);
  return found;
}

void RemoveLeftoverTemporaryFile(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) {
    ::unlink(path.c_str());
  }
}

}  // namespace common
