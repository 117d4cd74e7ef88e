#include "common/shared_module.hpp"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>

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

Result<void*> SharedModule::Symbol(const char* name) const {
  if (handle_ == nullptr) return {nullptr, Error(std::string("module not loaded: ") + name)};
  dlerror();
  void* address = dlsym(handle_, name);
  if (const char* reason = dlerror()) return {nullptr, Error(reason)};
  return {address, {}};
}

}  // namespace common
