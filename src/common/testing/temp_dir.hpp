// Test support: a temporary directory removed with all it holds.
#pragma once
#include <string>

namespace common::testing {

/// $TMPDIR, or /tmp when it is unset or empty.
std::string TemporaryRoot();

/// A fresh directory (mode 0700) under TemporaryRoot(), removed with
/// everything in it when the scope ends, read-only folders included.
class TempDir {
 public:
  /// Throws std::system_error when no directory can be made: a test must not
  /// go on with an empty path, its files would land under "/".
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  /// The directory's absolute path, without a trailing slash.
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace common::testing
