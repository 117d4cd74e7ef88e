// Files and paths: existence, whole-file reads, directories, and lexical path
// handling.
#pragma once
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

#include "common/error.hpp"

namespace common {

/// Whether the file system has an entry at `path`, following links; a
/// directory counts. Every failure to ask (missing, no access) means false.
bool FileExists(const std::string& path);

/// Refuses (kRefusedLink, naming `path`) a path that passes through a
/// symbolic link which neither belongs to this process's user nor to the
/// owner of what it names: the kernel's protected-symlinks rule, applied
/// everywhere, so that a run as root on another user's files cannot be led
/// into a third account's. A missing part ends the check.
common::Error CheckLinks(const char* op, const std::string& path);

/// The whole content of the regular file at `path`, following links as
/// CheckLinks allows. A device, FIFO or directory is refused without being
/// waited on; a file larger than `cap` bytes is refused (kTooLarge) before
/// it is read, and never more than `cap` + 1 bytes are read.
common::Result<std::string> ReadRegularFile(const std::string& path, std::size_t cap);

/// Creates the directory `dir` and its missing parents with `mode`. An
/// existing directory (made meanwhile by another process included) is
/// success; anything else in the way, or a link CheckLinks refuses, is an
/// error.
common::Error MakeDirs(const std::string& dir, unsigned mode);

/// The shortest path equal to `path` by lexical processing: no doubled
/// separators, no "." parts, ".." resolved where possible, no trailing
/// separator; "." for an empty path.
std::string Clean(std::string_view path);

/// All but the last element of `path`, cleaned: "/a/b" gives "/a", "b" gives ".".
std::string Dir(std::string_view path);

/// The last element of `path`, after trailing separators are dropped.
std::string Base(std::string_view path);

/// The non-empty `parts` joined with "/" and cleaned; empty when every part
/// is empty.
std::string Join(std::initializer_list<std::string_view> parts);

}  // namespace common
