// Test support: reading, writing and listing files, failing the test where that
// cannot be done.
#pragma once
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace common::testing {

/// The bytes of a file; empty when it cannot be read (tests compare against
/// what a missing file would give).
std::string ReadFile(const std::filesystem::path& path);

/// Replaces the file's content with `bytes`, creating missing parent
/// directories; a failure fails the running test.
void WriteFile(const std::filesystem::path& path, std::string_view bytes);

/// The names in a directory, sorted, without "." and ".."; a directory that
/// cannot be listed fails the running test (an empty list would pass checks
/// that nothing was left behind).
std::vector<std::string> DirectoryEntries(const std::filesystem::path& dir);

}  // namespace common::testing
