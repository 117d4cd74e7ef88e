/*
 * Makes uniquely named directories for tests and deletes them again, first giving the owner back
 * the access that deletion needs.
 */
#include "common/testing/temp_dir.hpp"

#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace common::testing {
namespace {

namespace fs = std::filesystem;

// Tests take permissions away to provoke failures; without them back the
// directory could be neither listed nor emptied.
void RestoreOwnerAccess(const fs::path& dir) {
  std::error_code ec;
  // Must precede the listing: a folder of mode 0 can be opened only after this, so access returns
  // from the top down.
  fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    // is_directory follows links; skipping symlinks keeps the walk from changing modes outside the
    // tree.
    if (it->is_directory(ec) && !it->is_symlink(ec)) RestoreOwnerAccess(it->path());
  }
}

}  // namespace

std::string TemporaryRoot() {
  const char* tmpdir = std::getenv("TMPDIR");
  return tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
}

TempDir::TempDir() {
  std::string pattern = (fs::path(TemporaryRoot()) / "corvane-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
  }
  // Made absolute so that a later chdir does not change what the destructor removes.
  path_ = fs::absolute(pattern).lexically_normal().string();
}

TempDir::~TempDir() {
  RestoreOwnerAccess(path_);
  std::error_code ec;
  fs::remove_all(path_, ec);
}

}  // namespace common::testing
