/*
 * Moves whole files and directory listings between disk and memory as raw bytes, reporting trouble
 * as non-fatal test failures, so the calling test runs on.
 */
#include "common/testing/files.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace common::testing {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteFile(const fs::path& path, std::string_view bytes) {
  std::error_code ec;
  // The error is left in `ec` because a missing parent makes the open below fail, which is
  // reported.
  if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  // Checked after close, so that an error in the final flush counts too.
  if (!out) ADD_FAILURE() << "cannot write " << path;
}

std::vector<std::string> DirectoryEntries(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    names.push_back(it->path().filename().string());
  }
  if (ec) ADD_FAILURE() << "cannot list " << dir << ": " << ec.message();
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace common::testing
