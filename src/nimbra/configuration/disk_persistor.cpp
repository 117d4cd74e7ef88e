/*
 * Loads and saves one file's bytes for a DataInterface through POSIX calls, and reports a failure
 * as operation, path and reason. Load creates the directory, reads the file and has the data
 * object decode the bytes; a failure other than a permission one leads on into Save. Save encodes
 * first and then hands the bytes to ReplaceFile, which fills a temporary file and renames it over
 * the target, or rewrites the target in place if no temporary file may be created. The path is the
 * one piece of state kept between calls.
 */
#include "nimbra/configuration/disk_persistor.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "common/file_helpers/file_helpers.hpp"

namespace configuration {
namespace {

// "open /a/b: permission denied", in the lower-case style of the host's messages.
common::Error SystemError(const char* op, const std::string& path, int err) {
  std::string reason = std::strerror(err);
  // "Permission denied" becomes "permission denied"; a reason that starts with two capitals is
  // left as it is.
  if (!reason.empty() && reason[0] >= 'A' && reason[0] <= 'Z' &&
      !(reason.size() > 1 && reason[1] >= 'A' && reason[1] <= 'Z')) {
    reason[0] = static_cast<char>(reason[0] - 'A' + 'a');
  }
  common::ErrorKind kind = common::ErrorKind::kGeneric;
  // Load decides by this kind whether it may repair the file, so both EACCES and EPERM must map to
  // it.
  if (err == EACCES || err == EPERM) kind = common::ErrorKind::kPermissionDenied;
  if (err == ENOENT) kind = common::ErrorKind::kNotExist;
  return common::Error(std::string(op) + " " + path + ": " + reason, kind);
}

// Creates `dir` and its missing parents with `mode`; an existing directory is success.
common::Error MakeDirs(const std::string& dir, mode_t mode) {
  struct stat st;
  if (::stat(dir.c_str(), &st) == 0) {
    // stat follows links, so a link to a directory passes. A non-directory sets no errno, hence
    // the explicit ENOTDIR.
    return S_ISDIR(st.st_mode) ? common::Error() : SystemError("mkdir", dir, ENOTDIR);
  }
  const std::string parent = file_helpers::Dir(dir);
  // Parents come first: for /a/b/c with just /a present, the inner call makes /a/b before c is
  // made here. The three comparisons end the recursion.
  if (parent != dir && parent != "." && parent != "/") {
    if (auto err = MakeDirs(parent, mode)) return err;
  }
  if (::mkdir(dir.c_str(), mode) != 0) {
    // The lstat below may overwrite errno, so the reason for the failed mkdir is kept first.
    const int saved = errno;
    // Another process may have made it meanwhile.
    if (::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
    return SystemError("mkdir", dir, saved);
  }
  return {};
}

common::Result<std::string> ReadAll(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {{}, SystemError("open", path, errno)};
  std::string bytes;
  char buf[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int saved = errno;
      ::close(fd);
      return {{}, SystemError("read", path, saved)};
    }
    if (n == 0) break;
    bytes.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return {std::move(bytes), {}};
}

// write may take fewer bytes than offered, so the loop goes on from `done`. On false, errno still
// holds the reason and the caller must save it before calling close.
bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// Rewrites an existing file in place: the fallback for a directory in which
// no temporary file may be created while the file itself may be written.
common::Error WriteInPlace(const std::string& path, const std::string& bytes) {
  // Without O_CREAT the file must already exist, which ReplaceFile has checked before it comes
  // here.
  const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) return SystemError("open", path, errno);
  if (!WriteAll(fd, bytes)) {
    const int saved = errno;
    ::close(fd);
    return SystemError("write", path, saved);
  }
  if (::close(fd) != 0) return SystemError("write", path, errno);
  return {};
}

common::Error ReplaceFile(const std::string& path, const std::string& bytes) {
  // A link is kept: the file it names is replaced.
  std::string target = path;
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    // Renaming onto the link's own path would replace the link, so the work moves to the resolved
    // path. realpath allocates the result, which has to be freed.
    if (char* real = ::realpath(path.c_str(), nullptr)) {
      target = real;
      std::free(real);
    }
  }
  mode_t mode = 0600;
  const bool exists = ::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  // The mask drops the file type bits: 0100640 becomes 0640.
  if (exists) mode = st.st_mode & 07777;

  // Built piece by piece: GCC 12 at -O3 reports a false -Wrestrict for
  // "." + std::string + "...".
  std::string temp_name = ".";
  temp_name += file_helpers::Base(target);
  temp_name += ".tmp-XXXXXX";
  std::string temp = file_helpers::Join({file_helpers::Dir(target), temp_name});
  // mkostemp fills in the X's inside `temp` itself, so `temp` names the real file from here on. It
  // lies in the target's directory because rename cannot cross file systems.
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    const int saved = errno;
    if (exists && (saved == EACCES || saved == EPERM)) return WriteInPlace(target, bytes);
    return SystemError("open", path, saved);
  }
  // `err` is taken by value: errno is read before close and unlink can change it.
  auto fail = [&](const char* op, int err) {
    ::close(fd);
    ::unlink(temp.c_str());
    return SystemError(op, path, err);
  };
  if (::fchmod(fd, mode) != 0) return fail("chmod", errno);
  if (!WriteAll(fd, bytes)) return fail("write", errno);
  // The bytes must be on disk before the rename makes them visible under the target's name.
  if (::fsync(fd) != 0) return fail("write", errno);
  // `fail` would close the descriptor a second time, so this branch cleans up by itself.
  if (::close(fd) != 0) {
    const int saved = errno;
    ::unlink(temp.c_str());
    return SystemError("write", path, saved);
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    const int saved = errno;
    ::unlink(temp.c_str());
    return SystemError("rename", path, saved);
  }
  return {};
}

}  // namespace

bool DiskPersistor::Exists() { return file_helpers::FileExists(filePath_); }

common::Error DiskPersistor::Load(DataInterface& data) {
  common::Error result = MakeDirs(file_helpers::Dir(filePath_), 0700);
  if (!result) {
    auto bytes = ReadAll(filePath_);
    result = bytes.err ? bytes.err : data.Unmarshal(bytes.value);
  }
  if (!result || result.Kind() == common::ErrorKind::kPermissionDenied) return result;
  return Save(data);
}

common::Error DiskPersistor::Save(DataInterface& data) {
  // Encoding comes before any disk access, so data that cannot be encoded leaves the existing file
  // untouched.
  auto bytes = data.Marshal();
  if (bytes.err) return bytes.err;
  return ReplaceFile(filePath_, bytes.value);
}

}  // namespace configuration
