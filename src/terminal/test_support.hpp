#pragma once
#include <cstdlib>
#include <optional>
#include <string>

#include "terminal/color.hpp"

namespace terminal {

/// Sets the colour state for one test and puts the previous state back afterwards.
class ColorState {
 public:
  ColorState(const char* nimbra_color, std::string user_asked, bool terminal_supports) {
    if (const char* v = std::getenv("NIMBRA_COLOR")) saved_env_ = v;
    saved_user_ = UserAskedForColors;
    saved_terminal_ = TerminalSupportsColors;
    if (nimbra_color) {
      setenv("NIMBRA_COLOR", nimbra_color, 1);
    } else {
      unsetenv("NIMBRA_COLOR");
    }
    UserAskedForColors = std::move(user_asked);
    TerminalSupportsColors = terminal_supports;
    InitColorSupport();
  }
  /// Colours on or off regardless of the environment.
  explicit ColorState(bool on) : ColorState(on ? "true" : "false", "", false) {}
  ~ColorState() {
    if (saved_env_) {
      setenv("NIMBRA_COLOR", saved_env_->c_str(), 1);
    } else {
      unsetenv("NIMBRA_COLOR");
    }
    UserAskedForColors = saved_user_;
    TerminalSupportsColors = saved_terminal_;
    InitColorSupport();
  }

 private:
  std::optional<std::string> saved_env_;
  std::string saved_user_;
  bool saved_terminal_;
};

}  // namespace terminal

#include <unistd.h>

#include <memory>

#include "i18n/i18n.hpp"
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

/// The start-up translation into American English.
inline void UseEnglishTranslation() { i18n::Init(); }

}  // namespace terminal
