// Reading an open file by its handle, as a prompt reads hidden input.
#pragma once
#include <cstdio>
#include <string_view>

#include "common/error.hpp"
#include "common/io.hpp"
#include "terminal/console.hpp"

namespace terminal {

/// Reads an open file by its handle; a prompt reads hidden input from it
/// when the file is a console.
class FileReader : public common::Reader {
 public:
  explicit FileReader(NativeHandle handle) : handle_(handle) {}
  /// Reads from the file.
  common::Result<size_t> Read(char* buf, size_t size) override;
  /// The file's handle.
  NativeHandle Handle() const { return handle_; }

 private:
  NativeHandle handle_;
};

/// Writes to a C stream and flushes after every write, so the bytes keep
/// their order with anything else written to the same stream or descriptor.
class StreamWriter : public common::Writer {
 public:
  explicit StreamWriter(std::FILE* stream) : stream_(stream) {}
  /// Writes and flushes.
  common::Error Write(std::string_view data) override;

 private:
  std::FILE* stream_;
};

}  // namespace terminal
