// Test support: standard input as a prompt sees it when it comes from a pipe.
#pragma once
#include <unistd.h>

#include <memory>
#include <string>

#include "terminal/io.hpp"

namespace terminal {

/// Standard input as a prompt sees it when it comes from a pipe: `data`
/// followed by end of input.
class PipeInput : public FileReader {
 public:
  static std::shared_ptr<PipeInput> Of(const std::string& data) {
    int fds[2];
    if (pipe(fds) != 0) return nullptr;
    const bool written =
        write(fds[1], data.data(), data.size()) == static_cast<ssize_t>(data.size());
    close(fds[1]);
    if (!written) {
      close(fds[0]);
      return nullptr;
    }
    return std::shared_ptr<PipeInput>(new PipeInput(fds[0]));
  }
  ~PipeInput() override { close(fd_); }

 private:
  explicit PipeInput(int fd) : FileReader(fd), fd_(fd) {}
  int fd_;
};

}  // namespace terminal
