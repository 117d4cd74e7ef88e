// The record of a file carried inside the program, as cmake/Embed.cmake writes
// it.
#pragma once
#include <cstddef>
#include <string_view>

namespace common {

/// One file carried inside the program (see cmake/Embed.cmake).
struct EmbeddedFile {
  /// The name the file was embedded under, e.g. "cert.pem".
  const char* Name;
  /// The file's bytes, followed by one NUL that `Size` does not count.
  const unsigned char* Data;
  /// Number of bytes of the file.
  std::size_t Size;

  /// The content as text (the bytes unchanged).
  std::string_view Text() const { return {reinterpret_cast<const char*>(Data), Size}; }
  /// The content as a NUL-terminated C string.
  const char* c_str() const { return reinterpret_cast<const char*>(Data); }
};

}  // namespace common
