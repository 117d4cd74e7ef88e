#include "common/testing/captured_output.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "common/testing/temp_dir.hpp"

namespace common::testing {
namespace {

// Buffered text belongs to whoever had the descriptor when it was written.
void FlushAll() {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
}

}  // namespace

CapturedOutput::CapturedOutput(int fd) : fd_(fd), failed_before_(::testing::Test::HasFailure()) {
  FlushAll();
  std::string name = TemporaryRoot() + "/corvane-output-XXXXXX";
  file_ = mkstemp(name.data());
  if (file_ < 0) {
    ADD_FAILURE() << "cannot create " << name;
    return;
  }
  unlink(name.c_str());
  saved_ = dup(fd_);
  if (saved_ < 0 || dup2(file_, fd_) < 0) ADD_FAILURE() << "cannot redirect descriptor " << fd_;
}

CapturedOutput::~CapturedOutput() {
  FlushAll();
  if (saved_ >= 0) {
    dup2(saved_, fd_);
    close(saved_);
  }
  // A check that failed inside a capture of stdout printed its report into
  // the capture: hand everything on, or the failure has no explanation.
  if (::testing::Test::HasFailure() && !failed_before_) {
    const std::string text = Text();
    for (size_t done = 0; done < text.size();) {
      const ssize_t n = write(fd_, text.data() + done, text.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
  }
  if (file_ >= 0) close(file_);
}

std::string CapturedOutput::Text() const {
  FlushAll();
  std::string text;
  char buf[4096];
  for (off_t at = 0;;) {
    const ssize_t n = file_ >= 0 ? pread(file_, buf, sizeof buf, at) : 0;
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
    at += n;
  }
  return text;
}

}  // namespace common::testing
