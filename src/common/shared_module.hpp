#pragma once
#include <string>
#include <string_view>

#include "common/error.hpp"

namespace common {

/// The directory that holds the running program (resolved through
/// /proc/self/exe), without a trailing slash; empty when it cannot be found.
std::string ProgramDir();

/// A shared module loaded at run time. Parts of the program that pull in
/// heavy libraries (the interpreter, libcurl) live in such modules so that a
/// start which does not need them never pays for loading them.
class SharedModule {
 public:
  /// Loads `path` (dlopen, RTLD_NOW | RTLD_LOCAL). On failure the error
  /// carries the loader's reason, e.g. a missing libpython.
  static Result<SharedModule> Open(const std::string& path);

  /// Loads `file_name` from the program's own directory.
  static Result<SharedModule> OpenBesideProgram(const std::string& file_name);

  /// Loads a module carried inside the program: from memory where the system
  /// allows it, else from an unnamed file in `spill_dir`. On failure the
  /// error carries both reasons, with the kind of the second.
  static Result<SharedModule> OpenImage(const std::string& name, std::string_view image,
                                        const std::string& spill_dir);

  /// The first way of OpenImage: an anonymous memory file.
  static Result<SharedModule> OpenFromMemory(const std::string& name, std::string_view image);

  /// The second way of OpenImage: an unnamed file in `spill_dir` (or one
  /// whose name is removed at once), loaded through its descriptor. A
  /// directory that is a link, is another user's or that others may write
  /// to is refused with a reason of kind kPermissionDenied; a full disk
  /// gives kNoSpace.
  static Result<SharedModule> OpenFromPrivateFile(const std::string& name, std::string_view image,
                                                  const std::string& spill_dir);

  SharedModule() = default;

  /// The address of the C symbol `name`, or an error naming it.
  Result<void*> Symbol(const char* name) const;

  bool loaded() const { return handle_ != nullptr; }

 private:
  // The handle is never closed: a module stays loaded until the process ends.
  void* handle_ = nullptr;
};

}  // namespace common
