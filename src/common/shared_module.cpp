#include "common/shared_module.hpp"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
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

Error SystemError(const std::string& what) { return Error(what + ": " + std::strerror(errno)); }

}  // namespace

Result<SharedModule> SharedModule::OpenFromMemory(const std::string& name, std::string_view image) {
  const int fd = memfd_create(name.c_str(), MFD_CLOEXEC);
  if (fd < 0) return {SharedModule(), SystemError("memfd_create " + name)};
  if (!WriteAll(fd, image)) {
    const Error err = SystemError("write " + name);
    close(fd);
    return {SharedModule(), err};
  }
  // The descriptor stays open as long as the module stays loaded: the loader
  // knows a module by its path, and a later memory file given the same number
  // would otherwise be taken for this one.
  Result<SharedModule> r = Open("/proc/self/fd/" + std::to_string(fd));
  if (r.err) close(fd);
  return r;
}

Result<SharedModule> SharedModule::OpenFromPrivateFile(const std::string& name,
                                                       std::string_view image,
                                                       const std::string& spill_dir) {
  if (spill_dir.empty()) return {SharedModule(), Error("no directory to unpack " + name)};
  // mkostemp creates the file 0600 and fails rather than follow a planted name.
  std::string path = spill_dir + "/." + name + ".XXXXXX";
  const int fd = mkostemp(path.data(), O_CLOEXEC);
  if (fd < 0) return {SharedModule(), SystemError("create a file in " + spill_dir)};
  const bool written = WriteAll(fd, image);
  const Error write_err = written ? Error() : SystemError("write " + path);
  const bool closed = close(fd) == 0;
  Result<SharedModule> r;
  if (!written) {
    r.err = write_err;
  } else if (!closed) {
    r.err = SystemError("write " + path);
  } else {
    r = Open(path);
  }
  unlink(path.c_str());
  return r;
}

Result<SharedModule> SharedModule::OpenImage(const std::string& name, std::string_view image,
                                             const std::string& spill_dir) {
  Result<SharedModule> from_memory = OpenFromMemory(name, image);
  if (!from_memory.err) return from_memory;
  Result<SharedModule> from_file = OpenFromPrivateFile(name, image, spill_dir);
  if (!from_file.err) return from_file;
  return {SharedModule(),
          Error(name + ": " + from_memory.err.Message() + "; " + from_file.err.Message())};
}

Result<void*> SharedModule::Symbol(const char* name) const {
  if (handle_ == nullptr) return {nullptr, Error(std::string("module not loaded: ") + name)};
  dlerror();
  void* address = dlsym(handle_, name);
  if (const char* reason = dlerror()) return {nullptr, Error(reason)};
  return {address, {}};
}

}  // namespace common
