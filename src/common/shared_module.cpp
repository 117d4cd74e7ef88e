#include "common/shared_module.hpp"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "common/write_all.hpp"

namespace common {

std::string ProgramDir() {
  char buf[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  std::string path(buf, static_cast<size_t>(n));
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return path.substr(0, slash == 0 ? 1 : slash);
}

Result<SharedModule> SharedModule::Open(const std::string& path) {
  Result<SharedModule> r;
  dlerror();
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* reason = dlerror();
    r.err = Error(reason ? reason : ("cannot load " + path));
    return r;
  }
  r.value.handle_ = handle;
  return r;
}

Result<SharedModule> SharedModule::OpenBesideProgram(const std::string& file_name) {
  const std::string dir = ProgramDir();
  if (dir.empty()) {
    return {SharedModule(), Error("cannot find the program's directory to load " + file_name)};
  }
  return Open(dir + "/" + file_name);
}

namespace {

// The failures a user can act on (make room, fix a permission) keep their
// kind, so that the caller need not suggest a re-install.
Error SystemError(const std::string& what, int err = errno) {
  ErrorKind kind = ErrorKind::kGeneric;
  if (err == EACCES || err == EPERM || err == EROFS) kind = ErrorKind::kPermissionDenied;
  if (err == ENOSPC || err == EDQUOT) kind = ErrorKind::kNoSpace;
  return Error(what + ": " + std::strerror(err), kind);
}

// Loads the module written to `fd`, which stays open as long as the module
// stays loaded: the loader knows a module by its path, and a later file
// given the same number would otherwise be taken for this one. The path is
// the descriptor's, so nobody can put another file under it.
Result<SharedModule> OpenWritten(int fd, const std::string& name, std::string_view image) {
  if (!WriteAll(fd, image)) {
    const Error err = SystemError("write " + name);
    close(fd);
    return {SharedModule(), err};
  }
  Result<SharedModule> r = SharedModule::Open("/proc/self/fd/" + std::to_string(fd));
  if (r.err) close(fd);
  return r;
}

// The spill directory, opened, when it is fit to hold a module for a moment:
// the user's own directory, not a link, that nobody else may write to.
Result<int> OpenSpillDir(const std::string& dir) {
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    const int saved = errno;
    struct stat st;
    if ((saved == ELOOP || saved == ENOTDIR) && lstat(dir.c_str(), &st) == 0 &&
        S_ISLNK(st.st_mode)) {
      return {-1, Error(dir + " is not used for the program's modules: it is a symbolic link",
                        ErrorKind::kPermissionDenied)};
    }
    return {-1, SystemError("open " + dir, saved)};
  }
  struct stat st;
  std::string refusal;
  if (fstat(fd, &st) != 0) {
    const Error err = SystemError("stat " + dir);
    close(fd);
    return {-1, err};
  }
  if (st.st_uid != geteuid()) {
    refusal = "it belongs to another user";
  } else if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    refusal = "others may write to it";
  }
  if (!refusal.empty()) {
    close(fd);
    return {-1, Error(dir + " is not used for the program's modules: " + refusal,
                      ErrorKind::kPermissionDenied)};
  }
  return {fd, {}};
}

}  // namespace

Result<SharedModule> SharedModule::OpenFromMemory(const std::string& name, std::string_view image) {
  const int fd = memfd_create(name.c_str(), MFD_CLOEXEC);
  if (fd < 0) return {SharedModule(), SystemError("memfd_create " + name)};
  return OpenWritten(fd, name, image);
}

Result<SharedModule> SharedModule::OpenFromPrivateFile(const std::string& name,
                                                       std::string_view image,
                                                       const std::string& spill_dir) {
  if (spill_dir.empty()) return {SharedModule(), Error("no directory to unpack " + name)};
  const Result<int> dir = OpenSpillDir(spill_dir);
  if (dir.err) return {SharedModule(), dir.err};
  // A file without a name: nothing in the directory can be swapped for it.
  int fd = openat(dir.value, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0700);
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    // A file system without unnamed files: a private name, removed at once,
    // then the same descriptor.
    std::string path = spill_dir + "/." + name + ".XXXXXX";
    fd = mkostemp(path.data(), O_CLOEXEC);
    if (fd >= 0) unlink(path.c_str());
  }
  const int saved = errno;
  close(dir.value);
  if (fd < 0) return {SharedModule(), SystemError("create a file in " + spill_dir, saved)};
  Result<SharedModule> r = OpenWritten(fd, name + " in " + spill_dir, image);
  if (r.err) r.err = Error(spill_dir + ": " + r.err.Message(), r.err.Kind());
  return r;
}

Result<SharedModule> SharedModule::OpenImage(const std::string& name, std::string_view image,
                                             const std::string& spill_dir) {
  Result<SharedModule> from_memory = OpenFromMemory(name, image);
  if (!from_memory.err) return from_memory;
  Result<SharedModule> from_file = OpenFromPrivateFile(name, image, spill_dir);
  if (!from_file.err) return from_file;
  return {SharedModule(),
          Error(name + ": " + from_memory.err.Message() + "; " + from_file.err.Message(),
                from_file.err.Kind())};
}

Result<void*> SharedModule::Symbol(const char* name) const {
  if (handle_ == nullptr) return {nullptr, Error(std::string("module not loaded: ") + name)};
  dlerror();
  void* address = dlsym(handle_, name);
  if (const char* reason = dlerror()) return {nullptr, Error(reason)};
  return {address, {}};
}

}  // namespace common
