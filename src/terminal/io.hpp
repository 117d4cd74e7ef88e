#pragma once
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.hpp"
#include "terminal/console.hpp"

namespace terminal {

/// The text of the error that ends input.
inline constexpr const char* kEndOfInput = "EOF";

/// A source of bytes, such as standard input.
class ByteReader {
 public:
  virtual ~ByteReader() = default;
  /// Reads up to `size` bytes into `buf`; end of input is the error "EOF".
  virtual common::Result<size_t> Read(char* buf, size_t size) = 0;
  /// The handle when this reader is an open file; prompts read hidden input from it.
  virtual std::optional<NativeHandle> File() const { return std::nullopt; }
};

/// A sink of bytes, such as standard output.
class ByteWriter {
 public:
  virtual ~ByteWriter() = default;
  /// Writes all of `data`.
  virtual common::Error Write(std::string_view data) = 0;
};

/// Reads an open file by its handle.
class FileReader : public ByteReader {
 public:
  explicit FileReader(NativeHandle handle) : handle_(handle) {}
  /// Reads from the file.
  common::Result<size_t> Read(char* buf, size_t size) override;
  /// The file's handle.
  std::optional<NativeHandle> File() const override { return handle_; }

 private:
  NativeHandle handle_;
};

/// Writes to a C stream and flushes after every write, so the bytes keep
/// their order with anything else written to the same stream or descriptor.
class StreamWriter : public ByteWriter {
 public:
  explicit StreamWriter(std::FILE* stream) : stream_(stream) {}
  /// Writes and flushes.
  common::Error Write(std::string_view data) override;

 private:
  std::FILE* stream_;
};

/// Reads from a fixed text; for callers that answer prompts from memory.
class StringReader : public ByteReader {
 public:
  explicit StringReader(std::string data) : data_(std::move(data)) {}
  /// Hands out the next bytes of the text.
  common::Result<size_t> Read(char* buf, size_t size) override;

 private:
  std::string data_;
  size_t pos_ = 0;
};

/// Collects everything written; for callers that capture output.
class StringWriter : public ByteWriter {
 public:
  /// Appends `data`.
  common::Error Write(std::string_view data) override {
    text_.append(data);
    return {};
  }
  /// Everything written so far.
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
};

}  // namespace terminal
